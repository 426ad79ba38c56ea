// A scripted codec mixer for the sound tests: its controls, the calls made on
// it in order, and faults to inject.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "hw_mixer.h"

namespace devtest {

class FakeMixer {
public:
    FakeMixer();    // installs itself as the mixer the mixer functions use
    ~FakeMixer();   // restores the board's
    // Calls in order: "open", "close", "find NAME", "NAME=VALUE".
    std::vector<std::string> calls;
    std::set<std::string> missing;   // controls the codec lacks
    std::set<std::string> failing;   // controls whose writes fail
    bool failRange = false;
    std::string failStep;            // "open", "attach", "register" or "load"
    std::map<std::string, long> values;
    long lineoutMax = 31;
    int opens = 0;
    int closes = 0;
    // The writes only ("NAME=VALUE"), and the last value written to a control (-1: none).
    std::vector<std::string> Writes() const;
    long Value(const std::string& name) const;
    void Clear() { calls.clear(); }

    static FakeMixer* current;
};

// A silent 16-bit mono 8 kHz WAV of `ms` milliseconds at a host path.
bool WriteWav(const std::string& hostPath, int ms);

}  // namespace devtest
