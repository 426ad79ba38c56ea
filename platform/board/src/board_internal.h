// Shared between the board's source files.
#pragma once

#include <string>
#include <vector>

#include "board_lasting.h"

namespace board {

// Lexical normalisation of an absolute path: "." and ".." resolved, ".." at
// the top stays at the top, no trailing slash (except "/" itself).
std::string NormalizeAbsolute(const std::string& path);

// Reads a whole file; 1 when it could be read.
int ReadFile(const std::string& hostPath, std::string* text);
// Writes (or appends) a whole file in one write; 1 on success.
int WriteFile(const std::string& hostPath, const std::string& text, bool append);

// "2024-05-01 12:00:00.123" of the board's wall clock.
std::string JournalTime();

// A program the board starts gets no descriptor of its starter beyond the
// standard streams: one a library left open on a card file (no close-on-exec)
// would keep the card busy for as long as the program runs, and a player
// started from the screen runs on.
//
// The highest descriptor to look at where the kernel has no close_range;
// read before a fork, since the child may only make async-signal-safe calls.
int DescriptorLimit();
// Between fork and exec: every descriptor from 3 on closes at the exec, or
// at once with `now` (a child that never execs).
void CloseInherited(int limit, bool now);

// Shell word splitting and the simulated commands.
struct ShellWord {
    std::string text;
    bool glob = false;   // carries an unquoted * ? or [
};
struct ShellRedirect {
    int fd = 1;
    bool append = false;
    std::string target;
};
struct ShellCommand {
    std::vector<ShellWord> words;
    std::vector<ShellRedirect> redirects;
};
struct ShellLine {
    std::vector<ShellCommand> pipeline;
    bool background = false;
    std::string error;   // not empty: the line uses syntax the simulation refuses
};
ShellLine ParseShellLine(const std::string& line);

// Output and notes of one acted-out command.
struct ShellIo {
    std::string in;
    std::string out;
    std::string err;
    std::vector<std::string> notes;   // what was done, for the journal
};
using ShellHandler = int (*)(const std::vector<std::string>& args, ShellIo& io);
// The handler for a command word ("rm", "/bin/dd", "/etc/init.d/S01app"); null when unknown.
ShellHandler FindShellHandler(const std::string& word);

// A node of the board was written by a command: some nodes act (writing
// "mem" to "/sys/power/state" suspends until a wake source shows).
void NodeWritten(const std::string& boardPath, const std::string& text);
void ActOutSuspend();

}  // namespace board

namespace board {

// The simulated mount table, "proc/mounts" in the board folder (board paths).
struct MountEntry {
    std::string device;
    std::string dir;
    std::string type;
    std::string options;
};
std::vector<MountEntry> ReadMounts();
// The serial ports this process linked are put back as they were laid out:
// at the end of a board run and when the process exits.
void ReleaseSerialPorts();
// Pids of this board's processes with a file or their working folder under hostPath.
std::vector<int> ProcessesHolding(const std::string& hostPath);

}  // namespace board
