// libFuzzer target: the GPS receiver's chunk path over any bytes. Each line
// of the input is one read chunk of the port (located sentence, assembler,
// checksum, RMC, GSA and GSV decoders, the states); the getters then read
// what the decoders left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gps.h"

static CGps* gps;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // No board: every node, port and database open fails, as the device allows.
    unsetenv("KD_BOARD_ROOT");
    if (!freopen("/dev/null", "w", stdout)) return 0;
    CGps::SetHandStepped(1);
    gps = new CGps(3, "GPS Driver");
    gps->GpsActivateEnable(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> chunk;
    size_t start = 0;
    while (start <= size) {
        const uint8_t* newline = static_cast<const uint8_t*>(memchr(data + start, '\n', size - start));
        size_t end = newline != nullptr ? static_cast<size_t>(newline - data) + 1 : size;
        size_t length = end - start;
        if (length > GPS_BUFFER_SIZE - 1) length = GPS_BUFFER_SIZE - 1;
        chunk.assign(data + start, data + start + length);
        chunk.push_back('\0');
        if (length > 0) {
            gps->GpsProcess(1, chunk.data(), static_cast<int>(length));
        } else {
            gps->GpsProcess(0, nullptr, 0);
        }
        if (newline == nullptr) break;
        start = end;
    }
    GPS_SENSITIVITY sense;
    gps->GetGPSSensitivity(&sense);
    float lat, lon, speed;
    gps->GetGPSInfoFloat(&lat, &lon, &speed);
    int count, average, max;
    gps->GpsSNRInfo(&count, &average, &max);
    return 0;
}
