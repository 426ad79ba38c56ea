// The board: path mapping, the command runner, the wall clock and power.
// On the board these act for real; on a PC they act on the folder named by
// KD_BOARD_ROOT and write what they did to its journal.
#pragma once

#include <ctime>
#include <string>
#include <vector>

struct statfs;
struct timeval;

// Exit statuses of a simulated power-off, reboot and watchdog expiry.
#define BOARD_EXIT_POWER_OFF 0
#define BOARD_EXIT_REBOOT 100
#define BOARD_EXIT_WATCHDOG 101

// Called first by every program that touches the board. Returns 0, after one
// clear line on stderr, on a PC without KD_BOARD_ROOT; 1 otherwise.
int BoardInit(const char* programName);
// 1 when the board can be used (always on the board; on a PC when KD_BOARD_ROOT
// names a folder), without a word on any output: for a program's help, which
// works without a board.
int BoardPresent();
// 1 when running against a simulated board folder.
int BoardIsSimulated();
// The host path for an absolute board path ("/mnt/mmc/x" -> "$KD_BOARD_ROOT/mnt/mmc/x").
// Relative paths are returned unchanged; ".." never climbs out of the board, and a
// path that already lies inside the board folder is returned as it is.
std::string BoardPath(const std::string& boardPath);
// The board path of a host path inside the board folder ("$KD_BOARD_ROOT/mnt/mmc"
// -> "/mnt/mmc"), for a path the system got from outside (its program path,
// its working folder); other paths, and every path on the board, come back unchanged.
std::string BoardUnmapPath(const std::string& hostPath);

// 1 when a board path lies on a card ("/mnt/mmc", "/mnt/mmc1") and it, or a
// folder on its way below the card's root, is a symbolic link. The cards'
// file systems hold no links, so such a thing is never a recording: callers
// skip or refuse it. *first (may be null) is 1 the first time this process
// asks about that path of this board, so that each link is logged once.
int BoardCardLink(const std::string& boardPath, int* first = nullptr);

// Runs a shell command line as the board's shell would (system()); on a PC it
// is acted out on the board folder. Returns its exit status (128 + the signal
// when killed, 127 when it could not run or was refused, -1 when no shell started).
int BoardSystem(const std::string& command);
// Runs a command and collects its standard output (popen(..., "r")).
int BoardPopen(const std::string& command, std::string* output);
// Runs a program without a shell; the program path is a board path.
// Returns the exit status, or -1 when it could not run or was killed by a signal.
int BoardRunArgv(const std::vector<std::string>& argv);

// Starts a program in the background without a shell and without waiting for
// it (posix_spawn); argv[0] is the program's board path and stays its name.
// The child starts with every signal at its default and none blocked. Returns
// its pid (the caller reaps it), or -1 with errno set. On a PC only our own
// programs start (as for BoardSystem), and the start is journaled.
int BoardSpawn(const std::vector<std::string>& argv);

// Card mounts, as mount(2), umount(2) and statfs(2): 0 on success, -1 with errno.
// On a PC the mount table is the board's "/proc/mounts"; statfs reports the
// file-system type of the card mounted there.
int BoardMount(const char* source, const char* target, const char* type, unsigned long flags,
               const char* options);
int BoardUmount(const char* target);
int BoardStatfs(const char* path, struct statfs* out);

// The board's wall clock.
time_t BoardWallTime();
int BoardWallTimeOfDay(struct timeval* now);   // 0 on success, as gettimeofday
int BoardSetWallTime(time_t seconds);          // 1 when set

// These end the process (after a journal line on a PC).
[[noreturn]] void BoardReboot(const char* reason);
[[noreturn]] void BoardPowerOff(const char* reason);
[[noreturn]] void BoardWatchdogExpire(const char* reason);
// Suspend to RAM; returns on wake-up. 1 on success.
int BoardSuspend();

// The NAND driver's boot-area write requests: `data` (`size` bytes) becomes
// the boot area the request names. 0 on success, -1 with errno.
#define BOARD_NAND_WRITE_BOOT0 0x767F
#define BOARD_NAND_WRITE_UBOOT 0x7680
int BoardNandBootWrite(const char* device, unsigned long request, const void* data, unsigned int size);

// Opens a serial port of the board (open(2) flags); -1 with errno when it
// cannot. On a PC the port is a pseudo-terminal that the board makes at the
// first open and links at the port's board path, replacing whatever stood
// there, so that nothing written to the port reaches a host device; a program
// on the PC feeds its other end (docs/board.md, "Serial ports").
int BoardOpenSerial(const char* boardPath, int flags);

// Appends one line to the simulated board's journal (no-op on the board).
void BoardJournal(const char* format, ...) __attribute__((format(printf, 1, 2)));
