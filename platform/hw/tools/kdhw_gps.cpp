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

// A signal handler may write this type. PlayNmea sees it through a callback that is true until a
// signal comes, and KdhwGps reads it again after each round.
volatile sig_atomic_t stopped = 0;

void Stop(int)
{
    stopped = 1;
}

// False means the file could not be opened, and the text is then untouched; an empty file gives
// true and an empty text.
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
    // The unsigned type keeps bytes from 0x80 up at two digits: a signed char holding 0xB5 would
    // be widened and print as FFFFFFB5.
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
    // Text still buffered for standard output has to leave before descriptor 1 is pointed at
    // standard error, or it would come out there.
    fflush(stdout);
    int out = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    if (IsSystemSettingLoad() == 0) SettingLoad(0);
    int zone = GetTimeZoneValue();
    // The same in the other direction: what the store printed must be flushed while descriptor 1
    // still leads to standard error.
    fflush(stdout);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        close(out);
    }
    // With a zone of 3600, a board clock of 13:00:00 gives 12:00:00.
    return BoardWallTime() - zone;
}

// What the unit has written to the GPS port, as the port's output file keeps it.
int PrintPortOutput()
{
    std::string bytes;
    std::string path = BoardSerialOutputPath("/dev/ttyS4");
    // A port file that cannot be opened counts as an empty one: nothing sent, which is an answer
    // and not a failure.
    if (!ReadText(path.c_str(), &bytes) || bytes.empty()) {
        printf("the unit has sent nothing to the GPS receiver\n");
        return 0;
    }
    PrintUnitWrote(bytes);
    return 0;
}

}  // namespace

// Options are read first, then the file is turned into seconds of sentences, and only then is the
// port opened, so a bad word or file sends nothing. The nmea form prints its sentences and returns
// before the port is needed. A refused word gives kKdhwRefused; a file, route or port that fails
// gives 1.
int KdhwGps(const KdhwWords& w)
{
    // kdhw gps | kdhw gps play|route FILE [--rate N] [--loop] | kdhw gps nmea ROUTE
    if (w.size() == 1) return PrintPortOutput();
    const std::string& mode = w[1];
    if (mode != "play" && mode != "route" && mode != "nmea")
        return KdhwRefuse(w, KdhwNotA(mode, "a gps command (play, route or nmea)"));
    if (w.size() < 3) return KdhwRefuse(w, "gps " + mode + " needs a file");
    const char* file = w[2].c_str();
    double rate = 1;
    bool loop = false;
    for (size_t i = 3; i < w.size(); i++) {
        // The nmea form takes no options, so one word after the file refuses it.
        if (mode == "nmea") return KdhwRefuse(w, KdhwNoForm(w));
        if (w[i] == "--rate") {
            const char* const what = "a rate (0.01 to 1000 seconds of drive a second)";
            if (i + 1 >= w.size()) return KdhwRefuse(w, std::string("--rate needs ") + what);
            if (!KdhwNumber(w[i + 1], 0.01, 1000, &rate)) return KdhwRefuse(w, KdhwNotA(w[i + 1], what));
            // Steps over the number, which would otherwise be read as an option in the next pass.
            i++;
        } else if (w[i] == "--loop") {
            loop = true;
        } else {
            return KdhwRefuse(w, KdhwNotA(w[i], "an option of gps " + mode + " (--rate N or --loop)"));
        }
    }
    std::string text;
    if (!ReadText(file, &text)) {
        fprintf(stderr, "kdhw: cannot read %s\n", file);
        return 1;
    }
    // The seconds of a round of the drive; a route's later rounds go on in
    // time from where the last ended (a recorded log keeps its own times).
    time_t start = 0;
    // Captures by reference, because `start` gets its value only after this definition. It prints
    // the reason itself when it fails, so callers just return 1.
    auto makeRound = [&](time_t later, std::vector<hw::NmeaSecond>* seconds) {
        if (mode == "play") {
            *seconds = hw::SplitNmea(text);
            if (!seconds->empty()) return true;
            fprintf(stderr, "kdhw: %s holds no NMEA sentence\n", file);
            return false;
        }
        std::string error;
        if (hw::RouteToNmea(text, start, seconds, &error, later)) return true;
        fprintf(stderr, "kdhw: %s: %s\n", file, error.c_str());
        return false;
    };
    // A log carries its own times, so play never loads the settings.
    if (mode != "play") start = BoardUtc();
    std::vector<hw::NmeaSecond> seconds;
    if (!makeRound(0, &seconds)) return 1;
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
    // Until here a signal ends the program in the default way; from here it only sets the flag,
    // and the loop below leaves.
    signal(SIGINT, Stop);
    signal(SIGTERM, Stop);
    printf("playing %zu seconds of NMEA into /dev/ttyS4 (%g s a second)\n", seconds.size(), rate);
    fflush(stdout);
    const time_t round = static_cast<time_t>(seconds.size());
    // The first round was built at 0, so counting starts one round on: a route of 600 seconds is
    // rebuilt at 600, then 1200. Play sends the same seconds again.
    for (time_t later = round;; later += round) {
        if (!hw::PlayNmea(port, seconds, rate, [] { return stopped == 0; }, PrintUnitWrote)) {
            fprintf(stderr, "kdhw: the unit closed its GPS port\n");
            return 1;
        }
        if (!loop || stopped) return 0;
        if (mode == "route" && !makeRound(later, &seconds)) return 1;
    }
}

// Collects the option and the plain values first and acts afterwards, so `plug 1280 --input 1` and
// `plug --input 1 1280` mean the same. The form itself must be the second word.
int KdhwRear(const KdhwWords& w)
{
    // kdhw rear plug [WIDTH] | unplug | resolution WIDTH | code HEX  [--input N]
    long input = 0;
    std::vector<std::string> values;
    for (size_t i = 2; i < w.size(); i++) {
        if (w[i] == "--input") {
            const char* const what = "a decoder input (0 to 2)";
            if (i + 1 >= w.size()) return KdhwRefuse(w, std::string("--input needs ") + what);
            if (!KdhwInteger(w[i + 1], 0, 2, &input)) return KdhwRefuse(w, KdhwNotA(w[i + 1], what));
            i++;
        } else {
            values.push_back(w[i]);
        }
    }
    const std::string what = w.size() >= 2 ? w[1] : "";
    // A camera's picture width, as a word of the command.
    int width = 1920;
    // Asks for the status code of this width on the chosen input, so it must run after the loop
    // has settled `input`. A refused word leaves `width` at 1920, the width of a plain `plug`.
    auto readWidth = [&](const std::string& word) {
        long value = 0;
        if (!KdhwInteger(word, 1, 100000, &value) || hw::RearStatusCode(static_cast<int>(input), static_cast<int>(value)) < 0)
            return false;
        width = static_cast<int>(value);
        return true;
    };
    const char* const notWidth = "a camera width the decoder reports (1920, 2560 or 1280)";
    bool ok;
    if (what == "plug" && values.size() <= 1) {
        if (!values.empty() && !readWidth(values[0])) return KdhwRefuse(w, KdhwNotA(values[0], notWidth));
        ok = hw::SetRearCamera(static_cast<int>(input), width);
    } else if (what == "unplug" && values.empty()) {
        // Width 0 stands for no camera.
        ok = hw::SetRearCamera(static_cast<int>(input), 0);
    } else if (what == "resolution" && values.size() == 1) {
        if (!readWidth(values[0])) return KdhwRefuse(w, KdhwNotA(values[0], notWidth));
        ok = hw::SetRearCamera(static_cast<int>(input), width);
    } else if (what == "code" && values.size() == 1) {
        long code = 0;
        // Read in base 16, so the word 10 means 16.
        if (!KdhwInteger(values[0], 0, 0xFF, &code, 16))
            return KdhwRefuse(w, KdhwNotA(values[0], "a decoder status code (hexadecimal, 0 to FF)"));
        ok = hw::SetRearStatusCode(static_cast<int>(input), static_cast<int>(code));
    } else {
        return KdhwRefuse(w, KdhwNoForm(w));
    }
    if (!ok) fprintf(stderr, "kdhw: rear failed\n");
    return ok ? 0 : 1;
}
