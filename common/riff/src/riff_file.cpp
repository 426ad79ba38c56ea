// A stdio file that closes itself, with 64-bit offsets.
#include "riff_avi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

// The result of fclose is lost here, so a caller that must know whether the last buffered bytes
// were written calls Close first.
RiffFile::~RiffFile()
{
    if (file_) fclose(file_);
}

RiffFile::RiffFile(RiffFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

RiffFile& RiffFile::operator=(RiffFile&& other) noexcept
{
    // Without this test, moving a file onto itself would close it.
    if (this != &other) {
        if (file_) fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

int RiffFile::Open(const std::string& path, const char* mode)
{
    if (file_) fclose(file_);
    file_ = fopen(path.c_str(), mode);
    return file_ ? 1 : 0;
}

int RiffFile::Close()
{
    if (!file_) return 0;
    // The member is cleared before the result is known, so the destructor cannot close the same
    // file again even when fclose fails.
    int result = fclose(std::exchange(file_, nullptr));
    return result == 0 ? 1 : 0;
}

int RiffFile::Seek(uint64_t offset)
{
    // Offsets are signed in fseeko, so larger values are refused before the cast.
    if (!file_ || offset > static_cast<uint64_t>(INT64_MAX)) return 0;
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0 ? 1 : 0;
}

int64_t RiffFile::Tell() const
{
    if (!file_) return -1;
    return static_cast<int64_t>(ftello(file_));
}

int64_t RiffFile::Length() const
{
    if (!file_) return -1;
    // Buffered bytes would otherwise be missing from the size fstat reports.
    if (fflush(file_) != 0) return -1;
    struct stat info;
    if (fstat(fileno(file_), &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

int RiffFile::Write(const void* data, size_t size)
{
    if (!file_) return 0;
    return fwrite(data, 1, size, file_) == size ? 1 : 0;
}

int RiffFile::Read(void* data, size_t size)
{
    if (!file_) return 0;
    return fread(data, 1, size, file_) == size ? 1 : 0;
}

// Leaves the position after the bytes written, not where it was before.
int RiffFile::WriteAt(uint64_t offset, const void* data, size_t size)
{
    return Seek(offset) && Write(data, size) ? 1 : 0;
}

int RiffFile::Truncate(uint64_t length)
{
    // Flushed first, or buffered bytes could be written after the cut and lengthen the file again.
    if (!file_ || fflush(file_) != 0) return 0;
    return ftruncate(fileno(file_), static_cast<off_t>(length)) == 0 ? 1 : 0;
}

int RiffFile::Sync()
{
    if (!file_ || fflush(file_) != 0) return 0;
    return fsync(fileno(file_)) == 0 ? 1 : 0;
}
