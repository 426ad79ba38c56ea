// The source tree's sample route, for scenarios that drive the unit along it.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board.h"
#include "hw_gps.h"

// The drive along the sample route as the receiver's seconds of NMEA, from
// the board's clock on.
inline bool SampleRouteNmea(std::vector<hw::NmeaSecond>* seconds, std::string* error)
{
    std::ifstream file(KD_SOURCE_DIR "/platform/hw/data/sample_route.txt");
    std::string route((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return hw::RouteToNmea(route, BoardWallTime(), seconds, error);
}
