// The card file manager: per card, the folders of the recording kinds, their
// recordings and reserve files, names for new recordings and the notices of
// finished files.
#include "klv_fileman.h"

#include "card_quota.h"
#include "klv_log.h"
#include "media_sim.h"

#include "board.h"

#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kWho = "FILEMAN";
// Used when a kind comes without a fixed size.
const uint64_t kDefaultVideoSize = 157286400;
const uint64_t kDefaultImageSize = 524288;
// Reused files lose this much of their head before they get a new name.
const size_t kZeroHead = 64 * 1024;

// One callback for the whole process, shared by the managers of both cards. It is atomic because
// it is set without taking a manager's lock, while NameRequest reads it under one.
std::atomic<KLV_FILEMAN_REMOVED_CB> removedCallback{nullptr};

// A character field that is filled to its last byte has no terminator. strnlen stops at the
// field's size, so such a field is still read without running past it.
std::string Field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The path with its extension (after the last dot of the name) replaced.
std::string WithExtension(const std::string& path, const std::string& extension)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder name: "/mnt/a.b/clip" has to become
    // "/mnt/a.b/clip.avi", not "/mnt/a.avi".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "." + extension;
    return path.substr(0, dot + 1) + extension;
}

bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    if (text.size() < end.size()) return false;
    return strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

bool Exists(const std::string& boardPath)
{
    struct stat info;
    // lstat looks at the entry itself, so a link whose target is missing still counts as existing
    // and its name stays taken.
    return lstat(BoardPath(boardPath).c_str(), &info) == 0;
}

bool IsDirectory(const std::string& boardPath)
{
    struct stat info;
    // stat follows links, so a link to a folder passes this test. NameRequest therefore asks
    // CardLink about the folder before it comes here.
    return stat(BoardPath(boardPath).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A symbolic link on the card, or a path through one: never a recording, a
// reserve file or a folder of the manager. Logged the first time; the caller
// leaves it alone.
bool CardLink(const std::string& boardPath)
{
    int first = 0;
    if (!BoardCardLink(boardPath, &first)) return false;
    if (first) KlvTrace(-1, kWho, "%s is or passes through a symbolic link: left alone", boardPath.c_str());
    return true;
}

// Renames without replacing an existing file; never a link.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (CardLink(from) || CardLink(to)) {
        // Callers print strerror(errno) after a failure, so the refusal has to leave a reason
        // there too.
        errno = ELOOP;
        return false;
    }
    std::string hostFrom = BoardPath(from), hostTo = BoardPath(to);
    if (renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors mean that the kernel or the file system does not know the flag. Any
    // other, such as EEXIST for a taken name, is the real answer and must not reach the plain
    // rename below, which would replace the target.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag (FAT has no hard links either): look first.
    struct stat info;
    if (lstat(hostTo.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(hostFrom.c_str(), hostTo.c_str()) == 0;
}

// Makes an old recording unreadable before it gets a new name: its head is
// zeroed and synced, so a power cut right after the rename leaves nothing the
// repair could bring back under the new name.
bool ZeroHead(const std::string& boardPath)
{
    if (CardLink(boardPath)) {
        errno = ELOOP;
        return false;
    }
    int fd = open(BoardPath(boardPath).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    // Only a regular file may be written to; a device or pipe of that name fails here before
    // anything is changed.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        // A file shorter than 64 KiB is zeroed over its own length only, so clearing never makes
        // it grow. An empty file needs no write and goes straight to the sync.
        size_t n = std::min(kZeroHead, static_cast<size_t>(info.st_size));
        std::vector<char> zeros(n, 0);
        // A short write counts as a failure, because part of the old head would still be readable.
        ok = n == 0 || pwrite(fd, zeros.data(), n, 0) == static_cast<ssize_t>(n);
        ok = ok && fdatasync(fd) == 0;
    }
    close(fd);
    return ok;
}

// Owns one compiled expression, with ok telling whether there is one to free. Copying is ruled out
// because two copies would free the same regex. Compile is to be called once per object, since a
// second call would overwrite the first expression without releasing it.
struct Pattern {
    regex_t regex;
    bool ok = false;
    Pattern() = default;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    ~Pattern()
    {
        if (ok) regfree(&regex);
    }
    void Compile(const std::string& text, const char* folder, const char* what)
    {
        // An empty or broken pattern leaves ok false, and Match then accepts no name at all. A
        // kind without a usable recording pattern so finds none of its old recordings when the
        // folder is scanned.
        if (text.empty()) return;
        ok = regcomp(&regex, text.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB) == 0;
        if (!ok) KlvTrace(-1, kWho, "%s: %s pattern does not compile: %s", folder, what, text.c_str());
    }
    bool Match(const std::string& name) const
    {
        // regexec finds the pattern anywhere in the name, so a pattern that should cover the whole
        // name has to bring its own ^ and $.
        return ok && regexec(&regex, name.c_str(), 0, nullptr, 0) == 0;
    }
};

// One recording folder and what the manager knows of its files. The sets hold full board paths; as
// they all share the folder, their order is the order of the names. A file should be in one set at
// a time, because InUse adds up the sizes and a double entry would use up two places.
struct Kind {
    KLV_FILEMAN_INFO info{};
    std::string folder;                   // board path
    uint64_t fileSize = 0;
    uint64_t files = 0;                   // recordings the kind holds at most
    std::set<std::string> recordings;     // finished, oldest first (the names begin with their time)
    std::set<std::string> unfinished;     // names handed out and not yet closed
    std::set<std::string> reserves;
    std::set<std::string> kept;           // unfinished ones the repair could not mend: never reused
    int reserveCursor = 0;                // no free reserve number lies below it
    Pattern filePattern, reservePattern;
    bool linked = false;                  // the folder is a link: the kind records nothing

    bool CountKind() const { return info.m_sizeAllocType == KLV_FILEMAN_ALLOC_COUNT; }
    bool UseRename() const { return info.m_useRename > 0; }
    // Names handed out and files beyond repair take a place like finished recordings do. Reserves
    // are left out, since they are the places still free; callers that want both add
    // reserves.size() themselves.
    size_t InUse() const { return recordings.size() + unfinished.size() + kept.size(); }
};

// Puts one entry into the call log's text. The recovery function shows only as set or none, and a
// text longer than the buffer is cut by snprintf.
std::string DescribeEntry(int i, const KLV_FILEMAN_INFO& e)
{
    char text[1600];
    snprintf(text, sizeof text,
             " entry[%d]={mainPath=%s,useNewfolder=%d,ratio=%d,sizeAllocType=%d,fileSize=%llu,fileNum=%llu,"
             "minFreeSize=%llu,fileNumPerFolder=%d,useRename=%d,recMode=%d,folderPattern=%s,filePattern=%s,"
             "reservePattern=%s,reserveExt=%s,reservePrefixLen=%d,reserveDigits=%d,reservePrefix=%s,"
             "reserveFileSize=%llu,enableFileLoggin=%d,recovery=%s}",
             i, Field(e.m_mainPath, sizeof e.m_mainPath).c_str(), e.m_useNewfolder, e.m_ratio, e.m_sizeAllocType,
             static_cast<unsigned long long>(e.m_fileSize), static_cast<unsigned long long>(e.m_fileNum),
             static_cast<unsigned long long>(e.m_minFreeSize), e.m_fileNumPerFolder, e.m_useRename, e.m_recMode,
             Field(e.m_folderPattern, sizeof e.m_folderPattern).c_str(),
             Field(e.m_filePattern, sizeof e.m_filePattern).c_str(),
             Field(e.m_reservePattern, sizeof e.m_reservePattern).c_str(),
             Field(e.m_reserveExt, sizeof e.m_reserveExt).c_str(), e.m_reservePrefixLen, e.m_reserveDigits,
             Field(e.m_reservePrefix, sizeof e.m_reservePrefix).c_str(),
             static_cast<unsigned long long>(e.m_reserveFileSize), e.m_enableFileLoggin,
             e.m_recovery ? "set" : "none");
    return text;
}

class CardManager {
public:
    KLV_FILEMAN handle{};
    std::string root;
    uint64_t reservation = 0;
    std::vector<std::unique_ptr<Kind>> kinds;
    // Holds the text that KLV_FileMan_GetLatestFilePath returns, so that pointer stays good only
    // until the next such call on the card or until the handle is released.
    std::string latest;
    std::mutex lock;

    int NameRequest(int type, struct tm* time, const char* prefix, int channel, const char* extension, char* dst,
                    KLV_FILEMAN_MAKE_NAME maker);
    int Close(int type, const char* name, const char* extension, int flag, const std::string& renamedFrom);

    // The kind whose folder holds `path`, when the path is a plain file name
    // inside one of this card's folders.
    Kind* KindOfPath(const std::string& path)
    {
        // The folder is compared as text, so a path that spells the same place differently, with
        // "..", "." or a double slash, is refused. A file in a subfolder does not match either:
        // its folder part is longer than the kind's.
        if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos ||
            path.find("//") != std::string::npos)
            return nullptr;
        std::string base = BaseName(path);
        if (base.empty() || base == "." || base == "..") return nullptr;
        std::string dir = DirName(path);
        for (auto& k : kinds)
            if (k->folder == dir) return k.get();
        return nullptr;
    }
    Kind* KindOfType(int type)
    {
        // The type has to equal the record-type bit; a value with several bits set finds no kind.
        // With two kinds of the same type the first in the caller's order wins.
        for (auto& k : kinds)
            if (k->info.m_recMode == type) return k.get();
        return nullptr;
    }

    std::string ReserveName(const Kind& k, int number) const
    {
        std::string prefix = Field(k.info.m_reservePrefix, sizeof k.info.m_reservePrefix);
        // A prefix length only shortens a longer prefix; zero or a length beyond the text leaves
        // it whole. With the defaults, number 7 becomes ".TFF_RECRESERVED0007.SYS".
        if (k.info.m_reservePrefixLen > 0 && static_cast<size_t>(k.info.m_reservePrefixLen) < prefix.size())
            prefix.resize(static_cast<size_t>(k.info.m_reservePrefixLen));
        if (prefix.empty()) prefix = ".TFF_RECRESERVED";
        std::string ext = Field(k.info.m_reserveExt, sizeof k.info.m_reserveExt);
        if (ext.empty()) ext = "SYS";
        // Keep this rule the same as in FreeReserveName, which derives its upper limit from the
        // digit count: anything outside 1 to 9 becomes 4.
        int digits = k.info.m_reserveDigits > 0 && k.info.m_reserveDigits < 10 ? k.info.m_reserveDigits : 4;
        char number_text[16];
        snprintf(number_text, sizeof number_text, "%0*d", digits, number);
        return k.folder + "/" + prefix + number_text + "." + ext;
    }
    // The first free reserve name at or after the kind's cursor, which only
    // moves back when a reserve file leaves the pool: filling a card with
    // reserve files takes one look per file, not one per file before it.
    std::string FreeReserveName(Kind& k) const
    {
        int digits = k.info.m_reserveDigits > 0 && k.info.m_reserveDigits < 10 ? k.info.m_reserveDigits : 4;
        // Four digits give the numbers 0 to 9999. From five digits on the search is capped at
        // 100000 numbers, however many the name could hold.
        int limit = digits >= 5 ? 100000 : static_cast<int>(std::pow(10, digits));
        // The first pass runs from the cursor to the limit, the second over the numbers before the
        // cursor. The second finds those that came free without ReserveTaken, such as one whose
        // file CreateReserve could not size and removed again. An empty result means that no
        // number is left.
        for (int pass = 0; pass < 2; ++pass) {
            for (int n = pass == 0 ? k.reserveCursor : 0; n < (pass == 0 ? limit : k.reserveCursor); ++n) {
                std::string name = ReserveName(k, n);
                // Both tests are needed: a reserve in the pool may have vanished from the card,
                // and a file on the card may not belong to the pool.
                if (!k.reserves.count(name) && !Exists(name)) {
                    k.reserveCursor = n + 1;
                    return name;
                }
            }
        }
        return "";
    }
    // A reserve file left the pool: its number is free again.
    void ReserveTaken(Kind& k, const std::string& reserve)
    {
        // Only the bookkeeping changes here; the caller renames or removes the file itself.
        k.reserves.erase(reserve);
        std::string base = BaseName(reserve);
        size_t dot = base.rfind('.');
        size_t start = dot == std::string::npos ? 0 : dot;
        while (start > 0 && isdigit(static_cast<unsigned char>(base[start - 1]))) --start;
        // The digits before the last dot are the number: "RESERVED0012.SYS" gives 12, and a cursor
        // at 40 moves back to 12. The cursor is never moved forward here, as lower numbers may be
        // free already.
        if (dot != std::string::npos && start < dot) k.reserveCursor = std::min(k.reserveCursor, atoi(base.c_str() + start));
    }

    // A new reserve file of the kind's size; sparse, so the host keeps no data for it.
    bool CreateReserve(Kind& k, uint64_t* usage, uint64_t capacity)
    {
        // The new file must fit in what the card has left, counted at its full size although it is
        // sparse. A null usage skips this test.
        if (k.linked || (usage && *usage + k.fileSize > capacity)) return false;
        std::string name = FreeReserveName(k);
        if (name.empty()) return false;
        // O_EXCL makes the call fail if the name has appeared since FreeReserveName looked,
        // instead of taking over somebody's file.
        int fd = open(BoardPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool ok = ftruncate(fd, static_cast<off_t>(k.fileSize)) == 0;
        close(fd);
        if (!ok) {
            // A reserve of the wrong size must not stay behind, or the next scan would take it
            // into the pool by its name.
            unlink(BoardPath(name).c_str());
            return false;
        }
        k.reserves.insert(name);
        // The caller's figure is kept up to date, so a loop that makes many reserves need not walk
        // the card again for each one.
        if (usage) *usage += k.fileSize;
        return true;
    }
    // Keeps the kind's recordings and reserves at its file count after a file left it.
    void TopUp(Kind& k)
    {
        // At most one reserve is made per call, which matches one file having left. A kind that
        // does not rename, is already at its count or sits behind a link is left as it is.
        if (!k.UseRename() || k.InUse() + k.reserves.size() >= k.files || k.linked || CardLink(k.folder)) return;
        uint64_t usage = mediasim::CardUsage(root);
        uint64_t capacity = mediasim::CardCapacity(root);
        CreateReserve(k, &usage, capacity);
    }
    // A discarded file: back into the reserve pool, or removed.
    void Discard(Kind& k, const std::string& path)
    {
        // The caller takes the path out of the recordings and unfinished sets first; otherwise the
        // file would count both there and as a reserve.
        if (CardLink(path)) return;
        if (k.UseRename()) {
            std::string reserve = FreeReserveName(k);
            if (!reserve.empty() && RenameNoReplace(path, reserve)) {
                // The discarded file may be shorter or longer than the fixed size, and a reserve
                // has to have exactly that size. Its old content may stay, because ZeroHead clears
                // the head before the file gets a recording's name.
                if (truncate(BoardPath(reserve).c_str(), static_cast<off_t>(k.fileSize)) != 0)
                    KlvTrace(-1, kWho, "can't size %s: %s", reserve.c_str(), strerror(errno));
                k.reserves.insert(reserve);
                return;
            }
        }
        // Reached when the kind does not rename, no reserve number is free or the rename failed.
        // TopUp then makes a fresh reserve for the lost place if the kind uses them and the card
        // has room.
        unlink(BoardPath(path).c_str());
        TopUp(k);
    }
};

// Null for a null handle or one without a manager behind it; the callers test for that before they
// touch the card.
CardManager* Manager(KLV_FILEMAN* handle)
{
    return handle ? static_cast<CardManager*>(handle->m_private) : nullptr;
}

std::string TimeText(const struct tm* t)
{
    if (!t) return "none";
    char text[80];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
             t->tm_hour, t->tm_min, t->tm_sec);
    return text;
}

// Our own name maker when the caller gives none.
void MakeName(char* dst, const std::string& folder, struct tm* time, const char* prefix, const char* extension)
{
    snprintf(dst, KLV_FILEMAN_PATH_MAX, "%s/%04d%02d%02d-%02dh%02dm%02ds_%s.%s", folder.c_str(), time->tm_year + 1900,
             time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec, prefix ? prefix : "",
             extension ? extension : "");
}

// Chooses a free name first and only then finds a file or room for it, so a request that is
// refused costs no recording. Returns 0 with the name in dst; when it refuses, dst is empty and
// the result is -1, or KLV_FILEMAN_ERR_NO_OVERWRITE for a count kind that is full. The caller
// holds the lock.
int CardManager::NameRequest(int type, struct tm* time, const char* prefix, int channel, const char* extension,
                             char* dst, KLV_FILEMAN_MAKE_NAME maker)
{
    Kind* k = KindOfType(type);
    if (!k || handle.m_needFormat) return -1;
    if (k->linked || CardLink(k->folder)) return -1;
    if (!IsDirectory(k->folder)) {
        KlvTrace(-1, kWho, "folder %s is gone", k->folder.c_str());
        return -1;
    }
    // Works on a copy, since the search below may move the time on and the caller's value should
    // stay as it was given.
    struct tm when{};
    if (time) {
        when = *time;
    } else {
        time_t now = BoardWallTime();
        localtime_r(&now, &when);
    }
    // Never a name that is taken, in whatever extension: the next free second instead.
    for (int attempt = 0; attempt < 3600; ++attempt) {
        dst[0] = '\0';
        if (maker) maker(dst, k->folder.c_str(), &when, prefix, channel, extension);
        else MakeName(dst, k->folder, &when, prefix, extension);
        dst[KLV_FILEMAN_PATH_MAX - 1] = '\0';
        std::string name = dst;
        // A name outside the kind's folder could not be matched to the kind when the recording is
        // closed, so it is refused before it enters any set.
        if (KindOfPath(name) != k) {
            KlvTrace(-1, kWho, "name %s is not inside %s", name.c_str(), k->folder.c_str());
            dst[0] = '\0';
            return -1;
        }
        // The extension changes when a file is closed: a new "x.tmp" beside an old "x.avi" would
        // clash only then, with the recording already made. The unfinished set covers names handed
        // out whose file may not exist yet.
        bool taken = Exists(name) || k->unfinished.count(name) || Exists(WithExtension(name, "avi")) ||
                     Exists(WithExtension(name, "jpg")) || Exists(WithExtension(name, "tmp"));
        if (!taken) break;
        struct tm named{};
        std::string base = BaseName(name);
        // The next try starts from the time in the name, not from the one asked for, so a maker
        // that rounds or shifts the time still moves on. A name that does not begin with a time
        // cannot be advanced, and the request fails.
        if (!strptime(base.c_str(), "%Y%m%d-%Hh%Mm%Ss", &named)) {
            dst[0] = '\0';
            return -1;
        }
        named.tm_sec += 1;
        // With -1 mktime decides about summer time by itself. It also carries the extra second
        // over: 23h59m59s becomes 00h00m00s of the next day.
        named.tm_isdst = -1;
        mktime(&named);
        when = named;
    }
    std::string name = dst;
    // A kind with a fixed number of files never gives up an old one for a new one. The test counts
    // unfinished names too, so several recordings started together cannot exceed the number.
    if (k->CountKind() && k->InUse() >= k->files) {
        dst[0] = '\0';
        return KLV_FILEMAN_ERR_NO_OVERWRITE;
    }
    // Turns an old file into the new one: head cleared first, then renamed, so the old content
    // never stands readable under the new name. The caller has already taken the file out of its
    // set. When this fails the name is still handed out, and the log calls it new.
    auto reuse = [&](const std::string& old) {
        if (CardLink(old)) return false;   // put there since the scan: not ours to clear
        if (!ZeroHead(old)) {
            KlvTrace(-1, kWho, "can't clear %s: %s", old.c_str(), strerror(errno));
            unlink(BoardPath(old).c_str());
            return false;
        }
        if (!RenameNoReplace(old, name)) {
            KlvTrace(-1, kWho, "can't rename %s to %s: %s", old.c_str(), name.c_str(), strerror(errno));
            return false;
        }
        return true;
    };
    std::string how = "new";
    if (k->UseRename() && !k->reserves.empty()) {
        // Reserves are used up before any recording is given up. This holds for count kinds as
        // well, whose limit was tested above.
        std::string reserve = *k->reserves.begin();
        ReserveTaken(*k, reserve);
        if (reuse(reserve)) how = "reserve " + reserve;
    } else if (!k->CountKind() && k->UseRename() && k->InUse() >= k->files && !k->recordings.empty()) {
        // The set is sorted and names begin with their time, so the first one is the oldest.
        // Unfinished and kept files are in other sets and are never picked.
        std::string oldest = *k->recordings.begin();
        k->recordings.erase(k->recordings.begin());
        if (reuse(oldest)) how = "recycled " + oldest;
        // The callback hears of the file even if the reuse failed, because the recording has left
        // the set either way. It runs with this card's lock held, so it must not call back into
        // functions that take the same lock; the text it gets lasts only for the call.
        if (auto cb = removedCallback.load()) cb(const_cast<char*>(oldest.c_str()));
    } else if (!k->CountKind() && !k->UseRename()) {
        // Without renaming, room is made by deleting from the oldest on until both the file count
        // and the free bytes allow one more file. The loop also ends when no finished recording is
        // left, even if the card is still too full.
        while (!k->recordings.empty() && (k->InUse() >= k->files || mediasim::CardFree(root) < k->fileSize)) {
            std::string oldest = *k->recordings.begin();
            k->recordings.erase(k->recordings.begin());
            // A link is dropped from the set but not deleted; it merely stops counting as a
            // recording.
            if (!CardLink(oldest)) unlink(BoardPath(oldest).c_str());
            how = "removed " + oldest;
            if (auto cb = removedCallback.load()) cb(const_cast<char*>(oldest.c_str()));
        }
    }
    // From here on the name holds a place in InUse, whether or not a file is ever made. Only Close
    // gives the place back, so each name handed out needs its closing notice.
    k->unfinished.insert(name);
    MediaSimLog("filemanager " + root + " name " + name + " (" + how + ")");
    return 0;
}

// Settles a finished file for both CloseFile and RenameFile; an empty renamedFrom means a plain
// close. The kinds come from the folders in the paths. A flag above 0 discards the file, otherwise
// it ends up in the recordings under its final extension. The caller holds the lock.
int CardManager::Close(int type, const char* nameText, const char* extension, int flag, const std::string& renamedFrom)
{
    std::string name = nameText ? nameText : "";
    Kind* k = KindOfPath(name);
    Kind* from = renamedFrom.empty() ? k : KindOfPath(renamedFrom);
    if (!k || !from) {
        KlvTrace(-1, kWho, "%s is not a file of %s's folders; notice ignored", renamedFrom.empty() ? name.c_str() : (renamedFrom + " -> " + name).c_str(), root.c_str());
        return -1;
    }
    std::string current = renamedFrom.empty() ? name : renamedFrom;
    // Comes before the steps that can fail, so even a failed close frees the name and does not
    // block a place for good.
    from->unfinished.erase(current);
    if (CardLink(current)) return -1;
    // Without an extension the file becomes an avi: "a.tmp" ends as "a.avi".
    std::string ext = extension && *extension ? extension : "avi";
    std::string final = WithExtension(name, ext);
    if (!Exists(current)) {
        // Already gone (removed by the screens): forget it.
        for (const std::string& n : {current, final, name}) {
            // The file may be listed under its old, new or final name, so all three are forgotten
            // in both kinds.
            from->recordings.erase(n);
            k->recordings.erase(n);
        }
        TopUp(*from);
        return 0;
    }
    if (flag > 0) {
        // A file that was closed before may already count as a recording. It has to leave that set
        // before Discard puts it into the reserve pool.
        from->recordings.erase(current);
        Discard(*from, current);
        return 0;
    }
    if (current != final && !RenameNoReplace(current, final)) {
        KlvTrace(-1, kWho, "can't rename %s to %s: %s", current.c_str(), final.c_str(), strerror(errno));
        // The file is still on the card under its old name. Listing it keeps it counted, and it
        // can be recycled later like other recordings.
        k->recordings.insert(current);
        return -1;
    }
    // Erase before insert: when the name does not change, the other order would drop the recording
    // just added.
    from->recordings.erase(current);
    k->recordings.insert(final);
    return 0;
}

std::string Text(const char* text)
{
    return text ? text : "(null)";
}

// The function behind the handle's GetFileName. Poll comes first, so a waiting "fail" command
// takes effect on this very call. The lock covers only the request itself and is released before
// the call is logged.
int NameRequestOp(KLV_FILEMAN* handle, int type, struct tm* time, const char* prefix, int channel,
                  const char* extension, char* dst, KLV_FILEMAN_MAKE_NAME maker)
{
    CardManager* m = Manager(handle);
    if (!dst) return -1;
    // Emptied before anything can fail, as the log line below prints dst whatever the result.
    dst[0] = '\0';
    mediasim::Poll();
    int result = -1;
    if (m && !mediasim::TakeFailure("KLV_FileMan_GetFileName")) {
        std::lock_guard<std::mutex> hold(m->lock);
        result = m->NameRequest(type, time, prefix, channel, extension, dst, maker);
    }
    MediaSimLog("KLV_FileMan_GetFileName root=" + (m ? m->root : std::string("?")) + " type=" + std::to_string(type) +
                " time=" + TimeText(time) + " prefix=" + Text(prefix) + " channel=" + std::to_string(channel) +
                " extension=" + Text(extension) + " dst=" + dst + " ret=" + std::to_string(result));
    return result;
}

int CloseOp(KLV_FILEMAN* handle, int type, const char* name, const char* extension, int channel, int flag)
{
    CardManager* m = Manager(handle);
    mediasim::Poll();
    int result = -1;
    if (m && !mediasim::TakeFailure("KLV_FileMan_CloseFile")) {
        std::lock_guard<std::mutex> hold(m->lock);
        result = m->Close(type, name, extension, flag, "");
    }
    MediaSimLog("KLV_FileMan_CloseFile root=" + (m ? m->root : std::string("?")) + " type=" + std::to_string(type) +
                " name=" + Text(name) + " extension=" + Text(extension) + " channel=" + std::to_string(channel) +
                " flag=" + std::to_string(flag) + " ret=" + std::to_string(result));
    return result;
}

int RenameOp(KLV_FILEMAN* handle, int type, const char* oldName, const char* newName, const char* extension,
             int channel, int flag)
{
    CardManager* m = Manager(handle);
    mediasim::Poll();
    int result = -1;
    // A null old name is refused here, because Close receives it as a std::string, which cannot be
    // built from null.
    if (m && oldName && !mediasim::TakeFailure("KLV_FileMan_RenameFile")) {
        std::lock_guard<std::mutex> hold(m->lock);
        result = m->Close(type, newName, extension, flag, oldName);
    }
    MediaSimLog("KLV_FileMan_RenameFile root=" + (m ? m->root : std::string("?")) + " type=" + std::to_string(type) +
                " old=" + Text(oldName) + " new=" + Text(newName) + " extension=" + Text(extension) +
                " channel=" + std::to_string(channel) + " flag=" + std::to_string(flag) + " ret=" + std::to_string(result));
    return result;
}

// The first size that is not 0 wins: the file size, then the reserve size, then the minimum free
// size, then a default by type. The result is never 0, which the quota's division and the reserves
// rely on. Types 16 and 32 are the still images, as in card_quota.cpp.
uint64_t FixedSizeOf(const KLV_FILEMAN_INFO& e)
{
    uint64_t size = e.m_fileSize ? e.m_fileSize : e.m_reserveFileSize ? e.m_reserveFileSize : e.m_minFreeSize;
    if (size == 0) {
        size = (e.m_recMode == 16 || e.m_recMode == 32) ? kDefaultImageSize : kDefaultVideoSize;
        KlvTrace(-1, kWho, "%s has no fixed file size; using %llu", Field(e.m_mainPath, sizeof e.m_mainPath).c_str(),
                 static_cast<unsigned long long>(size));
    }
    return size;
}

// Lists a folder into the kind: recordings, unfinished recordings, reserves.
void Scan(Kind& k, std::vector<std::string>* unfinished)
{
    DIR* dir = opendir(BoardPath(k.folder).c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        std::string path = k.folder + "/" + name;
        struct stat info;
        if (name == "." || name == ".." || lstat(BoardPath(path).c_str(), &info) != 0) continue;
        // A link is never listed. CardLink is called only for its log line.
        if (S_ISLNK(info.st_mode)) {
            CardLink(path);
            continue;
        }
        if (!S_ISREG(info.st_mode)) continue;
        // The order of the tests matters: a file that fits both patterns is a reserve. A ".tmp"
        // that fits the recording pattern was never closed and goes to the repair. Files that fit
        // neither pattern are left alone and not counted.
        if (k.reservePattern.Match(name)) k.reserves.insert(path);
        else if (k.filePattern.Match(name) && EndsWithNoCase(name, ".tmp")) unfinished->push_back(path);
        else if (k.filePattern.Match(name)) k.recordings.insert(path);
    }
    closedir(dir);
    // readdir gives no useful order; sorting by name lets the repair start with the oldest.
    std::sort(unfinished->begin(), unfinished->end());
}

// Repairs the unfinished recordings found at start. One the repair cannot
// mend is kept as it is, counted in the kind's use and never reused: what
// reached the card is not thrown away, and the next preparation tries again.
void Repair(CardManager& m, Kind& k, const std::vector<std::string>& unfinished)
{
    for (const std::string& path : unfinished) {
        // Without a recovery function the file counts as an ordinary recording under its ".tmp"
        // name, so it takes a place and can be recycled.
        if (!k.info.m_recovery) {
            k.recordings.insert(path);
            continue;
        }
        char buffer[KLV_FILEMAN_PATH_MAX];
        // The recovery function gets a writable copy, because it may put the repaired file's new
        // path there.
        snprintf(buffer, sizeof buffer, "%s", path.c_str());
        int result = k.info.m_recovery(buffer);
        std::string repaired = buffer;
        MediaSimLog("filemanager " + m.root + " repair " + path + " ret=" + std::to_string(result) + " now=" + repaired);
        if (result != 0) {
            // If the failed repair also removed the file, there is nothing left to count.
            if (Exists(path)) {
                KlvTrace(-1, kWho, "%s could not be repaired: kept as it is", path.c_str());
                k.kept.insert(path);
            }
            continue;
        }
        // When the path in the buffer names no file, the original path is taken as the repaired
        // one.
        if (!Exists(repaired)) repaired = path;
        // The extension has to change, or the next scan would take the mended file for an
        // unfinished one again. If the rename fails, the file is still listed under its old name.
        if (EndsWithNoCase(repaired, ".tmp")) {
            std::string final = WithExtension(repaired, "avi");
            if (RenameNoReplace(repaired, final)) repaired = final;
        }
        // A repaired file that ended up outside this folder does not belong to the kind and is not
        // counted.
        if (m.KindOfPath(repaired) == &k) k.recordings.insert(repaired);
    }
}

}  // namespace

// Prepares a card in a fixed order: build the kinds, scan and repair their folders, plan the
// quota, then fill up with reserves. The reserves come last because their number depends on the
// recordings found and on the space in use. The entries are copied, so the caller may drop them
// afterwards. Null on failure; otherwise the handle belongs to the caller until
// KLV_FileMan_DeInit.
KLV_FILEMAN* KLV_FileMan_Init(const char* rootText, KLV_FILEMAN_INFO* entries, int count, int flags,
                              KLV_FILEMAN_RESERVE* reservation)
{
    mediasim::Poll();
    std::string root = rootText ? rootText : "";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string line = "KLV_FileMan_Init root=" + root + " count=" + std::to_string(count) + " flags=" + std::to_string(flags);
    if (reservation)
        line += " reservation={name=" + Field(reservation->name, sizeof reservation->name) +
                ",size=" + std::to_string(reservation->size) + "}";
    else
        line += " reservation=none";
    for (int i = 0; entries && i < count; ++i) line += DescribeEntry(i, entries[i]);
    auto fail = [&](const char* why) {
        KlvTrace(-1, kWho, "%s: %s", root.c_str(), why);
        MediaSimLog(line + " ret=null (" + why + ")");
        return nullptr;
    };
    if (mediasim::TakeFailure("KLV_FileMan_Init")) return fail("injected failure");
    if (!entries || count <= 0) return fail("no folders");
    if (!IsDirectory(root) || mediasim::CardRemoved(root)) return fail("no card");

    auto m = std::make_unique<CardManager>();
    m->root = root;
    m->reservation = reservation ? reservation->size : 0;
    m->handle.m_card = root == "/mnt/mmc1" ? 1 : 0;
    m->handle.m_entryCount = count;
    m->handle.GetFileName = NameRequestOp;
    m->handle.CloseFile = CloseOp;
    m->handle.RenameFile = RenameOp;
    m->handle.m_private = m.get();
    for (int i = 0; i < count; ++i) {
        auto k = std::make_unique<Kind>();
        k->info = entries[i];
        k->folder = root + "/" + Field(entries[i].m_mainPath, sizeof entries[i].m_mainPath);
        k->fileSize = FixedSizeOf(entries[i]);
        k->filePattern.Compile(Field(entries[i].m_filePattern, sizeof entries[i].m_filePattern), k->folder.c_str(), "recording");
        k->reservePattern.Compile(Field(entries[i].m_reservePattern, sizeof entries[i].m_reservePattern), k->folder.c_str(), "reserve");
        m->kinds.push_back(std::move(k));
    }
    // A card that needs formatting still gets a handle, so the caller can ask about it, but its
    // folders are neither made nor read. m_needFormat makes NameRequest refuse every name.
    if (mediasim::CardNeedsFormat(root)) {
        m->handle.m_needFormat = 1;
        MediaSimLog(line + " needFormat=1 ret=handle");
        return &m.release()->handle;
    }

    for (auto& k : m->kinds) {
        // An existing folder is the usual case and no error. After any other failure the scan
        // simply finds nothing, and NameRequest reports the missing folder later.
        if (mkdir(BoardPath(k->folder).c_str(), 0755) != 0 && errno != EEXIST)
            KlvTrace(-1, kWho, "can't make %s: %s", k->folder.c_str(), strerror(errno));
        if (CardLink(k->folder)) {
            // Whatever lies behind it is not the card's: no scan, no repair, no reserves.
            k->linked = true;
            continue;
        }
        std::vector<std::string> unfinished;
        Scan(*k, &unfinished);
        Repair(*m, *k, unfinished);
    }

    std::vector<klv::QuotaKind> quota;
    // Filled in the order of the kinds, since the plan's results are matched to them by index
    // below. A negative ratio counts as 0 and gives no files.
    for (auto& k : m->kinds) {
        bool countKind = k->CountKind();
        quota.push_back({k->info.m_recMode, countKind,
                         countKind ? k->info.m_fileNum : static_cast<uint64_t>(std::max(0, k->info.m_ratio)),
                         k->fileSize});
    }
    uint64_t capacity = mediasim::CardCapacity(root);
    klv::QuotaPlan plan = klv::PlanCard(capacity, m->reservation, quota);
    // Measured once, after the repairs, and then carried along by CreateReserve.
    uint64_t usage = mediasim::CardUsage(root);
    line += " capacity=" + std::to_string(capacity) + " reserved=" + std::to_string(plan.reserved) +
            " storage=" + std::to_string(plan.storage);
    int total = 0, recordings = 0, reserves = 0;
    for (size_t i = 0; i < m->kinds.size(); ++i) {
        Kind& k = *m->kinds[i];
        // A share too small for one file still gets one, or the kind could not record at all.
        k.files = plan.files[i];
        // For example a share of 200000000 bytes with files of 157286400 holds one file, and less
        // the one held back that leaves 0; this raises it to 1.
        if (!k.CountKind() && k.info.m_ratio > 0 && k.files == 0) k.files = 1;
        // With 5 files allowed, 2 recordings and 1 reserve, two more reserves are made. The loop
        // stops early when the card is full or a reserve cannot be made; the kind then works with
        // fewer.
        if (k.UseRename() && !k.linked)
            while (k.InUse() + k.reserves.size() < k.files && m->CreateReserve(k, &usage, capacity)) {
            }
        total += static_cast<int>(k.files);
        recordings += static_cast<int>(k.recordings.size());
        reserves += static_cast<int>(k.reserves.size());
        line += " kind[" + std::to_string(i) + "]={folder=" + k.folder + ",files=" + std::to_string(k.files) +
                ",fileSize=" + std::to_string(k.fileSize) + ",recordings=" + std::to_string(k.recordings.size()) +
                ",reserves=" + std::to_string(k.reserves.size()) + "}";
    }
    // A count taken at the start; later requests and closes do not update it.
    m->handle.m_recordingCount = recordings;
    m->handle.m_reserveCount = reserves;
    m->handle.m_totalFileCount = total;
    MediaSimLog(line + " ret=handle");
    // The manager is released to the caller through the handle inside it, and only
    // KLV_FileMan_DeInit deletes it.
    return &m.release()->handle;
}

int KLV_FileMan_DeInit(KLV_FILEMAN* handle)
{
    // Takes the manager back and deletes it on return, and the handle with it, since it is a
    // member. No other call on the handle may be running or follow, because the lock is not taken
    // here. A null handle gives -1.
    std::unique_ptr<CardManager> m(Manager(handle));
    MediaSimLog("KLV_FileMan_DeInit root=" + (m ? m->root : std::string("?")) + " ret=" + (m ? "0" : "-1"));
    return m ? 0 : -1;
}

int KLV_FileMan_IsNeedFormat(KLV_FILEMAN* handle)
{
    mediasim::Poll();
    CardManager* m = Manager(handle);
    // A card found unformatted at the start stays so for this handle; otherwise the current state
    // of the card decides. A null handle answers 0.
    int result = m && (handle->m_needFormat || mediasim::CardNeedsFormat(m->root)) ? 1 : 0;
    MediaSimLog("KLV_FileMan_IsNeedFormat root=" + (m ? m->root : std::string("?")) + " ret=" + std::to_string(result));
    return result;
}

const char* KLV_FileMan_GetLatestFilePath(KLV_FILEMAN* handle)
{
    CardManager* m = Manager(handle);
    if (!m) return nullptr;
    std::lock_guard<std::mutex> hold(m->lock);
    std::string newest;
    // Compares names without their folders, because the kinds lie in different folders and only
    // the name begins with the time. Recordings still being written are not considered.
    for (auto& k : m->kinds)
        for (const std::string& path : k->recordings)
            if (newest.empty() || BaseName(path) > BaseName(newest)) newest = path;
    m->latest = newest;
    MediaSimLog("KLV_FileMan_GetLatestFilePath root=" + m->root + " ret=" + (newest.empty() ? "null" : newest));
    return m->latest.empty() ? nullptr : m->latest.c_str();
}

// Applies to all cards at once; null turns the notices off.
int KLV_FileMan_SetRecFileRemovedCB(KLV_FILEMAN_REMOVED_CB callback)
{
    removedCallback = callback;
    MediaSimLog(std::string("KLV_FileMan_SetRecFileRemovedCB callback=") + (callback ? "set" : "none") + " ret=0");
    return 0;
}

uint64_t KLV_FileMan_GetFixedSize(KLV_FILEMAN* handle, const char* path)
{
    CardManager* m = Manager(handle);
    if (!m || !path) return 0;
    std::lock_guard<std::mutex> hold(m->lock);
    Kind* k = m->KindOfPath(path);
    // The path need not exist; it is enough that it names a file directly in one of the card's
    // folders. Any other path gives 0.
    return k ? k->fileSize : 0;
}
