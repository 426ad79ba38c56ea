// Platform-side view of the board, for the stand-ins under platform/ and for
// tests; the system's code uses board.h only.
#pragma once

#include <string>
#include <vector>

struct BoardProcess {
    int pid = 0;
    char state = '?';                 // as in /proc/<pid>/stat ('Z' zombie)
    std::string comm;                 // kernel name, at most 15 characters
    std::vector<std::string> argv;    // command line (empty for kernel threads and zombies)
};

// The canonical host folder of the simulated board; empty on the board build
// and when KD_BOARD_ROOT is unset.
std::string BoardRoot();
// 1 when the host path lies inside the board folder, symbolic links resolved
// (the last component only when followLast is set).
int BoardHostInside(const std::string& hostPath, bool followLast);
// The processes of this board: on a PC those in the board's register that
// still run (every program that called BoardInit, and every process the board,
// BoardSpawn or the test harness started on it), on the board every process.
// Sorted by pid.
std::vector<BoardProcess> BoardListProcesses();
// Adds a process to the register of a board folder (default: KD_BOARD_ROOT's);
// `argv` is its command line as the board shows it.
void BoardRegisterProcess(int pid, const std::vector<std::string>& argv, const std::string& boardRoot = "");
// Adds the calling process with its own command line.
void BoardRegisterSelf();
// The name given to BoardInit (or the kernel's name of this process).
std::string BoardProgramName();
// The board folder that a card device stands for ("/dev/mmcblk0p1" -> "/mnt/mmc");
// empty for other devices.
std::string BoardCardFolder(const std::string& device);

// A simulated serial port's other end: the stream socket through which a PC
// program feeds the port and hears what the unit writes to it, and the file
// that keeps everything the unit wrote ("/dev/ttyS4": "sim/ttyS4.sock" and
// "sim/ttyS4.out" in the board folder). Both are host paths; empty without a board.
std::string BoardSerialSocketPath(const std::string& boardPort);
std::string BoardSerialOutputPath(const std::string& boardPort);
// A stream socket listening, or connected, at a host path of any length: a
// path longer than a socket address holds is reached through its folder's
// descriptor. The socket, or -1 with errno.
int BoardUnixListen(const std::string& hostPath, int backlog);
int BoardUnixConnect(const std::string& hostPath);
