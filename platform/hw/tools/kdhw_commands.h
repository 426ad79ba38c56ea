// kdhw's commands and the strict reading of their words, shared by the files
// that carry them out. A command gets its words with its own name first and
// returns the exit status. A word it cannot read refuses the command through
// KdhwRefuse before anything on the board has changed.
#pragma once

#include <string>
#include <vector>

using KdhwWords = std::vector<std::string>;

// The exit status of a refused command.
constexpr int kKdhwRefused = 2;

// Prints "kdhw: WHY" and the usage of the command (of its second word's form
// when it has one of its own) on standard error; returns kKdhwRefused.
int KdhwRefuse(const KdhwWords& words, const std::string& why);
// The reasons, as KdhwRefuse prints them: `"WORD" is not WHAT`, and words
// that make none of the command's forms.
std::string KdhwNotA(const std::string& word, const std::string& what);
std::string KdhwNoForm(const KdhwWords& words);

// The whole word as a finite number within [min, max] (no blanks, units or
// other characters around it).
bool KdhwNumber(const std::string& word, double min, double max, double* value);
// The whole word as an integer within [min, max], in `base` (0: C notation,
// 0x for hexadecimal).
bool KdhwInteger(const std::string& word, long min, long max, long* value, int base = 10);

int KdhwGps(const KdhwWords& words);
int KdhwRear(const KdhwWords& words);
