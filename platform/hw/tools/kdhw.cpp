// kdhw: changes the simulated hardware of the board named by KD_BOARD_ROOT
// while the programs run (docs/board.md, "Changing a value"). On a running
// unit one misread word could park it or power it off, so every word is read
// whole and checked before the board is touched.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include "board_sim.h"
#include "hw_sim.h"
#include "hw_sim_devices.h"
#include "touch_source.h"
#include "kdhw_commands.h"

namespace {

// One form of a command as the help shows it.
struct Form {
    const char* word;   // the command
    const char* sub;    // the second word that picks this form, or nullptr
    const char* form;   // the words after "kdhw"
    const char* what;   // what it does; a '\n' continues under the first line
};

// The rows stand in the order the help prints them, and KdhwRefuse picks its usage lines from them
// too. Running a command goes through kCommands instead, so a new command needs a row in both
// tables.
const Form kForms[] = {
    {"volts", nullptr, "volts V [--rear]", "supply voltage the battery device reads (volts)"},
    {"adc", nullptr, "adc COUNT", "raw supply ADC count (0 to 4095; 0: the supply is lost)"},
    {"acc", nullptr, "acc on|off", "ignition"},
    {"card", "insert", "card insert [KEY=VALUE...]", "card model keys as in sim/card0.conf"},
    {"card", "remove", "card remove", ""},
    {"knock", nullptr, "knock X Y Z [MS] [ring|pulse|swing]",
     "a knock, peak g per axis: a ringing of half-period MS (50),\n"
     "one half-sine push, or a door shut (the car rocks)"},
    {"tilt", nullptr, "tilt DEGX DEGY [MS]", "the car tilts toward +x and +y over MS (2000)"},
    {"chip", nullptr, "chip NAME [needed|never]", "the accelerometer fitted"},
    {"temp", nullptr, "temp C | none", "SoC temperature in degrees (none: an unreadable node)"},
    {"rtc", nullptr, "rtc pod | S35390A | none | time 'YYYY-MM-DD HH:MM:SS'", "the clock chip"},
    {"mixer", nullptr, "mixer missing|fail CONTROL | ok", "a codec control lost, or its writes failing"},
    {"outputs", nullptr, "outputs", "status lights, security light, backlight, panel, watchdog"},
    {"touch", nullptr, "touch X Y [MS]", "a finger on screen point X, Y for MS ms (100)"},
    {"press", nullptr, "press RAWX RAWY [MS]", "the same at raw panel values (12-bit, portrait)"},
    {"wake", nullptr, "wake acc|impact|dc|timer", "wakes a sleeping unit (timer: the clock moves past it)"},
    {"gps", "play", "gps play NMEA_FILE [--rate N] [--loop]", "an NMEA log into the GPS port"},
    {"gps", "route", "gps route ROUTE_FILE [--rate N] [--loop]",
     "a drive along a route into the GPS port\n"
     "(starting at the board's time in UTC unless the route says;\n"
     "each round of a loop goes on in time)"},
    {"gps", "nmea", "gps nmea ROUTE_FILE", "prints the drive's NMEA (a gps.log for replay)"},
    {"gps", nullptr, "gps", "prints what the unit sent to the GPS receiver"},
    {"rear", nullptr, "rear plug [WIDTH] | unplug | resolution WIDTH | code HEX  [--input N]", ""},
    {nullptr, nullptr, "-h", "this help"},
};

// Counted from the start of the line, with the lead and "kdhw " included.
const int kWhatColumn = 33;

void PrintForm(FILE* out, const char* lead, const Form& f)
{
    std::string line = std::string(lead) + "kdhw " + f.form;
    // A form without a description ends here, so no trailing blanks are printed.
    if (*f.what == '\0') {
        fprintf(out, "%s\n", line.c_str());
        return;
    }
    // At least two blanks part the form from its text. "volts V [--rear]" after "usage: kdhw " is
    // 28 characters and is padded to 33; a form that is too long pushes its first line of text to
    // the right.
    line.resize(std::max<size_t>(line.size() + 2, kWhatColumn), ' ');
    for (const char* what = f.what; *what != '\0';) {
        const char* end = strchr(what, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - what) : strlen(what);
        // The piece up to the '\n' has no terminator of its own, so its length is passed as the
        // precision.
        fprintf(out, "%s%.*s\n", line.c_str(), static_cast<int>(length), what);
        // Later lines start at the fixed column, even when a long form pushed the first one past
        // it.
        line.assign(kWhatColumn, ' ');
        what += length + (end != nullptr ? 1 : 0);
    }
}

void PrintUsage(FILE* out)
{
    const char* lead = "usage: ";
    for (const Form& f : kForms) {
        PrintForm(out, lead, f);
        // Seven blanks, the width of "usage: ", keep the later forms aligned with the first.
        lead = "       ";
    }
}

// Sets one KEY=VALUE of the card model; the reason it cannot, else "".
std::string ApplyKey(hw::CardModel* model, const std::string& pair)
{
    // The first '=' splits the pair, and any later one belongs to the value.
    size_t equals = pair.find('=');
    if (equals == std::string::npos) return KdhwNotA(pair, "a KEY=VALUE of the card model");
    std::string key = pair.substr(0, equals);
    std::string value = pair.substr(equals + 1);
    if (key == "fs") {
        if (value != "vfat" && value != "exfat" && value != "none")
            return KdhwNotA(value, "a file system of the card (fs: vfat, exfat or none)");
        model->fs = value;
        return "";
    }
    // Each row sets exactly one of `number` and `flag`; the other is nullptr and decides below how
    // the value is stored. The limits fit an int, so the cast there loses nothing.
    static const struct {
        const char* key;
        long min, max;
        const char* what;
        int hw::CardModel::*number;
        bool hw::CardModel::*flag;
    } kKeys[] = {
        {"size_mb", 1, 2097151, "a size in MB (size_mb: 1 to 2097151)", &hw::CardModel::sizeMb, nullptr},
        {"cluster_kb", 1, 32768, "a cluster size in KB (cluster_kb: a power of two up to 32768)",
         &hw::CardModel::clusterKb, nullptr},
        {"free_mb", -1, 2097151, "the free MB (free_mb: -1 for all of it, or 0 to 2097151)", &hw::CardModel::freeMb,
         nullptr},
        {"read_only", 0, 1, "read_only 0 or 1", nullptr, &hw::CardModel::readOnly},
        {"write_protect", 0, 1, "write_protect 0 or 1", nullptr, &hw::CardModel::writeProtect},
        {"mount_failures", -1, 1000000, "a count of mounts that fail (mount_failures: -1 for every one)",
         &hw::CardModel::mountFailures, nullptr},
        {"mkfs_fails", 0, 1, "mkfs_fails 0 or 1", nullptr, &hw::CardModel::mkfsFails},
        {"busy", 0, 1, "busy 0 or 1", nullptr, &hw::CardModel::busy},
        {"delay_ms", 0, 600000, "a delay (delay_ms: 0 to 600000)", &hw::CardModel::operationDelayMs, nullptr},
        {"partition_node", 0, 1, "partition_node 0 or 1", nullptr, &hw::CardModel::partitionNode},
        {"partition_type", 0, 255, "a partition type byte (partition_type: 0 to 0xFF)", &hw::CardModel::partitionType,
         nullptr},
    };
    for (const auto& k : kKeys) {
        if (key != k.key) continue;
        long number = 0;
        // Base 0 takes the notation from the prefix, so partition_type may be 0x0C or 12; a
        // leading 0 means octal, and 010 is 8.
        bool ok = KdhwInteger(value, k.min, k.max, &number, 0);
        // A power of two has a single bit set: 8 & 7 is 0 and passes, 3 & 2 is 2 and is refused.
        // The minimum of 1 keeps out 0, which would pass this test.
        if (ok && k.number == &hw::CardModel::clusterKb) ok = (number & (number - 1)) == 0;
        if (!ok) return KdhwNotA(value, k.what);
        if (k.number != nullptr) model->*k.number = static_cast<int>(number);
        else model->*k.flag = number != 0;
        return "";
    }
    return KdhwNotA(key, "a key of the card model (sim/card0.conf)");
}

// Compares whole words with their case, so "On" does not match "on".
bool OneOf(const std::string& word, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (word == w) return true;
    return false;
}

// Reports a command carried out: 0, or 1 with a line when the board would not take it.
int Done(const KdhwWords& words, bool ok)
{
    // A failure here returns 1 and prints no usage, which sets it apart from a refused word, where
    // KdhwRefuse returns kKdhwRefused.
    if (ok) return 0;
    fprintf(stderr, "kdhw: %s failed\n", words[0].c_str());
    return 1;
}

int Volts(const KdhwWords& w)
{
    // Only "--rear" as the last of three words counts. Any other third word leaves this false, and
    // the size check below refuses the command.
    bool rear = w.size() == 3 && w[2] == "--rear";
    if (w.size() != 2 && !rear) return KdhwRefuse(w, KdhwNoForm(w));
    double lowest = 0, highest = 0, volts = 0;
    // The limits depend on which input was chosen, so they are fetched before the number is read
    // and are quoted in the refusal.
    hw::SupplyVoltsRange(rear, &lowest, &highest);
    char what[96];
    snprintf(what, sizeof what, "a voltage the supply ADC reads (%.1f to %.1f V; kdhw adc 0: no supply)", lowest,
             highest);
    if (!KdhwNumber(w[1], lowest, highest, &volts)) return KdhwRefuse(w, KdhwNotA(w[1], what));
    if (!hw::SetSupplyVolts(volts, rear)) return Done(w, false);
    // Printed only once the voltage has been set, so output on stdout means success.
    printf("supply ADC count %d\n", hw::AdcCountForVolts(volts, rear));
    return 0;
}

int Adc(const KdhwWords& w)
{
    long count = 0;
    if (w.size() != 2) return KdhwRefuse(w, KdhwNoForm(w));
    if (!KdhwInteger(w[1], 0, 4095, &count)) return KdhwRefuse(w, KdhwNotA(w[1], "an ADC count (0 to 4095)"));
    return Done(w, hw::SetSupplyAdcCount(static_cast<int>(count)));
}

int Acc(const KdhwWords& w)
{
    if (w.size() != 2) return KdhwRefuse(w, KdhwNoForm(w));
    // This check must come first: the line below treats every word other than "on" as off.
    if (!OneOf(w[1], {"on", "off"})) return KdhwRefuse(w, KdhwNotA(w[1], "on or off"));
    return Done(w, hw::SetIgnition(w[1] == "on"));
}

int Card(const KdhwWords& w)
{
    if (w.size() == 2 && w[1] == "remove") return Done(w, hw::RemoveCard(0));
    // "card remove now" lands here too, since the line above takes exactly two words.
    if (w.size() < 2 || w[1] != "insert") return KdhwRefuse(w, KdhwNoForm(w));
    // The keys are gathered in this local model, and keys not named keep its defaults. The board
    // is touched only after every word has been accepted, so one bad key leaves the card as it
    // was; a key given twice takes its last value.
    hw::CardModel model;
    for (size_t i = 2; i < w.size(); i++) {
        std::string why = ApplyKey(&model, w[i]);
        if (!why.empty()) return KdhwRefuse(w, why);
    }
    return Done(w, hw::InsertCard(0, model));
}

// A motion's length in ms, read from `word`.
bool Milliseconds(const std::string& word, int* ms)
{
    long value = 0;
    // `ms` is written only on success, so a caller's default stands until a valid length replaces
    // it.
    if (!KdhwInteger(word, 1, 60000, &value)) return false;
    *ms = static_cast<int>(value);
    return true;
}

const char* const kNotMs = "a length in ms (1 to 60000)";

int Knock(const KdhwWords& w)
{
    if (w.size() < 4 || w.size() > 6) return KdhwRefuse(w, KdhwNoForm(w));
    hw::AccelMotion motion;
    // Pointers to the three members let one loop read and check X, Y and Z.
    double* axes[3] = {&motion.x, &motion.y, &motion.z};
    for (int i = 0; i < 3; i++)
        if (!KdhwNumber(w[1 + i], -16, 16, axes[i]))
            return KdhwRefuse(w, KdhwNotA(w[1 + i], "a peak in g (-16 to 16)"));
    // [MS] [KIND]: a length first when given, then the kind.
    size_t next = 4;
    // In "knock 1 0 0 50 ring", w[4] is no kind, so it must be a length and w[5] the kind. In
    // "knock 1 0 0 ring", w[4] is already the kind and `next` stays at 4.
    if (next < w.size() && !hw::ParseAccelMotionKind(w[next], &motion.kind)) {
        if (!Milliseconds(w[next], &motion.ms)) return KdhwRefuse(w, KdhwNotA(w[next], kNotMs));
        next++;
        if (next < w.size() && !hw::ParseAccelMotionKind(w[next], &motion.kind))
            return KdhwRefuse(w, KdhwNotA(w[next], "a kind of knock (ring, pulse or swing)"));
    }
    // The kind parser can also yield Tilt, which this command does not take.
    if (motion.kind == hw::AccelMotionKind::Tilt) return KdhwRefuse(w, "a tilt is its own command: kdhw tilt");
    // `next` now stands on the kind, if there is one, so any word after it is surplus: "knock 1 0
    // 0 ring 50" has next 4 and 6 words, and is refused.
    if (next + 1 < w.size()) return KdhwRefuse(w, KdhwNoForm(w));
    return Done(w, hw::WriteAccelMotion(motion));
}

int Tilt(const KdhwWords& w)
{
    if (w.size() < 3 || w.size() > 4) return KdhwRefuse(w, KdhwNoForm(w));
    double degrees[2] = {0, 0};
    for (int i = 0; i < 2; i++)
        if (!KdhwNumber(w[1 + i], -90, 90, &degrees[i]))
            return KdhwRefuse(w, KdhwNotA(w[1 + i], "an angle in degrees (-90 to 90)"));
    // Used when no length is given; the help text in kForms quotes the same number.
    int ms = 2000;
    if (w.size() == 4 && !Milliseconds(w[3], &ms)) return KdhwRefuse(w, KdhwNotA(w[3], kNotMs));
    return Done(w, hw::WriteTilt(degrees[0], degrees[1], ms));
}

int Chip(const KdhwWords& w)
{
    if (w.size() < 2 || w.size() > 3) return KdhwRefuse(w, KdhwNoForm(w));
    // The name is checked before the optional third word, so a command with both wrong is refused
    // for the chip.
    if (!hw::AccelChipKnown(w[1]))
        return KdhwRefuse(w, KdhwNotA(w[1], "an accelerometer (DA280, DA280S, BMA253, BMA250E, MC3416P, "
                                            "MXC6655XA, ADXL345 or none)"));
    if (w.size() == 3 && !OneOf(w[2], {"needed", "never"}))
        return KdhwRefuse(w, KdhwNotA(w[2], "a soft reset the chip needs or never survives (needed or never)"));
    return Done(w, hw::SetAccelChip(w[1], w.size() == 3 ? w[2] : ""));
}

int Temp(const KdhwWords& w)
{
    if (w.size() != 2) return KdhwRefuse(w, KdhwNoForm(w));
    // Taken before the number is read, as "none" would fail there.
    if (w[1] == "none") return Done(w, hw::SetTemperatureText(""));
    double celsius = 0;
    if (!KdhwNumber(w[1], -100, 200, &celsius))
        return KdhwRefuse(w, KdhwNotA(w[1], "a temperature in degrees (-100 to 200) or none"));
    return Done(w, hw::SetTemperature(celsius));
}

// "YYYY-MM-DD HH:MM:SS" of a date that exists, in the years the chip holds.
bool ReadChipTime(const std::string& text, struct tm* t)
{
    *t = {};
    const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", t);
    // strptime stops after the seconds, so anything left over, like the "x" in "05:06:07 x", is
    // refused here. tm_year counts from 1900, which makes 100 to 199 the years 2000 to 2099.
    if (end == nullptr || *end != '\0' || t->tm_year < 100 || t->tm_year > 199) return false;
    // timegm rewrites its argument into a real date, so it works on a copy: 2031-02-30 becomes 2
    // March, and the changed day shows that the date does not exist. Being in UTC, it brings in no
    // summer-time shift.
    struct tm check = *t;
    timegm(&check);
    return check.tm_mday == t->tm_mday && check.tm_mon == t->tm_mon;
}

int Rtc(const KdhwWords& w)
{
    if (w.size() == 2 && w[1] == "pod") return Done(w, hw::SetRtcPowerOnDetect(true));
    if (w.size() == 2 && OneOf(w[1], {"S35390A", "none"})) return Done(w, hw::SetRtcChip(w[1]));
    // The date and time must arrive as one quoted word; unquoted they make four words and match no
    // form.
    if (w.size() == 3 && w[1] == "time") {
        struct tm t;
        if (!ReadChipTime(w[2], &t))
            return KdhwRefuse(w, KdhwNotA(w[2], "a time of the chip ('YYYY-MM-DD HH:MM:SS', 2000 to 2099)"));
        return Done(w, hw::SetRtcTime(t));
    }
    // An unknown second word is named in the refusal, while "rtc time" without a time falls
    // through to the general message.
    if (w.size() == 2 && w[1] != "time") return KdhwRefuse(w, KdhwNotA(w[1], "pod, S35390A, none or time"));
    return KdhwRefuse(w, KdhwNoForm(w));
}

int Mixer(const KdhwWords& w)
{
    // The second setting is attempted only if the first one succeeded.
    if (w.size() == 2 && w[1] == "ok") return Done(w, hw::SetMixerMissing("") && hw::SetMixerFailing(""));
    if (w.size() != 3 || !OneOf(w[1], {"missing", "fail"})) return KdhwRefuse(w, KdhwNoForm(w));
    // A control's name may contain a blank, as in "ADC volume", and must then be quoted to stay
    // one word.
    if (!hw::MixerHasControl(w[2])) return KdhwRefuse(w, KdhwNotA(w[2], "a control of the codec (sim/mixer.conf)"));
    return Done(w, w[1] == "missing" ? hw::SetMixerMissing(w[2]) : hw::SetMixerFailing(w[2]));
}

int Outputs(const KdhwWords& w)
{
    if (w.size() != 1) return KdhwRefuse(w, KdhwNoForm(w));
    fputs(hw::OutputsReport().c_str(), stdout);
    return 0;
}

// touch X Y [MS] on the screen's points, press RAWX RAWY [MS] on the panel's 12-bit values.
int Finger(const KdhwWords& w)
{
    if (w.size() < 3 || w.size() > 4) return KdhwRefuse(w, KdhwNoForm(w));
    // kCommands sends only "touch" and "press" here, so false means press.
    bool screen = w[0] == "touch";
    // The highest valid values, not the sizes: x on the screen runs from 0 to 799, and a 12-bit
    // raw value from 0 to 4095.
    const long highest[2] = {screen ? 799 : 4095, screen ? 479 : 4095};
    long point[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
        if (!KdhwInteger(w[1 + i], 0, highest[i], &point[i])) {
            std::string what = (screen ? "a screen " : "a raw panel ") + std::string(i == 0 ? "x" : "y") + " (0 to " +
                               std::to_string(highest[i]) + ")";
            return KdhwRefuse(w, KdhwNotA(w[1 + i], what));
        }
    }
    int ms = 100;
    if (w.size() == 4 && !Milliseconds(w[3], &ms)) return KdhwRefuse(w, KdhwNotA(w[3], kNotMs));
    int x = static_cast<int>(point[0]), y = static_cast<int>(point[1]);
    return Done(w, screen ? TouchPanelTouch(x, y, ms) : TouchPanelPress(x, y, ms));
}

int Wake(const KdhwWords& w)
{
    if (w.size() != 2) return KdhwRefuse(w, KdhwNoForm(w));
    if (!OneOf(w[1], {"acc", "impact", "dc", "timer"}))
        return KdhwRefuse(w, KdhwNotA(w[1], "a wake-up cause (acc, impact, dc or timer)"));
    return Done(w, hw::WriteWake(w[1]));
}

// main compares the first word with these in turn and returns the function's result as the exit
// status.
const struct {
    const char* word;
    int (*run)(const KdhwWords& words);
} kCommands[] = {
    {"volts", Volts}, {"adc", Adc},     {"acc", Acc},         {"card", Card},   {"knock", Knock},
    {"tilt", Tilt},   {"chip", Chip},   {"temp", Temp},       {"rtc", Rtc},     {"mixer", Mixer},
    {"outputs", Outputs}, {"touch", Finger}, {"press", Finger}, {"wake", Wake},  {"gps", KdhwGps},
    {"rear", KdhwRear},
};

}  // namespace

// Prints the reason and the matching usage lines, then returns the exit status, so that a command
// can end with "return KdhwRefuse(...)". `words` must hold at least the command, because words[0]
// is read unchecked.
int KdhwRefuse(const KdhwWords& words, const std::string& why)
{
    fprintf(stderr, "kdhw: %s\n", why.c_str());
    // The forms picked by the second word, else every form of the command.
    bool picked = false;
    // "card insert fs=ntfs" matches a row's second word, so only that form is shown. "card eject"
    // matches none, and both card forms are shown.
    for (const Form& f : kForms)
        picked = picked || (f.word != nullptr && words.size() >= 2 && words[0] == f.word && f.sub != nullptr &&
                            words[1] == f.sub);
    for (const Form& f : kForms) {
        if (f.word == nullptr || words[0] != f.word) continue;
        // With a form picked, this also drops rows without a second word, such as the bare "gps"
        // when "gps play" was typed.
        if (picked && (f.sub == nullptr || words[1] != f.sub)) continue;
        fprintf(stderr, "usage: kdhw %s\n", f.form);
    }
    return kKdhwRefused;
}

std::string KdhwNotA(const std::string& word, const std::string& what)
{
    return "\"" + word + "\" is not " + what;
}

std::string KdhwNoForm(const KdhwWords& words)
{
    std::string typed = "kdhw";
    for (const std::string& w : words) typed += " " + w;
    return "\"" + typed + "\" is none of the forms of " + words[0];
}

bool KdhwNumber(const std::string& word, double min, double max, double* value)
{
    // strtod would skip leading blanks and would read an empty word as 0 with nothing left over,
    // so both are refused beforehand.
    if (word.empty() || isspace(static_cast<unsigned char>(word[0]))) return false;
    char* end = nullptr;
    errno = 0;
    double number = strtod(word.c_str(), &end);
    // A leftover character refuses "12.6V" and "12,6". strtod reads "nan" and "inf" without
    // complaint, and nan would slip through both range comparisons, hence isfinite. `value` is
    // written only after all the checks.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(number) || number < min || number > max) return false;
    *value = number;
    return true;
}

bool KdhwInteger(const std::string& word, long min, long max, long* value, int base)
{
    if (word.empty() || isspace(static_cast<unsigned char>(word[0]))) return false;
    char* end = nullptr;
    errno = 0;
    // Too large a number, such as 99999999999999999999, comes back as the limit of long with errno
    // at ERANGE, which is why errno is cleared first.
    long number = strtol(word.c_str(), &end, base);
    if (*end != '\0' || errno == ERANGE || number < min || number > max) return false;
    *value = number;
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return kKdhwRefused;
    }
    // Help is answered before the board is looked for, so it works without KD_BOARD_ROOT.
    if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    // A missing board is a failure with status 1, not a refused word, so no usage is printed.
    if (BoardRoot().empty()) {
        fprintf(stderr, "kdhw: KD_BOARD_ROOT does not name a board folder\n");
        return 1;
    }
    // The program's own name is left out, so words[0] is the command. The argc check above
    // guarantees that it exists.
    KdhwWords words(argv + 1, argv + argc);
    for (const auto& command : kCommands)
        if (words[0] == command.word) return command.run(words);
    fprintf(stderr, "kdhw: \"%s\" is not a command of kdhw\n", argv[1]);
    // No command matched, so there are no forms to pick from and the whole help goes to stderr.
    PrintUsage(stderr);
    return kKdhwRefused;
}
