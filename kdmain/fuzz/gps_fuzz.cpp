// libFuzzer target: the GPS receiver's chunk path over any bytes. Each line
// of the input is one read chunk of the port (located sentence, assembler,
// checksum, RMC, GSA and GSV decoders, the states); an empty line is a poll
// without data. Every RMC goes on into the speed-camera engine's check over
// a small camera database, as on the unit. The getters then read what the
// decoders left. The seeds are the bursts and the malformed sentences of the
// decoder's tests, an approach past a camera and impossible positions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "gps.h"
#include "hw_gps.h"

namespace {

CGps* gps;
std::string boardFolder;

// The cameras beside the seeds' positions (37.387458 N, 121.972360 W).
const char kCameras[] =
    "KDSPEEDCAM 1\n"
    "code KR\n"
    "version 1\n"
    "37.389700 -121.972360 0 60 -1\n"
    "37.392000 -121.972360 4 50 0\n"
    "37.394500 -121.972360 3 80 0\n";

std::string Rmc(const char* latitude, const char* north, const char* longitude, const char* east)
{
    return hw::NmeaSentence(std::string("GPRMC,101500.00,A,") + latitude + "," + north + "," + longitude + "," +
                            east + ",32.4,0.0,010524,,,A");
}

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

    std::string gsa = hw::NmeaSentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    std::string approach = gsa;
    for (const char* latitude : {"3723.2475", "3723.3000", "3723.3600", "3723.3800", "3723.4200", "3723.5200"})
        approach += Rmc(latitude, "N", "12158.3416", "W");
    FuzzSeed("camera_approach.nmea", approach.data(), approach.size());
    std::string impossible = gsa + Rmc("3723.2475", "N", "999999999999.9999", "E") +
                             Rmc("9999999999999.999", "S", "12158.3416", "W") +
                             Rmc("3799.0000", "N", "-12158.3416", "W") + Rmc("37nan", "N", "inf", "E") +
                             Rmc("3723.2475", "N", "1e300", "W");
    FuzzSeed("impossible.nmea", impossible.data(), impossible.size());
}

// The board folder holds the camera database only; it goes at exit.
void RemoveBoard()
{
    std::error_code ignored;
    std::filesystem::remove_all(boardFolder, ignored);
}

bool MakeBoard()
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/gps_fuzz_board.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return false;
    boardFolder = name.data();
    atexit(RemoveBoard);
    std::string folder = boardFolder + "/mnt/userdata";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    FILE* file = fopen((folder + "/speedcam_e.bin").c_str(), "w");
    if (file == nullptr) return false;
    fputs(kCameras, file);
    fclose(file);
    setenv("KD_BOARD_ROOT", boardFolder.c_str(), 1);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzStart(WriteSeeds);
    // A board of the camera database alone: every node and port open fails, as the device allows.
    if (!MakeBoard()) {
        fprintf(stderr, "gps_fuzz: no board folder for the camera database\n");
        abort();
    }
    CGps::SetHandStepped(1);
    gps = new CGps(3, "GPS Driver");
    if (gps->PeloraIsOpen() != 1) {
        fprintf(stderr, "gps_fuzz: the camera database did not open\n");
        abort();
    }
    gps->GpsActivateEnable(1);
    gps->SetPeloraEnable(1);
    gps->SetPeloraSetting(1, 500, 3, 0);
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
