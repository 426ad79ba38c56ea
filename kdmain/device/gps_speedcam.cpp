// The first speed-camera alert engine: a table of camera points matched by
// distance, course and bearing. The unit runs the second engine; this one
// keeps its settings at zero and never loads its table.
#include "gps.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_message.h"
#include "app_sound.h"
#include "board.h"
#include "clock_service.h"
#include "debug_print.h"
#include "platform_util.h"

#define SPEEDCAM_DASHES "------------------------------------------------------------\n"
#define SPEEDCAM_DB_PATH "/mnt/userdata/"
#define SPEEDCAM_DEFAULT_PATH "/mnt/blackbox/res/lumo_kp2210_zr_800x480/speedcam/db/"
// Outer limit in metres for a camera match. It applies together with speedCamDistance, so the
// smaller one counts: a setting of 400 skips a camera at 700 m, and a setting of 1500 still stops
// at 1000 m.
#define SPEEDCAM_RANGE 1000
#define SPEEDCAM_PROMPT_ON 128
#define SPEEDCAM_PROMPT_PASS 129
#define SPEEDCAM_PROMPT_OVER 130
#define SPEEDCAM_PROMPT_CHILDREN 131
#define SPEEDCAM_PROMPT_AREA_START 133
#define SPEEDCAM_PROMPT_AREA_END 134
#define SPEEDCAM_PROMPT_SPEED 137
#define SPEEDCAM_PROMPT_SIGN_SPEED 138
// First of thirteen consecutive prompt numbers, one for each limit from 10 to 130 in steps of 10.
// The prompt is 139 + limit / 10 - 1, so 60 plays 144 and 130 plays 151.
#define SPEEDCAM_PROMPT_LIMIT_10 139

void CGps::SpeedCamDebug(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    EngineDebugV(speedCamDebugLevel, "[SPEEDCAM] ", level, format, args);
    va_end(args);
}

// Zeroes the engine's fields but leaves speedCamTable as it is; SpeedCamDBRelease frees that. With
// speedCamLoaded at 0, SpeedCamReadGps returns before it uses the table.
void CGps::ResetSpeedCamState()
{
    speedCamLoaded = 0;
    speedCamEnable = 0;
    speedCamRun = 0;
    speedCamDistance = 0;
    speedCamVolume = 0;
    memset(speedCamVersion, 0, sizeof speedCamVersion);
    speedCamLatitude = 0;
    speedCamLongitude = 0;
    speedCamSpeed = 0;
    speedCamCourse = 0;
    speedCamCount = 0;
    speedCamState = 0;
    memset(&speedCamInfo, 0, sizeof speedCamInfo);
    speedCamAverage = 0;
    SpeedCamClearAlarm();
}

// The alert's own state: the current camera, the average-speed ring, the
// over-speed prompt and the blink.
void CGps::SpeedCamClearAlarm()
{
    speedCamIndex = 0;
    memset(speedCamRing, 0, sizeof speedCamRing);
    speedCamRingSize = SPEEDCAM_AVERAGE_SIZE;
    speedCamRingIndex = 0;
    speedCamRingSum = 0;
    speedCamRingFull = 0;
    speedCamOverTime = 0;
    speedCamBlinkTime = 0;
    speedCamBlink = 0;
}

// Loads the camera table and its version text. The pair in user storage is taken only when both
// files exist; otherwise both names switch to the default pair, so table and version come from the
// same place. A version file that cannot be opened does not undo a good table load.
void CGps::SpeedCamDBInit()
{
    char database[160], version[160];
    snprintf(database, sizeof database, "%s%s", SPEEDCAM_DB_PATH, "speedcam.bin");
    snprintf(version, sizeof version, "%s%s", SPEEDCAM_DB_PATH, "speedcam.ini");
    if (ExistsFile(database) > 0 && ExistsFile(version) > 0) {
        SpeedCamDebug(0, "New DB Open - %s/ver:%s\n", database, version);
    } else {
        snprintf(database, sizeof database, "%s%s", SPEEDCAM_DEFAULT_PATH, "speedcam_default.bin");
        snprintf(version, sizeof version, "%s%s", SPEEDCAM_DEFAULT_PATH, "speedcam_default.ini");
        SpeedCamDebug(0, "Default DB Open - %s/ver:%s\n", database, version);
    }
    speedCamLoaded = 0;
    speedCamEnable = 0;
    if (SpeedCamDataLoad(database)) {
        speedCamLoaded = 1;
        SpeedCamVersionLoad(version);
        SpeedCamDebug(0, "DB Open Success! Init(%d, %d)\n", speedCamLoaded, speedCamEnable);
    } else {
        SpeedCamDebug(0, "DB Open Fail! Init(%d, %d)\n", speedCamLoaded, speedCamEnable);
    }
    speedCamState = 0;
}

// Reads the whole file, inverts its bytes into text and splits that at spaces: first the record
// count, then latitude, longitude, type letter, speed limit and direction for each record. For
// example "2 37.5 127.0 C 30 90 37.6 127.1 S 60 180" gives two records. Returns 1 with
// speedCamLoaded and speedCamCount set, or 0 with both at zero.
int CGps::SpeedCamDataLoad(const char* path)
{
    speedCamLoaded = 0;
    speedCamCount = 0;
    speedCamLatitude = 0;
    speedCamLongitude = 0;
    speedCamSpeed = 0;
    speedCamCourse = 0;
    FILE* file = fopen(BoardPath(path).c_str(), "rb");
    if (file == nullptr) {
        SpeedCamDebug(-1, "%s Open Fail\n", path);
        return 0;
    }
    SpeedCamDebug(0, "%s Open Success\n", path);
    fseek(file, 0, SEEK_END);
    long length = ftell(file);
    SpeedCamDebug(0, "file length : %d\n", static_cast<int>(length));
    fseek(file, 0, SEEK_SET);
    // The extra byte holds the terminator that strtok_r needs. A failed ftell gives -1 and takes
    // the same exit as a failed allocation.
    char* text = length >= 0 ? static_cast<char*>(bbMemAlloc(static_cast<size_t>(length) + 1)) : nullptr;
    if (text == nullptr) {
        SpeedCamDebug(-1, "alloc error\n");
        fclose(file);
        return 0;
    }
    size_t got = fread(text, 1, static_cast<size_t>(length), file);
    if (got != static_cast<size_t>(length)) {
        SpeedCamDebug(-1, "read error:%d/%d\n", static_cast<int>(got), static_cast<int>(length));
        bbMemFree(text);
        fclose(file);
        return 0;
    }
    // Each byte is stored inverted, so 0xDF becomes 0x20, the space between fields. A stored 0xFF
    // becomes zero and ends the text there.
    for (long i = 0; i < length; i++) text[i] = static_cast<char>(~text[i]);
    text[length] = '\0';
    SpeedCamDebug(0, "decryption complete\n");
    SpeedCamDebug(0, "data parse start\n");

    // The old table goes only once the new file has been read in full, and before speedCamTable is
    // overwritten, which would lose the old block.
    SpeedCamDBRelease();
    char* save = nullptr;
    char* token = strtok_r(text, " ", &save);
    int count = token != nullptr ? atoi(token) : 0;
    SpeedCamDebug(0, "speedcam data load count : %d\n", count);
    if (count > 0) speedCamTable = static_cast<SPEEDCAM_DATA*>(bbMemAlloc(sizeof(SPEEDCAM_DATA) * count));
    if (count <= 0 || speedCamTable == nullptr) {
        bbMemFree(text);
        fclose(file);
        return 0;
    }
    int index = 0, field = 0;
    while ((token = strtok_r(nullptr, " ", &save)) != nullptr) {
        // The step to the next record waits for another token. When the text ends right after a
        // fifth field, index still names the last record filled, and the check after the loop
        // relies on that.
        if (field == 5) {
            field = 0;
            // Tokens beyond the announced count stop the loop before it writes past the table. The
            // load still succeeds, since index is already count - 1.
            if (index + 1 >= count) {
                SpeedCamDebug(-1, "index overflow\n");
                break;
            }
            index++;
        }
        SPEEDCAM_DATA* c = &speedCamTable[index];
        switch (field) {
        case 0: c->latitude = atof(token); break;
        case 1: c->longitude = atof(token); break;
        case 2: c->type = token[0]; break;
        case 3: c->speedLimit = atoi(token); break;
        default: c->direction = atoi(token); break;
        }
        field++;
    }
    bbMemFree(text);
    fclose(file);
    // index is the last record begun. With a count of 3 and text for two records it stops at 1,
    // and 1 < 2 discards the table instead of keeping an unfilled record.
    if (index < count - 1) {
        speedCamLoaded = 0;
        SpeedCamDebug(-1, "index error:%d/%d\n", index, count);
        SpeedCamDBRelease();
        return 0;
    }
    speedCamCount = count;
    speedCamLoaded = 1;
    SpeedCamDebug(0, "speedcam_data_load end(%d)\n", 1);
    return 1;
}

int CGps::SpeedCamVersionLoad(const char* path)
{
    FILE* file = fopen(BoardPath(path).c_str(), "r");
    if (file == nullptr) return 0;
    char line[32] = {0};
    if (fgets(line, sizeof line, file) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        memcpy(speedCamVersion, line, sizeof line);
    }
    fclose(file);
    return 1;
}

// out must have room for 12 bytes. They are zeroed first, so an unloaded table gives an empty
// string; a version of 12 or more characters fills them with no terminator.
void CGps::SpeedCamDBVersion(char* out)
{
    if (out == nullptr) return;
    memset(out, 0, 12);
    if (speedCamLoaded > 0) memcpy(out, speedCamVersion, 12);
}

void CGps::SpeedCamDBRelease()
{
    bbMemFree(speedCamTable);
    speedCamTable = nullptr;
    speedCamCount = 0;
}

int CGps::SpeedCamCount()
{
    return speedCamCount;
}

// Ends an alert from outside the position updates. speedCamState is 0 when idle, 1 while the popup
// is up and 3 after a camera was passed.
void CGps::SetSpeedCamReset()
{
    if (speedCamState != 0) {
        SpeedCamDebug(0, "RESET\n");
        AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
    }
    speedCamState = 0;
    SpeedCamClearAlarm();
}

// Whatever is passed, zeros are stored. Zero volume makes SpeedCamPlayWav skip its sounds, and
// zero distance makes SpeedCamReadGps reject cameras a metre or more away.
void CGps::SetSpeedCamSetting(int run, int distance, int volume)
{
    (void)run;
    (void)distance;
    (void)volume;
    speedCamRun = 0;
    speedCamDistance = 0;
    speedCamVolume = 0;
    SpeedCamDebug(0, SPEEDCAM_DASHES);
    SpeedCamDebug(0, "RUN : %d, DISTANCE : %d, VOLUME : %d\n", speedCamRun.load(), speedCamDistance.load(), speedCamVolume.load());
    SpeedCamDebug(0, SPEEDCAM_DASHES);
}

void CGps::SetSpeedCamEnable(int enable)
{
    (void)enable;
    speedCamEnable = 0;
    SpeedCamDebug(0, SPEEDCAM_DASHES);
    SpeedCamDebug(0, "Enable Init:%d, Set:%d\n", speedCamLoaded, speedCamEnable);
    SpeedCamDebug(0, SPEEDCAM_DASHES);
}

int CGps::GetSpeedCamEnable()
{
    return speedCamEnable;
}

void CGps::SpeedCamPlayWav(int index)
{
    if (speedCamVolume < 1) {
        SpeedCamDebug(3, "SpeedCamPlayWav. Volume ZERO. Play wav skip(id:%d)\n", index);
        return;
    }
    AppPlayWavVolume(index, speedCamVolume, 0);
}

// Takes degrees and returns radians: the factor is pi / 180, so 180 gives about 3.14159.
double CGps::SpeedCamRadianToDegree(double value)
{
    return value * 0.0174532925199433;
}

// |a - b| below 15 or above 344, in unsigned arithmetic.
bool CGps::SpeedCamDirectionMatch(int a, int b)
{
    unsigned difference = static_cast<unsigned>(abs(a - b));
    // The unsigned subtraction folds two tests into one. A difference of 5 wraps to a huge number
    // and matches; 15 gives 0 and 344 gives 329, which do not; 345 gives 330 and does. Headings
    // 355 and 5 differ by 350, so they match across north.
    return difference - 15u > 329u;
}

// Mode 1 returns the great-circle distance in whole metres from the current position to the
// camera; another mode returns the bearing towards it in whole degrees. index must lie within the
// loaded table, as it is not checked here.
int CGps::SpeedCamCalcDistance(int index, int mode)
{
    const SPEEDCAM_DATA& c = speedCamTable[index];
    double lat1 = SpeedCamRadianToDegree(speedCamLatitude), lon1 = SpeedCamRadianToDegree(speedCamLongitude);
    double lat2 = SpeedCamRadianToDegree(c.latitude), lon2 = SpeedCamRadianToDegree(c.longitude);
    double cosine = sin(lat1) * sin(lat2) + cos(lat1) * cos(lat2) * cos(lon1 - lon2);
    // Rounding can push the value just past 1 when the two points nearly coincide, and acos would
    // then return NaN.
    cosine = cosine > 1.0 ? 1.0 : cosine < -1.0 ? -1.0 : cosine;
    double delta = acos(cosine);
    if (mode == 1) return static_cast<int>(delta * 6366692.0724);
    double denominator = sin(delta) * cos(lat1);
    if (denominator == 0) return 0;
    double ratio = (sin(lat2) - sin(lat1) * cos(delta)) / denominator;
    ratio = ratio > 1.0 ? 1.0 : ratio < -1.0 ? -1.0 : ratio;
    int theta = static_cast<int>(acos(ratio) * 57.29579143313326);
    // acos covers only 0 to 180, the same for east and west. A camera to the west gives a negative
    // sine and is mirrored, so 90 becomes 270.
    return sin(lon2 - lon1) < 0 ? 360 - theta : theta;
}

bool CGps::SpeedCamCheckCourse(int index)
{
    return SpeedCamDirectionMatch(speedCamCourse, speedCamTable[index].direction);
}

// True while the camera still lies ahead along its stored direction. Once the vehicle is past it
// the bearing swings to the rear and the match fails, which is how SpeedCamReadGps detects a pass.
bool CGps::SpeedCamCheckBearing(int index, int bearing)
{
    return SpeedCamDirectionMatch(bearing, speedCamTable[index].direction);
}

// Writes the newest speed into a ring and recomputes the mean from the whole array. Before the
// first wrap the unused slots are zero, so dividing by the number written is right: 40, 50 and 60
// give 150 / 3 = 50. After it the divisor is the ring size.
void CGps::SpeedCamCheckAverageSpeed()
{
    SpeedCamDebug(3, "speed : %d, speed_buf_size : %d\n", speedCamSpeed, speedCamRingSize);
    if (speedCamRingIndex >= speedCamRingSize) {
        speedCamRing[0] = speedCamSpeed;
        speedCamRingIndex = 1;
        speedCamRingFull = 1;
        SpeedCamDebug(4, "[100 up] speed_buf[%d] = %d\n", 0, speedCamSpeed);
    } else {
        speedCamRing[speedCamRingIndex] = speedCamSpeed;
        SpeedCamDebug(4, "[100 down] speed_buf[%d] = %d\n", speedCamRingIndex, speedCamSpeed);
        speedCamRingIndex++;
    }
    if (speedCamRingIndex > 0 && speedCamRingIndex <= speedCamRingSize) {
        speedCamRingSum = 0;
        for (int i = 0; i < SPEEDCAM_AVERAGE_SIZE; i++) speedCamRingSum += speedCamRing[i];
        speedCamAverage = speedCamRingFull ? speedCamRingSum / speedCamRingSize : speedCamRingSum / speedCamRingIndex;
        SpeedCamDebug(4, "speed_count != 0 && speed_count <= speed_buf_size\n");
        SpeedCamDebug(3, "average speed : %d, speed_count : %d, speed_max_flg : %d\n", speedCamAverage, speedCamRingIndex,
                      speedCamRingFull);
    } else {
        SpeedCamDebug(4, "speed_buf overflow!!!\n");
    }
}

// Takes one position report through two stages. The loop looks for cameras on the vehicle's
// course, in range and ahead, and opens or refreshes the popup; the part after it checks whether
// the last matched camera has been passed or left.
void CGps::SpeedCamReadGps(GPS_GPRMC rmc, int fixed)
{
    speedCamLatitude = rmc.latitudeDegree;
    speedCamLongitude = rmc.longitudeDegree;
    speedCamSpeed = static_cast<int>(rmc.speed);
    // Converting NaN or infinity to int is undefined, so such a course counts as 0.
    speedCamCourse = std::isfinite(rmc.course) ? static_cast<int>(fmodf(rmc.course, 360.0f)) : 0;
    if (fixed < 1 || speedCamLoaded == 0 || speedCamTable == nullptr) return;
    int speed = static_cast<int>(rmc.speedKmh);
    time_t now = Clock_GetSystemTime();

    // The loop does not stop at the first hit. If cameras 3 and 8 both match, 3 can open the popup
    // and 8 refresh it in the same call, and speedCamIndex ends at 8.
    for (int i = 0; i < speedCamCount; i++) {
        if (!SpeedCamCheckCourse(i)) continue;
        int d = SpeedCamCalcDistance(i, 1);
        if (d > SPEEDCAM_RANGE || d > speedCamDistance) continue;
        int bearing = SpeedCamCalcDistance(i, 2);
        if (!SpeedCamCheckBearing(i, bearing)) continue;
        SpeedCamDebug(3, "First Detection Area Inside. Distance : %d, bearing : %d\n", d, bearing);
        SpeedCamDebug(3, "[checkBearing = TRUE] sample_status.speedID = %d, distance = %d, bearing = %d, course = %d\n", i,
                      d, bearing, speedCamCourse);
        speedCamIndex = i;
        const SPEEDCAM_DATA& c = speedCamTable[i];
        // A popup opens only from the idle state and at 10 km/h or more. State 3 fits none of the
        // three branches, so a camera just passed raises no second alert.
        if (speedCamState == 0 && speed >= 10) {
            speedCamState = 1;
            switch (c.type) {
            case 'C': SpeedCamPlayWav(SPEEDCAM_PROMPT_CHILDREN); break;
            case 'A': SpeedCamPlayWav(SPEEDCAM_PROMPT_AREA_START); break;
            case 'B': SpeedCamPlayWav(SPEEDCAM_PROMPT_AREA_END); break;
            case 'S': SpeedCamPlayWav(SPEEDCAM_PROMPT_SIGN_SPEED); break;
            case 'T': SpeedCamPlayWav(SPEEDCAM_PROMPT_SPEED); break;
            default: SpeedCamPlayWav(SPEEDCAM_PROMPT_ON); break;
            }
            // The limit is spoken as a second prompt. Only multiples of 10 from 10 to 130 have
            // one, so a limit of 45 gets the type prompt alone.
            if ((c.type == 'A' || c.type == 'B' || c.type == 'S' || c.type == 'T') && c.speedLimit >= 10 &&
                c.speedLimit <= 130 && c.speedLimit % 10 == 0)
                SpeedCamPlayWav(SPEEDCAM_PROMPT_LIMIT_10 + c.speedLimit / 10 - 1);
            speedCamOverTime = 0;
            speedCamBlinkTime = now;
            speedCamBlink = 1;
            speedCamInfo.type = static_cast<uint8_t>(c.type);
            speedCamInfo.speedLimit = c.type == 'C' ? -1 : c.speedLimit;
            speedCamInfo.speed = speed;
            speedCamInfo.overSpeed = c.type != 'C' && c.speedLimit < speed ? 1 : 0;
            speedCamInfo.distance = (c.type == 'A' || c.type == 'B') ? -1 : d;
            AppUiSpeedCamCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW, speedCamInfo);
            SpeedCamDebug(0, "[Speed Popup On] TYPE:%c, sample_status.speedID = %d, distance = %d, bearing = %d, course = %d\n",
                          c.type, i, d, bearing, speedCamCourse);
        } else if (speedCamState == 1 && speed >= 10) {
            if (speedCamInfo.type == 'C' || c.type != 'C') {
                if (c.type == 'C') {
                    speedCamInfo.speedLimit = -1;
                    speedCamInfo.distance = d;
                } else {
                    speedCamInfo.speedLimit = c.speedLimit;
                    speedCamInfo.overSpeed = c.speedLimit < speed ? 1 : 0;
                    // At least 5 seconds lie between prompts: after one at 100 the next can come
                    // at 105.
                    if (speedCamInfo.overSpeed && now - speedCamOverTime > 4) {
                        speedCamOverTime = now;
                        SpeedCamPlayWav(SPEEDCAM_PROMPT_OVER);
                        SpeedCamDebug(0, "#################### DISPLAY_SPEEDCAM Audio\n");
                    }
                    speedCamInfo.distance = (c.type == 'A' || c.type == 'B') ? -1 : d;
                }
                SpeedCamDebug(3, "[Continue] TYPE:%c, sample_status.speedID = %d, distance = %d, bearing = %d, course = %d\n",
                              c.type, i, d, bearing, speedCamCourse);
            }
        } else if (speedCamState == 1) {
            speedCamState = 0;
            AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
        }
    }

    if (speedCamState == 1) {
        const SPEEDCAM_DATA& c = speedCamTable[speedCamIndex];
        int d = SpeedCamCalcDistance(speedCamIndex, 1);
        int bearing = SpeedCamCalcDistance(speedCamIndex, 2);
        SpeedCamDebug(3, "sample_status.speedID = %d, distance = %d, bearing = %d, course = %d\n", speedCamIndex, d, bearing,
                      speedCamCourse);
        // Within 50 m, a camera no longer ahead has been passed. This test comes first because the
        // course test below would set state 0 and allow a new alert for the same camera.
        if (d < 50 && !SpeedCamCheckBearing(speedCamIndex, bearing)) {
            SpeedCamPlayWav(SPEEDCAM_PROMPT_PASS);
            SpeedCamDebug(0, "####################  PASS- 1(DIRTYPE 1)\n");
            speedCamState = 3;
            AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
        } else if ((!SpeedCamDirectionMatch(speedCamCourse, c.direction) && speedCamSpeed > 5) || d > speedCamDistance) {
            SpeedCamDebug(0,
                          "####################  DISPLAYNONE(400m outside, different angle pass)  !(checkBearing(i, "
                          "bearing)) || distance > %d 1\n",
                          speedCamDistance.load());
            speedCamState = 0;
            SpeedCamPlayWav(SPEEDCAM_PROMPT_PASS);
            AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
        } else if (!SpeedCamCheckBearing(speedCamIndex, bearing)) {
            SpeedCamPlayWav(SPEEDCAM_PROMPT_PASS);
            SpeedCamDebug(0, "####################  PASS- 2(DIRTYPE 1)\n");
            speedCamState = 3;
            AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
        } else {
            SpeedCamDebug(3, "####################  NOT PASS !!!!!!!!!!!!!!\n");
            if (speed < 10) {
                speedCamState = 0;
                AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
            } else {
                speedCamInfo.speed = speed;
                // SHOW and BLINK alternate at least 2 seconds apart: after a switch at 100, 101 is
                // too early and 102 switches. In between only the SHOW phase sends updates, so
                // they do not cut the BLINK phase short.
                if (now > speedCamBlinkTime && now - speedCamBlinkTime != 1) {
                    speedCamBlinkTime = now;
                    SpeedCamDebug(3, "#################### DISPLAY_SPEEDCAM blink2\n");
                    if (speedCamBlink == 0) {
                        speedCamBlink = 1;
                        AppUiSpeedCamCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW, speedCamInfo);
                    } else {
                        speedCamBlink = 0;
                        AppUiSpeedCamCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK, speedCamInfo);
                    }
                } else if (speedCamBlink == 1) {
                    AppUiSpeedCamCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE, speedCamInfo);
                }
            }
        }
    }
    // State 3 blocks new alerts until the passed camera is more than 200 m away. A pass judged at
    // 300 m is released in this same call.
    if (speedCamState == 3 && SpeedCamCalcDistance(speedCamIndex, 1) > 200) {
        SpeedCamDebug(0, "####################  DISPLAYNONE  distance > 200\n");
        speedCamState = 0;
    }
}
