// avimend: decides whether a recording was closed and rebuilds, in place, the
// index and headers of one that was not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "regular_file.h"

// Limits of the chunk walk.
#define AVIMEND_VIDEO_SLOTS 10               // video stream headers remembered
#define AVIMEND_AUDIO_SLOTS 10               // audio stream headers remembered
#define AVIMEND_VIDEO_STREAMS 11             // video stream numbers 0 to 10
#define AVIMEND_MAX_CHUNK_SIZE 5242880       // largest plausible data chunk (5 MiB)
#define AVIMEND_INDEX_STEP 10240             // the index grows in steps of this many bytes
#define AVIMEND_MAX_INDEX_ENTRIES 4194304    // 64 MiB of index, hours of recording
#define AVIMEND_RIFF_LIMIT 0xFFFFFFFFull     // a RIFF size is 32 bits

// One run of the tool.
struct AVIMEND_RUN {
    const char* path = nullptr;     // the file as given (a board path on the board)
    const char* backup = nullptr;   // "-b": copied here first
    int test = 0;                   // non-zero: report only
    int junkFill = 1;               // 0 ("-j"): cut the file after its rebuilt end
};

// The program: parses the command line and runs; returns the exit status.
int AvimendMain(int argc, char** argv);
void AvimendPrintUsage();
// Checks and repairs one file; returns the exit status (0 good or repaired, 1 otherwise).
int AvimendRun(const AVIMEND_RUN* run);
// The run up to its last file operation: everything but the closing sync and
// failure line. 0 when the file was good or repaired; *finished is 0 when the
// run ended before the file was open (and backed up).
int AvimendCheckFile(const AVIMEND_RUN* run, int* finished);

// The path this process opens for a given path: mapped into the board folder
// when running against one, else as given.
std::string AvimendOpenPath(const char* path);

// Opens a file the tool reads or repairs ("rb", "r+b"; "wb" with create for
// the backup): never through a symbolic link, and only a regular file,
// checked on the open descriptor. Null with errno set; KD_ENOTREGULAR when
// the path is something else (a FIFO, a device, a folder).
FILE* AvimendOpenFile(const std::string& openPath, const char* mode, int create);
// "Could not open <path> for <what> (errno n: text)", or "(not a regular file)".
void AvimendPrintOpenFailure(const char* path, const char* what, int error);

// Copies source to destination: 0 copied, 1 source unreadable, 2 destination
// not created, 3 write failed, 4 the same file, 10 no memory for the buffer.
int fileCopy(const char* source, const char* destination);

// 1 when the trailer at riffSize - 320 names the file (prints "This is a good
// file"), 0 when the file counts as incomplete.
int AvimendIsComplete(const char* path, const char* openPath, int64_t riffSize);
// 1 when the trailer text names the file at path.
int AvimendTrailerNamesFile(const char* text, const char* path);

// Rebuilds the open file in place: 0 after "recovery done", 1 on failure.
// *end is the rebuilt end (0 when the rewrite did not get that far).
int AvimendRebuild(FILE* file, const char* path, int junkFill, int64_t* end);
// Sets the index limit of the next rebuilds (0 restores the default).
void AvimendSetIndexLimit(uint32_t entries);

// "[routine:line] what failed pos(position)", at the file's position or a given one.
void AvimendLogReadFail(const char* routine, int line, const char* what, FILE* file);
void AvimendLogReadFailAt(const char* routine, int line, const char* what, int64_t position);
