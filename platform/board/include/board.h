// The board: path mapping, the command runner, the wall clock and power.
// On the board these act for real; on a PC they act on the folder named by
// KD_BOARD_ROOT and write what they did to its journal.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// Called first by every program that touches the board. Returns 0, after one
// clear line on stderr, on a PC without KD_BOARD_ROOT; 1 otherwise.
int BoardInit(const char* programName);
// 1 when running against a simulated board folder.
int BoardIsSimulated();
// The host path for an absolute board path ("/mnt/mmc/x" -> "$KD_BOARD_ROOT/mnt/mmc/x").
// Relative paths are returned unchanged.
std::string BoardPath(const std::string& boardPath);

// Runs a shell command line as the board's shell would (system()); on a PC it
// is acted out on the board folder. Returns its exit status.
int BoardSystem(const std::string& command);
// Runs a command and collects its standard output (popen(..., "r")).
int BoardPopen(const std::string& command, std::string* output);
// Runs a program without a shell; the program path is a board path.
// Returns the exit status, or -1 when it could not run or was killed by a signal.
int BoardRunArgv(const std::vector<std::string>& argv);

// The board's wall clock.
time_t BoardWallTime();
int BoardSetWallTime(time_t seconds);

// These end the process (after a journal line on a PC).
[[noreturn]] void BoardReboot(const char* reason);
[[noreturn]] void BoardPowerOff(const char* reason);
[[noreturn]] void BoardWatchdogExpire(const char* reason);
// Suspend to RAM; returns on wake-up. 1 on success.
int BoardSuspend();

// Appends one line to the simulated board's journal (no-op on the board).
void BoardJournal(const char* format, ...) __attribute__((format(printf, 1, 2)));
