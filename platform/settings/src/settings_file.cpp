/*
 * Turns a settings image into a checksummed byte block and back, and moves such blocks to and from
 * disk so that a power cut leaves either the old file or the new one. Encoding and decoding share
 * one little-endian layout: a fixed header, entries of 8 bytes and a CRC-32 over all that precedes
 * it. Reading hands its bytes to the decoder, which accepts a block only when size and checksum
 * agree. Writing goes through a temporary in the target's folder, then a rename; the cleanup
 * function removes temporaries that an interrupted write left behind.
 */
#include "settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace kdsettings {

namespace {

constexpr char kMagic[4] = {'K', 'D', 'S', 'T'};
// In order: magic, format version, generation, model name, entry count. The decoder's offsets 4, 8
// and 12 follow from this, so a changed field must be changed there too.
constexpr size_t kHeaderBytes = 4 + 4 + 4 + kModelNameBytes + 4;
constexpr size_t kEntryBytes = 8;
constexpr size_t kCrcBytes = 4;
// Far more than the store will ever hold; guards against reading junk.
constexpr uint32_t kMaxEntries = 65536;
constexpr size_t kMaxFileBytes = kHeaderBytes + kMaxEntries * kEntryBytes + kCrcBytes;

// Suffix of the temporaries next to the target; mkostemp fills the X's.
constexpr char kTemporarySuffix[] = ".XXXXXX";

// Table for the reflected CRC-32 polynomial, which takes the lowest bit first. For n = 128, seven
// shifts bring the value to 1 and the eighth gives 0xEDB88320.
std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Writes the lowest byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// "settings.dat" gives ".", "/settings.dat" gives "/" and "/data/settings.dat" gives "/data", so
// the result can be opened as a folder in each case.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the remaining
// 6. An interrupted call is repeated.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same number twice, perhaps after it had been given to another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result (a failed close can hide a failed write).
    bool Close()
    {
        int fd = fd_;
        // Cleared before closing, so the destructor does not close it again, even when close
        // reports an error.
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

// The table is built on the first call. Empty input gives 0, since the start value and the final
// inversion cancel out.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> EncodeSettingsImage(const SettingsImage& image)
{
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + image.values.size() * kEntryBytes + kCrcBytes);
    for (char c : kMagic) out.push_back(static_cast<uint8_t>(c));
    PutU32(&out, kFileFormatVersion);
    PutU32(&out, image.generation);
    std::array<uint8_t, kModelNameBytes> model{};
    // At most kModelNameBytes - 1 characters are copied into the zeroed field, so it ends in a
    // zero byte; a longer name is cut.
    std::memcpy(model.data(), image.model.data(), std::min(image.model.size(), kModelNameBytes - 1));
    out.insert(out.end(), model.begin(), model.end());
    PutU32(&out, static_cast<uint32_t>(image.values.size()));
    for (const auto& [id, value] : image.values) {
        PutU32(&out, static_cast<uint32_t>(id));
        // The cast keeps the bits of a negative value: -1 is stored as FF FF FF FF and the
        // decoder's cast brings it back.
        PutU32(&out, static_cast<uint32_t>(value));
    }
    // The checksum is computed before its own bytes are appended, so it covers everything ahead of
    // it.
    PutU32(&out, Crc32(out.data(), out.size()));
    return out;
}

// On false, *image is left as it was, because the result is built in a local and moved over at the
// end.
bool DecodeSettingsImage(const std::vector<uint8_t>& bytes, SettingsImage* image)
{
    // Makes the fixed header reads below stay in bounds, whatever the bytes hold.
    if (bytes.size() < kHeaderBytes + kCrcBytes) return false;
    const uint8_t* p = bytes.data();
    if (std::memcmp(p, kMagic, sizeof(kMagic)) != 0) return false;
    if (GetU32(p + 4) != kFileFormatVersion) return false;
    uint32_t count = GetU32(p + 12 + kModelNameBytes);
    if (count > kMaxEntries) return false;
    size_t expected = kHeaderBytes + size_t(count) * kEntryBytes + kCrcBytes;
    // The length must match exactly, so trailing bytes are refused as well as missing ones. With 3
    // entries the block is the header plus 24 plus 4 bytes.
    if (bytes.size() != expected) return false;
    size_t body = expected - kCrcBytes;
    if (Crc32(p, body) != GetU32(p + body)) return false;

    SettingsImage decoded;
    decoded.generation = GetU32(p + 8);
    const char* model = reinterpret_cast<const char*>(p + 12);
    decoded.model.assign(model, strnlen(model, kModelNameBytes - 1));
    decoded.values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = p + kHeaderBytes + i * kEntryBytes;
        decoded.values.emplace_back(static_cast<int32_t>(GetU32(e)), static_cast<int32_t>(GetU32(e + 4)));
    }
    *image = std::move(decoded);
    return true;
}

ReadStatus ReadSettingsFile(const std::string& path, SettingsImage* image)
{
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Only a file that does not exist counts as Missing; a refused permission, for one, is
    // reported as Damaged.
    if (fd.get() < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Damaged;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (;;) {
        ssize_t n = read(fd.get(), chunk, sizeof(chunk));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadStatus::Damaged;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Checked after each chunk, so an oversized file is given up at most 4096 bytes past the
        // limit.
        if (bytes.size() > kMaxFileBytes) return ReadStatus::Damaged;
    }
    return DecodeSettingsImage(bytes, image) ? ReadStatus::Valid : ReadStatus::Damaged;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    std::string pattern = path + kTemporarySuffix;
    // mkostemp replaces the X's in place, so it needs a writable, zero-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp creates the file 0600 with O_EXCL, so two writers never share one.
    Descriptor fd(mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        *error = std::string("create temporary: ") + strerror(errno);
        return false;
    }
    const std::string temporary(name.data());
    // The message is built before unlink, which could change errno.
    auto fail = [&](const char* step) {
        *error = std::string(step) + ": " + strerror(errno);
        unlink(temporary.c_str());
        return false;
    };
    if (fchmod(fd.get(), 0600) != 0) return fail("chmod");
    if (!WriteAll(fd.get(), bytes.data(), bytes.size())) return fail("write");
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // target's name on incomplete contents.
    if (fsync(fd.get()) != 0) return fail("fsync");
    if (!fd.Close()) return fail("close");
    // The temporary lies in the same folder, hence on the same file system, where rename replaces
    // the target in one step.
    if (rename(temporary.c_str(), path.c_str()) != 0) return fail("rename");

    // The rename itself is durable only once the folder is synced.
    Descriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A false from here differs from the earlier ones: the new file is already in place, but the
    // rename may not survive a power cut.
    if (folder.get() < 0 || fsync(folder.get()) != 0) {
        *error = std::string("sync folder: ") + strerror(errno);
        return false;
    }
    return true;
}

// Matches on name alone, so a temporary still being written would go too; call it while no write
// to this path is under way.
int RemoveStaleTemporaries(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = BaseNameOf(path) + ".";
    // sizeof counts the dot, six X's and the closing zero, 8 in all. For "settings.dat" the prefix
    // has 13 characters, so names of 13 + 8 - 2 = 19 match.
    const size_t length = prefix.size() + sizeof(kTemporarySuffix) - 2;  // "." already in prefix
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    // Names are gathered first so that the folder is not changed while readdir walks it.
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() == length && name.compare(0, prefix.size(), prefix) == 0) stale.push_back(name);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& name : stale) {
        if (unlink((folder + "/" + name).c_str()) == 0) ++removed;
    }
    return removed;
}

// stat follows symbolic links, so a link to a folder counts. Any failure of stat gives false.
bool FolderExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kdsettings
