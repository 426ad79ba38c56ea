// The simulation side of the media framework and the card file manager, for
// the stand-ins under platform/ and for tests; the system's code never uses it.
//
// Control channel: a test drops one command per file into the board folder's
// "mediasim/control/" (SendMediaSimCommand does it atomically); the recorder
// process takes them in order. Commands:
//   motion <channel> <value>         motion value of the analysis (needs motion on)
//   lane <value>                     lane-departure detection (1 left, 2 right)
//   stopngo <value>                  stop-and-go detection (0 stop, 1 go, 2 wait)
//   stop-error <errno> [text]        the framework's stop callback with that error
//   capture-error <channel> <errno>  the capture-error callback
//   fail <function>                  the next call of that function fails
//   bad <value> [type]               the next finished file (of that record type) reports bad = value
//   power-cut                        stop writing inside a chunk and freeze
//   card-full <root> on|off          files on the card may not grow (ENOSPC)
//   card-size <root> <bytes>         capacity of the simulated card
//   card-removed <root> on|off       writes to the card fail (EIO)
//   need-format <root> on|off        the card file manager reports a card to format
//   audio tone|silence|mute          what the microphone hears (mute: zeros)
// Call log: "mediasim/calls.log" in the board folder, one line per call of the
// framework or the manager and per callback they make, with the records passed
// (QMRBB_PutData, twenty a second, only when it refuses the record).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The board-folder (host) paths; empty without a board folder.
std::string MediaSimControlDir();
std::string MediaSimCallLogPath();

// Queues one command; 1 when queued.
int SendMediaSimCommand(const std::string& line);

// Appends one line to the call log (no-op without a board folder).
void MediaSimLog(const std::string& line);
// The lines of the call log so far.
std::vector<std::string> MediaSimReadLog();

namespace mediasim {

// One injected event for the media framework.
struct Event {
    std::string name;                 // "motion", "lane", "stopngo", "stop-error", "capture-error", "power-cut"
    std::vector<std::string> args;
};

// Takes the commands waiting in the control folder (cheap when there are none).
void Poll();
// 1 once: when a "fail" command named this function since the last call.
bool TakeFailure(const char* function);
// A forced bad value for the next finished file of `type`; 0 when none.
bool TakeForcedBad(int type, int* bad);
// Events for the framework, in order.
std::vector<Event> TakeEvents();
// Card states by board root ("/mnt/mmc").
bool CardFull(const std::string& root);
bool CardRemoved(const std::string& root);
bool CardNeedsFormat(const std::string& root);
// Capacity set with "card-size" in bytes; 0 when not set.
uint64_t CardSize(const std::string& root);
// "tone", "silence" or "mute".
std::string AudioMode();
// Forgets every state and waiting event (tests).
void Reset();

// The card root ("/mnt/mmc" or "/mnt/mmc1") a board path lies on, empty when none.
std::string CardRootOf(const std::string& boardPath);
// Apparent bytes of every file under a card root (host walk).
uint64_t CardUsage(const std::string& root);
// Capacity of the card: the size set with "card-size", else the size of the
// card model of its slot ("sim/card0.conf" size_mb, the default card when
// it gives none); never the host disk's.
uint64_t CardCapacity(const std::string& root);
// Free bytes on the card: its capacity less its use.
uint64_t CardFree(const std::string& root);

}  // namespace mediasim
