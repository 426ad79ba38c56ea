// kdhw's GPS receiver and rear-camera commands.
#include "kdhw_commands.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "board_sim.h"
#include "hw_gps.h"
#include "hw_rearcam.h"
#include "settings_getters.h"
#include "settings_store.h"

namespace {

volatile sig_atomic_t stopped = 0;

void Stop(int)
{
    stopped = 1;
}

bool ReadText(const char* path, std::string* text)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    size_t n;
    text->clear();
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    fclose(file);
    return true;
}

void PrintUnitWrote(const std::string& bytes)
{
    printf("unit sent %zu bytes:", bytes.size());
    for (unsigned char c : bytes) printf(" %02X", c);
    printf("\n");
    fflush(stdout);
}

// The board's clock in UTC: the unit keeps local time on its clock, the time
// zone of its settings ahead of UTC; a receiver sends UTC.
time_t BoardUtc()
{
    // Only the store's warnings, and on standard error, away from printed NMEA.
    setenv("BB_DEBUG_SETTING", "-1", 0);
    fflush(stdout);
    int out = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    if (IsSystemSettingLoad() == 0) SettingLoad(0);
    int zone = GetTimeZoneValue();
    fflush(stdout);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        close(out);
    }
    return BoardWallTime() - zone;
}

// What the unit has written to the GPS port, as the port's output file keeps it.
int PrintPortOutput()
{
    std::string bytes;
    std::string path = BoardSerialOutputPath("/dev/ttyS4");
    if (!ReadText(path.c_str(), &bytes) || bytes.empty()) {
        printf("the unit has sent nothing to the GPS receiver\n");
        return 0;
    }
    PrintUnitWrote(bytes);
    return 0;
}

}  // namespace

int KdhwGps(int argc, char** argv)
{
    // kdhw gps | kdhw gps play|route FILE [--rate N] [--loop] | kdhw gps nmea ROUTE
    if (argc == 2) return PrintPortOutput();
    if (argc < 4) return -1;
    std::string mode = argv[2];
    const char* file = argv[3];
    double rate = 1;
    bool loop = false;
    for (int i = 4; i < argc; i++) {
        if (strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            rate = atof(argv[++i]);
            if (rate <= 0) return -1;
        } else if (strcmp(argv[i], "--loop") == 0) {
            loop = true;
        } else {
            return -1;
        }
    }
    if (mode != "play" && mode != "route" && mode != "nmea") return -1;
    std::string text;
    if (!ReadText(file, &text)) {
        fprintf(stderr, "kdhw: cannot read %s\n", file);
        return 1;
    }
    std::vector<hw::NmeaSecond> seconds;
    if (mode == "play") {
        seconds = hw::SplitNmea(text);
        if (seconds.empty()) {
            fprintf(stderr, "kdhw: %s holds no NMEA sentence\n", file);
            return 1;
        }
    } else {
        std::string error;
        if (!hw::RouteToNmea(text, BoardUtc(), &seconds, &error)) {
            fprintf(stderr, "kdhw: %s: %s\n", file, error.c_str());
            return 1;
        }
    }
    if (mode == "nmea") {
        for (const hw::NmeaSecond& second : seconds)
            for (const std::string& sentence : second.sentences) fputs(sentence.c_str(), stdout);
        return 0;
    }
    hw::SerialFeed port("/dev/ttyS4");
    if (!port.Connect(10000)) {
        fprintf(stderr, "kdhw: the unit's GPS port is not open (is kdmain running on this board?)\n");
        return 1;
    }
    signal(SIGINT, Stop);
    signal(SIGTERM, Stop);
    printf("playing %zu seconds of NMEA into /dev/ttyS4 (%g s a second)\n", seconds.size(), rate);
    fflush(stdout);
    do {
        if (!hw::PlayNmea(port, seconds, rate, [] { return stopped == 0; }, PrintUnitWrote)) {
            fprintf(stderr, "kdhw: the unit closed its GPS port\n");
            return 1;
        }
    } while (loop && !stopped);
    return 0;
}

int KdhwRear(int argc, char** argv)
{
    // kdhw rear plug [WIDTH] | unplug | resolution WIDTH | code HEX  [--input N]
    if (argc < 3) return -1;
    std::string what = argv[2];
    int input = 0;
    std::vector<std::string> values;
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
            input = atoi(argv[++i]);
        } else {
            values.push_back(argv[i]);
        }
    }
    if (input < 0 || input > 2) return -1;
    bool ok;
    if (what == "plug" && values.size() <= 1) {
        ok = hw::SetRearCamera(input, values.empty() ? 1920 : atoi(values[0].c_str()));
    } else if (what == "unplug" && values.empty()) {
        ok = hw::SetRearCamera(input, 0);
    } else if (what == "resolution" && values.size() == 1) {
        ok = hw::SetRearCamera(input, atoi(values[0].c_str()));
    } else if (what == "code" && values.size() == 1) {
        ok = hw::SetRearStatusCode(input, static_cast<int>(strtol(values[0].c_str(), nullptr, 16)));
    } else {
        return -1;
    }
    if (!ok) fprintf(stderr, "kdhw: no decoder status for that camera (widths 1920, 2560, 1280)\n");
    return ok ? 0 : 1;
}
