// Helpers of the repair tool's tests: running programs, files, an independent
// reader of repaired recordings, and ffprobe/ffmpeg as the outside judge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "riff_avi.h"

struct RunResult {
    int status = -1;        // exit status; -1 when the program did not exit normally
    int signal = 0;         // the signal that ended it
    std::string output;     // standard output and standard error
};

struct RunOptions {
    std::string directory;                  // working directory (empty: unchanged)
    std::vector<std::string> environment;   // "NAME=value" added, "NAME" removed
    int uid = -1;                           // run as this user (needs root)
    int timeoutSeconds = 60;                // SIGALRM ends a program that hangs
};

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = RunOptions());
std::string ProgramPath(const char* name);  // in the build's bin folder
RunResult RunAvimend(const std::vector<std::string>& arguments, const RunOptions& options = RunOptions());

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// What a reader of the AVI layout finds in a file.
struct AviFacts {
    uint32_t riffSize = 0;
    uint64_t moviList = 0;
    uint32_t moviSize = 0;
    uint64_t avih = 0;                    // data position, 0 when none
    uint32_t avihFlags = 0, totalFrames = 0, streams = 0;
    std::vector<uint64_t> strh;           // data positions, in stream order
    std::vector<std::string> strhType;
    std::vector<uint32_t> strhScale, strhRate, strhStart, strhLength;
    int hasIndex = 0;
    uint64_t indexOffset = 0;             // position of the "idx1" header
    std::vector<RiffIndexEntry> index;
    int hasTrailer = 0;                   // a trailer ends the RIFF size
    RiffTrailer trailer;
};
// Reads the top-level chunks inside the RIFF size. "" when it reads, else what failed.
std::string ReadAviFacts(const std::vector<uint8_t>& bytes, AviFacts* facts);

// The outside judge. Empty when ffprobe or ffmpeg is missing.
std::string FfprobePath();
std::string FfmpegPath();
// Decoded frames of video stream n; -1 when ffprobe failed (its messages in *errors).
int FfprobeVideoFrames(const std::string& path, int stream, std::string* errors);
// ffprobe reads the file without a message at level "error"; ffmpeg decodes
// its video and audio without one. "" when clean, else the messages.
std::string OutsideJudgeErrors(const std::string& path, bool audio);
