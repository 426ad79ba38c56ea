// The platform allocator and the small file helpers.
#include "board.h"
#include "platform_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

void* bbMemAlloc(size_t size)
{
    // calloc may return a non-null pointer for size 0, hence the separate case.
    return size == 0 ? nullptr : calloc(1, size);
}

void bbMemFree(void* block)
{
    free(block);
}

int ExistsFile(const char* path)
{
    return path && access(BoardPath(path).c_str(), F_OK) == 0 ? 1 : 0;
}

int RemoveFile(const char* path)
{
    return path && unlink(BoardPath(path).c_str()) == 0 ? 1 : 0;
}

int TouchFile(const char* path)
{
    if (!path) return 0;
    // No O_TRUNC, so an existing file keeps its contents.
    int fd = open(BoardPath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    // Opening an existing file does not change its times; a null argument sets both to now.
    int ok = futimens(fd, nullptr) == 0;
    close(fd);
    return ok ? 1 : 0;
}

int ReadValueFromPath(const char* path, int* value)
{
    if (!path || !value) return 0;
    int fd = open(BoardPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64];
    // One byte is kept back for the terminator.
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    char* end = nullptr;
    errno = 0;
    long read = strtol(text, &end, 10);
    // Where long has 64 bits, 3000000000 parses without an error and is refused by the range test.
    // Text after the number is allowed, so "42\n" gives 42. On failure `value` is left untouched.
    if (end == text || errno != 0 || read < -2147483647L - 1 || read > 2147483647L) return 0;
    *value = static_cast<int>(read);
    return 1;
}

int WriteValueToPath(const char* path, int value, bool create)
{
    if (!path) return 0;
    int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = open(BoardPath(path).c_str(), flags, 0644);
    if (fd < 0) return 0;
    std::string text = std::to_string(value) + "\n";
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the expression so that it runs even after a short write; its own
    // failure also counts.
    return close(fd) == 0 && ok ? 1 : 0;
}
