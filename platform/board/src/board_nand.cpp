// The NAND driver's boot-area write requests. On the board they are ioctls on
// the NAND device; on a PC each boot area is a pre-sized file beside the
// device's file ("dev/nanda-boot0", "dev/nanda-uboot") and a write that does
// not fit fails as the driver would.
#include "board.h"
#include "board_sim.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

// Returns 0 on success, or -1 with errno set. On the PC the checks run in order: known request,
// device file present, area file usable, data fits; data is written only after they pass.
int BoardNandBootWrite(const char* device, unsigned long request, const void* data, unsigned int size)
{
    if (device == nullptr || data == nullptr) {
        errno = EINVAL;
        return -1;
    }
#ifdef KD_TARGET_BOARD
    int fd = open(device, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // The request takes a buffer address and a byte count, each as a 32-bit word, so the address
    // of data has to fit in 32 bits.
    struct {
        uint32_t buffer;
        uint32_t size;
    } area = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), size};
    int result = ioctl(fd, request, &area);
    // close may change errno, so the ioctl's error is kept across it.
    int saved = errno;
    close(fd);
    errno = saved;
    return result < 0 ? -1 : 0;
#else
    // The request picks the area file: for device "/dev/nanda" the boot0 request goes to
    // "/dev/nanda-boot0" and the uboot request to "/dev/nanda-uboot".
    const char* suffix = request == BOARD_NAND_WRITE_BOOT0 ? "-boot0" : request == BOARD_NAND_WRITE_UBOOT ? "-uboot" : nullptr;
    if (suffix == nullptr) {
        BoardJournal("nand: request 0x%lX on %s refused: unknown request", request, device);
        errno = ENOTTY;
        return -1;
    }
    std::string node = BoardPath(device);
    // Opened only to see that the device's own file is there and can be written; the data goes to
    // the area file.
    int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int saved = errno;
        BoardJournal("nand: request 0x%lX on %s failed: %s", request, device, strerror(saved));
        errno = saved;
        return -1;
    }
    close(fd);
    std::string area = std::string(device) + suffix;
    std::string host = BoardPath(area);
    // Links are followed for the check, so an area file that leads out of the board folder is
    // refused. Without O_CREAT a missing area stays missing and the request fails.
    int out = BoardHostInside(host, true) ? open(host.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    struct stat info;
    int error = 0;
    if (out < 0) {
        error = errno != 0 ? errno : ENOENT;
    } else if (fstat(out, &info) != 0) {
        // Compared before the write, because a regular file would simply grow. An area of 1000
        // bytes refuses 1001 with ENOSPC and keeps its old content, while 1000 bytes fit.
        error = errno;
    } else if (static_cast<unsigned long long>(info.st_size) < size) {
        error = ENOSPC;
    } else if (pwrite(out, data, size, 0) != static_cast<ssize_t>(size)) {
        error = errno != 0 ? errno : EIO;
    }
    if (out >= 0) close(out);
    if (error != 0) {
        BoardJournal("nand: request 0x%lX on %s failed: %u bytes to %s: %s", request, device, size, area.c_str(),
                     strerror(error));
        errno = error;
        return -1;
    }
    BoardJournal("nand: request 0x%lX on %s: wrote %u bytes to %s", request, device, size, area.c_str());
    return 0;
#endif
}
