// The command runner. On the board it hands the line to the shell; on a PC it
// splits the line itself, refuses what it does not know, acts the rest out on
// the board folder and writes each command with its result to the journal.
// Our own programs are really started, without a shell.
#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

#include <fcntl.h>
#include <glob.h>
#include <spawn.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Command lines take one path: ParseShellLine turns the text into a pipeline of words and
// redirections, and on a PC SimulateLine then either starts one of our own programs or passes the
// stages to their handlers, one after another. BoardSystem and BoardPopen enter with such a line;
// BoardRunArgv and BoardSpawn take words already split, so quotes, wildcards and redirections mean
// nothing to them. OwnProgram decides on a PC what is really executed, and what runs that way is
// entered in the process register. Statuses come back decoded, as a shell would show them.
extern char** environ;

namespace board {

// Reads the line once, carrying the open word, the open command and a pending redirection. For
// example "echo hi >>/tmp/x" gives the words "echo" and "hi" and one redirect {1, append,
// "/tmp/x"}. A blank line gives an empty pipeline without an error, so callers must look at the
// error first to tell it from a refused line.
ShellLine ParseShellLine(const std::string& line)
{
    ShellLine parsed;
    ShellCommand command;
    ShellWord word;
    bool inWord = false;        // a word has begun (also an empty quoted one)
    int redirectFd = -1;        // the word being read is the target of a redirection
    bool redirectAppend = false;

    // Clearing the pipeline means that the commands read before the error are not run either: a
    // line is taken whole or not at all.
    auto fail = [&](const std::string& why) {
        parsed.pipeline.clear();
        parsed.error = why;
        return parsed;
    };
    // Harmless when no word is open, so every separator can call it. The word becomes the target
    // if a redirection is waiting, otherwise an argument.
    auto endWord = [&]() {
        if (!inWord) return;
        if (redirectFd >= 0) {
            // Only the text is kept, so a wildcard in a target is never expanded.
            command.redirects.push_back({redirectFd, redirectAppend, word.text});
            redirectFd = -1;
        } else {
            command.words.push_back(word);
        }
        word = ShellWord();
        inWord = false;
    };

    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            endWord();
            ++i;
        } else if (c == '\'') {
            // Nothing is special between single quotes, not even a backslash, and the glob mark is
            // not set, so '*' stays a plain star.
            size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) return fail("unterminated quote");
            word.text += line.substr(i + 1, end - i - 1);
            inWord = true;
            i = end + 1;
        } else if (c == '"') {
            ++i;
            inWord = true;
            for (;;) {
                if (i >= line.size()) return fail("unterminated quote");
                char d = line[i];
                if (d == '"') break;
                // Tested before the backslash case: in "\$" the character seen here is the
                // backslash, so an escaped dollar gets through while a bare one is refused.
                if (d == '$' || d == '`') return fail("expansions are not acted out");
                // Inside double quotes a backslash escapes only these four characters; before
                // others it stays, so "a\n" keeps both the backslash and the n.
                if (d == '\\' && i + 1 < line.size() && strchr("\"\\$`", line[i + 1])) d = line[++i];
                word.text += d;
                ++i;
            }
            ++i;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) return fail("dangling backslash");
            // The escaped character is added without the glob mark, so \* is a literal star.
            word.text += line[i + 1];
            inWord = true;
            i += 2;
        } else if (c == '|') {
            if (i + 1 < line.size() && line[i + 1] == '|') return fail("'||' is not acted out");
            endWord();
            // endWord has already used up a target, so a descriptor still pending means a ">"
            // directly before the "|".
            if (redirectFd >= 0 || command.words.empty()) return fail("empty command in a pipeline");
            parsed.pipeline.push_back(command);
            command = ShellCommand();
            ++i;
        } else if (c == '&') {
            endWord();
            // Only blanks may follow the "&". This refuses "a & b" and also "a && b", where the
            // second "&" is what is found.
            size_t rest = line.find_first_not_of(" \t", i + 1);
            if (rest != std::string::npos) return fail("'&' inside a line is not acted out");
            parsed.background = true;
            i = line.size();
        } else if (c == '>') {
            // "2>" when the word so far is exactly the digit 2.
            int fd = 1;
            // The check of the previous character tells a bare 2 from a quoted one, which ends in
            // a quote. "echo 2>f" redirects descriptor 2, "echo 2 >f" has already closed the word
            // and writes 2 to f, and "echo a2>f" keeps a2 as an argument.
            if (inWord && word.text == "2" && !word.glob && i > 0 && line[i - 1] == '2') {
                fd = 2;
                word = ShellWord();
                inWord = false;
            }
            endWord();
            // Still pending after endWord means two redirections with no target between them, as
            // in "> > f".
            if (redirectFd >= 0) return fail("redirection without a target");
            redirectFd = fd;
            redirectAppend = i + 1 < line.size() && line[i + 1] == '>';
            i += redirectAppend ? 2 : 1;
            // Catches "2>&1" here; the "&" would otherwise be read as the background mark.
            if (i < line.size() && line[i] == '&') return fail("descriptor duplication is not acted out");
        } else if (c == '\0' || strchr(";<()`$\n", c)) {
            // Syntax with a meaning in a real shell is refused rather than passed on as text. The
            // newline is among it, so a command of several lines is refused too.
            return fail(std::string("'") + c + "' is not acted out");
        } else {
            // Reached only by unquoted characters, which is what makes the mark mean "expand this
            // word".
            if (c == '*' || c == '?' || c == '[') word.glob = true;
            word.text += c;
            inWord = true;
            ++i;
        }
    }
    endWord();
    if (redirectFd >= 0) return fail("redirection without a target");
    if (command.words.empty()) {
        // A command without words is an error after a trailing "|" or when there is only a
        // redirection, as in "> f"; otherwise the line was blank.
        if (!parsed.pipeline.empty() || !command.redirects.empty()) return fail("empty command");
        return parsed;
    }
    parsed.pipeline.push_back(command);
    return parsed;
}

// Upper bound for the descriptor loop in CloseInherited: the soft limit, at most 1048576, and 4096
// when it is unlimited or cannot be read. A soft limit of 1024 gives 1024.
int DescriptorLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

// Deals with every descriptor from 3 up, leaving standard input, output and error alone. With
// `now` they are closed at once; without it they are marked close-on-exec and stay usable until
// the program is replaced.
void CloseInherited(int limit, bool now)
{
#ifdef SYS_close_range
    const unsigned kCloseRangeCloexec = 1u << 2;
    // A kernel that lacks the call or the flag returns an error, and the loop below does the work
    // one descriptor at a time.
    if (syscall(SYS_close_range, 3u, ~0u, now ? 0u : kCloseRangeCloexec) == 0) return;
#endif
    for (int fd = 3; fd < limit; ++fd) {
        int flags = fcntl(fd, F_GETFD);
        // The number is not an open descriptor.
        if (flags < 0) continue;
        if (now)
            close(fd);
        else if (!(flags & FD_CLOEXEC))
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace board

namespace {

// Shortens text for the journal: up to 60 characters stay whole, longer text becomes 57 characters
// and three dots, again 60.
std::string Quote(const std::string& text)
{
    return text.size() > 60 ? text.substr(0, 57) + "..." : text;
}

// What the journal says a command did: its notes, or for a failure without
// notes the first line of its error output.
std::string Outcome(const std::vector<std::string>& notes, const std::string& err, int status)
{
    std::string joined;
    for (const std::string& note : notes) joined += (joined.empty() ? "" : "; ") + note;
    // Without a newline find gives npos, and substr then takes the whole text.
    if (joined.empty() && status != 0) joined = err.substr(0, err.find('\n'));
    return joined;
}

// Goes on after short writes and interruptions. Any other failure drops the rest silently, so
// callers cannot tell whether everything was written.
void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Resolves links and ".." so that two paths can be compared as text. The path must exist;
// otherwise the result is empty.
std::string Canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
std::string Dirname(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The host file of one of our own programs named by `word`: a file in the
// board's "/mnt/blackbox/bin", or beside the calling program when that lies
// inside the board folder. Empty for anything else.
std::string OwnProgram(const std::string& word)
{
    // There is no search path: a bare name such as "ls" is never one of our programs and is left
    // to the handlers.
    if (word.find('/') == std::string::npos) return "";
    std::string host = word[0] == '/' ? BoardPath(word) : word;
    std::string program = Canonical(host);
    struct stat info;
    if (program.empty() || stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0)
        return "";
    // Taken from the resolved file, so a link in the bin folder that leads elsewhere does not
    // count as lying there.
    std::string dir = Dirname(program);
    // A missing bin folder makes Canonical return an empty string, which never equals `dir`.
    if (dir == Canonical(BoardPath("/mnt/blackbox/bin"))) return program;
    std::string self = Canonical("/proc/self/exe");
    if (!self.empty() && BoardHostInside(self, true) && dir == Dirname(self)) return program;
    return "";
}

// How the board names a program file: its board path when it lies in the
// board folder, so the started program, its command line and its logs speak
// board paths.
std::string BoardName(const std::string& word)
{
    if (word.empty() || word[0] != '/') return word;
    return BoardUnmapPath(word);
}

int DecodeStatus(int status)
{
    // An exit code is passed on as it is; death by a signal becomes 128 plus its number, so
    // SIGKILL (9) gives 137.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Starts one of our programs: detached (the shell's trailing "&": the process
// is handed to init so no zombie is left behind), or waited for. `output`
// collects its standard output when given. Returns the decoded status, -1 when
// it could not start.
int StartProgram(const std::string& program, const std::vector<std::string>& given, bool detached,
                 std::string* output, std::string* note)
{
    // The argv pointers below point into these strings, so `words` must not change between filling
    // argv and execv.
    std::vector<std::string> words = given;
    if (!words.empty()) words[0] = BoardName(words[0]);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (output && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    int report[2] = {-1, -1};   // carries the detached grandchild's pid back
    if (detached && pipe2(report, O_CLOEXEC) != 0) return -1;
    // Text still buffered here goes out before anything the new program writes to the same
    // descriptors.
    fflush(nullptr);
    const int limit = board::DescriptorLimit();
    pid_t child = fork();
    if (child < 0) {
        *note = std::string("could not start: ") + strerror(errno);
        return -1;
    }
    if (child == 0) {
        if (output) dup2(pipeFds[1], 1);
        // Marked, not closed: report[1] is still needed for the write below. dup2 leaves
        // descriptor 1 without the close-on-exec flag, so the output pipe survives execv there.
        board::CloseInherited(limit, false);
        if (detached) {
            pid_t grandchild = fork();
            if (grandchild != 0) {
                // A failed second fork sends -1, which the starter reads back as "not started".
                int value = grandchild;
                ssize_t n = write(report[1], &value, sizeof value);
                (void)n;
                // _exit skips the exit handlers and stdio buffers that were copied from the
                // starter.
                _exit(grandchild < 0 ? 127 : 0);
            }
            // As a shell without job control: a background job ignores the terminal's interrupts.
            signal(SIGINT, SIG_IGN);
            // An ignored signal stays ignored across execv, so this still holds in the started
            // program.
            signal(SIGQUIT, SIG_IGN);
        }
        // The signal mask also survives execv; a signal blocked in the calling thread would stay
        // blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The pid cannot be reused before the waitpid below, so the start time in the register belongs
    // to this child.
    if (!detached) BoardRegisterProcess(child, words);
    if (output) {
        // While the starter holds a write end, read would never report the end of the output.
        close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        // Read to the end before waiting: a child that fills the pipe blocks until someone reads,
        // and waiting first would hang both.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            output->append(buffer, static_cast<size_t>(n));
        }
        close(pipeFds[0]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int result = DecodeStatus(status);
    if (detached) {
        // With this end closed, a child that died before writing its report gives an end of file
        // instead of a hang.
        close(report[1]);
        int grandchild = -1;
        if (read(report[0], &grandchild, sizeof grandchild) != sizeof grandchild) grandchild = -1;
        close(report[0]);
        if (grandchild > 0) BoardRegisterProcess(grandchild, words);
        *note = "started " + words[0] + " [" + std::to_string(grandchild) + "] in the background";
        return grandchild > 0 ? 0 : -1;
    }
    *note = "ran " + words[0] + " [" + std::to_string(child) + "], exit status " + std::to_string(result);
    return result;
}

// An absolute word with an unquoted wildcard, expanded inside the board
// folder and given back as board paths; without a match it stays as written.
void ExpandWord(const board::ShellWord& word, std::vector<std::string>* args)
{
    // Relative words are not expanded, even with a wildcard.
    if (!word.glob || word.text.empty() || word.text[0] != '/') {
        args->push_back(word.text);
        return;
    }
    glob_t found;
    std::string pattern = BoardPath(word.text);
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) args->push_back(BoardUnmapPath(found.gl_pathv[i]));
    } else {
        args->push_back(word.text);
    }
    globfree(&found);
}

// Journals the reason and adds a shell-like message to `err`; the caller still has to write `err`
// out. The 127 is a shell's status for a command not found.
int Refuse(const std::string& why, std::string* err)
{
    BoardJournal("refused: %s; status 127", why.c_str());
    if (err) *err += "sh: " + why + "\n";
    return 127;
}

// Sends a stage's output where a redirection says; a failure sets `status`.
void Redirect(const board::ShellRedirect& redirect, const std::string& text, board::ShellIo& io, int* status)
{
    // Dropped before the path is mapped, so no file is written for it.
    if (redirect.target == "/dev/null") return;
    std::string host = BoardPath(redirect.target);
    // Checked before the write, so a refused target is left untouched.
    if (!BoardHostInside(host, true)) {
        io.err += "sh: " + redirect.target + ": refused, outside the board\n";
        io.notes.push_back("refused to write outside the board: " + redirect.target);
        *status = 1;
        return;
    }
    if (!board::WriteFile(host, text, redirect.append)) {
        io.err += "sh: can't create " + redirect.target + ": " + strerror(errno) + "\n";
        io.notes.push_back("could not write " + redirect.target);
        *status = 1;
        return;
    }
    std::string shown = text;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    io.notes.push_back(std::string(redirect.append ? "appended \"" : "wrote \"") + Quote(shown) + "\" to " +
                       redirect.target);
    // Reported only after a successful write, with the text as written, trailing newlines
    // included; for an append that is just the added part.
    board::NodeWritten(board::NormalizeAbsolute(redirect.target), text);
}

// Acts out a whole line. `output` collects the standard output (popen);
// without it the output goes to this process's standard output.
[[maybe_unused]] int SimulateLine(const std::string& line, std::string* output)
{
    // Journaled before any check, so refused lines appear as well.
    BoardJournal("run: %s", line.c_str());
    std::string err;
    if (BoardRoot().empty()) {
        int status = Refuse("no board folder (KD_BOARD_ROOT is not set)", &err);
        WriteAll(2, err);
        return status;
    }
    board::ShellLine parsed = board::ParseShellLine(line);
    if (!parsed.error.empty()) {
        int status = Refuse(parsed.error, &err);
        WriteAll(2, err);
        return status;
    }
    // A blank line succeeds and leaves no "done" entry.
    if (parsed.pipeline.empty()) return 0;

    // One of our own programs: started for real.
    const board::ShellCommand& first = parsed.pipeline.front();
    // front() is valid twice over: the pipeline is not empty, and the parser never puts a command
    // without words into it.
    std::string program = OwnProgram(first.words.front().text);
    if (!program.empty()) {
        if (parsed.pipeline.size() > 1 || !first.redirects.empty()) {
            int status = Refuse("our programs are not run in pipelines or with redirections", &err);
            WriteAll(2, err);
            return status;
        }
        std::vector<std::string> words;
        for (const board::ShellWord& w : first.words) words.push_back(w.text);
        std::string note;
        int status = StartProgram(program, words, parsed.background, output, &note);
        // A program that could not start is reported as a shell would report it.
        if (status < 0) status = 127;
        BoardJournal("done: %s; status %d", note.c_str(), status);
        return status;
    }

    // All handlers are found before any stage runs, so "echo x | nosuch" is refused without having
    // done anything.
    std::vector<board::ShellHandler> handlers;
    for (const board::ShellCommand& command : parsed.pipeline) {
        board::ShellHandler handler = board::FindShellHandler(command.words.front().text);
        if (!handler) {
            int status = Refuse("unknown command " + command.words.front().text, &err);
            WriteAll(2, err);
            return status;
        }
        handlers.push_back(handler);
    }

    // Between stages `io.out` holds the output that becomes the next stage's input; after the loop
    // it holds that of the line.
    board::ShellIo io;
    int status = 0;
    for (size_t s = 0; s < parsed.pipeline.size(); ++s) {
        const board::ShellCommand& command = parsed.pipeline[s];
        std::vector<std::string> args;
        for (const board::ShellWord& w : command.words) ExpandWord(w, &args);
        board::ShellIo stage;
        stage.in = io.out;
        // Overwritten by each stage, so the status of the line is that of its last command.
        status = handlers[s](args, stage);
        // The last redirection of a descriptor takes its output, as in the shell.
        const board::ShellRedirect* outTo = nullptr;
        const board::ShellRedirect* errTo = nullptr;
        // Later entries replace earlier ones: for "echo a >x >y" only y is written and x is not
        // touched.
        for (const board::ShellRedirect& r : command.redirects) (r.fd == 1 ? outTo : errTo) = &r;
        bool outTaken = outTo != nullptr;
        if (errTo) {
            // Moved out first, because Redirect may add a message of its own to `stage.err`, and
            // that one has to reach the caller's error output.
            std::string text = stage.err;
            stage.err.clear();
            Redirect(*errTo, text, stage, &status);
        }
        if (outTo) Redirect(*outTo, stage.out, stage, &status);
        // Redirected output is gone for the next stage, which then reads empty input.
        io.out = outTaken ? std::string() : stage.out;
        err += stage.err;
        io.notes.insert(io.notes.end(), stage.notes.begin(), stage.notes.end());
    }
    // The handlers have already run to their end here; as in a shell, a background line reports 0
    // whatever they returned.
    if (parsed.background) status = 0;
    if (output) {
        *output = io.out;
    } else {
        // stdio text printed earlier must leave its buffer before the direct write to descriptor
        // 1, or the order would be reversed.
        fflush(stdout);
        WriteAll(1, io.out);
    }
    WriteAll(2, err);
    std::string notes = Outcome(io.notes, err, status);
    BoardJournal("done: %s%sstatus %d", notes.c_str(), notes.empty() ? "" : "; ", status);
    return status;
}

// For the journal only: words are not quoted, so one word "a b" looks like two.
[[maybe_unused]] std::string Join(const std::vector<std::string>& argv)
{
    std::string joined;
    for (const std::string& a : argv) joined += (joined.empty() ? "" : " ") + a;
    return joined;
}

}  // namespace

// Returns the decoded status, not the raw wait status of system(). On a PC a refused line gives
// 127.
int BoardSystem(const std::string& command)
{
#ifdef KD_TARGET_BOARD
    fflush(nullptr);
    int status = system(command.c_str());
    return status == -1 ? -1 : DecodeStatus(status);
#else
    return SimulateLine(command, nullptr);
#endif
}

// Only standard output is collected. `output` may be null when just the status matters.
int BoardPopen(const std::string& command, std::string* output)
{
    std::string collected;
#ifdef KD_TARGET_BOARD
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) collected.append(buffer, n);
    int status = pclose(pipe);
    status = status == -1 ? -1 : DecodeStatus(status);
#else
    // A refused line leaves `collected` empty, so the caller's string is emptied as well.
    int status = SimulateLine(command, &collected);
#endif
    if (output) *output = collected;
    return status;
}

namespace {

// Starts `file` with `words` as its arguments and returns its pid without waiting. Unlike the
// detached start in StartProgram, the process stays a child of the caller, which has to wait for
// it to clear its zombie.
int SpawnDetached(const std::string& file, const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    // The actions of SIGKILL and SIGSTOP cannot be set, so they are left out of the set to be
    // reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigset_t none;
    sigemptyset(&none);
    // Signals the starter ignores would otherwise stay ignored in the new program.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags the two sets above would have no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Acts in the new process only; the starter's descriptors stay as they are.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#else
    // No close-from action: the starter's own descriptors are marked instead.
    board::CloseInherited(board::DescriptorLimit(), false);
#endif
    pid_t pid = 0;
    int result = posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        // posix_spawn returns its error number instead of setting errno, so it is put there for
        // the caller.
        errno = result;
        return -1;
    }
    return pid;
}

}  // namespace

// Returns the pid, or -1 with errno: EINVAL for no program name and, on a PC, ENODEV without a
// board folder and ENOENT for anything but our own programs; otherwise the error of the start.
// Commands that only have a handler cannot be spawned.
int BoardSpawn(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty()) {
        errno = EINVAL;
        return -1;
    }
#ifdef KD_TARGET_BOARD
    return SpawnDetached(argv[0], argv);
#else
    std::vector<std::string> words = argv;
    words[0] = BoardName(argv[0]);
    std::string line = Join(words);
    BoardJournal("run: %s &", line.c_str());
    std::string err;
    if (BoardRoot().empty()) {
        Refuse("no board folder (KD_BOARD_ROOT is not set)", &err);
        WriteAll(2, err);
        // Set last, since the journal and the write before it may change errno.
        errno = ENODEV;
        return -1;
    }
    std::string program = OwnProgram(argv[0]);
    if (program.empty()) {
        Refuse("not one of our programs: " + words[0], &err);
        WriteAll(2, err);
        errno = ENOENT;
        return -1;
    }
    // From here on the resolved file is named, so a relative word is journaled and registered by
    // its full path.
    words[0] = BoardName(program);
    int pid = SpawnDetached(program, words);
    if (pid < 0) {
        // Kept because writing the journal may change errno.
        int error = errno;
        BoardJournal("done: could not start %s: %s; status 127", words[0].c_str(), strerror(error));
        errno = error;
        return -1;
    }
    BoardRegisterProcess(pid, words);
    BoardJournal("done: started %s [%d] in the background; status 0", words[0].c_str(), pid);
    return pid;
#endif
}

// Runs one command and waits for it. Refusals give -1 here, not the 127 of a command line, and the
// arguments reach the program or handler exactly as given.
int BoardRunArgv(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty()) return -1;
#ifdef KD_TARGET_BOARD
    std::string note;
    int status = StartProgram(argv[0], argv, false, nullptr, &note);
    return status > 128 ? -1 : status;
#else
    std::string line = Join(argv);
    BoardJournal("run: %s", line.c_str());
    std::string err;
    if (BoardRoot().empty()) {
        Refuse("no board folder (KD_BOARD_ROOT is not set)", &err);
        WriteAll(2, err);
        return -1;
    }
    std::string program = OwnProgram(argv[0]);
    if (!program.empty()) {
        std::string note;
        int status = StartProgram(program, argv, false, nullptr, &note);
        // The journal shows 127 for a failed start, while the caller gets -1.
        BoardJournal("done: %s; status %d", note.c_str(), status < 0 ? 127 : status);
        // Everything above 128 becomes -1: a program killed by SIGTERM (15) decodes to 143 and is
        // returned as -1, and so is a plain exit code of 200, while 128 itself is passed on.
        return status > 128 ? -1 : status;
    }
    board::ShellHandler handler = board::FindShellHandler(argv[0]);
    if (!handler) {
        Refuse("unknown program " + argv[0], &err);
        WriteAll(2, err);
        return -1;
    }
    board::ShellIo io;
    int status = handler(argv, io);
    // Earlier stdio output goes first, as in SimulateLine.
    fflush(stdout);
    WriteAll(1, io.out);
    WriteAll(2, io.err);
    std::string notes = Outcome(io.notes, io.err, status);
    BoardJournal("done: %s%sstatus %d", notes.c_str(), notes.empty() ? "" : "; ", status);
    return status;
#endif
}
