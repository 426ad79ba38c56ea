// A program started on the test's board.
#include "harness.h"

#include "board_sim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

// Starts a program in a child process, follows it through its log file and its process status, and
// collects how it ended. Start builds arguments, environment and files, forks, and puts the child
// on the board's register. After that the waits poll: Running asks the kernel without blocking and
// stores the decoded status in status_, and Wait, WaitForLine and Stop build on it. Since status_
// stays -1 until the child is reaped, it also decides whether the pid may still be signalled.
// RunTool is separate: it needs no board and blocks until its program is done.
extern char** environ;

namespace kdtest {

namespace {

// Shared by the whole test process, so two runs of one program get different logs, such as
// cat-1.log and cat-2.log.
std::atomic<int> started{0};

int Decode(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // SIGTERM is 15, so a program ended by it reports 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Program::Program(BoardFolder& board, const std::string& name, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv)
    : board_(board), name_(name), args_(args), env_(extraEnv)
{
}

Program::~Program()
{
    // Closing the input first lets a program that reads to the end of it finish by itself.
    CloseInput();
    if (pid_ > 0 && status_ == -1) Stop(1000);
}

bool Program::Start()
{
    // The pid is kept after the program ends, so one object starts one process.
    if (pid_ > 0) {
        error_ = "already started";
        return false;
    }
    std::string boardPath = "/mnt/blackbox/bin/" + name_;
    std::string binary = board_.Path(boardPath);
    if (access(binary.c_str(), X_OK) != 0) {
        error_ = name_ + " is not on the board (not built?): " + binary;
        return false;
    }
    logPath_ = board_.Parent() + "/" + name_ + "-" + std::to_string(++started) + ".log";

    // Everything the child needs is built before the fork: only exec follows it.
    std::vector<std::string> argv = {hostName_ ? binary : boardPath};
    argv.insert(argv.end(), args_.begin(), args_.end());
    std::vector<std::string> env;
    auto overridden = [&](const std::string& entry) {
        // The key keeps its "=", so "KD_EXTRA=" does not match an entry for "KD_EXTRA2=".
        std::string key = entry.substr(0, entry.find('=') + 1);
        // The inherited value is dropped even with HideBoard(), where no other is put in its
        // place.
        if (key == "KD_BOARD_ROOT=") return true;
        for (const std::string& e : env_)
            if (e.compare(0, key.size(), key) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) env.push_back(*e);
    if (!hideBoard_) env.push_back("KD_BOARD_ROOT=" + board_.Root());
    env.insert(env.end(), env_.begin(), env_.end());
    std::vector<char*> argvp, envp;
    // These pointers lead into argv and env, so neither list may change from here until the fork.
    for (std::string& a : argv) argvp.push_back(&a[0]);
    argvp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string root = board_.Root();

    int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int out = log;
    if (separateOutput_) {
        // Swaps the four characters ".log" for ".out", so cat-1.log gets cat-1.out beside it.
        outputPath_ = logPath_.substr(0, logPath_.size() - 4) + ".out";
        out = open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    int in[2] = {-1, -1};
    if (pipeInput_) {
        // A socket rather than a pipe: writing after the program ended fails, never raises SIGPIPE.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) in[0] = in[1] = -1;
    } else {
        in[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    auto closeAll = [&] {
        // Without SeparateOutput(), out and log are one descriptor, which must be closed only
        // once.
        for (int fd : {log, out == log ? -1 : out, in[0], in[1]})
            if (fd >= 0) close(fd);
    };
    if (log < 0 || out < 0 || in[0] < 0) {
        error_ = std::string("log or input: ") + strerror(errno);
        closeAll();
        return false;
    }
    pid_t child = fork();
    if (child == 0) {
        // The copies made by dup2 are not close-on-exec, so the program keeps 0, 1 and 2 while the
        // descriptors opened above close at the exec.
        dup2(in[0], 0);
        dup2(out, 1);
        dup2(log, 2);
        if (chdir(root.c_str()) != 0) _exit(127);
        sigset_t none;
        // The signal mask survives an exec, so a signal blocked in the test's thread would stay
        // blocked in the program.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(binary.c_str(), argvp.data(), envp.data());
        _exit(127);
    }
    int writeEnd = in[1];
    // Taken out of the array so that closeAll leaves the test's end of the socket open.
    in[1] = -1;
    closeAll();
    if (child < 0) {
        if (writeEnd >= 0) close(writeEnd);
        error_ = std::string("fork: ") + strerror(errno);
        return false;
    }
    // On the board's register from the start, so that the board (ps, fuser,
    // a power-off) and the folder's clean-up know it.
    BoardRegisterProcess(child, argv, root);
    input_ = writeEnd;
    pid_ = child;
    status_ = -1;
    matchedLines_ = 0;
    return true;
}

std::string Program::Log() const
{
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Program::Output() const
{
    if (outputPath_.empty()) return "";
    std::ifstream in(outputPath_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Program::Input(const std::string& text)
{
    size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
        // send may take only part of the text, so the loop goes on from what was accepted.
        ssize_t n = send(input_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return input_ >= 0;
}

void Program::CloseInput()
{
    if (input_ >= 0) close(input_);
    input_ = -1;
}

bool Program::WaitForLine(const std::string& pattern, int timeoutMs)
{
    std::regex expression(pattern);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Asked before the log is read: what the program wrote before it ended is then in this
        // last look.
        bool ended = !Running();
        std::istringstream lines(Log());
        std::string line;
        size_t index = 0;
        while (std::getline(lines, line)) {
            if (index++ < matchedLines_) continue;
            if (std::regex_search(line, expression)) {
                // Counts the matched line as used: after a match on the third line the next wait
                // starts at the fourth. A wait that fails leaves the position as it was.
                matchedLines_ = index;
                return true;
            }
        }
        if (ended || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Program::Running()
{
    // Once the status is known the child has been reaped and its pid may belong to another
    // process, so it is not asked for again.
    if (pid_ <= 0 || status_ != -1) return false;
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        status_ = Decode(status);
        return false;
    }
    return done == 0;
}

bool Program::Wait(int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // False for a program that was never started.
    return pid_ > 0;
}

int Program::Stop(int timeoutMs)
{
    // The signals below go only to a child not yet reaped, so the pid is still its own.
    if (!Running()) return status_;
    kill(pid_, SIGTERM);
    if (!Wait(timeoutMs)) {
        kill(pid_, SIGKILL);
        Wait(2000);
    }
    return status_;
}

int RunTool(const std::vector<std::string>& argv, std::string* output, bool withErrors)
{
    int pipeFds[2];
    // Close-on-exec: a program another thread starts meanwhile must not keep
    // the pipe open, or the read below would wait for that one too.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        int errors = withErrors ? pipeFds[1] : open("/dev/null", O_WRONLY);
        if (errors >= 0) dup2(errors, 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The read ends only when every write end is closed, this one included.
    close(pipeFds[1]);
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after reading, because a program that fills the pipe blocks until someone
    // reads.
    waitpid(pid, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kdtest
