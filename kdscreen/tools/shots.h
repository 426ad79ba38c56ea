// The two parts of the screenshots tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixels 0xRRGGBB, rows top first, into a PNG file.
bool ShotsWritePng(const std::vector<uint32_t>& pixels, int w, int h, const std::string& png);
// The unit's screens with their video, from a virtual X server; 0 when all
// were taken.
int ShotsOfTheUnit(const std::string& folder, const std::string& kdhw, const std::string& route);
