// Recording metadata: one byte per slot in the metadata chunk of a recording.
#include "klv_avi_meta.h"
#include "klv_log.h"
#include "klv_util.h"
#include "media_sim.h"

#include "board.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The metadata chunk lies in the header, well before this.
const off_t kSearchLimit = 1 << 20;

uint32_t Le32(const unsigned char* p)
{
    // The top byte is widened before the shift, because from 0x80 up it would not fit a signed
    // int. The bytes 10 02 00 00 (hex) give 0x210, which is 528.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool SameId(const unsigned char* p, const char* id)
{
    // Bit 0x20 folds the case of ASCII letters, so "list" matches "LIST".
    for (int i = 0; i < 4; ++i)
        if ((p[i] | 0x20) != (id[i] | 0x20)) return false;
    return true;
}

// File offset of the slot bytes, -1 when the file has no metadata chunk.
off_t FindSlots(int fd)
{
    unsigned char head[12];
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return -1;
    if (!SameId(head, "RIFF") || !SameId(head + 8, "AVI ")) return -1;
    // The first chunk follows the 12 bytes of RIFF id, file size and form type.
    off_t at = 12;
    while (at < kSearchLimit) {
        unsigned char chunk[8 + KLV_AVI_META_TAG_SIZE];
        ssize_t got = pread(fd, chunk, sizeof chunk, at);
        if (got < 8) return -1;
        uint32_t size = Le32(chunk + 4);
        // The walk ends where the media data starts, so slots are looked for only in front of it.
        if (SameId(chunk, "LIST") && got >= 12 && SameId(chunk + 8, "movi")) return -1;
        if (SameId(chunk, "JUNK") && got == static_cast<ssize_t>(sizeof chunk) && size >= KLV_AVI_META_SLOT_OFFSET + KLVUTIL_META_SLOTS &&
            memcmp(chunk + 8, KLV_AVI_META_TAG, KLV_AVI_META_TAG_SIZE) == 0)
            return at + 8 + KLV_AVI_META_SLOT_OFFSET;
        // RIFF pads chunk data to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        // Other LIST chunks are stepped over whole, without a look inside.
        at += 8 + static_cast<off_t>(size) + (size & 1);
    }
    return -1;
}

}  // namespace

int KLVUtil_MetaDataUpdate(const char* path, int slot, int value)
{
    mediasim::Poll();
    std::string name = path ? path : "";
    // An injected failure returns before the arguments are checked and before the file is touched.
    if (mediasim::TakeFailure("KLVUtil_MetaDataUpdate")) {
        MediaSimLog("KLVUtil_MetaDataUpdate path=" + name + " slot=" + std::to_string(slot) + " value=" + std::to_string(value) + " ret=-1 (injected)");
        return -1;
    }
    int result = -1;
    if (path && slot >= 0 && slot < KLVUTIL_META_SLOTS) {
        int fd = BoardCardLink(path) ? -1 : open(BoardPath(path).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            off_t slots = FindSlots(fd);
            // Only the low 8 bits are kept: 300 is stored as 44, and -1 reads back as 255.
            unsigned char byte = static_cast<unsigned char>(value);
            // Success includes the flush to storage. If only the flush fails, the result is -1
            // although the byte may already have changed.
            if (slots >= 0 && pwrite(fd, &byte, 1, slots + slot) == 1 && fdatasync(fd) == 0) result = 0;
            close(fd);
        }
    }
    if (result != 0) KlvTrace(-1, "KLV", "metadata update failed: %s slot %d", name.c_str(), slot);
    MediaSimLog("KLVUtil_MetaDataUpdate path=" + name + " slot=" + std::to_string(slot) + " value=" + std::to_string(value) + " ret=" + std::to_string(result));
    return result;
}

int KLVUtil_MetaDataRead(const char* path, int slot)
{
    if (!path || slot < 0 || slot >= KLVUTIL_META_SLOTS) return -1;
    int fd = BoardCardLink(path) ? -1 : open(BoardPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    int result = -1;
    off_t slots = FindSlots(fd);
    unsigned char byte;
    // The byte is unsigned, so a stored value comes back as 0 to 255 and can't be mistaken for the
    // -1 of a failure.
    if (slots >= 0 && pread(fd, &byte, 1, slots + slot) == 1) result = byte;
    close(fd);
    return result;
}
