// kdhw: changes the simulated hardware of the board named by KD_BOARD_ROOT
// while the programs run (docs/board.md, "Changing a value").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "board_sim.h"
#include "hw_sim.h"
#include "hw_sim_devices.h"
#include "touch_source.h"
#include "kdhw_commands.h"

namespace {

void PrintUsage(FILE* out)
{
    fprintf(out,
            "usage: kdhw volts V [--rear]     supply voltage the battery device reads (volts)\n"
            "       kdhw adc COUNT            raw supply ADC count\n"
            "       kdhw acc on|off           ignition\n"
            "       kdhw card insert [KEY=VALUE...]   card model keys as in sim/card0.conf\n"
            "       kdhw card remove\n"
            "       kdhw knock X Y Z [MS] [ring|pulse|swing]\n"
            "                                 a knock, peak g per axis: a ringing of half-period MS (50),\n"
            "                                 one half-sine push, or a door shut (the car rocks)\n"
            "       kdhw tilt DEGX DEGY [MS]  the car tilts toward +x and +y over MS (2000)\n"
            "       kdhw chip NAME [needed|never]   the accelerometer fitted\n"
            "       kdhw temp C | none        SoC temperature in degrees (none: an unreadable node)\n"
            "       kdhw rtc pod | S35390A | none | time 'YYYY-MM-DD HH:MM:SS'   the clock chip\n"
            "       kdhw mixer missing|fail CONTROL | ok   a codec control lost, or its writes failing\n"
            "       kdhw outputs              status lights, security light, backlight, panel, watchdog\n"
            "       kdhw touch X Y [MS]       a finger on screen point X, Y for MS ms (100)\n"
            "       kdhw press RAWX RAWY [MS] the same at raw panel values (12-bit, portrait)\n"
            "       kdhw wake acc|impact|dc|timer   wakes a sleeping unit (timer: the clock moves past it)\n"
            "       kdhw gps play NMEA_FILE [--rate N] [--loop]   an NMEA log into the GPS port\n"
            "       kdhw gps route ROUTE_FILE [--rate N] [--loop] a drive along a route into the GPS port\n"
            "                                 (starting at the board's time in UTC unless the route says)\n"
            "       kdhw gps nmea ROUTE_FILE      prints the drive's NMEA (a gps.log for replay)\n"
            "       kdhw gps                  prints what the unit sent to the GPS receiver\n"
            "       kdhw rear plug [WIDTH] | unplug | resolution WIDTH | code HEX  [--input N]\n"
            "       kdhw -h                   this help\n");
}

int Usage()
{
    PrintUsage(stderr);
    return 2;
}

bool ApplyKey(hw::CardModel* model, const std::string& pair)
{
    size_t equals = pair.find('=');
    if (equals == std::string::npos) return false;
    std::string key = pair.substr(0, equals);
    std::string value = pair.substr(equals + 1);
    int number = static_cast<int>(strtol(value.c_str(), nullptr, 0));
    if (key == "fs") model->fs = value;
    else if (key == "size_mb") model->sizeMb = number;
    else if (key == "cluster_kb") model->clusterKb = number;
    else if (key == "free_mb") model->freeMb = number;
    else if (key == "read_only") model->readOnly = number != 0;
    else if (key == "write_protect") model->writeProtect = number != 0;
    else if (key == "mount_failures") model->mountFailures = number;
    else if (key == "mkfs_fails") model->mkfsFails = number != 0;
    else if (key == "busy") model->busy = number != 0;
    else if (key == "delay_ms") model->operationDelayMs = number;
    else if (key == "partition_node") model->partitionNode = number != 0;
    else if (key == "partition_type") model->partitionType = number;
    else return false;
    return true;
}

// The sound, temperature, clock and output devices; false when `argv` is none of theirs.
bool DevicesCommand(int argc, char** argv, bool* ok)
{
    std::string what = argv[1];
    std::string arg = argc >= 3 ? argv[2] : "";
    if (what == "temp" && argc == 3) {
        *ok = arg == "none" ? hw::SetTemperatureText("") : hw::SetTemperature(atof(arg.c_str()));
    } else if (what == "rtc" && argc == 3 && arg == "pod") {
        *ok = hw::SetRtcPowerOnDetect(true);
    } else if (what == "rtc" && argc == 3 && (arg == "S35390A" || arg == "none")) {
        *ok = hw::SetRtcChip(arg);
    } else if (what == "rtc" && argc == 4 && arg == "time") {
        struct tm t = {};
        *ok = strptime(argv[3], "%Y-%m-%d %H:%M:%S", &t) != nullptr && hw::SetRtcTime(t);
    } else if (what == "mixer" && argc == 4 && (arg == "missing" || arg == "fail")) {
        *ok = arg == "missing" ? hw::SetMixerMissing(argv[3]) : hw::SetMixerFailing(argv[3]);
    } else if (what == "mixer" && argc == 3 && arg == "ok") {
        *ok = hw::SetMixerMissing("") && hw::SetMixerFailing("");
    } else if (what == "outputs" && argc == 2) {
        fputs(hw::OutputsReport().c_str(), stdout);
        *ok = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    if (BoardRoot().empty()) {
        fprintf(stderr, "kdhw: KD_BOARD_ROOT does not name a board folder\n");
        return 1;
    }
    std::string what = argv[1];
    if (what == "gps" || what == "rear") {
        int status = what == "gps" ? KdhwGps(argc, argv) : KdhwRear(argc, argv);
        return status < 0 ? Usage() : status;
    }
    bool ok = false;
    if (what == "volts" && argc >= 3) {
        bool rear = argc >= 4 && strcmp(argv[3], "--rear") == 0;
        ok = hw::SetSupplyVolts(atof(argv[2]), rear);
        if (ok) printf("supply ADC count %d\n", hw::AdcCountForVolts(atof(argv[2]), rear));
    } else if (what == "adc" && argc == 3) {
        ok = hw::SetSupplyAdcCount(atoi(argv[2]));
    } else if (what == "acc" && argc == 3) {
        ok = hw::SetIgnition(strcmp(argv[2], "on") == 0);
    } else if (what == "card" && argc >= 3 && strcmp(argv[2], "insert") == 0) {
        hw::CardModel model;
        for (int i = 3; i < argc; i++) {
            if (!ApplyKey(&model, argv[i])) return Usage();
        }
        ok = hw::InsertCard(0, model);
    } else if (what == "card" && argc == 3 && strcmp(argv[2], "remove") == 0) {
        ok = hw::RemoveCard(0);
    } else if (what == "knock" && argc >= 5 && argc <= 7) {
        hw::AccelMotion motion;
        motion.x = atof(argv[2]);
        motion.y = atof(argv[3]);
        motion.z = atof(argv[4]);
        motion.ms = argc >= 6 ? atoi(argv[5]) : 50;
        if (argc == 7 && (!hw::ParseAccelMotionKind(argv[6], &motion.kind) || motion.kind == hw::AccelMotionKind::Tilt))
            return Usage();
        ok = hw::WriteAccelMotion(motion);
    } else if (what == "tilt" && argc >= 4 && argc <= 5) {
        ok = hw::WriteTilt(atof(argv[2]), atof(argv[3]), argc == 5 ? atoi(argv[4]) : 2000);
    } else if ((what == "touch" || what == "press") && argc >= 4) {
        int ms = argc >= 5 ? atoi(argv[4]) : 100;
        ok = what == "touch" ? TouchPanelTouch(atoi(argv[2]), atoi(argv[3]), ms)
                             : TouchPanelPress(atoi(argv[2]), atoi(argv[3]), ms);
    } else if (what == "wake" && argc == 3) {
        std::string cause = argv[2];
        ok = (cause == "acc" || cause == "impact" || cause == "dc" || cause == "timer") && hw::WriteWake(cause);
    } else if (what == "chip" && argc >= 3) {
        ok = hw::SetAccelChip(argv[2], argc >= 4 ? argv[3] : "");
    } else if (DevicesCommand(argc, argv, &ok)) {
    } else {
        return Usage();
    }
    if (!ok) fprintf(stderr, "kdhw: %s failed\n", what.c_str());
    return ok ? 0 : 1;
}
