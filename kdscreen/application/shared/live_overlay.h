// The live screen's overlay over the recorder's video: the live-menu bar and
// its draw callbacks, the status area with the record-state icon, date, time,
// speed or voltage, the screen-saver clock view, the ADAS warning picture,
// the no-input parking notice and the speed-camera box.
#pragma once

#include <cstdint>
#include <ctime>

#include "guiapi.h"
#include "window_base.h"

// The title-bar icons as the live screen hands them over.
typedef struct {
    int32_t recordIcon;
    int32_t snapshot;
    int32_t voiceRecord;
    int32_t rearConnect;
    int32_t gpsStatus;
    int32_t gpsActivated;
    int32_t adasOn;
    int32_t reserved7;
    int32_t speakerVolume;
    int32_t reserved9;
    int32_t update;
    uint8_t liveMenuOn;
    uint8_t reserved11[3];
} LIVE_ICON_INFO;

// The status area's inputs.
typedef struct {
    int32_t bpp;
    float voltage;          // volts
    int32_t speed;          // km/h
    int32_t temperature;
    int32_t gpsStatus;      // 0 none, 1 connected, 2 fix
    int32_t voiceRecord;
    int32_t rearNum;
    int32_t parkMode;
    int32_t recordIcon;
    int32_t eventType;      // 0 none, 1 impact, 2 motion, 3 manual
    int32_t adasOn;
    int32_t gpsActivated;
    int32_t pipType;
    int32_t mode;           // the caller's step (17 passed as 2, 25 as 4)
    int32_t status;
    int32_t lcdAlwaysOnTest;
    int32_t testDisplay;    // >= 1: the test numbers stand in place of the date
    int32_t testNumber1;
    int32_t testNumber2;
    int32_t reserved19;
    int32_t update;
    int32_t voltageDisplay;
    uint8_t reserved22;
    uint8_t liveMenuOn;
    uint8_t reserved22b[2];
    int32_t testNumber3;
} DATETIME_INFO;

// The screen saver's inputs.
typedef struct {
    int32_t full;           // > 0 everything, 0 only what changed
    int32_t kind;           // 1 clock, 4 wallpaper
    char wallpaper[128];
    struct tm now;          // UTC
    struct tm prev;         // UTC of the previous draw
    int32_t x, y, w, h;
    int32_t parkMode;
    int32_t recordIcon;
    int32_t eventType;
    int32_t rearConnect;
    int32_t rearNum;
    int32_t voiceRecord;
    int32_t adasOn;
    float voltage;
    int32_t gpsStatus;
    int32_t speed;
    int32_t maxSpeed;
    int32_t runningDistance;
    uint8_t speedUnit;
    int32_t gpsActivated;
    int32_t warning;        // the ADAS warning shown, 0 none
    int32_t camShown, camKind, camWarning, camLimit, camSpeed, camExtra, camDistance;
    uint8_t camDistanceUnit;
    uint8_t camSpeedUnit;
} SCREENSAVER_INFO;

// A rectangle of the surface (w and h 0 for a position).
inline UI_RECT GuiComRect(int x, int y, int w = 0, int h = 0)
{
    return UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                   static_cast<uint16_t>(h)};
}
// Loads a picture of the table for one raw draw at (x, y) and frees it.
void GuiComRawDrawIndex(void* surface, int index, int x, int y);

// The live-menu bar "Live Main" (0, 364, 800, 116).
CWindowBase* GuiComCreateLiveWnd(void* surface, void** fonts);
int GuiComLiveMenuNone(void* surface, void** fonts, void* record, int state, int flush);
int GuiComLiveMenuBtn(void* surface, void** fonts, void* record, int state, int flush);
int GuiComLiveMenuManual(void* surface, void** fonts, void* record, int state, int flush);
int GuiComLiveMenuSpeaker(void* surface, void** fonts, void* record, int state, int flush);
int GuiComLiveMenuVoiceRec(void* surface, void** fonts, void* record, int state, int flush);

// on < 1 hides the video (black), otherwise clears the area so it shows.
void GuiComLiveOnOff(void* surface, int on, int bpp, int x, int y, int w, int h, int update);
void GuiComGetLiveStatusArea(int* x, int* y, int* w, int* h);
void GuiComLiveTitleBarAllIcon(void* surface, int bpp, LIVE_ICON_INFO info);
// show 1 draws the ADAS icon, 0 clears it, other values draw nothing.
void GuiComLiveWarningIcon(void* surface, int bpp, int show, int update);
void GuiComLiveDateTime(void* surface, void** fonts, DATETIME_INFO info, int speedUnit);
void GuiComLiveScreenSaver(void* surface, void** fonts, SCREENSAVER_INFO info);
// The saver has no menu: no id is ever hit.
int GuiComLiveScreenSaverCheck(int type, int x, int y);

// Places the live screen calls that draw nothing of their own.
void GuiComLiveGPSIcon();
void GuiComLiveRecordIcon();
void GuiComLiveTemp();
void GuiComLiveScreenSaverUpdate();

// The voltage text of the status area ("12.5V") for a supply voltage.
void GuiComLiveVoltageText(float volts, char* out, int size);
// The daylight window of the saver's day picture: 1 when `t` (seconds of the
// UTC day) lies in it for that month (1-12) and day of the month.
int GuiComLiveIsDaylight(int month, int day, int t);

// Draws the warning picture of an ADAS warning id straight onto the surface.
void GuiComLiveWarningInfo(void* surface, void** fonts, int warning);
// The parking notice "NoinputPark": kind < 1 recording starts, else parking.
CWindowBase* GuiComLiveNoinputParkInfo(void* surface, void** fonts, int kind);
int GuiComNoinputParkUpdate(void* surface, void** fonts, void* record, int state, int flush);

// The speed-camera box, drawn straight onto the surface; no window.
CWindowBase* GuiComCreateSpeedCamWnd(void* surface, void** fonts, int mode, int kind, int limit, int speed, int extra,
                                     int distance, int distanceUnit, int warning, int speedUnit);
// Draws the database-update notice once; no window.
CWindowBase* GuiComCreateSpeedCamUpdatePopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
// The database-updated notice, kept by the caller.
CWindowBase* GuiComCreateSpeedCamUpdateCompletePopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
