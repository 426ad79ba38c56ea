// NMEA output of a simulated GPS receiver: a drive generated from a route
// file, an NMEA log cut into seconds, and the paced play into the port.
#include "hw_gps.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace hw {

namespace {

// Metres, so Distance returns metres too.
const double kEarthRadius = 6371000.0;
const double kPi = 3.14159265358979323846;
const double kKnotsPerKmh = 1.0 / 1.852;

double Radians(double d) { return d * kPi / 180.0; }

// Haversine formula: the great-circle distance, which stays accurate for the short legs of a
// route.
double Distance(double lat1, double lon1, double lat2, double lon2)
{
    double dLat = Radians(lat2 - lat1);
    double dLon = Radians(lon2 - lon1);
    double a = sin(dLat / 2) * sin(dLat / 2) + cos(Radians(lat1)) * cos(Radians(lat2)) * sin(dLon / 2) * sin(dLon / 2);
    return 2 * kEarthRadius * atan2(sqrt(a), sqrt(1 - a));
}

// Initial course in degrees clockwise from north. atan2 gives -180 to 180, so negative results are
// turned up by a full circle: due west comes out as -90 and becomes 270.
double Bearing(double lat1, double lon1, double lat2, double lon2)
{
    double y = sin(Radians(lon2 - lon1)) * cos(Radians(lat2));
    double x = cos(Radians(lat1)) * sin(Radians(lat2)) - sin(Radians(lat1)) * cos(Radians(lat2)) * cos(Radians(lon2 - lon1));
    double b = atan2(y, x) * 180.0 / kPi;
    return b < 0 ? b + 360.0 : b;
}

// The attribute lets the compiler check the arguments against the format. Results are cut at 255
// characters.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// ddmm.mmmmm (degrees digits: 2 for latitude, 3 for longitude) and the hemisphere.
std::string Coordinate(double value, int degreeDigits, char positive, char negative)
{
    // The sign goes only into the hemisphere letter: 48.5 becomes "4830.00000,N" and -0.5 becomes
    // "0030.00000,S".
    double a = fabs(value);
    int degrees = static_cast<int>(a);
    double minutes = (a - degrees) * 60.0;
    // Such minutes would print as 60.00000 at five decimals, which is no valid value, so they
    // carry into the degrees.
    if (minutes >= 59.999995) {
        degrees += 1;
        minutes = 0;
    }
    return Format("%0*d%08.5f,%c", degreeDigits, degrees, minutes, value < 0 ? negative : positive);
}

// What the receiver reports in one second.
struct Fix {
    // UTC. It counts on even while timeKnown is false; the clock is then merely left out of the
    // sentences.
    time_t when = 0;
    bool timeKnown = false;
    bool fixed = false;
    double lat = 0, lon = 0;
    double speedKmh = 0;
    double course = 0;
};

// Must match the three GSV sentences of four satellites built in AddSeconds and the length of its
// prn table.
const int kSatellites = 12;

// Appends exactly one second, in one of three forms: a full fix, no fix and no clock yet, or a
// lost fix with the clock still running. Each begins with GPRMC, the sentence at which SplitNmea
// starts a new second.
void AddSeconds(const Fix& f, std::vector<NmeaSecond>* out)
{
    NmeaSecond second;
    std::string clock, date;
    if (f.timeKnown) {
        struct tm t;
        gmtime_r(&f.when, &t);
        clock = Format("%02d%02d%02d.00", t.tm_hour, t.tm_min, t.tm_sec);
        date = Format("%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    }
    if (f.fixed) {
        std::string lat = Coordinate(f.lat, 2, 'N', 'S');
        std::string lon = Coordinate(f.lon, 3, 'E', 'W');
        second.sentences.push_back(NmeaSentence("GPRMC," + clock + ",A," + lat + "," + lon + "," +
                                                Format("%.3f,%.2f,", f.speedKmh * kKnotsPerKmh, f.course) + date +
                                                ",,,A"));
        second.sentences.push_back(NmeaSentence("GPGGA," + clock + "," + lat + "," + lon + ",1,08,0.92,38.5,M,18.2,M,,"));
        second.sentences.push_back(NmeaSentence("GPGSA,A,3,02,05,07,09,13,15,20,30,,,,,1.62,0.92,1.33"));
        static const int prn[kSatellites] = {2, 5, 7, 9, 13, 15, 18, 20, 24, 28, 30, 32};
        int phase = static_cast<int>(f.when % 7);
        for (int m = 0; m < 3; ++m) {
            std::string body = Format("GPGSV,3,%d,%02d", m + 1, kSatellites);
            for (int k = 0; k < 4; ++k) {
                int i = m * 4 + k;
                // Signal strengths run from 18 to 44 and shift with the time, so successive
                // seconds differ yet a replay of the same times gives the same output. For the
                // first satellite and phase 3 it is 18 + 3 = 21.
                int snr = 18 + (i * 7 + phase) % 27;
                body += Format(",%02d,%02d,%03d,%02d", prn[i], 10 + (i * 13) % 75, (i * 29) % 360, snr);
            }
            second.sentences.push_back(NmeaSentence(body));
        }
    } else if (!f.timeKnown) {
        // A receiver that has not found any satellite yet knows neither time nor date.
        second.sentences.push_back(NmeaSentence("GPRMC,,V,,,,,,,,,,N"));
        second.sentences.push_back(NmeaSentence("GPGGA,,,,,,0,00,99.99,,,,,,"));
        second.sentences.push_back(NmeaSentence("GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99"));
        second.sentences.push_back(NmeaSentence("GPGSV,1,1,00"));
    } else {
        second.sentences.push_back(NmeaSentence("GPRMC," + clock + ",V,,,,,,," + date + ",,,N"));
        second.sentences.push_back(NmeaSentence("GPGGA," + clock + ",,,,,0,00,99.99,,,,,,"));
        second.sentences.push_back(NmeaSentence("GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99"));
        second.sentences.push_back(NmeaSentence("GPGSV,1,1,02,05,12,040,09,13,08,200,07"));
    }
    out->push_back(second);
}

// Always returns false, so a parser can report and leave in one statement; a null error pointer
// drops the message.
bool Fail(std::string* error, int line, const std::string& what)
{
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace

// The checksum is the XOR of the characters between '$' and '*', as two capital hex digits: "AB"
// gives 41 xor 42 = 03, hence "$AB*03". The body must come without '$' and '*'.
std::string NmeaSentence(const std::string& body)
{
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    return "$" + body + Format("*%02X\r\n", sum);
}

// Runs the route line by line as a small script: each command updates the state, and each
// simulated second is emitted from it. On failure the seconds made so far stay in the output, so
// the caller must go by the result.
bool RouteToNmea(const std::string& routeText, time_t start, std::vector<NmeaSecond>* seconds, std::string* error,
                 time_t later)
{
    seconds->clear();
    Fix state;
    // The shift applies to the default start here and again to a "start" line, which replaces this
    // value.
    state.when = start + later;
    bool placed = false;      // a first point gave the position
    bool everFixed = false;   // time and date are known once a fix was seen
    // Seconds without a fix still to come, used up only while driving; a wait neither shortens the
    // tunnel nor loses its fix to it.
    int tunnelLeft = 0;
    std::istringstream lines(routeText);
    std::string text;
    int number = 0;
    // Emits one second and moves the clock on. Once a fix has been seen the time stays known, so
    // later seconds without one still carry clock and date.
    auto emit = [&](bool fixed) {
        state.fixed = fixed;
        state.timeKnown = everFixed || fixed;
        if (fixed) everFixed = true;
        AddSeconds(state, seconds);
        state.when += 1;
    };
    // A straight leg at `speed` km/h, one position a second.
    auto driveTo = [&](double lat, double lon, double speed) {
        double length = Distance(state.lat, state.lon, lat, lon);
        // Rounded up so that no step is longer than the speed allows: 95 m at 36 km/h, which is 10
        // m/s, takes 10 steps of 9.5 m. The minimum of 1 keeps a leg of no length from dividing by
        // zero.
        int steps = std::max(1, static_cast<int>(ceil(length / (speed / 3.6))));
        double fromLat = state.lat, fromLon = state.lon;
        state.course = Bearing(fromLat, fromLon, lat, lon);
        state.speedKmh = speed;
        for (int k = 1; k <= steps; ++k) {
            double f = static_cast<double>(k) / steps;
            // Interpolates from the saved start of the leg rather than from the last step, so
            // rounding doesn't pile up and the final step lands on the target.
            state.lat = fromLat + (lat - fromLat) * f;
            state.lon = fromLon + (lon - fromLon) * f;
            // The position moves on inside a tunnel though it isn't reported: "tunnel 3" before a
            // leg of 10 steps gives 3 seconds without a fix, then 7 with one, already further
            // along.
            emit(tunnelLeft == 0);
            if (tunnelLeft > 0) --tunnelLeft;
        }
    };
    while (std::getline(lines, text)) {
        ++number;
        size_t hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "start") {
            std::string date, clock;
            struct tm t = {};
            if (!(words >> date >> clock) || sscanf(date.c_str(), "%d-%d-%d", &t.tm_year, &t.tm_mon, &t.tm_mday) != 3 ||
                sscanf(clock.c_str(), "%d:%d:%d", &t.tm_hour, &t.tm_min, &t.tm_sec) != 3)
                return Fail(error, number, "start needs YYYY-MM-DD HH:MM:SS");
            // struct tm counts years from 1900 and months from 0.
            t.tm_year -= 1900;
            t.tm_mon -= 1;
            // Seconds already emitted carry their times, so the clock can't be set afterwards. A
            // first point emits nothing and may stand before the start line.
            if (!seconds->empty()) return Fail(error, number, "start must come before the drive");
            state.when = timegm(&t) + later;
        } else if (word == "point") {
            double lat, lon, speed = 0;
            if (!(words >> lat >> lon) || lat < -90 || lat > 90 || lon < -180 || lon > 180)
                return Fail(error, number, "point needs a latitude and a longitude in degrees");
            bool hasSpeed = static_cast<bool>(words >> speed);
            if (!placed) {
                // The start: a speed given with it says nothing.
                state.lat = lat;
                // Placing the car emits no second, so a route of a single point has no drive and
                // fails at the end.
                state.lon = lon;
                placed = true;
            } else if (!hasSpeed || speed <= 0 || speed > 400) {
                return Fail(error, number, "point needs a speed in km/h");
            } else {
                driveTo(lat, lon, speed);
            }
        } else if (word == "wait" || word == "nofix" || word == "silence" || word == "tunnel") {
            int count = 0;
            if (!(words >> count) || count < 0 || count > 86400) return Fail(error, number, word + " needs a number of seconds");
            if (word == "tunnel") {
                tunnelLeft = count;
                continue;
            }
            // Silence reports no position, so it alone may come before the first point.
            if (!placed && word != "silence") return Fail(error, number, "a first point must come before " + word);
            state.speedKmh = 0;
            for (int k = 0; k < count; ++k) {
                if (word == "silence") {
                    // An empty second still takes its time: PlayNmea sends nothing for it but
                    // waits the full period, and the clock here moves on as well.
                    seconds->push_back(NmeaSecond());
                    state.when += 1;
                } else {
                    emit(word == "wait");
                }
            }
        } else {
            return Fail(error, number, "unknown word \"" + word + "\"");
        }
        std::string extra;
        if (words >> extra) return Fail(error, number, "unexpected \"" + extra + "\"");
    }
    if (seconds->empty()) return Fail(error, number, "the route has no drive");
    return true;
}

// A new second starts at each "$GPRMC"; lines ahead of the first one form a second of their own.
// Blank lines are dropped and each line end becomes CR LF, whichever form the log had.
std::vector<NmeaSecond> SplitNmea(const std::string& text)
{
    std::vector<NmeaSecond> seconds;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (seconds.empty() || line.compare(0, 6, "$GPRMC") == 0) seconds.emplace_back();
        seconds.back().sentences.push_back(line + "\r\n");
    }
    return seconds;
}

// Returns false only when a send fails; being stopped by keepGoing counts as success. keepGoing is
// asked once per second of the log, so a stop may take up to one period to act.
bool PlayNmea(SerialFeed& port, const std::vector<NmeaSecond>& seconds, double rate,
              const std::function<bool()>& keepGoing, const std::function<void(const std::string&)>& onUnitWrote)
{
    if (rate <= 0) rate = 1;
    // A rate of 2 plays twice as fast, with a period of 500000 microseconds; zero or a negative
    // rate plays at normal speed.
    auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 / rate));
    auto next = std::chrono::steady_clock::now();
    for (const NmeaSecond& second : seconds) {
        if (keepGoing && !keepGoing()) return true;
        for (const std::string& sentence : second.sentences) {
            if (!port.Send(sentence)) return false;
        }
        // The deadline advances from the previous deadline, not from the present time, so delays
        // in sending don't add up; after a late second the next ones follow without a wait until
        // the schedule is met.
        next += period;
        for (;;) {
            auto now = std::chrono::steady_clock::now();
            if (now >= next) break;
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
            // The wait is spent receiving, in slices of at most 100 ms, so what the unit writes
            // reaches the callback while the play goes on.
            std::string wrote = port.Receive(std::min(left, 100));
            if (!wrote.empty() && onUnitWrote) onUnitWrote(wrote);
        }
    }
    return true;
}

}  // namespace hw
