#include "player_test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace playertest {

int RunStdout(const std::vector<std::string>& argv, std::string* output)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FixtureSpec TwoStreamSpec()
{
    FixtureSpec spec;
    spec.name = "two_stream_11s.avi";
    spec.seconds = 11;
    spec.fps = 15;
    spec.cameras = {"640x360@1500000", "320x240@600000"};
    return spec;
}

std::string FixtureRecording(const FixtureSpec& spec, std::string* why)
{
    std::string folder = KD_PLAYER_FIXTURE_DIR;
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + spec.name;
    // One maker at a time; the others wait for its file.
    int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        *why = "cannot lock " + path;
        if (lock >= 0) close(lock);
        return "";
    }
    if (access(path.c_str(), R_OK) != 0) {
        std::vector<std::string> argv = {KD_PLAYER_FIXTURE_TOOL, path, std::to_string(spec.seconds),
                                         std::to_string(spec.fps)};
        argv.insert(argv.end(), spec.cameras.begin(), spec.cameras.end());
        std::string output;
        int status = RunStdout(argv, &output);
        if (status != 0) *why = "the recorder stand-in made no recording (status " + std::to_string(status) + ")";
    }
    close(lock);
    return access(path.c_str(), R_OK) == 0 ? path : "";
}

bool HaveFfmpeg()
{
    return RunStdout({"ffmpeg", "-version"}, nullptr) == 0;
}

std::vector<uint8_t> FfmpegFrame(const std::string& path, int stream, int frame, const std::string& filters,
                                 int width, int height)
{
    std::string chain = "select=eq(n\\," + std::to_string(frame) + ")";
    if (!filters.empty()) chain += "," + filters;
    std::string output;
    int status = RunStdout({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:" + std::to_string(stream),
                            "-vf", chain, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr0", "-"},
                           &output);
    if (status != 0 || output.size() != static_cast<size_t>(width) * height * 4) return {};
    return std::vector<uint8_t>(output.begin(), output.end());
}

double MeanDifference(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int w, int h)
{
    uint64_t sum = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) sum += std::abs(a[y * aStride + x * 4 + c] - b[y * bStride + x * 4 + c]);
    return static_cast<double>(sum) / (static_cast<double>(w) * h * 3);
}

}  // namespace playertest
