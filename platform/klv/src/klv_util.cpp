// Allocation, text helpers, directory reading and file attributes.
#include "klv_util.h"

#include "board.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Wraps C library and POSIX calls for memory, text, directories and file attributes. Paths are
// mapped with BoardPath before they reach the system, and a symbolic link as the last part of the
// path is not followed. A directory is opened, read until null and then closed; its handle owns
// both the stream and the name last returned.
void* KLV_Malloc(size_t size, int flags, int pool, const char* module, int line, const char* function)
{
    if (size == 0) return nullptr;
    // The block comes back zeroed, and callers may rely on that.
    return calloc(1, size);
}

void KLV_Free(void* block, int flags)
{
    free(block);
}

char* KLV_strrstr(char* text, const char* sub)
{
    return const_cast<char*>(KLV_strrstr(static_cast<const char*>(text), sub));
}

const char* KLV_strrstr(const char* text, const char* sub)
{
    if (!text || !sub) return nullptr;
    size_t textLength = strlen(text);
    size_t subLength = strlen(sub);
    // An empty sub matches at its last possible place, the terminator of text.
    if (subLength == 0) return text + textLength;
    if (subLength > textLength) return nullptr;
    // Tries start positions from the last one that fits down to 0, testing before the decrement so
    // that the unsigned index doesn't wrap. For "abcabc" and "bc", at starts as 5 and the first
    // position tried is 4, which matches.
    for (size_t at = textLength - subLength + 1; at-- > 0;)
        if (memcmp(text + at, sub, subLength) == 0) return text + at;
    return nullptr;
}

int KLV_snprintf(char* dst, size_t size, const char* format, ...)
{
    if (!format) return -1;
    va_list args;
    va_start(args, format);
    int length = vsnprintf(dst, size, format, args);
    va_end(args);
    if (dst && size > 0 && length < 0) dst[0] = '\0';
    // This is the length the full text needs, so a result of size or more means dst was cut.
    return length;
}

struct KLV_DIR {
    DIR* dir = nullptr;
    std::string name;
};

KLV_DIR* KLV_FileOpenDir(const char* path)
{
    if (!path || BoardCardLink(path)) return nullptr;
    int fd = open(BoardPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // On success the stream takes over fd and closedir closes it later; only after a failure must
    // fd be closed here.
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    auto handle = std::make_unique<KLV_DIR>();
    handle->dir = dir;
    return handle.release();
}

const char* KLV_FileReadDir(KLV_DIR* dir)
{
    if (!dir || !dir->dir) return nullptr;
    struct dirent* entry = readdir(dir->dir);
    if (!entry) return nullptr;
    // The name is copied because readdir may reuse its entry. The returned pointer holds until the
    // next read or the close of this handle.
    dir->name = entry->d_name;
    return dir->name.c_str();
}

int KLV_FileCloseDir(KLV_DIR* dir)
{
    if (!dir) return -1;
    std::unique_ptr<KLV_DIR> owned(dir);
    if (owned->dir) closedir(owned->dir);
    return 0;
}

int KLV_GetFileAttr(const char* path, KLV_FILE_ATTR* attr)
{
    if (!path || !attr) return -1;
    struct stat info;
    // lstat describes a link itself and not its target, which is what makes the link type below
    // possible.
    if (lstat(BoardPath(path).c_str(), &info) != 0) return -1;
    attr->type = S_ISLNK(info.st_mode)   ? KLV_FILE_TYPE_LINK
                 : S_ISDIR(info.st_mode) ? KLV_FILE_TYPE_DIR
                 : S_ISREG(info.st_mode) ? KLV_FILE_TYPE_FILE
                                         : KLV_FILE_TYPE_OTHER;
    attr->size = static_cast<uint64_t>(info.st_size);
    attr->modified = info.st_mtime;
    return 0;
}
