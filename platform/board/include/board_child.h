// Child programs the system starts and ends by their pid, without a shell:
// the prompt player. On the board they are the board's programs; on a PC the
// player "/usr/bin/aplay" is a silent player that takes the sound's real
// length, or the host's aplay on the default sound device when
// KD_BOARD_SOUND=1 (docs/board.md, "Sound").
#pragma once

#include <string>
#include <vector>

// Starts argv[0] (a board path) with these arguments; the child's pid, or -1.
int BoardChildStart(const std::vector<std::string>& argv);
// Waits for a child that BoardChildStart started: its exit status, 128 + the
// signal when it was killed, -1 when the pid is not such a child.
int BoardChildWait(int pid);
// Ends such a child (SIGTERM). 1 when it was ours and still running; any
// other pid is left alone and gives 0.
int BoardChildStop(int pid);

// The length in milliseconds of the sound in a WAV file (a host path), from
// its format and data chunks; -1 when the file is not a PCM WAV.
int BoardWavLengthMs(const std::string& hostPath);
