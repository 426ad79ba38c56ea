// libFuzzer target: the GPS receiver's chunk path over any bytes. Each line
// of the input is one read chunk of the port (located sentence, assembler,
// checksum, RMC, GSA and GSV decoders, the states); an empty line is a poll
// without data. The getters then read what the decoders left. The seeds are
// the bursts and the malformed sentences of the decoder's tests.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "gps.h"

namespace {

CGps* gps;

void WriteSeeds()
{
    const struct {
        const char* name;
        const char* text;
    } seeds[] = {
        {"degrees",
         "$GPRMC,000000,A,0123.4567,S,00512.3456,E,0,0,000000*02\r\n"
         "$GPGSA,A,2,04,05,09,,,,,,,,,,2.5,1.3,2.1*3D\r\n"
         "$GPRMC,000000,A,37,N,121,E,1,1,010524*19\r\n"},
        {"fix_burst",
         "$GPRMC,123519.00,A,3723.2475,N,12158.3416,W,022.4,084.4,010524,,,A*41\r\n"
         "$GPGGA,123519.00,3723.2475,N,12158.3416,W,1,08,0.9,545.4,M,46.9,M,,*77\r\n"
         "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
         "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n"
         "$GPGSV,2,2,08,15,40,083,46,16,17,308,41,17,07,344,39,18,22,228,45*7F\r\n"
         "$GPRMC,123520.00,A,3723.2475,N,12158.3416,W,140,084.4,010524,,,A*54\r\n"},
        {"malformed",
         "$GPRMC,1,A*4\r\n"
         "$GPRMC,1,A,4F\r\n"
         "$*00\r\n"
         "$GPTXT,1*G1\r\n"
         "$GPRMC,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,A*0A\r\n"
         "$GPTXT,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa*63\r\n"
         "$GPRMC,101500,A,3723.2475,N,12158.3416,W,022.4,084.4,010524*\r\n"},
        {"no_fix",
         "$GPRMC,,V,,,,,,,,,,N*53\r\n"
         "$GPRMC,,V,,,,,,,,,,N*53\r\n"
         "$GPRMC,,V,,,,,,,,,,N*53\r\n"
         "$GPRMC,,V,,,,,,,,,,N*53\r\n"
         "\n"
         "\n"
         "\n"
         "\n"
         "$GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99*30\r\n"
         "$GPGSV,1,1,00*79\r\n"},
    };
    for (const auto& s : seeds) FuzzSeed(std::string(s.name) + ".nmea", s.text, strlen(s.text));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzStart(WriteSeeds);
    // No board: every node, port and database open fails, as the device allows.
    unsetenv("KD_BOARD_ROOT");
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
        if (length > 1 || (length == 1 && chunk[0] != '\n')) {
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
