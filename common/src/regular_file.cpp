/*
 * Opens a path as a stdio stream only when it is a regular file.
 */
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FILE* OpenRegularFile(const char* path, int flags, const char* mode)
{
    // Without O_NONBLOCK, opening a FIFO could wait for a peer before the type check.
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = KD_ENOTREGULAR;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        // close may overwrite the error from fdopen.
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}
