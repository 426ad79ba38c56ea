// Command line, completeness test, backup copy and the end of a run.
#include "avimend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "riff_avi.h"

#define AVIMEND_COPY_BUFFER (16 * 1024 * 1024)

void AvimendLogReadFail(const char* routine, int line, const char* what, FILE* file)
{
    AvimendLogReadFailAt(routine, line, what, static_cast<int64_t>(ftello(file)));
}

void AvimendLogReadFailAt(const char* routine, int line, const char* what, int64_t position)
{
    printf("[%s:%d] %s failed pos(%llx)\n", routine, line, what, static_cast<unsigned long long>(position));
}

void AvimendPrintUsage()
{
    printf("avimend (AVI FileFormat Recovery). build (%s)\n", __DATE__);
    printf("  Support backup and test mode\n");
    printf("Usage: \n");
    printf("  Normal : avimend <filename>\n");
    printf("  Test : avimend <filename> 1\n");
    printf("  Backup : avimend -b <backup> <filename>\n");
}

std::string AvimendOpenPath(const char* path)
{
    // The recorder hands over board paths; on a PC without a board folder the
    // tool repairs whatever path it is given.
    const char* root = getenv("KD_BOARD_ROOT");
    if (root && *root) return BoardPath(path);
    return path;
}

FILE* AvimendOpenFile(const std::string& openPath, const char* mode, int create)
{
    int access = strchr(mode, '+') ? O_RDWR : (mode[0] == 'w' ? O_WRONLY : O_RDONLY);
    if (create) access |= O_CREAT | O_TRUNC;
    // Never through a symbolic link.
    return OpenRegularFile(openPath.c_str(), access | O_NOFOLLOW, mode);
}

void AvimendPrintOpenFailure(const char* path, const char* what, int error)
{
    if (error == KD_ENOTREGULAR)
        printf("Could not open %s for %s (not a regular file)\n", path, what);
    else
        printf("Could not open %s for %s (errno %d: %s)\n", path, what, error, strerror(error));
}

int fileCopy(const char* source, const char* destination)
{
    if (strcmp(source, destination) == 0) return 4;
    std::string from = AvimendOpenPath(source);
    std::string to = AvimendOpenPath(destination);
    FILE* in = AvimendOpenFile(from, "rb", 0);
    if (!in) return 1;
    // Two spellings of one file: opening the destination for writing would empty the source.
    struct stat sourceInfo, destinationInfo;
    if (fstat(fileno(in), &sourceInfo) == 0 && stat(to.c_str(), &destinationInfo) == 0 &&
        sourceInfo.st_dev == destinationInfo.st_dev && sourceInfo.st_ino == destinationInfo.st_ino) {
        fclose(in);
        return 4;
    }
    FILE* out = AvimendOpenFile(to, "wb", 1);
    if (!out) {
        fclose(in);
        return 2;
    }
    char* buffer = static_cast<char*>(malloc(AVIMEND_COPY_BUFFER));
    if (!buffer) {
        fclose(in);
        fclose(out);
        return 10;
    }
    int result = 0;
    for (;;) {
        size_t got = fread(buffer, 1, AVIMEND_COPY_BUFFER, in);
        if (got == 0) break;
        if (fwrite(buffer, 1, got, out) != got) {
            result = 3;
            break;
        }
    }
    if (ferror(in) && result == 0) result = 1;
    free(buffer);
    fclose(in);
    if (fclose(out) != 0 && result == 0) result = 3;
    return result;
}

int AvimendTrailerNamesFile(const char* text, const char* path)
{
    size_t length = strlen(path);
    if (strncmp(path, "/mnt/mmc", 8) == 0) {
        // The whole path but its extension, as far as the trailer holds it.
        size_t n = length - 4;
        if (n > RIFF_TRAILER_PATH_MAX) n = RIFF_TRAILER_PATH_MAX;
        if (strncmp(text, path, n) != 0) {
            printf("file path is not same. is a broken file. in(%s) f(%s)\n", text, path);
            return 0;
        }
        return 1;
    }
    size_t full = RiffTrailerPathLength(path);
    if (full > RIFF_TRAILER_PATH_MAX) {
        // The trailer holds only the start of a long path: compare that part.
        std::string expected = RiffTrailerPathText(path);
        size_t n = full - 4 < RIFF_TRAILER_PATH_MAX ? full - 4 : RIFF_TRAILER_PATH_MAX;
        if (strncmp(text, expected.c_str(), n) != 0) {
            printf("file path is not same. is a broken file. in(%s) f(%s)\n", text, path);
            return 0;
        }
        return 1;
    }
    const char* trailerName = strrchr(text, '/');
    if (!trailerName) {
        printf("file path is not same. is a broken file.\n");
        return 0;
    }
    trailerName++;
    const char* name = strrchr(path, '/');
    if (!name) name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    // The last four characters are the extension ("tmp" before the final "avi");
    // a shorter name is compared whole.
    size_t n = strlen(name);
    if (n > 4) n -= 4;
    if (strncmp(trailerName, name, n) != 0) {
        printf("file name is not same. is a broken file. in(%s) f(%s)\n", text, path);
        return 0;
    }
    return 1;
}

int AvimendIsComplete(const char* path, const char* openPath, int64_t riffSize)
{
    FILE* file = AvimendOpenFile(openPath, "rb", 0);
    if (!file) {
        AvimendPrintOpenFailure(path, "input", errno);
        return 0;
    }
    int64_t offset = riffSize - RIFF_TRAILER_PAYLOAD;
    if (offset < 0 || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        printf("Could not seek to offset(%lld)\n", static_cast<long long>(offset));
        fclose(file);
        return 0;
    }
    char id[5] = {0};
    char text[RIFF_TRAILER_PATH_MAX + 1] = {0};
    int fail = 0;
    int good = 0;
    if (read_chars(file, id, 4) != 0) {
        printf("read_chars failed. is a broken file.\n");
    } else {
        read_long(file, &fail);   // the size plays no part
        if (fail) {
            printf("read_long failed. is a broken file.\n");
        } else if (!RiffFourccEqual(id, "JUNK")) {
            printf("invalid chunk offset or invalid file. is a broken file.\n");
        } else if (read_chars(file, text, RIFF_TRAILER_PATH_MAX) != 0) {
            printf("read_chars failed. is a broken file.\n");
        } else if (AvimendTrailerNamesFile(text, path)) {
            printf("This is a good file\n");
            good = 1;
        }
    }
    fclose(file);
    return good;
}

// The RIFF header, the completeness test and the rebuild; the status of the run.
static int AvimendExamine(FILE* file, const AVIMEND_RUN* run, const std::string& openPath, int* rebuilt,
                          int64_t* end)
{
    char riff[5] = {0};
    char form[5] = {0};
    int fail = 0;
    if (read_chars(file, riff, 4) != 0) {
        AvimendLogReadFail("parse_riff", __LINE__, "read_chars", file);
        return 1;
    }
    int64_t riffSize = read_long(file, &fail);
    if (fail) {
        AvimendLogReadFail("parse_riff", __LINE__, "read_long", file);
        return 1;
    }
    if (read_chars(file, form, 4) != 0) {
        AvimendLogReadFail("parse_riff", __LINE__, "read_chars", file);
        return 1;
    }
    if (!RiffFourccEqual(riff, "RIFF")) {
        printf("Not a RIFF file.\n");
        return 1;
    }
    if (!RiffFourccEqual(form, "AVI ")) {
        printf("Not an AVI file.\n");
        return 1;
    }
    printf("This is a AVI file.\n");
    if (AvimendIsComplete(run->path, openPath.c_str(), riffSize)) return 0;
    if (run->test) {
        printf("Test mode. This is a bad file\n");
        return 1;
    }
    *rebuilt = 1;
    return AvimendRebuild(file, run->path, run->junkFill, end);
}

int AvimendCheckFile(const AVIMEND_RUN* run, int* finished)
{
    *finished = 0;
    printf("input : %s\n", run->path);
    std::string openPath = AvimendOpenPath(run->path);
    // Test mode only reads, so a read-only file that is complete is reported good.
    // Only a regular file, never followed through a link, checked on the open
    // descriptor: a FIFO or a device would hold the run for ever.
    FILE* file = AvimendOpenFile(openPath, run->test ? "rb" : "r+b", 0);
    if (!file) {
        AvimendPrintOpenFailure(run->path, run->test ? "input" : "input/output", errno);
        return 1;
    }
    if (run->backup && fileCopy(run->path, run->backup) != 0) {
        printf("Could not copy from %s to %s\n", run->path, run->backup);
        fclose(file);
        return 1;
    }

    *finished = 1;
    int rebuilt = 0;
    int64_t end = 0;
    int status = AvimendExamine(file, run, openPath, &rebuilt, &end);

    // Without the junk fill the stale tail is cut on the open file, before the
    // data is flushed to storage and the file closed.
    int truncated = 0;
    int truncateResult = 0;
    if (!run->junkFill && rebuilt && end > 0) {
        fflush(file);
        truncateResult = ftruncate(fileno(file), static_cast<off_t>(end));
        truncated = 1;
    }
    int stored = fflush(file) == 0;
    stored = fsync(fileno(file)) == 0 && stored;
    stored = fclose(file) == 0 && stored;
    if (rebuilt && !stored) status = 1;   // a repair that never reached the card is no repair
    printf("fsync done. recovery finished.\n");
    if (truncated)
        printf("recovery truncate. path:%s size:%lld ret:%d\n", run->path, static_cast<long long>(end), truncateResult);
    return status != 0 ? 1 : 0;
}

int AvimendRun(const AVIMEND_RUN* run)
{
    int finished = 0;
    int status = AvimendCheckFile(run, &finished);
    if (!finished) return status;
    fflush(stdout);
    sync();
    if (status != 0) printf("\033[33mRECOVERY FAILED\033[0m\n");
    return status;
}

int AvimendMain(int argc, char** argv)
{
    AVIMEND_RUN run;
    switch (argc) {
    case 2:
        run.path = argv[1];
        break;
    case 3:
        run.path = argv[1];
        run.test = atoi(argv[2]) != 0;
        break;
    case 4:
        if (strcmp(argv[1], "-b") == 0) {
            run.backup = argv[2];
            run.path = argv[3];
        } else if (strcmp(argv[1], "-j") == 0) {
            printf("Do not fill junk on eos\n");
            run.junkFill = 0;
            run.path = argv[3];
        } else {
            AvimendPrintUsage();
            return 0;
        }
        break;
    default:
        AvimendPrintUsage();
        return 0;
    }
    return AvimendRun(&run);
}
