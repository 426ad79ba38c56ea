// libFuzzer target: the tool's whole run on one file (completeness test,
// chunk walk, rewrite, cut) over any bytes, in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "avimend.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The tool prints a dozen lines per file; the fuzzer reports on stderr.
    if (!freopen("/dev/null", "w", stdout)) return 0;
    unsetenv("KD_BOARD_ROOT");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = memfd_create("avimend-fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // The length picks the form: repair, repair without junk fill, test mode.
    AVIMEND_RUN run;
    run.path = path;
    run.junkFill = size % 3 != 1;
    run.test = size % 3 == 2;
    int finished = 0;
    AvimendCheckFile(&run, &finished);
    close(fd);
    return 0;
}
