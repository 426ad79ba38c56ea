// A fresh simulated board for one test.
#include "harness.h"

#include "board_sim.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace kdtest {

namespace {

// Runs argv with its output in `log`; the exit status, or -1.
int RunQuietly(const std::vector<std::string>& argv, const std::string& log)
{
    // The pointers lead into the strings of argv, which outlive them. The closing null ends the
    // list for execv.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Appending keeps the output of earlier layouts, so RunLayout can cut out its own part by
        // the size the log had before.
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait. Without the retry, status would stay 0 and read as success.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& path)
{
    // A file that cannot be opened reads as "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string NodeKind(const std::string& hostPath)
{
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone is still "link".
    if (lstat(hostPath.c_str(), &st) != 0) return "missing";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISREG(st.st_mode)) return st.st_size == 0 ? "empty file" : "file";
    return "other";
}

std::string BoardFolder::DefaultBinDir()
{
    return KD_HARNESS_BIN_DIR;
}

// A step that fails sets error_ and returns with ok_ false, before KD_BOARD_ROOT is touched.
BoardFolder::BoardFolder(const std::string& binDir, size_t rootLength)
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kdboard-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // ending zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        error_ = std::string("mkdtemp: ") + strerror(errno);
        return;
    }
    char resolved[PATH_MAX];
    // With links resolved, Root() equals the working folder a program on the board reports.
    parent_ = realpath(name.data(), resolved) ? resolved : name.data();
    root_ = parent_ + "/board";
    if (rootLength > 0) {
        // One padding folder between the temporary folder and the board.
        const std::string tail = "/board";
        // With a parent of 19 characters and rootLength 100, the padding is 100 - 19 - 1 - 6 = 74
        // characters. The shortest length that fits is 27, with one padding character. The first
        // check must come first, because the unsigned subtraction in the second would wrap for a
        // smaller length.
        if (rootLength < parent_.size() + 2 + tail.size() || rootLength - parent_.size() - 1 - tail.size() > NAME_MAX) {
            error_ = "a board folder path of " + std::to_string(rootLength) + " characters cannot be made under " + parent_;
            return;
        }
        root_ = parent_ + "/" + std::string(rootLength - parent_.size() - 1 - tail.size(), 'a') + tail;
    }

    // A missing folder leaves binDir_ empty, and RunLayout then passes no --bin.
    if (!binDir.empty() && fs::is_directory(binDir)) binDir_ = binDir;
    std::string output;
    if (RunLayout(true, &output) != 0) {
        error_ = "board-layout.sh failed: " + output;
        return;
    }
    const char* previous = getenv("KD_BOARD_ROOT");
    // The flag tells a variable that was unset from one that was set but empty, so the destructor
    // can restore either.
    hadPreviousRoot_ = previous != nullptr;
    if (previous) previousRoot_ = previous;
    setenv("KD_BOARD_ROOT", root_.c_str(), 1);
    ok_ = true;
}

BoardFolder::~BoardFolder()
{
    if (ok_) {
        // Whatever still runs on this board (detached children too) ends with it.
        setenv("KD_BOARD_ROOT", root_.c_str(), 1);
        // A killed process may have started another just before, so the list is read again, up to
        // three times. The waitpid reaps those that are children of this test.
        for (int round = 0; round < 3; ++round) {
            bool any = false;
            for (const BoardProcess& p : BoardListProcesses()) {
                // The test process may be on the list itself.
                if (p.pid == getpid()) continue;
                kill(p.pid, SIGKILL);
                waitpid(p.pid, nullptr, WNOHANG);
                any = true;
            }
            if (!any) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (hadPreviousRoot_) setenv("KD_BOARD_ROOT", previousRoot_.c_str(), 1);
        else unsetenv("KD_BOARD_ROOT");
    }
    // Empty when mkdtemp failed, so there is nothing to remove.
    if (parent_.empty()) return;
    if (getenv("KD_KEEP_BOARD")) {
        fprintf(stderr, "kept the board folder %s\n", root_.c_str());
        return;
    }
    std::error_code error;
    // The error_code form does not throw for a file that cannot be removed, which matters in a
    // destructor.
    fs::remove_all(parent_, error);
}

int BoardFolder::RunLayout(bool fresh, std::string* output) const
{
    std::vector<std::string> argv = {"/bin/bash", std::string(KD_HARNESS_SOURCE_DIR) + "/scripts/board-layout.sh", root_};
    if (fresh) argv.push_back("--fresh");
    if (!binDir_.empty()) {
        argv.push_back("--bin");
        argv.push_back(binDir_);
    }
    std::string log = parent_ + "/board-layout.log";
    // If the log held 500 bytes before this run, output starts at byte 500.
    size_t before = Slurp(log).size();
    int status = RunQuietly(argv, log);
    if (output) *output = Slurp(log).substr(before);
    return status;
}

int BoardFolder::LayOut(std::string* output) const
{
    return RunLayout(false, output);
}

std::string BoardFolder::Path(const std::string& boardPath) const
{
    // "tmp" and "/tmp" name the same place, and "" and "/" are the board's root.
    if (boardPath.empty() || boardPath == "/") return root_;
    return root_ + (boardPath[0] == '/' ? "" : "/") + boardPath;
}

bool BoardFolder::HasProgram(const std::string& name) const
{
    return access(Path("/mnt/blackbox/bin/" + name).c_str(), X_OK) == 0;
}

bool BoardFolder::InstallProgram(const std::string& hostPath)
{
    std::error_code error;
    fs::path target = Path("/mnt/blackbox/bin/" + fs::path(hostPath).filename().string());
    fs::copy_file(hostPath, target, fs::copy_options::overwrite_existing, error);
    if (error) return false;
    // Mode 0755, whatever the mode of the source file was.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec, error);
    return !error;
}

bool BoardFolder::WriteFile(const std::string& boardPath, const std::string& text) const
{
    std::string host = Path(boardPath);
    std::error_code error;
    // Missing folders on the way are made first, and an existing file is replaced.
    fs::create_directories(fs::path(host).parent_path(), error);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good();
}

std::string BoardFolder::ReadFile(const std::string& boardPath) const
{
    return Slurp(Path(boardPath));
}

std::string BoardFolder::Journal() const
{
    return ReadFile("/journal.log");
}

std::vector<std::string> BoardFolder::JournalLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(Journal());
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool BoardFolder::WaitForJournal(const std::string& pattern, int timeoutMs) const
{
    std::regex expression(pattern);
    // Each look reads the whole journal again, so a line written before the call matches too. No
    // position is kept between calls, unlike Program::WaitForLine.
    return WaitUntil(
        [&] {
            for (const std::string& line : JournalLines())
                if (std::regex_search(line, expression)) return true;
            return false;
        },
        timeoutMs);
}

}  // namespace kdtest
