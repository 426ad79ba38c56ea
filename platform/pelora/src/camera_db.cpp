// The camera database: text format, loader and the grid index.
//
// Format (one item a line, "#" starts a comment, blanks between fields):
//   KDSPEEDCAM 1                  first line: the format and its version
//   code GB                       country code, 1-3 letters or digits (required)
//   version 20240501              the database's version number (required)
//   speed_unit 0                  0 km/h (default), 1 mph
//   LAT LON TYPE LIMIT DIRECTION  one camera: degrees (negative south, west),
//                                 type 0-6, limit in km/h 0-255, and the
//                                 course it applies to in degrees 0-359, or -1
//                                 for both directions
// The header lines come before the first camera. Any other line refuses the
// whole database.
#include "camera_db.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace pelora {

namespace {

// Cells of 0.005 degrees (about 560 m north to south).
const double kCellDegrees = 0.005;
const double kPi = 3.14159265358979323846;
// About 111195 m: the length of a degree of latitude on a sphere of radius 6371 km. A degree of
// longitude is this times the cosine of the latitude.
const double kMetresPerDegree = 6371000.0 * kPi / 180.0;
const int kLatCells = 36000;
const int kLonCells = 72000;
// Counted without the newline but with a carriage return before it.
const size_t kMaxLine = 255;

// The cell of an offset from the grid's start, clamped in floating point
// before it becomes an integer: no value is outside the range of int then.
int Cell(double offset, int cells)
{
    // Example: latitude 0.0025 comes in as 90.0025, which is 18000.5 cells and so falls in cell
    // 18000. Latitude 90 gives 36000, one past the end, and is clamped to 35999.
    double c = floor(offset / kCellDegrees);
    if (!(c > 0)) return 0;   // NaN too
    if (c >= cells - 1) return cells - 1;
    return static_cast<int>(c);
}

// The latitude cell sits in the high bits, so sorted keys run row by row and, within a row, from
// west to east. Nearest relies on this to read a stretch of one row as a single range. The
// longitude cell is at most 71999 and fits the low 20 bits (1048576 values), so two cells cannot
// share a key.
uint64_t Key(int latCell, int lonCell)
{
    return (static_cast<uint64_t>(latCell) << 20) | static_cast<uint64_t>(lonCell);
}

bool ToDouble(const std::string& word, double* out)
{
    char* end = nullptr;
    errno = 0;
    double v = strtod(word.c_str(), &end);
    // The whole word must be a number: no digits, trailing characters and a range error are
    // refused. strtod also accepts "nan" and "inf", hence the finite check. On failure the output
    // is left as it was.
    if (end == word.c_str() || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Both bounds are inclusive. On overflow strtol returns the end of its range and sets errno, so
// errno has to be cleared first and checked afterwards.
bool ToLong(const std::string& word, long low, long high, long* out)
{
    char* end = nullptr;
    errno = 0;
    long v = strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || errno != 0 || v < low || v > high) return false;
    *out = v;
    return true;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    // Seven words are enough: callers compare with 2 or 5 words, and a longer line still comes out
    // as too many.
    while (i < line.size() && words.size() < 7) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Trailing blanks leave start at the end of the line, and no empty word is added.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string At(size_t number, const std::string& what)
{
    return "line " + std::to_string(number) + ": " + what;
}

}  // namespace

int LatCell(double latitude)
{
    return Cell(latitude + 90.0, kLatCells);
}

int LonCell(double longitude)
{
    return Cell(longitude + 180.0, kLonCells);
}

// The cameras gather in a local list and reach the index through Build after the last check, so a
// refused text leaves the object without cameras. Header values read before the faulty line do
// stay set; they count when the answer is empty.
std::string CameraDb::Load(const char* text, size_t size)
{
    code_.clear();
    speedUnit_ = 0;
    version_ = 0;
    cameras_.clear();
    keys_.clear();
    std::vector<Camera> cameras;
    bool haveVersion = false, haveUnit = false;
    size_t number = 0;
    size_t pos = 0;
    while (pos < size) {
        const char* start = text + pos;
        // The text need not end in NUL, so the search is bounded by the bytes left. A last line
        // without a newline runs to the end of the text.
        const char* newline = static_cast<const char*>(memchr(start, '\n', size - pos));
        size_t length = newline ? static_cast<size_t>(newline - start) : size - pos;
        pos += length + (newline ? 1 : 0);
        // Blank and comment lines count too, so that the number in an error matches the line in an
        // editor.
        ++number;
        if (length > kMaxLine) return At(number, "line too long");
        std::string line(start, length);
        // The number parsers work on C strings and would stop at a NUL, taking "0" followed by NUL
        // and more as a plain 0.
        if (line.find('\0') != std::string::npos) return At(number, "not text");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The format line is compared before comments are cut, so it can be neither preceded by a
        // comment or blank line nor followed by a comment.
        if (number == 1) {
            if (Words(line) != std::vector<std::string>{"KDSPEEDCAM", "1"}) return At(1, "not a KDSPEEDCAM 1 database");
            continue;
        }
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        const std::string& first = words[0];
        bool key = first == "code" || first == "version" || first == "speed_unit";
        // A short line that begins with a letter is taken for a key, so "region north" is reported
        // as an unknown key. With five words, "nan 127.0 0 60 0" goes on to the camera branch and
        // is refused for its latitude.
        if (key || (words.size() <= 2 && isalpha(static_cast<unsigned char>(first[0])))) {
            if (!cameras.empty()) return At(number, "\"" + first + "\" after the first camera");
            if (words.size() != 2) return At(number, first + " takes one value");
            long value = 0;
            if (first == "code") {
                // An empty code_ means none was read yet, as a two-word line cannot give an empty
                // value. Version and unit need flags of their own because 0 is a valid value for
                // both.
                if (!code_.empty()) return At(number, "second code");
                // Three characters and a NUL fill the 4-byte code field of PELORA_DB_INFO.
                if (words[1].size() > 3) return At(number, "code longer than 3 characters");
                for (char c : words[1])
                    if (!isalnum(static_cast<unsigned char>(c))) return At(number, "code must be letters or digits");
                code_ = words[1];
            } else if (first == "version") {
                if (haveVersion) return At(number, "second version");
                if (!ToLong(words[1], 0, 2147483647L, &value)) return At(number, "version must be 0-2147483647");
                version_ = static_cast<int>(value);
                haveVersion = true;
            } else if (first == "speed_unit") {
                if (haveUnit) return At(number, "second speed_unit");
                if (!ToLong(words[1], 0, 1, &value)) return At(number, "speed_unit must be 0 or 1");
                speedUnit_ = static_cast<int>(value);
                haveUnit = true;
            } else {
                return At(number, "unknown key \"" + first + "\"");
            }
            continue;
        }
        if (words.size() != 5) return At(number, "a camera is LAT LON TYPE LIMIT DIRECTION");
        Camera c{};
        long type = 0, limit = 0, direction = 0;
        if (!ToDouble(words[0], &c.latitude) || !(c.latitude >= -90.0 && c.latitude <= 90.0))
            return At(number, "latitude must be -90 to 90 degrees");
        if (!ToDouble(words[1], &c.longitude) || !(c.longitude >= -180.0 && c.longitude <= 180.0))
            return At(number, "longitude must be -180 to 180 degrees");
        if (!ToLong(words[2], 0, 6, &type)) return At(number, "type must be 0-6");
        if (!ToLong(words[3], 0, 255, &limit)) return At(number, "limit must be 0-255 km/h");
        if (!ToLong(words[4], -1, 359, &direction)) return At(number, "direction must be 0-359 degrees or -1");
        c.type = static_cast<int>(type);
        c.limit = static_cast<int>(limit);
        c.direction = static_cast<int>(direction);
        // Tested before the push, so exactly kMaxCameras cameras are accepted.
        if (cameras.size() >= kMaxCameras) return At(number, "more than 2000000 cameras");
        cameras.push_back(c);
    }
    if (number == 0) return "empty file";
    if (code_.empty()) return "no code line";
    if (!haveVersion) return "no version line";
    Build(std::move(cameras));
    return "";
}

// Replaces the cameras and their keys but leaves the header values alone. Coordinates are not
// checked here: the cell functions clamp whatever comes, and Nearest drops impossible places by
// distance.
void CameraDb::Build(std::vector<Camera> cameras)
{
    std::vector<uint64_t> keys(cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i) keys[i] = Key(LatCell(cameras[i].latitude), LonCell(cameras[i].longitude));
    std::vector<size_t> order(cameras.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions rather than cameras, so each key is worked out once. Cameras of one cell
    // keep the order they were given in.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    cameras_.clear();
    keys_.clear();
    cameras_.reserve(cameras.size());
    keys_.reserve(cameras.size());
    for (size_t i : order) {
        // Both lists must grow together: Nearest finds a position in keys_ and reads the camera at
        // the same position in cameras_.
        cameras_.push_back(cameras[i]);
        keys_.push_back(keys[i]);
    }
}

// Treats the surroundings of the car as a flat plane, with offsets in metres north and east. The
// grid narrows the cameras to a few cells, then distance, direction and bearing are tested for
// each one there.
Match CameraDb::Nearest(double latitude, double longitude, double course) const
{
    Match best;
    // No place on earth: no camera (the comparisons also refuse NaN).
    if (cameras_.empty() || !(fabs(latitude) <= 90.0) || !(fabs(longitude) <= 180.0) || !std::isfinite(course))
        return best;
    // fmod keeps the sign, so -10 becomes 350 in the next step. The direction test below needs
    // both angles in the same turn.
    course = fmod(course, 360.0);
    if (course < 0) course += 360.0;
    // About 0.0045 degrees, a little less than a cell, so the search touches two or three rows
    // away from the poles.
    double spanLat = kRadius / kMetresPerDegree;
    // Degrees of longitude shrink towards the poles, so the width is taken at the edge of the
    // search nearer the pole. The cap at 89.9 keeps the cosine away from zero and the width at
    // about 2.6 degrees to either side.
    double widest = std::min(fabs(latitude) + spanLat, 89.9);
    double spanLon = kRadius / (kMetresPerDegree * cos(widest * kPi / 180.0));
    double metresPerLon = kMetresPerDegree * cos(latitude * kPi / 180.0);
    // "Ahead" without a bearing per camera: the camera's offset projected on
    // the course must reach cos(kAheadAngle) of its distance.
    double alongNorth = cos(course * kPi / 180.0), alongEast = sin(course * kPi / 180.0);
    // With 60 degrees this is 0.5. On course 0, a camera 280 m north and 40 m east is 282.8 m away
    // and passes, since 280 is at least 141.4. One 300 m due east projects to 0, less than 150,
    // and is dropped.
    double aheadCosine = cos(kAheadAngle * kPi / 180.0);
    int lonLow = LonCell(longitude - spanLon), lonHigh = LonCell(longitude + spanLon);
    double bestSquare = kRadius * kRadius;
    for (int lat = LatCell(latitude - spanLat); lat <= LatCell(latitude + spanLat); ++lat) {
        uint64_t high = Key(lat, lonHigh);
        // Both ends of the range lie in the same row, so the walk stops before it reaches the next
        // one.
        for (auto it = std::lower_bound(keys_.begin(), keys_.end(), Key(lat, lonLow)); it != keys_.end() && *it <= high;
             ++it) {
            const Camera& c = cameras_[static_cast<size_t>(it - keys_.begin())];
            double north = (c.latitude - latitude) * kMetresPerDegree;
            double east = (c.longitude - longitude) * metresPerLon;
            double square = north * north + east * east;
            // The cells reach beyond the circle, so the exact distance decides.
            if (!(square <= kRadius * kRadius)) continue;   // a camera given at no place is never near
            if (c.direction >= 0) {
                double off = fabs(course - c.direction);
                // Takes the shorter way round: course 355 against direction 5 differs by 350,
                // which becomes 10.
                if (off > 180.0) off = 360.0 - off;
                if (off > kDirectionAngle) continue;
            }
            // Within a metre the bearing says nothing useful, so a car at the camera gets it on
            // any course.
            if (square >= 1.0 && north * alongNorth + east * alongEast < aheadCosine * sqrt(square)) continue;
            ++best.count;
            // Equality matters: a camera at exactly the radius is counted above and must be stored
            // too. Of cameras equally near, the last in cell order wins.
            if (square <= bestSquare) {
                bestSquare = square;
                best.camera = c;
                best.metres = sqrt(square);
            }
        }
    }
    return best;
}

}  // namespace pelora
