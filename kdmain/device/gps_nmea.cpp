// The GPS receiver's decoding half: locating sentences in a read chunk, the
// sentence assembler with its checksum test, and the RMC, GSA and GSV decoders.
#include "gps.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// The assembler: one per process. GPSParseData holds its lock while it feeds
// one sentence, so two device objects never mix their characters.
struct Assembler {
    // Holds the characters between "$" and "*"; the extra byte is for the terminator that
    // ProcessGps writes when the "*" arrives.
    char body[GPS_BODY_MAX + 1];
    int state;        // 0 waiting for "$", 1 body, 2 checksum
    int length;
    int tooLong;      // the body ran past its buffer: the sentence is dropped
    // The two checksum characters as received, still hex text. The next "$" sets sumCount back to
    // 0.
    char sum[2];
    int sumCount;
};
Assembler gpsAssembler;
// GPSParseData takes this lock while it already holds dataLock. Code that needs both must keep
// that order, or two threads can deadlock.
pthread_mutex_t assemblerLock = PTHREAD_MUTEX_INITIALIZER;

// Returns -1 for a character that is no hex digit, so the checksum test can tell a damaged digit
// from a real 0.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A field of the message; fields past its count are empty.
const char* Field(const GPS_MESG* m, int i)
{
    return (i >= 0 && i < m->count && i < GPS_MESG_FIELDS) ? m->field[i] : "";
}

// Integers of a field, clamped to int (a field holds at most 19 characters).
int ToInt(const char* text)
{
    errno = 0;
    // strtol stops at the first character that is no digit, so "123519.00" gives 123519, and an
    // empty field gives 0.
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// An empty field gives 0. strtof also accepts "nan" and "inf", so callers that convert the result
// to an integer must check its range first.
float ToFloat(const char* text)
{
    return strtof(text, nullptr);
}

// What an RMC with both position fields empty has: no position (a receiver's no-fix sentence).
const char* const kNoPosition = "no position";

// Why a position field is no place on earth, or null when it is one. The
// field is ddmm.mmmm (latitude) or dddmm.mmmm (longitude): digits and at most
// one point, and read both ways the decoder reads it (degrees from the first
// two or three characters, minutes from the rest), minutes under 60 and
// degrees within the limit.
const char* PositionFieldFault(const char* text, int degreeDigits, double limit, const char* beyond)
{
    // Requires the degree digits plus two minute digits. It also keeps the text[4] test below in
    // bounds: in a four-character field that index is the terminator.
    if (strlen(text) < static_cast<size_t>(degreeDigits + 2)) return "cut short";
    int points = 0;
    for (const char* p = text; *p; p++) {
        if (*p == '.') {
            points++;
        } else if (*p < '0' || *p > '9') {
            return "not a number";
        }
    }
    if (points > 1) return "not a number";
    // The decoder reads the degrees once with a fixed width and once by where the point stands, so
    // both readings must pass. "4807.038" has its point at index 4 and reads as 2 digits both
    // ways; "11131.000" has a digit there and reads as 3.
    int ways[2] = {degreeDigits, text[4] == '.' ? 2 : 3};
    for (int digits : ways) {
        double minutes = strtod(text + digits, nullptr);
        if (!(minutes < 60.0)) return "minutes of 60 or more";
        // The limit itself is allowed: latitude "9000.000" is 90 and passes, while "9000.600" is
        // 90 + 0.6 / 60 = 90.01 and is refused.
        if (!(CGps::ConvertStrToIntWithLength(text, digits) + minutes / 60.0 <= limit)) return beyond;
    }
    return nullptr;
}

// Why the position of an RMC is not one a receiver can be at; null when it is.
const char* RmcPositionFault(const GPS_MESG* m)
{
    const char* lat = Field(m, 3);
    const char* lon = Field(m, 5);
    if (lat[0] == '\0' && lon[0] == '\0') return kNoPosition;
    const char* fault = PositionFieldFault(lat, 2, 90.0, "beyond 90 degrees");
    return fault != nullptr ? fault : PositionFieldFault(lon, 3, 180.0, "beyond 180 degrees");
}

}  // namespace

// Finds the first tag, then the first "*" after it, and reports the span up to the two checksum
// characters. In "$GPRMC,1*5A" the star is at index 8, so the length is 11. The result points into
// the caller's buffer and is no copy, and the buffer needs no terminator because every read is
// bounded by length.
int CGps::FindString(char* buffer, int length, const char* tag, GPS_STR_INFO* out)
{
    out->start = nullptr;
    out->length = 0;
    int n = static_cast<int>(strlen(tag));
    if (buffer == nullptr || length - n <= 0) return 0;
    int at = -1;
    // The bound leaves out a tag that ends exactly at the end of the chunk; no "*" could follow it
    // there.
    for (int i = 0; i < length - n; i++) {
        if (memcmp(buffer + i, tag, n) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0) return 0;
    int star = -1;
    for (int i = at + n; i < length; i++) {
        if (buffer[i] == '*') {
            star = i;
            break;
        }
    }
    // Both checksum characters must already be in the chunk; a sentence cut before them counts as
    // not found.
    if (star < 0 || star + 2 >= length) return 0;
    out->start = buffer + at;
    out->length = star + 3 - at;
    return 1;
}

// Drops a half-received sentence. All zeros is a usable start, since state 0 waits for the next
// "$".
void CGps::ResetAssembler()
{
    pthread_mutex_lock(&assemblerLock);
    memset(&gpsAssembler, 0, sizeof gpsAssembler);
    pthread_mutex_unlock(&assemblerLock);
}

// Splits a body at its commas; -1 when it has none, or when it has more
// fields than the message holds or a field longer than 19 characters.
int CGps::ParseGPSMsg(const char* body, GPS_MESG* message)
{
    if (body == nullptr || message == nullptr || strchr(body, ',') == nullptr) return -1;
    int count = 0;
    const char* start = body;
    for (;;) {
        const char* comma = strchr(start, ',');
        size_t length = comma != nullptr ? static_cast<size_t>(comma - start) : strlen(start);
        // Tested before the copy, so neither the field array nor a single field is overrun. On
        // failure the earlier fields may already be overwritten, but count keeps its old value.
        if (count >= GPS_MESG_FIELDS || length > GPS_MESG_FIELD_SIZE - 1) return -1;
        memcpy(message->field[count], start, length);
        message->field[count][length] = '\0';
        count++;
        if (comma == nullptr) break;
        start = comma + 1;
    }
    // Set only once all fields are in place. Empty fields count too: "GPRMC,,A" gives 3, and a
    // trailing comma adds an empty last field.
    message->count = static_cast<uint8_t>(count);
    return 0;
}

// Takes one character and returns 0 only on the one that completes a sentence with a matching
// checksum and a body that splits; otherwise it returns -1. The state lives in gpsAssembler
// between calls, so the caller must hold assemblerLock.
int CGps::ProcessGps(char c, GPS_MESG* message)
{
    Assembler& a = gpsAssembler;
    int result = -1;
    switch (a.state) {
    case 0:
        if (c == '$') {
            a.state = 1;
            a.length = 0;
            a.tooLong = 0;
            a.sumCount = 0;
        }
        break;
    case 1:
        if (c == '*') {
            a.body[a.length] = '\0';
            a.state = 2;
        } else if (a.length < GPS_BODY_MAX) {
            a.body[a.length++] = c;
        } else {
            // The excess is discarded but the state stays at 1, so the machine still runs through
            // the "*" and the checksum before it looks for a new "$".
            a.tooLong = 1;
        }
        break;
    default: {
        a.sum[a.sumCount++] = c;
        if (a.sumCount < 2) break;
        // Goes back to waiting before the tests, so a refused sentence leaves the assembler ready
        // for the next one.
        a.state = 0;
        int high = HexDigit(a.sum[0]), low = HexDigit(a.sum[1]);
        unsigned char sum = 0;
        // The checksum is the XOR of the characters between "$" and "*". For the body "A," that is
        // 0x41 ^ 0x2C = 0x6D, sent as "6D".
        for (int i = 0; i < a.length; i++) sum ^= static_cast<unsigned char>(a.body[i]);
        if (a.tooLong || high < 0 || low < 0 || ((high << 4) | low) != sum) break;
        // "$*00" gets this far because the XOR of nothing is 0. The result stays -1, so the caller
        // goes on feeding.
        if (a.length == 0) {
            // An empty body: one empty field, no sentence.
            message->field[0][0] = '\0';
            message->count = 1;
            break;
        }
        if (ParseGPSMsg(a.body, message) == 0) result = 0;
        break;
    }
    }
    return result;
}

// Reads at most the first length characters as an integer, so "4807.038" with length 2 gives 48.
// The length is clamped to what the local buffer can hold with its terminator.
int CGps::ConvertStrToIntWithLength(const char* text, int length)
{
    char part[GPS_MESG_FIELD_SIZE];
    int n = std::min(std::max(length, 0), GPS_MESG_FIELD_SIZE - 1);
    strncpy(part, text, n);
    part[n] = '\0';
    return ToInt(part);
}

// Joins the digits and drops the point, so "4807.038" becomes 4807038. The scale is lost: one more
// decimal makes the value ten times larger. Beyond 32 bits the result wraps.
uint32_t CGps::ConvertFloatToInt(const char* text)
{
    uint32_t value = 0;
    for (const char* p = text; *p; p++) {
        if (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p - '0');
    }
    return value;
}

// Returns 0 on a match and -1 otherwise. Both sides are compared as unsigned because char may be
// signed.
int CGps::CheckSum(const char* text, char sum)
{
    unsigned char x = 0;
    for (const char* p = text; *p; p++) x ^= static_cast<unsigned char>(*p);
    return x == static_cast<unsigned char>(sum) ? 0 : -1;
}

double CGps::deg2rad(double degrees)
{
    return degrees * M_PI / 180.0;
}

double CGps::rad2deg(double radians)
{
    return radians * 180.0 / M_PI;
}

// Great-circle distance in metres by the spherical law of cosines. The angle in degrees is turned
// into nautical miles (60 per degree), statute miles, kilometres and metres; one degree comes to
// about 111190 m.
double CGps::distance(double lat1, double lon1, double lat2, double lon2)
{
    double c = sin(deg2rad(lat1)) * sin(deg2rad(lat2)) +
               cos(deg2rad(lat1)) * cos(deg2rad(lat2)) * cos(deg2rad(lon1 - lon2));
    // Rounding can push the cosine of two equal points slightly past 1, where acos would return
    // NaN.
    c = std::min(1.0, std::max(-1.0, c));
    return rad2deg(acos(c)) * 60.0 * 1.1515 * 1.609344 * 1000.0;
}

double CGps::CalRealDistance(double lat1, double lon1, double lat2, double lon2)
{
    return distance(lat1, lon1, lat2, lon2);
}

// Returns 1 only for a valid fix. Without one the position fields are not written, yet the sign
// steps below still read them, so the caller must pass a zeroed struct, as GPSParseData does.
int CGps::NmeaGPRMC(GPS_GPRMC* r, const GPS_MESG* m)
{
    if (r == nullptr || m == nullptr) return 0;
    // The time is hhmmss: 123519 splits into 12, 3519 / 100 = 35 and 19.
    int t = ToInt(Field(m, 1));
    r->hour = static_cast<uint8_t>(t / 10000);
    r->minute = static_cast<uint8_t>((t % 10000) / 100);
    r->second = static_cast<uint8_t>(t % 100);
    r->valid = strcmp(Field(m, 2), "A") == 0 ? 1 : 0;

    // Without a position (the usual no-fix sentence leaves both fields
    // empty), or with one that is no place on earth, there is no fix, and
    // nothing of the position is kept.
    const char* lat = Field(m, 3);
    const char* lon = Field(m, 5);
    // Passing this test also guarantees that both texts are long enough for the offsets and the
    // index 4 used below.
    if (RmcPositionFault(m) == nullptr) {
        r->latitude = ToFloat(lat);
        r->latitudeDigits = ConvertFloatToInt(lat);
        r->latitudeSigned = ConvertStrToIntWithLength(lat, 2) + strtod(lat + 2, nullptr) / 60.0;
        // The degree width follows the point: "4807.038" is 48 + 7.038 / 60 = 48.1173. This value
        // stays positive in both hemispheres; the sign goes only into latitudeSigned, and other
        // users must look at north.
        r->latitudeDegree = lat[4] == '.' ? static_cast<float>(ConvertStrToIntWithLength(lat, 2) + ToFloat(lat + 2) / 60.0f)
                                          : static_cast<float>(ConvertStrToIntWithLength(lat, 3) + ToFloat(lat + 3) / 60.0f);
        r->longitude = ToFloat(lon);
        r->longitudeDigits = ConvertFloatToInt(lon);
        r->longitudeSigned = ConvertStrToIntWithLength(lon, 3) + strtod(lon + 3, nullptr) / 60.0;
        r->longitudeDegree = lon[4] == '.' ? static_cast<float>(ConvertStrToIntWithLength(lon, 2) + ToFloat(lon + 2) / 60.0f)
                                           : static_cast<float>(ConvertStrToIntWithLength(lon, 3) + ToFloat(lon + 3) / 60.0f);
    } else {
        r->valid = 0;
    }
    r->north = strcmp(Field(m, 4), "N") == 0 ? 1 : 0;
    // Anything but exactly "N" counts as south, an empty field included; "E" is handled the same
    // way below.
    if (!r->north) r->latitudeSigned = -r->latitudeSigned;
    r->east = strcmp(Field(m, 6), "E") == 0 ? 1 : 0;
    if (!r->east) r->longitudeSigned = -r->longitudeSigned;

    float knots = ToFloat(Field(m, 7));
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 along with
    // negative speeds.
    if (!(knots >= 0.0f)) knots = 0.0f;
    r->speedKnots = knots < 2.0e9f ? static_cast<int32_t>(knots) : 2000000000;
    float kmh = knots * 1.852f;
    // The km/h value must fit in 8 bits, so it stops at 255. Below that the fraction is cut: 22.4
    // knots is 41.48 and is stored as 41, in speed as well.
    if (kmh >= 255.0f) {
        r->speedKmh = 255;
        r->speed = 255.0f;
    } else {
        uint8_t whole = static_cast<uint8_t>(static_cast<int>(kmh));
        r->speedKmh = whole;
        r->speed = whole;
    }
    r->course = ToFloat(Field(m, 8));
    // The date is ddmmyy: 230394 gives day 23, month 3 and the two-digit year 94.
    int d = ToInt(Field(m, 9));
    r->day = static_cast<uint8_t>(d / 10000);
    r->month = static_cast<uint8_t>((d % 10000) / 100);
    r->year = static_cast<uint8_t>(d % 100);
    return r->valid ? 1 : 0;
}

// Stores the fix type and HDOP in the snapshot and returns 1 from a 2D fix (2) upwards.
// GPSParseData keeps the result in gsaFix, which decides whether later RMC positions are accepted.
// An empty fix field reads as 0, no fix.
int CGps::NmeaGPGSA(const GPS_MESG* m)
{
    int fix = ToInt(Field(m, 2));
    DrvDebug(3, "GPGSA - fix : %d\n", fix);
    snapshot.fixType = static_cast<uint8_t>(fix);
    snapshot.hdop = ToFloat(Field(m, 16));
    gsa3D = fix >= 3 ? 1 : 0;
    return fix >= 2 ? 1 : 0;
}

// Collects the satellites of a cycle spread over several sentences, and returns 1 only at the last
// one, after copying the list to the snapshot.
int CGps::NmeaGPGSV(GPS_GPGSV* block, const GPS_MESG* m)
{
    int total = ToInt(Field(m, 1));
    int number = ToInt(Field(m, 2));
    if (number == 1) {
        memset(block->level, 0, sizeof block->level);
        block->count = 0;
    }
    for (int k = 0; k < 4; k++) {
        // Each satellite takes four fields, its number at 4 + 4k and its level at 7 + 4k. For k =
        // 1 these are fields 8 and 11, so at least 12 fields are needed.
        if (m->count < 8 + 4 * k || Field(m, 4 + 4 * k)[0] == '\0') continue;
        int satellite = ToInt(Field(m, 4 + 4 * k));
        const char* levelText = Field(m, 7 + 4 * k);
        int level = levelText[0] == '\0' ? 0 : ToInt(levelText);
        if (block->count <= GPS_SATELLITE_MAX - 1) {
            block->number[block->count] = static_cast<uint32_t>(satellite);
            block->level[block->count] = static_cast<uint8_t>(level);
            block->count++;
        }
    }
    if (number != total) return 0;
    snapshot.satellites = std::min<uint32_t>(block->count, 30);
    for (int i = 0; i < 30; i++) {
        snapshot.level[i] = block->level[i];
        snapshot.number[i] = block->number[i];
    }
    return 1;
}

// Averages the five strongest levels, with missing ones counted as 0: 40, 35 and 30 give 105 / 5 =
// 21. It then empties the list, so it must run after NmeaGPGSV has filled the snapshot.
void CGps::CalculateSNR()
{
    uint8_t sorted[GPS_SATELLITE_MAX];
    memcpy(sorted, gsv.level, sizeof sorted);
    uint32_t count = std::min<uint32_t>(gsv.count, GPS_SATELLITE_MAX);
    std::sort(sorted, sorted + count, std::greater<uint8_t>());
    int best[5] = {0, 0, 0, 0, 0};
    int sum = 0;
    for (uint32_t i = 0; i < 5; i++) {
        best[i] = i < count ? sorted[i] : 0;
        sum += best[i];
    }
    gsv.counted = count;
    gsv.max = count > 0 ? sorted[0] : 0;
    gsv.average = static_cast<uint32_t>(sum / 5);
    DrvDebug(3, "Total=%d, SNR=%d+%d+%d+%d+%d=%d=%d db, Max=%d db\n", static_cast<int>(count), best[0], best[1], best[2],
             best[3], best[4], sum, static_cast<int>(gsv.average), static_cast<int>(gsv.max));
    memset(gsv.level, 0, sizeof gsv.level);
    gsv.count = 0;
}

// Feeds one terminated sentence and acts on the first complete message; text after that is not
// read. It returns 1 whether or not a message was completed, so the result says nothing about a
// fix. dataLock is held throughout, which keeps the snapshot and the fix flags consistent with
// each other.
int CGps::GPSParseData(char* sentence)
{
    GPS_MESG message;
    message.count = 0;
    pthread_mutex_lock(&dataLock);
    int complete = 0;
    pthread_mutex_lock(&assemblerLock);
    for (const char* p = sentence; *p; p++) {
        if (ProcessGps(*p, &message) == 0) {
            complete = 1;
            break;
        }
    }
    pthread_mutex_unlock(&assemblerLock);
    if (!complete) {
        pthread_mutex_unlock(&dataLock);
        return 1;
    }
    const char* name = Field(&message, 0);
    if (strcmp(name, "GPRMC") == 0) {
        rmcSeen = 1;
        const char* fault = RmcPositionFault(&message);
        if (fault != nullptr && fault != kNoPosition)
            DrvDebug(-1, "GPRMC - impossible position %s,%s,%s,%s: %s. Not a fix.\n", Field(&message, 3),
                     Field(&message, 4), Field(&message, 5), Field(&message, 6), fault);
        GPS_GPRMC decoded;
        memset(&decoded, 0, sizeof decoded);
        if (NmeaGPRMC(&decoded, &message) == 1) {
            // In replay a valid RMC opens the gate by itself, without waiting for a GSA sentence.
            if (replayMode) gsaFix = 1;
        }
        // Needs both a valid RMC and a fix from the latest GSA. On refusal the snapshot is zeroed,
        // but current keeps the last accepted fix.
        if (decoded.valid && gsaFix == 1) {
            rmcAccepted = 1;
            snapshot.latitude = decoded.latitudeDegree;
            snapshot.longitude = decoded.longitudeDegree;
            snapshot.speed = decoded.speedKmh;
            current = decoded;
            speedSum += decoded.speedKmh;
            if (decoded.speedKmh > maxSpeed) maxSpeed = decoded.speedKmh;
        } else {
            rmcAccepted = 0;
            snapshot.latitude = 0;
            snapshot.longitude = 0;
            snapshot.speed = 0;
        }
    } else if (strcmp(name, "GPGSA") == 0) {
        gsaFix = NmeaGPGSA(&message);
        // Losing the fix withdraws acceptance at once, while regaining it waits for the next good
        // RMC.
        if (gsaFix == 0) rmcAccepted = 0;
    } else if (strcmp(name, "GPGSV") == 0) {
        if (NmeaGPGSV(&gsv, &message) == 1) CalculateSNR();
    }
    pthread_mutex_unlock(&dataLock);
    return 1;
}
