/*
 * Starts the repair tool, ffprobe and ffmpeg as child processes, and parses a repaired AVI
 * separately so tests can check its layout. Every program start goes through RunProgram, which
 * merges standard output and standard error into one string; the ffprobe and ffmpeg checks rely on
 * that merge to notice messages. Failures come back as values: a status, an empty result, -1 or a
 * message.
 */
#include "avimend_test_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

// Forks, runs argv in the child and collects its output until the pipe closes. argv needs at least
// the program name. If pipe or fork fails, the default result comes back: status -1, signal 0, no
// output.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options)
{
    RunResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // Setup failures leave through _exit with their own codes: 126 for the directory, 125 for
        // the user, 127 for a failed exec. The caller sees them as ordinary exit statuses.
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        for (const std::string& entry : options.environment) {
            // Splits at the first '=', so "A=b=c" sets A to "b=c".
            size_t equals = entry.find('=');
            if (equals == std::string::npos) {
                unsetenv(entry.c_str());
            } else {
                setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
            }
        }
        // The group changes first, because after setuid gives up root the process may no longer
        // change its group.
        if (options.uid >= 0 && (setgid(static_cast<gid_t>(options.uid)) != 0 || setuid(static_cast<uid_t>(options.uid)) != 0))
            _exit(125);
        // A pending alarm survives exec, so it still ends the new program; the caller then finds
        // SIGALRM in signal and -1 in status.
        if (options.timeoutSeconds > 0) alarm(static_cast<unsigned>(options.timeoutSeconds));
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its own write end, or read would never report the end of the output.
    close(pipeFds[1]);
    char buffer[4096];
    // Drains the pipe before waiting: a program that fills the pipe blocks until someone reads, so
    // waiting first could hang both sides.
    for (;;) {
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::string ProgramPath(const char* name)
{
    return std::string(KD_BIN_DIR) + "/" + name;
}

RunResult RunAvimend(const std::vector<std::string>& arguments, const RunOptions& options)
{
    std::vector<std::string> argv = {ProgramPath("avimend")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    RunOptions run = options;
    // Placed first because entries apply in order: the bare name unsets the variable, and a later
    // "NAME=value" from the test can still set it.
    run.environment.insert(run.environment.begin(), "KD_BOARD_ROOT");   // a PC without a board unless a test sets one
    return RunProgram(argv, run);
}

TempDir::TempDir()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/avimend-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // On failure path_ stays empty, and the destructor then removes nothing.
    if (mkdtemp(name.data())) path_ = name.data();
}

TempDir::~TempDir()
{
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Walks the chunks by their sizes. Facts found before a failure stay filled in, so check the
// returned text first.
std::string ReadAviFacts(const std::vector<uint8_t>& bytes, AviFacts* facts)
{
    *facts = AviFacts();
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "AVI ", 4) != 0)
        return "no RIFF AVI header";
    facts->riffSize = RiffGetLe32(bytes.data() + 4);
    // The RIFF size leaves out its own 8-byte header; the sum is 64-bit so that a size near 4 GiB
    // does not wrap.
    uint64_t end = static_cast<uint64_t>(facts->riffSize) + 8;
    if (end > bytes.size()) return "the RIFF size reaches past the end of the file";
    uint64_t position = 12;
    while (position + 8 <= end) {
        const uint8_t* chunk = bytes.data() + position;
        uint32_t size = RiffGetLe32(chunk + 4);
        // Chunks start on even offsets: a size of 5 moves 14 bytes on, 8 for the header, 5 of data
        // and 1 of padding.
        uint64_t next = position + 8 + size + (size & 1);
        if (position + 8 + size > end) return "a chunk reaches past the RIFF size at " + std::to_string(position);
        if (memcmp(chunk, "LIST", 4) == 0 && memcmp(chunk + 8, "hdrl", 4) == 0) {
            uint64_t p = position + 12;
            uint64_t listEnd = position + 8 + size;
            while (p + 8 <= listEnd) {
                const uint8_t* sub = bytes.data() + p;
                uint32_t subSize = RiffGetLe32(sub + 4);
                if (memcmp(sub, "avih", 4) == 0) {
                    facts->avih = p + 8;
                    facts->avihFlags = RiffGetLe32(sub + 8 + 12);
                    facts->totalFrames = RiffGetLe32(sub + 8 + 16);
                    facts->streams = RiffGetLe32(sub + 8 + 24);
                } else if (memcmp(sub, "LIST", 4) == 0 && memcmp(sub + 8, "strl", 4) == 0) {
                    const uint8_t* strh = sub + 12;
                    if (memcmp(strh, "strh", 4) == 0) {
                        const uint8_t* data = strh + 8;
                        // Skips the 12-byte list header and the 8-byte chunk header to reach the
                        // data.
                        facts->strh.push_back(p + 20);
                        facts->strhType.emplace_back(reinterpret_cast<const char*>(data), 4);
                        facts->strhScale.push_back(RiffGetLe32(data + 20));
                        facts->strhRate.push_back(RiffGetLe32(data + 24));
                        facts->strhStart.push_back(RiffGetLe32(data + 28));
                        facts->strhLength.push_back(RiffGetLe32(data + 32));
                    }
                }
                p += 8 + subSize + (subSize & 1);
            }
        } else if (memcmp(chunk, "LIST", 4) == 0 && memcmp(chunk + 8, "movi", 4) == 0) {
            facts->moviList = position;
            facts->moviSize = size;
        } else if (memcmp(chunk, "idx1", 4) == 0) {
            facts->hasIndex = 1;
            facts->indexOffset = position;
            // Takes whole entries only: with 16-byte entries, a size of 40 yields two and the last
            // 8 bytes are ignored.
            for (uint32_t i = 0; i + RIFF_INDEX_ENTRY_SIZE <= size; i += RIFF_INDEX_ENTRY_SIZE)
                facts->index.push_back(RiffUnpackIndexEntry(chunk + 8 + i));
        } else if (memcmp(chunk, "JUNK", 4) == 0 && position + 8 + size == end) {
            facts->hasTrailer = RiffParseTrailer(chunk, end - position, &facts->trailer);
        }
        position = next;
    }
    return "";
}

namespace {

std::string FindTool(const char* name)
{
    const char* path = getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        std::string candidate = list.substr(start, colon - start) + "/" + name;
        // An empty PATH entry has colon equal to start and is passed over.
        if (colon > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = colon + 1;
    }
    return "";
}

}  // namespace

std::string FfprobePath()
{
    return FindTool("ffprobe");
}

std::string FfmpegPath()
{
    return FindTool("ffmpeg");
}

int FfprobeVideoFrames(const std::string& path, int stream, std::string* errors)
{
    RunResult run = RunProgram({FfprobePath(), "-v", "error", "-select_streams", "v:" + std::to_string(stream),
                                "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    if (run.status != 0) {
        *errors = run.output;
        return -1;
    }
    char* end = nullptr;
    long frames = strtol(run.output.c_str(), &end, 10);
    // Accepts "120\n" as 120, but rejects "N/A" or a message printed ahead of the number.
    if (end == run.output.c_str() || (*end != '\n' && *end != '\0')) {
        *errors = "ffprobe said: " + run.output;
        return -1;
    }
    return static_cast<int>(frames);
}

std::string OutsideJudgeErrors(const std::string& path, bool audio)
{
    RunResult probe = RunProgram({FfprobePath(), "-v", "error", "-show_format", "-show_streams", path});
    if (probe.status != 0) return "ffprobe failed: " + probe.output;
    if (probe.output.find("[FORMAT]") == std::string::npos) return "ffprobe printed no format";
    // Anything but the report is a message.
    RunResult quiet = RunProgram({FfprobePath(), "-v", "error", "-hide_banner", path});
    if (quiet.status != 0 || !quiet.output.empty()) return "ffprobe: " + quiet.output;
    std::vector<std::string> decode = {FfmpegPath(), "-v", "error", "-nostdin", "-i", path, "-map", "0:v"};
    // Mapped on request only, since ffmpeg fails when a mapped stream type is absent.
    if (audio) {
        decode.push_back("-map");
        decode.push_back("0:a");
    }
    // The null output decodes everything and writes no file.
    decode.insert(decode.end(), {"-f", "null", "-"});
    RunResult run = RunProgram(decode);
    if (run.status != 0 || !run.output.empty()) return "ffmpeg: " + run.output;
    return "";
}
