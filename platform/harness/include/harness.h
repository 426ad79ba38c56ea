// Scenario-test helpers: a fresh simulated board, the programs started on it,
// and fake peers on the real IPC queue.
#pragma once

#include "ipc_message.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kdtest {

// How long a test waits for something that is to happen: enough for a
// sanitizer build on a machine busy with other work. It costs time only when
// the awaited thing never comes; checks that something does not happen keep
// short waits of their own.
constexpr int kPatienceMs = 20000;

// Looks at `done` every few milliseconds until it holds; false when it still
// does not after `timeoutMs`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs);

// What stands at a host path, not following a link: "link", "empty file",
// "file", "missing" or "other".
std::string NodeKind(const std::string& hostPath);

// True when no record waits on the IPC queue: every record sent so far has
// been taken by its receiver (true too when there is no queue).
bool IpcQueueEmpty();

// Runs a program (found on PATH unless argv[0] has a slash) with arguments and
// waits for it; its exit status, -1 when it could not run or did not exit.
// The output holds its standard output, and its standard error unless
// withErrors is false.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr, bool withErrors = true);

// A fresh board folder in a temporary folder, laid out by
// scripts/board-layout.sh with the built programs, and named in this test
// process's KD_BOARD_ROOT while it lives. At the end every process left on
// the board is killed and the folder removed, unless KD_KEEP_BOARD is set.
// With a `rootLength` the board folder's path is padded to that many
// characters, for what a long KD_BOARD_ROOT does.
class BoardFolder {
public:
    explicit BoardFolder(const std::string& binDir = DefaultBinDir(), size_t rootLength = 0);
    ~BoardFolder();
    BoardFolder(const BoardFolder&) = delete;
    BoardFolder& operator=(const BoardFolder&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    const std::string& Root() const { return root_; }
    // The temporary folder around the board (logs go there, beside the board).
    const std::string& Parent() const { return parent_; }
    // The host path of a board path.
    std::string Path(const std::string& boardPath) const;

    // Lays the board out again as it is kept between runs (no --fresh), with
    // the programs of the same folder: the layout's exit status, its output in `output`.
    int LayOut(std::string* output = nullptr) const;

    bool HasProgram(const std::string& name) const;
    // Copies a program into the board's "/mnt/blackbox/bin" under its own name.
    bool InstallProgram(const std::string& hostPath);

    bool WriteFile(const std::string& boardPath, const std::string& text) const;
    std::string ReadFile(const std::string& boardPath) const;

    std::string Journal() const;
    std::vector<std::string> JournalLines() const;
    // Waits until a journal line matches the regular expression (ECMAScript).
    bool WaitForJournal(const std::string& pattern, int timeoutMs = kPatienceMs) const;

    static std::string DefaultBinDir();

private:
    int RunLayout(bool fresh, std::string* output) const;

    std::string parent_;
    std::string binDir_;
    std::string root_;
    std::string previousRoot_;
    bool hadPreviousRoot_ = false;
    bool ok_ = false;
    std::string error_;
};

// A program of the board, started from its "/mnt/blackbox/bin" with the board
// named in KD_BOARD_ROOT, its working folder the board's root and its standard
// output and error going to one log file beside the board.
class Program {
public:
    Program(BoardFolder& board, const std::string& name, const std::vector<std::string>& args = {},
            const std::vector<std::string>& extraEnv = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Before Start: the program reads its standard input from Input() until
    // CloseInput() (or the end of this object); without it, from /dev/null.
    void PipeInput() { pipeInput_ = true; }
    // Before Start: standard output goes to a file of its own, read with
    // Output(); Log() then holds standard error only.
    void SeparateOutput() { separateOutput_ = true; }
    // Before Start: the program runs without KD_BOARD_ROOT, as on a PC where
    // no board folder was named (it still starts from the board's folder).
    void HideBoard() { hideBoard_ = true; }
    // Before Start: the program's name (argv[0]) is its host path, as when a
    // person starts it by hand, not its board path.
    void NameByHostPath() { hostName_ = true; }

    bool Start();
    const std::string& Error() const { return error_; }
    pid_t Pid() const { return pid_; }
    const std::string& LogPath() const { return logPath_; }
    std::string Log() const;
    std::string Output() const;   // standard output, after SeparateOutput()

    // Writes to the program's standard input (after PipeInput()); false when it is closed.
    bool Input(const std::string& text);
    void CloseInput();

    // Waits for a log line that matches, after the line the last wait matched.
    bool WaitForLine(const std::string& pattern, int timeoutMs = kPatienceMs);
    // Waits for the process to end; false when it still runs after the timeout.
    bool Wait(int timeoutMs = kPatienceMs);
    bool Running();
    // SIGTERM, then SIGKILL when it has not ended in time. Returns ExitStatus().
    int Stop(int timeoutMs = kPatienceMs);
    // The exit code, 128 + the signal when killed, -1 while running or not started.
    int ExitStatus() const { return status_; }

private:
    BoardFolder& board_;
    std::string name_;
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::string logPath_;
    std::string outputPath_;
    std::string error_;
    bool pipeInput_ = false;
    bool separateOutput_ = false;
    bool hideBoard_ = false;
    bool hostName_ = false;
    int input_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    size_t matchedLines_ = 0;
};

// Speaks the real IPC queue as one process type: a thread receives and records
// every record of that type; the test sends whatever it wants.
class FakePeer {
public:
    struct Received {
        IPC_MESSAGE message;
        std::chrono::steady_clock::time_point when;
    };

    explicit FakePeer(long processType, const char* name = "fakepeer");
    ~FakePeer();
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    bool Ok() const { return ok_; }
    long Type() const { return type_; }

    // Waits for a record with this id (received since the start or the last Clear).
    bool WaitFor(int id, int timeoutMs = kPatienceMs, IPC_MESSAGE* out = nullptr);
    // Waits until `count` records with this id have come.
    bool WaitForCount(int id, size_t count, int timeoutMs = kPatienceMs);
    size_t Count(int id) const;
    std::vector<Received> Messages() const;
    void Clear();
    // Every record sent to this peer before the call has come in: a marker
    // record of its own, which it does not keep, comes in behind them.
    bool Sync(int timeoutMs = kPatienceMs);

    // Sends a record to `type`; false when the payload is over 800 bytes or the queue refused it.
    bool Send(long type, int id, const void* payload = nullptr, int size = 0);
    bool SendInt(long type, int id, int value) { return Send(type, id, &value, sizeof value); }

private:
    void Run();

    long type_;
    bool ok_ = false;
    std::atomic<bool> running_{false};
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Received> received_;
    int syncsSent_ = 0;
    int syncsSeen_ = 0;
    std::thread thread_;
};

}  // namespace kdtest
