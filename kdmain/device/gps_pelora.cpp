// The second speed-camera alert engine: the outside check library finds the
// nearest camera ahead; the engine turns its answers into prompts and the
// speed-camera popup messages for the controller.
#include "gps.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app_message.h"
#include "app_sound.h"
#include "debug_print.h"
#include "pelora.h"
#include "platform_util.h"

#define PELORA_DASHES "------------------------------------------------------------\n"
// One past the last real camera type (0 to 6), so the "type > 6" test catches it and it must not
// be used to index peloraTypeNames.
#define PELORA_NO_CAMERA 7
// First sound ids of three parallel sets, one for each distance unit. Offsets run from 0 to 30, so
// the sets adjoin: 152 to 182, 183 to 213 and 214 to 244. A new prompt must keep the same offset
// in all three.
#define PELORA_BASE_FEET 152
#define PELORA_BASE_YARDS 183
#define PELORA_BASE_METRES 214

namespace {

// Distances of one unit: ignore beyond, first alarm at or beyond, near alarm
// from, passed at or below.
struct PeloraDistances {
    int ignore;
    int first;
    int nearAlarm;
    int passed;
};

const PeloraDistances peloraFeet = {900, 750, 150, 30};
// Serves yards as well, since PeloraReadGps switches tables only for feet.
const PeloraDistances peloraMetres = {300, 250, 50, 10};

// Indexed by camera type, so the order must follow the type numbers.
const char* const peloraTypeNames[7] = {"SPOT_CHECK_FIXED",    "SPOT_CHECK_TEMPORARY", "MOBILE",
                                        "AVERAGE",             "SPOT_CHECK_REDLIGHT",  "SPOT_CHECK_VARIABLE",
                                        "SPOT_CHECK_REDLIGHT_FIXED"};

}  // namespace

void CGps::PeloraDebug(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    EngineDebugV(peloraDebugLevel, "[PELORA] ", level, format, args);
    va_end(args);
}

void CGps::ResetPeloraState()
{
    peloraOpen = 0;
    peloraLoaded = 0;
    memset(peloraVersion, 0, sizeof peloraVersion);
    peloraSpeedUnit = 0;
    peloraDistanceUnit = 0;
    peloraEnable = 0;
    peloraRun = 0;
    peloraDistance = 0;
    peloraVolume = 0;
    peloraSpeed = 0;
    peloraMobileCam = 1;
    peloraShown = 0;
    peloraStage = 0;
    peloraLastType = 0;
    peloraNoFix = 0;
    memset(&peloraInfo, 0, sizeof peloraInfo);
}

// Clears the previous database state first, so a missing file or a failed init leaves the engine
// closed with no old version or units. It also switches enable and run off, so those settings have
// to be sent again afterwards.
void CGps::PeloraDBInit()
{
    char path[128];
    snprintf(path, sizeof path, "%s%s", PELORA_DB_PATH, PELORA_DB_FILE);
    peloraOpen = 0;
    peloraEnable = 0;
    peloraRun = 0;
    peloraNoFix = 0;
    peloraLoaded = 0;
    peloraSpeedUnit = 0;
    peloraDistanceUnit = 0;
    memset(peloraVersion, 0, sizeof peloraVersion);
    PELORA_DB_INFO info;
    memset(&info, 0, sizeof info);
    if (ExistsFile(path) > 0) {
        PeloraDebug(0, "New DB Open - %s\n", path);
        int result = pelora_init(path, "/tmp", &info);
        if (result == 0) {
            peloraSpeedUnit = info.speedUnit;
            // The unit follows the country code of the database: 1 is feet for "US", 2 is yards
            // for "GB", 0 is metres for the rest.
            peloraDistanceUnit = strncmp(info.code, "US", 2) == 0 ? 1 : strncmp(info.code, "GB", 2) == 0 ? 2 : 0;
            PeloraDebug(0, "DB Open rtn:%d(%x), version:%d, spd_unit:%d, code:%x,%x,%x,%x(%s)\n", 0, 0, info.version,
                        info.speedUnit, static_cast<unsigned char>(info.code[0]),
                        static_cast<unsigned char>(info.code[1]), static_cast<unsigned char>(info.code[2]),
                        static_cast<unsigned char>(info.code[3]), info.code);
            peloraOpen = 1;
            // This is the flag that lets PeloraReadGps work; peloraOpen guards the release and the
            // version query.
            peloraLoaded = 1;
            snprintf(peloraVersion, sizeof peloraVersion, "%d", info.version);
            PeloraDebug(0, "DB Open Success! Init(%d, %d) ver:%s\n", peloraOpen.load(), peloraEnable.load(),
                        peloraVersion);
        }
    }
    if (peloraOpen == 0) PeloraDebug(0, "DB Open Fail! Init(%d, %d)\n", peloraOpen.load(), peloraEnable.load());
    peloraStage = 0;
}

void CGps::PeloraDBRelease()
{
    if (peloraOpen < 1) {
        PeloraDebug(-1, "release error. it's not inited\n");
        return;
    }
    int result = pelora_release();
    PeloraDebug(0, "release(%d)\n", result & 0xFF);
}

// The caller must provide 12 bytes. They are zeroed first, so a closed database gives an empty
// string.
void CGps::PeloraDBVersion(char* out)
{
    if (out == nullptr) return;
    memset(out, 0, 12);
    if (peloraOpen > 0) memcpy(out, peloraVersion, 12);
}

int CGps::PeloraDistanceUnit()
{
    return peloraDistanceUnit;
}

int CGps::PeloraSpeedUnit()
{
    return peloraSpeedUnit;
}

int CGps::PeloraIsOpen()
{
    return peloraOpen;
}

// 0 means no alarm is active, 1 that the far alarm was given, 2 that the camera was first
// announced at closer range.
int CGps::PeloraAlarmStage()
{
    return peloraStage;
}

// Only stores the value. PeloraReadGps does not test it, so setting 0 here does not by itself stop
// its checks.
void CGps::SetPeloraEnable(int value)
{
    peloraEnable = value;
    PeloraDebug(0, PELORA_DASHES);
    PeloraDebug(0, "Enable Init:%d, Set:%d\n", peloraOpen.load(), value);
    PeloraDebug(0, PELORA_DASHES);
}

int CGps::GetPeloraEnable()
{
    return peloraEnable;
}

void CGps::SetPeloraSetting(int run, int distance, int volume, int speed)
{
    peloraRun = run;
    peloraDistance = distance;
    peloraVolume = volume;
    peloraSpeed = speed;
    PeloraDebug(0, PELORA_DASHES);
    PeloraDebug(0, "RUN : %d, DISTANCE : %d, VOLUME : %d, SPEED : %d\n", run, distance, volume, speed);
    PeloraDebug(0, PELORA_DASHES);
}

void CGps::SetPeloraMobileCamEnable(int value)
{
    peloraMobileCam = value;
    PeloraDebug(0, PELORA_DASHES);
    PeloraDebug(0, "Mobile Cam Enable : %d\n", value);
    PeloraDebug(0, PELORA_DASHES);
}

void CGps::SetPeloraReset()
{
    // The popup command depends on the old stage, so it must go out before the stage is cleared.
    if (peloraStage != 0) {
        PeloraDebug(0, "RESET\n");
        AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
    }
    peloraStage = 0;
    // With no last type, the next camera is not mistaken for a change of type.
    peloraLastType = PELORA_NO_CAMERA;
    peloraShown = 0;
    peloraNoFix = 0;
}

// Plays one of the three general prompts: PeloraReadGps uses 0 ahead of a far alarm, and
// PeloraPassed uses 1. A volume below 1 mutes it.
void CGps::PeloraPlayWav(int id)
{
    if (peloraVolume < 1) {
        PeloraDebug(3, "PeLoraPlayWav. Volume ZERO. Play wav skip(id:%d)\n", id);
        return;
    }
    if (id < 0 || id > 2) {
        PeloraDebug(-1, "PeLoraPlayWav. id error(id:%d)\n", id);
        return;
    }
    int base = peloraDistanceUnit == 0 ? PELORA_BASE_METRES : peloraDistanceUnit == 2 ? PELORA_BASE_YARDS : PELORA_BASE_FEET;
    PeloraDebug(3, "PeLoraPlayWav. org_id:%d => id:%d\n", id, base + id);
    AppPlayWavVolume(base + id, peloraVolume, 0);
}

// Plays a prompt that depends on the camera: kinds 3 to 5 are alarms, 6 to 18 are speed limits. A
// limit of 50 is kind 10, offset 18 + 10 - 6 = 22, which in metres is id 236.
void CGps::PeloraPlayWav(int type, int kind)
{
    if (peloraVolume < 1) {
        PeloraDebug(3, "PeLoraPlayWav. Volume ZERO. Play wav skip(id:%d)\n", kind);
        return;
    }
    if (type < 0 || type > 6 || kind < 3 || kind > 18) {
        PeloraDebug(-1, "PeLoraPlayWav2. id error(id:%d)\n", kind);
        return;
    }
    int base = peloraDistanceUnit == 1 ? PELORA_BASE_FEET : peloraDistanceUnit == 2 ? PELORA_BASE_YARDS : PELORA_BASE_METRES;
    int offset;
    if (kind >= 6) {
        offset = 18 + kind - 6;   // "speed_10.wav" to "speed_130.wav"
    } else {
        // Within the alarm group of a type: kind 5, 3, 4 name "x.wav", "x_1.wav", "x_2.wav".
        int step = kind == 5 ? 0 : kind == 3 ? 1 : 2;
        // Types 1, 2 and 3 have a single sound and ignore the step; the others have three in a
        // row. Type 0 with kind 3 gives 12 + 1 = 13, in metres id 227.
        switch (type) {
        case 3: offset = 3; break;
        case 2: offset = 4; break;
        case 1: offset = 5; break;
        case 4: offset = 6 + step; break;
        case 6: offset = 9 + step; break;
        case 0: offset = 12 + step; break;
        default: offset = 15 + step; break;   // type 5
        }
    }
    PeloraDebug(3, "PeLoraPlayWav2. org_id:%d => id:%d\n", kind, base + offset);
    AppPlayWavVolume(base + offset, peloraVolume, 0);
}

// Leaves the alarm stage alone, so a popup can be hidden and shown again without repeating the
// prompts.
void CGps::PeloraRemove()
{
    peloraShown = 0;
    AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
}

void CGps::PeloraPassed()
{
    // Makes the chime play once: PeloraReadGps calls this on every fix without a camera, and after
    // the first call the stage is 0.
    if (peloraStage == 0) return;
    PeloraPlayWav(1);
    peloraStage = 0;
    peloraLastType = PELORA_NO_CAMERA;
    PeloraRemove();
}

// Checks one position and drives the alarm. The stage limits each approach to one alarm, while
// peloraShown decides between showing and updating the popup. It returns 0 on every path, so the
// result carries no information.
int CGps::PeloraReadGps(GPS_GPRMC rmc, int fixed)
{
    if (peloraLoaded == 0) return 0;
    PELORA_POSITION position;
    PELORA_RESULT result;
    memset(&position, 0, sizeof position);
    memset(&result, 0, sizeof result);
    if (fixed >= 1) {
        peloraNoFix = 0;
        position.valid = 1;
        // The degree values carry no sign, so west and south are made negative here for the
        // library.
        position.longitude = rmc.east ? rmc.longitudeDegree : -static_cast<double>(rmc.longitudeDegree);
        position.latitude = rmc.north ? rmc.latitudeDegree : -static_cast<double>(rmc.latitudeDegree);
        // fmodf keeps the sign, so a course of -10 stays -10 and becomes 350 below. The isfinite
        // test keeps NaN and infinity out of the integer conversion.
        float course = std::isfinite(rmc.course) ? fmodf(rmc.course, 360.0f) : 0.0f;
        position.course = static_cast<uint16_t>(course < 0 ? course + 360.0f : course);
        position.speed = static_cast<uint8_t>(rmc.speedKnots & 0xFF);
    } else if (peloraNoFix < 10) {
        peloraNoFix++;
    }

    int r = pelora_speedcam_check(&position, &result);
    if (r != 0) {
        PeloraDebug(-1, "speedcam check failed(%d)\n", r);
        peloraShown = 0;
        peloraStage = 0;
        return 0;
    }

    int metres = result.distance;
    int d = metres;
    const PeloraDistances* unit = &peloraMetres;
    if (peloraDistanceUnit == 1) {
        // The library's distance is treated as metres: 100 becomes 328 feet here, or 109 yards
        // below. From here on d is in the display unit and is compared with the matching table.
        d = static_cast<int>(static_cast<float>(metres) * 3.28084f);
        unit = &peloraFeet;
    } else if (peloraDistanceUnit == 2) {
        d = static_cast<int>(static_cast<float>(metres) * 1.093613f);
    }
    int type = static_cast<int>(result.type);
    int limit = result.speedLimit;
    // A disabled mobile camera is turned into "no camera", so it takes the same path as an empty
    // result.
    if (peloraMobileCam == 0 && type == 2) {
        type = PELORA_NO_CAMERA;
        PeloraDebug(3, "MOBILE Disable. skip\n");
    }
    PeloraDebug(3, "result. NumCams:%d, type:%d, curr_speed:%d, speed:%d(%d), distance:%d(%d), display:%d\n",
                static_cast<int>(result.numCams), type, position.speed, limit, limit, d, metres, peloraStage);

    if (result.numCams == 0 || type > 6) {
        PeloraDebug(3, "skip. type:%d, speed:%d, distance:%d\n", type, limit, d);
        // With a fix, no camera means the last one is behind. Without a fix that is unknown, so
        // the popup survives two misses and goes at the third, and the stage is kept.
        if (fixed >= 1) {
            PeloraPassed();
        } else if (peloraShown && peloraNoFix >= 3) {
            PeloraRemove();
        }
        return 0;
    }
    int speed = static_cast<int>(rmc.speedKmh);
    if (speed < 10) {
        PeloraDebug(3, "skip. curr speed:%d, display:%d\n", speed, peloraStage);
        // Below 10 km/h only the popup goes. The stage stays, so driving on towards the same
        // camera brings the popup back without a second alarm.
        if (peloraShown) PeloraRemove();
        return 0;
    }
    PeloraDebug(3, "%s speed:%d, distance:%d\n", peloraTypeNames[type], limit, d);
    if (d > unit->ignore) return 0;
    // A different type is taken as another camera, so the stage restarts and it gets its own
    // alarm.
    if (type != peloraLastType && peloraLastType != PELORA_NO_CAMERA) {
        PeloraDebug(3, "New camera type. %d => %d. Refresh\n", peloraLastType, type);
        peloraStage = 0;
        PeloraRemove();
    }
    peloraLastType = type;
    peloraInfo.type = static_cast<uint8_t>(type);
    peloraInfo.speedLimit = limit;
    peloraInfo.speed = speed;
    peloraInfo.distance = d;

    int newAlarm = 0;
    // For a fixed camera in metres: at 280 the far alarm sounds and the stage becomes 1, at 200
    // nothing more is played, at 10 it counts as passed. If first seen at 200, it gets the shorter
    // alarm and stage 2. Types 2 and 3 alarm at any distance up to the ignore limit and do not
    // reach the passed test.
    if (type == 2 || type == 3 || d >= unit->first) {
        if (peloraStage == 0) {
            peloraShown = 0;
            PeloraPlayWav(0);
            PeloraPlayWav(type, 3);
            peloraStage = 1;
            newAlarm = 1;
        }
    } else if (d < unit->nearAlarm) {
        // A camera first seen inside the near distance gets no alarm, but may still get its popup
        // below.
        if (d <= unit->passed) {
            PeloraPassed();
            return 0;
        }
    } else if (peloraStage == 0) {
        // Clearing the flag makes the popup go out as a new display, not as an update.
        peloraShown = 0;
        PeloraPlayWav(type, 5);
        peloraStage = 2;
        newAlarm = 1;
    }

    if (newAlarm) {
        // These types get no speed prompt, and the return also skips the popup code. For types 4
        // and 5 the popup therefore comes with the next call, when newAlarm is 0.
        if (type == 1 || type == 2 || type == 4 || type == 5) {
            PeloraDebug(3, "%d type camera skip speed(%d) alarm\n", type, limit);
            return 0;
        }
        // Sounds exist only for multiples of 10 from 10 to 130; a limit of 45 is shown but not
        // spoken.
        if (limit >= 10 && limit <= 130 && limit % 10 == 0) PeloraPlayWav(type, limit / 10 + 5);
    }

    if (type == 1 || type == 2) {
        // No popup for temporary and mobile cameras.
        PeloraRemove();
        return 0;
    }
    if (peloraShown) {
        AppUiSpeedCamCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE, peloraInfo);
    } else {
        peloraShown = 1;
        AppUiSpeedCamCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW, peloraInfo);
    }
    return 0;
}
