// The IPC receive thread: the one thread every screen runs on. It picks the
// first screen, keeps the copies of the status records, switches screens on
// kdmain's orders and hands everything else to the active screen.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calibration.h"
#include "gui_apps.h"
#include "gui_dev.h"
#include "gui_ipc.h"
#include "gui_main.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "ipc_sender.h"
#include "ipc_service.h"
#include "recording.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "timer_service.h"
#include "touch.h"

namespace {

// Reads the payload as 32-bit words, index counted from 0. A word that is not there in full gives
// 0: with a size of 8, index 1 needs (1 + 1) * 4 = 8 bytes and is read, index 2 needs 12 and
// yields 0. Callers cannot tell a missing word from a real 0. The memcpy avoids an unaligned read.
int32_t Word(const IPC_MESSAGE& msg, int index)
{
    int32_t value = 0;
    if (msg.size >= (index + 1) * 4) memcpy(&value, msg.data + index * 4, 4);
    return value;
}

// May be null, so callers test the result. Ask again after each call into a screen instead of
// keeping the pointer, since a handler can switch the active screen.
CApplicationBase* Active()
{
    return GuiGetActiveApp();
}

// Calls the active screen directly, on the calling thread, and returns when its handler has
// finished. With no active screen the event is lost, not stored. The fields of USER_MESSAGE are
// filled by position, so a change to that struct's order would silently shift the parameters.
void UserEvent(int id, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0)
{
    CApplicationBase* app = Active();
    if (app == nullptr) return;
    USER_MESSAGE event = {id, p1, p2, p3, p4};
    app->onUserEvent(event);
}

// Ends the touch wait, if there is a touch object. For releases and gestures it comes after the
// screen's handler, so the wait lasts until the screen is done with the input.
void TouchWaitClear()
{
    if (appList.touch != nullptr) appList.touch->Wait(false);
}

void Log(const char* name)
{
    GuiDebug(2, "gui ipc msg : %s\n", name);
}

// Log, copy the status record in and deliver the event.
void InfoEvent(const IPC_MESSAGE& msg, int event)
{
    Log(IpcMsgName(msg.id));
    // The record must be copied in before the event goes out, because a screen that reacts by
    // reading GetBlackBoxAppInfo() would otherwise still see the values from the previous message.
    GuiIpcTakeAppInfo(msg.data, msg.size);
    UserEvent(event);
}

// The counterpart of InfoEvent for messages that carry the player's record: same order, copy first
// and event second, but into the player's copy. Using the wrong helper would hand one record type
// to the other's store.
void PlayerEvent(const IPC_MESSAGE& msg, int event)
{
    Log(IpcMsgName(msg.id));
    GuiIpcTakePlayerInfo(msg.data, msg.size);
    UserEvent(event);
}

// Prints the stored copy and not the message, so it belongs after GuiIpcTakePlayerInfo. The text
// fields are printed with a precision because they are fixed-size fields that need not end in a
// zero. Of the file paths, the first one is shown.
void DumpPlayer()
{
    const KDREPLAY_INFO& p = *GetBlackBoxPlayerInfo();
    GuiDebug(4, "player version    - %.*s\n", static_cast<int>(sizeof(p.version)), p.version);
    GuiDebug(4, "player filePath   - %.*s\n", KDREPLAY_PATH_MAX, p.filePath[0]);
    GuiDebug(4, "player playFileType-%d\n", p.playFileType);
    GuiDebug(4, "player playStatus - %d\n", p.playStatus);
    GuiDebug(4, "player playTime   - %d\n", p.playTime);
    GuiDebug(4, "player totalTime  - %d\n", p.totalTime);
    GuiDebug(4, "player playSpeed  - %d\n", p.playSpeed);
    GuiDebug(4, "player chNum      - %d\n", p.chNum);
    GuiDebug(4, "player pipPos     - %d\n", p.pipPos);
    GuiDebug(4, "player pipType    - %d\n", p.pipType);
    GuiDebug(4, "player zoomStep   - %d\n", p.zoom.step);
    GuiDebug(4, "player errorStatus- %d\n", p.errorStatus);
}

// Like DumpPlayer, reads the stored record, so the caller has to take the new one in first. A
// field added to KDMAIN_INFO does not show up here by itself.
void DumpApp()
{
    const KDMAIN_INFO& a = *GetBlackBoxAppInfo();
    GuiDebug(4, "app version      - %.*s\n", static_cast<int>(sizeof(a.version)), a.version);
    GuiDebug(4, "app powerStatus  - %d\n", a.powerStatus);
    GuiDebug(4, "app recordMode   - %d\n", a.recordMode);
    GuiDebug(4, "app recordStatus - %d\n", a.recordStatus);
    GuiDebug(4, "app eventStatus  - %d\n", a.eventStatus);
    GuiDebug(4, "app playEnter    - %d\n", a.playEnter);
    GuiDebug(4, "app settingEnter - %d\n", a.settingEnter);
    GuiDebug(4, "app snapshotStatus-%d\n", a.snapshotStatus);
    GuiDebug(4, "app parkGsensorEventNum- %d\n", a.parkGsensorEventNum);
    GuiDebug(4, "app parkMotionEventNum - %d\n", a.parkMotionEventNum);
    GuiDebug(4, "app rearConnect  - %d\n", a.rearConnect);
    GuiDebug(4, "app rearNum      - %d\n", a.rearNum);
    GuiDebug(4, "app gpsStatus    - %d\n", a.gpsStatus);
    GuiDebug(4, "app gpsLatitude  - %3.4f\n", static_cast<double>(a.gpsLatitude));
    GuiDebug(4, "app gpsLongitude - %3.4f\n", static_cast<double>(a.gpsLongitude));
    GuiDebug(4, "app gpsSpeed     - %3.4f\n", static_cast<double>(a.gpsSpeed));
    GuiDebug(4, "app accStatus    - %d\n", a.accStatus);
    GuiDebug(4, "app voltageType  - %d\n", a.voltageType);
    GuiDebug(4, "app voltageLevel - %2.1f\n", static_cast<double>(a.voltageLevel));
    GuiDebug(4, "app sdStatus     - %d\n", a.sdStatus);
    GuiDebug(4, "app gsensorX     - %3.4f\n", static_cast<double>(a.gsensorX));
    GuiDebug(4, "app gsensorY     - %3.4f\n", static_cast<double>(a.gsensorY));
    GuiDebug(4, "app gsensorZ     - %3.4f\n", static_cast<double>(a.gsensorZ));
    for (int i = 0; i < 3; i++) GuiDebug(4, "app rawRearStatus[%d]- %d\n", i, a.rawRearStatus[i]);
    GuiDebug(4, "app rawAccStatus - %d\n", a.rawAccStatus);
    GuiDebug(4, "app rawDcStatus  - %d\n", a.rawDcStatus);
}

void SpeedcamEvent(const IPC_MESSAGE& msg, int event)
{
    GuiDebug(3, "gui ipc msg : %s\n", IpcMsgName(msg.id));
    // The kind is the first byte alone, read as unsigned so that values from 128 up stay positive.
    // The other three bytes of word 0 are not used, and an empty payload gives kind 0.
    uint8_t kind = msg.size >= 1 ? static_cast<uint8_t>(msg.data[0]) : 0;
    // A user event has four parameters but five values are to be sent, so the kind shares the
    // third with word 3. Kind 5 and word 3 equal to 2 give 5 + 256 * 2 = 517. For a word 3 that is
    // not negative, the screen gets them back as 517 % 256 = 5 and 517 / 256 = 2.
    UserEvent(event, Word(msg, 1), Word(msg, 2), kind + 256 * Word(msg, 3), Word(msg, 4));
}

// Maps the start mode to the first screen, before the message loop starts. The branch taken also
// decides whether messages are served at all: the loop discards them while no app is active, which
// is how the demonstration modes stay undisturbed.
void FirstScreen(int startMode)
{
    switch (startMode) {
    case 0:
    case 1:
        SetAppIDParam(0, 1, 1);
        break;
    case 2:
        SetAppID(0, 2);
        break;
    case 3:
        SetAppID(0, 3);
        break;
    case 4:
        SetAppID(2);
        break;
    case 5:
        // The record state is set before the recording screen is opened, so that the screen finds
        // it in place when it starts. Modes 5 and 6 differ just in the first argument, 0 or 1.
        GuiIpcSetRecordState(0, 1);
        SetAppID(1);
        break;
    case 6:
        GuiIpcSetRecordState(1, 1);
        SetAppID(1);
        break;
    case 7:
        // The file scan comes before the player screen opens, so the screen starts with a fresh
        // list. IPC_MSG_ID_KDSCREEN_GOTO_PLAY repeats the same pair in the same order.
        PlayerFileScan(0);
        SetAppID(4);
        break;
    case 8:
        SetAppID(6);
        break;
    case 9:
        SetAppID(0, 4);
        break;
    case 10:
        SetAppID(0, 7);
        break;
    case 11:
        SetAppID(0, 5);
        break;
    case 12:
        SetAppIDParam(0, 8, 0);
        break;
    case 13:
        SetAppID(0, 12);
        break;
    case 14:
        SetAppID(0, 9);
        break;
    case 15:
        SetAppID(0, 21);
        break;
    case 16:
        SetAppID(0, 24);
        break;
    case 18:
        SetAppID(0, 26);
        break;
    case 21:
        SetAppID(8);
        break;
    case 22:
        GuiResourceImgTest();
        SetAppID(0, 1);
        break;
    // Developer demonstrations: they leave no screen active.
    case 17:
        GuiEventInfoTest();
        break;
    case 19:
        GuiDisplayPopupTest(0);
        break;
    case 20:
        GuiDisplayPopupTest(1);
        break;
    case 23:
        GuiKSIntegrityTest();
        break;
    case 26:
        GuiSpeedCamTest();
        break;
    // Listed so that these two modes do nothing. Without the cases they would fall to the default
    // and open screen 0, 1.
    case 24:
    case 25:
        break;
    // Takes in every number without a case of its own, among them the -1 that stands for an
    // unknown start-mode name. Such a start still ends on a usable screen.
    default:
        SetAppID(0, 1);
        break;
    }
}

// Runs on the IPC thread and calls the screens' handlers directly, so a handler that blocks holds
// up all later messages, the alive timer included. Most cases either switch screens, refresh a
// stored record or translate an IPC id into the matching GUI id for the active screen.
void HandleMessage(const IPC_MESSAGE& msg)
{
    char refusal[IPC_RECORD_REFUSAL_MAX];
    // Stands before the switch so that a message refused for its size changes nothing: no stored
    // record is touched and no screen hears of it. The function writes the reason into the buffer,
    // and that text is what gets logged.
    if (IpcRecordSizeRefused(&msg, refusal, sizeof(refusal))) {
        GuiDebug(-1, "[ERROR] gui ipc msg : %s\n", refusal);
        return;
    }
    switch (msg.id) {
    // Only logged. The receive loop ends through g_guiIpcThreadRun, not through this message.
    case IPC_MSG_ID_KDSCREEN_END:
        Log("IPC_MSG_ID_KDSCREEN_END");
        break;
    case IPC_MSG_ID_KDSCREEN_APP_CHANGE:
        GuiDebug(2, "gui ipc msg : IPC_MSG_ID_KDSCREEN_APP_CHANGE. appID:%d\n", Word(msg, 0));
        // Besides kdmain's orders, the UI request thread posts this to its own process with 1
        // after a cancelled or timed-out QR code. A message without a first word would read as app
        // 0.
        SetAppID(Word(msg, 0));
        break;
    case IPC_MSG_ID_KDSCREEN_CALIBRATION:
        Log("IPC_MSG_ID_KDSCREEN_CALIBRATION");
        GuiIpcTakeAppInfo(msg.data, msg.size);
        GotoTouchCalibrationFromRecordingApp();
        break;
    case IPC_MSG_ID_KDSCREEN_CALIBRATION_FIRST:
        Log("IPC_MSG_ID_KDSCREEN_CALIBRATION_FIRST");
        GuiIpcTakeAppInfo(msg.data, msg.size);
        GotoTouchCalibrationFromApp();
        break;
    case IPC_MSG_ID_KDSCREEN_FACTORY:
        Log("IPC_MSG_ID_KDSCREEN_FACTORY");
        GuiIpcTakeAppInfo(msg.data, msg.size);
        GotoTouchCalibrationFromFactoryApp();
        break;
    case IPC_MSG_ID_KDSCREEN_SIMPLE_FACTORY:
        Log("IPC_MSG_ID_KDSCREEN_SIMPLE_FACTORY");
        GuiIpcTakeAppInfo(msg.data, msg.size);
        // A calibration under way stops first: its thread reads the panel and
        // draws, and the factory screen takes both over.
        if (CCalibration* calibration = GuiAppOf<CCalibration>(GUI_APP_CALIBRATION)) calibration->StopThread();
        if (appList.touch != nullptr) GuiAppDestroyTouchDrviver();
        // The path stays in the process: no environment write once threads run.
        TouchSetCalibFile("/mnt/blackbox/bin/default_pointercal");
        GuiAppInitTouchDrviver();
        GotoFactoryAppFromTouchCalibration();
        break;
    case IPC_MSG_ID_KDSCREEN_NOTIFICATION: {
        int type = Word(msg, 0);
        // The parameter counts only in a message of exactly 8 bytes. A 4-byte message gives 0, and
        // so does one of 12 bytes, although Word alone would have found a second word there.
        int param = msg.size == 8 ? Word(msg, 1) : 0;
        GuiDebug(2, "gui ipc msg : IPC_MSG_ID_KDSCREEN_NOTIFICATION. type:%d, param:%d\n", type, param);
        switch (type) {
        case 1:
        case 8:
        case 36:
        case 38:
        case 39:
        case 40:
        case 41:
            // The types listed above take the parameter along; for the others it is logged and
            // then dropped. Type 8 with parameter 3 becomes SetAppIDParam(0, 8, 3), type 5 with
            // parameter 3 becomes SetAppID(0, 5).
            SetAppIDParam(0, type, param);
            break;
        default:
            SetAppID(0, type);
            break;
        }
        break;
    }
    case IPC_MSG_ID_KDSCREEN_MOUSE_DOWN: {
        // Reset at the press and again at the release, so that what one touch leaves behind does
        // not carry over to the next. It has to come before the screen handles the press, or it
        // would wipe out what that handler sets.
        SetNoObjectTouchSoundProtect(0);
        MOUSE_MESSAGE m = {GUI_MSG_ID_UI_MOUSE_DOWN, Word(msg, 0), Word(msg, 1), Word(msg, 2), {0}};
        GuiDebug(3, "gui ipc msg : IPC_MSG_ID_KDSCREEN_MOUSE_DOWN x:%d, y:%d, interval:%d\n", m.x, m.y, m.interval);
        if (Active()) Active()->onMouseEvent(m);
        break;
    }
    case IPC_MSG_ID_KDSCREEN_MOUSE_UP: {
        MOUSE_MESSAGE m = {GUI_MSG_ID_UI_MOUSE_UP, Word(msg, 0), Word(msg, 1), Word(msg, 2), {0}};
        GuiDebug(3, "gui ipc msg : IPC_MSG_ID_KDSCREEN_MOUSE_UP x:%d, y:%d, interval:%d\n", m.x, m.y, m.interval);
        // Decides on the touch sound before the reset in the next line and before the screen sees
        // the release, so it goes by the state the press left. The sound is requested when the
        // protection is 0 and the touch sound setting is above 0.
        if (GetTouchSoundProtect() == 0 && GetTouchSoundValue() > 0) GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_GUI_TOUCH);
        SetNoObjectTouchSoundProtect(0);
        // Sent on each release, with or without the sound and even when no screen takes the event.
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE);
        if (Active()) Active()->onMouseEvent(m);
        TouchWaitClear();
        break;
    }
    case IPC_MSG_ID_KDSCREEN_GESTURE:
    case IPC_MSG_ID_KDSCREEN_GESTURE_END: {
        MOUSE_MESSAGE m;
        memset(&m, 0, sizeof(m));
        m.id = msg.id == IPC_MSG_ID_KDSCREEN_GESTURE ? GUI_MSG_ID_UI_GESTURE : GUI_MSG_ID_UI_GESTURE_END;
        // The copy is limited to the gesture field, and an empty payload copies nothing. After the
        // memset, parts that were not sent read as 0, as do x, y and the interval, so a screen
        // must not take a position from a gesture event.
        int bytes = msg.size < static_cast<int>(sizeof(m.gesture)) ? msg.size : static_cast<int>(sizeof(m.gesture));
        if (bytes > 0) memcpy(m.gesture, msg.data, bytes);
        GuiDebug(3, "gui ipc msg : IPC_MSG_ID_KDSCREEN_GESTURE type-%d\n", m.gesture[0]);
        if (Active()) Active()->onMouseEvent(m);
        TouchWaitClear();
        break;
    }
    case IPC_MSG_ID_KDSCREEN_RE_CALIBRATION:
        Log("IPC_MSG_ID_KDSCREEN_RE_CALIBRATION");
        UserEvent(GUI_MSG_ID_UI_RE_CALIBRATION);
        break;
    case IPC_MSG_ID_KDSCREEN_TIMER: {
        int id = Word(msg, 0);
        // The alive message is sent from here on purpose of its place: it goes out only while this
        // thread gets round to its messages, so a screen handler that hangs stops it too. App 1
        // also receives the tick as a timer event; other screens do not.
        if (id == GUI_TIMER_ID_GUI_ALIVE) {
            GuiSendAliveMsg();
            if (appList.activeId == 1 && Active()) Active()->onTimerEvent(TIMER_MESSAGE{id});
        } else {
            GuiDebug(4, "gui ipc msg : IPC_MSG_ID_KDSCREEN_TIMER - %ld\n", static_cast<long>(id));
            // The tick goes to the screen that is active now, which need not be the one that
            // started the timer, as a tick may still be queued when screens change. Screens should
            // therefore check the id.
            if (Active()) Active()->onTimerEvent(TIMER_MESSAGE{id});
        }
        break;
    }
    // These notices are logged and go no further; the active screen gets no event for them. A
    // screen that should react to one needs a case of its own with a GUI id.
    case IPC_MSG_ID_KDSCREEN_RESET:
    case IPC_MSG_ID_KDSCREEN_POWER_ON:
    case IPC_MSG_ID_KDSCREEN_POWER_OFF:
    case IPC_MSG_ID_KDSCREEN_SD_INSERT:
    case IPC_MSG_ID_KDSCREEN_SD_REMOVE:
    case IPC_MSG_ID_KDSCREEN_SD_EMPTY:
    case IPC_MSG_ID_KDSCREEN_SD_ERROR:
    case IPC_MSG_ID_KDSCREEN_SD_NOTSUPPORT:
    case IPC_MSG_ID_KDSCREEN_SD_FORMAT_START:
    case IPC_MSG_ID_KDSCREEN_SD_FORMAT_END:
    case IPC_MSG_ID_KDSCREEN_SAVE_SETTING:
    case IPC_MSG_ID_KDSCREEN_WIFI_DISCONNECTED:
    case IPC_MSG_ID_KDSCREEN_SCREENSHOT_SAVE:
        Log(IpcMsgName(msg.id));
        break;
    case IPC_MSG_ID_KDSCREEN_DRIVE_START:
    case IPC_MSG_ID_KDSCREEN_PARK_START:
    case IPC_MSG_ID_KDSCREEN_PARK_START_SLEEP:
        // Taken in first because the log line below prints from the stored copy, and because the
        // recording screen opened next can then read the current modes.
        GuiIpcTakeAppInfo(msg.data, msg.size);
        GuiDebug(2, "gui ipc msg : %s(realParkMode:%d,recordMode:%d)\n", IpcMsgName(msg.id),
                 GetBlackBoxAppInfo()->realParkMode, GetBlackBoxAppInfo()->recordMode);
        if (msg.id == IPC_MSG_ID_KDSCREEN_PARK_START_SLEEP)
            SetAppIDSleep(1);
        else
            SetAppID(1);
        break;
    case IPC_MSG_ID_KDSCREEN_DRIVE_STOP:
        InfoEvent(msg, GUI_MSG_ID_UI_RECORD_DRIVE_STOP);
        break;
    case IPC_MSG_ID_KDSCREEN_PARK_STOP:
        InfoEvent(msg, GUI_MSG_ID_UI_RECORD_PARK_STOP);
        break;
    case IPC_MSG_ID_KDSCREEN_LIVE_START:
        InfoEvent(msg, GUI_MSG_ID_UI_RECORD_LIVE_START);
        break;
    case IPC_MSG_ID_KDSCREEN_LIVE_STOP:
        InfoEvent(msg, GUI_MSG_ID_UI_RECORD_LIVE_STOP);
        break;
    case IPC_MSG_ID_KDSCREEN_GSENSOR_START:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_GSENSOR_START);
        break;
    // The names change on the way: an IPC _STOP for an event becomes a GUI _END, while drive, park
    // and live keep _STOP.
    case IPC_MSG_ID_KDSCREEN_GSENSOR_STOP:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_GSENSOR_END);
        break;
    case IPC_MSG_ID_KDSCREEN_MOTION_START:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_MOTION_START);
        break;
    case IPC_MSG_ID_KDSCREEN_MOTION_STOP:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_MOTION_END);
        break;
    case IPC_MSG_ID_KDSCREEN_MANUAL_START:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_MANUAL_START);
        break;
    case IPC_MSG_ID_KDSCREEN_MANUAL_STOP:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_MANUAL_END);
        break;
    case IPC_MSG_ID_KDSCREEN_SNAPSHOT_START:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_SNAPSHOT_START);
        break;
    case IPC_MSG_ID_KDSCREEN_SNAPSHOT_STOP:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_SNAPSHOT_END);
        break;
    case IPC_MSG_ID_KDSCREEN_LDWS_LEFT:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_LDWS_LEFT);
        break;
    case IPC_MSG_ID_KDSCREEN_LDWS_RIGHT:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_LDWS_RIGHT);
        break;
    case IPC_MSG_ID_KDSCREEN_LDWS_END:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_LDWS_END);
        break;
    case IPC_MSG_ID_KDSCREEN_FCWS:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_FCWS);
        break;
    case IPC_MSG_ID_KDSCREEN_FCWS_END:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_FCWS_END);
        break;
    case IPC_MSG_ID_KDSCREEN_STOP_GO:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_STOP_GO);
        break;
    case IPC_MSG_ID_KDSCREEN_STOP_GO_END:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_STOP_GO_END);
        break;
    case IPC_MSG_ID_KDSCREEN_RCWS:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_RCWS);
        break;
    case IPC_MSG_ID_KDSCREEN_RCWS_END:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_RCWS_END);
        break;
    case IPC_MSG_ID_KDSCREEN_PD_FRONT:
    case 2054:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_PD_FRONT);
        break;
    case IPC_MSG_ID_KDSCREEN_PD_REAR:
    case 2055:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_PD_REAR);
        break;
    // The end of the front and of the rear detection, and id 2056, all become the same event
    // without parameters. The screen cannot tell from it which side ended. Ids 2054 and 2055 are
    // likewise treated as the front and rear start.
    case IPC_MSG_ID_KDSCREEN_PD_END:
    case IPC_MSG_ID_KDSCREEN_PD_REAR_END:
    case 2056:
        InfoEvent(msg, GUI_MSG_ID_UI_EVENT_PD_END);
        break;
    case IPC_MSG_ID_KDSCREEN_RECORD_MENU_ON:
        Log("IPC_MSG_ID_KDSCREEN_RECORD_MENU_ON");
        GuiIpcTakeAppInfo(msg.data, msg.size);
        SetAppID(1, 1);
        break;
    case IPC_MSG_ID_KDSCREEN_MODE_CHANGE:
        InfoEvent(msg, GUI_MSG_ID_UI_MODE_CHANGE);
        break;
    case IPC_MSG_ID_KDSCREEN_UPDATE_SETTING:
        // Stores both values without an event, so the active screen is not told of the change.
        // Word 0 is the voice recording setting, word 1 the speaker volume, and a word that is
        // absent would be stored as 0.
        SetVoiceRecordValue(Word(msg, 0));
        SetSpeakerVolumeSettingValue(Word(msg, 1));
        break;
    case IPC_MSG_ID_KDSCREEN_EXIT_PLAY:
        Log("IPC_MSG_ID_KDSCREEN_EXIT_PLAY");
        UserEvent(GUI_MSG_ID_UI_EXIT_PLAY);
        break;
    case IPC_MSG_ID_KDSCREEN_LOADSETTING:
        Log("IPC_MSG_ID_KDSCREEN_LOADSETTING");
        SettingLoad(0);
        break;
    case IPC_MSG_ID_KDSCREEN_EXIT_SETTING:
        Log("IPC_MSG_ID_KDSCREEN_EXIT_SETTING");
        UserEvent(GUI_MSG_ID_UI_EXIT_SETTING);
        break;
    case IPC_MSG_ID_KDSCREEN_EXIT_SETTING_REQUEST_LIVE:
        GuiDebug(0, "gui ipc msg : IPC_MSG_ID_KDSCREEN_EXIT_SETTING_REQUEST_LIVE\n");
        UserEvent(GUI_MSG_ID_UI_EXIT_SETTING_REQUEST_LIVE);
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_CONNECT:
        InfoEvent(msg, GUI_MSG_ID_UI_GPS_CONNECT);
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_DISCONNECT:
        InfoEvent(msg, GUI_MSG_ID_UI_GPS_DISCONNECT);
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK:
        InfoEvent(msg, GUI_MSG_ID_UI_GPS_RECEIVE_OK);
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_TIME_SYNC:
        InfoEvent(msg, GUI_MSG_ID_UI_GPS_TIME_SYNC);
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_ACTIVATE:
        InfoEvent(msg, GUI_MSG_ID_UI_GPS_ACTIVATE);
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_SHOW:
        SpeedcamEvent(msg, GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW);
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_UPDATE:
        SpeedcamEvent(msg, GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE);
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_BLINK:
        SpeedcamEvent(msg, GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK);
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_DISAPPEAR:
        GuiDebug(3, "gui ipc msg : IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_DISAPPEAR\n");
        UserEvent(GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
        break;
    case IPC_MSG_ID_KDSCREEN_REAR_GEAR_ON:
        GuiDebug(3, "gui ipc msg : IPC_MSG_ID_KDSCREEN_REAR_GEAR_ON\n");
        UserEvent(GUI_MSG_ID_UI_REAR_GEAR_ON);
        break;
    case IPC_MSG_ID_KDSCREEN_REAR_GEAR_OFF:
        GuiDebug(3, "gui ipc msg : IPC_MSG_ID_KDSCREEN_REAR_GEAR_OFF\n");
        UserEvent(GUI_MSG_ID_UI_REAR_GEAR_OFF);
        break;
    case IPC_MSG_ID_KDSCREEN_TEMP_CLEAR:
        Log("IPC_MSG_ID_KDSCREEN_TEMP_CLEAR");
        UserEvent(GUI_MSG_ID_UI_TEMP_CLEAR);
        break;
    case IPC_MSG_ID_KDSCREEN_TEMP_LCD_OFF:
        Log("IPC_MSG_ID_KDSCREEN_TEMP_LCD_OFF");
        UserEvent(GUI_MSG_ID_UI_TEMP_LCD_OFF);
        break;
    case IPC_MSG_ID_KDSCREEN_TEMP_POWER_OFF:
        Log("IPC_MSG_ID_KDSCREEN_TEMP_POWER_OFF");
        UserEvent(GUI_MSG_ID_UI_TEMP_POWER_OFF);
        break;
    case IPC_MSG_ID_KDSCREEN_TEMP_AUTO_LCD_OFF_ENABLE:
        Log("IPC_MSG_ID_KDSCREEN_TEMP_AUTO_LCD_OFF_ENABLE");
        UserEvent(GUI_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE);
        break;
    case IPC_MSG_ID_KDSCREEN_TEMP_AUTO_LCD_OFF_DISABLE:
        Log("IPC_MSG_ID_KDSCREEN_TEMP_AUTO_LCD_OFF_DISABLE");
        UserEvent(GUI_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE);
        break;
    case IPC_MSG_ID_KDSCREEN_BATTERY_LOW_VOLTAGE:
        Log("IPC_MSG_ID_KDSCREEN_BATTERY_LOW_VOLTAGE");
        UserEvent(GUI_MSG_ID_UI_BATTERY_LOW_VOLTAGE);
        break;
    case IPC_MSG_ID_KDSCREEN_KEY_DOWN:
    case IPC_MSG_ID_KDSCREEN_KEY_UP: {
        Log(IpcMsgName(msg.id));
        KEY_MESSAGE key = {msg.id == IPC_MSG_ID_KDSCREEN_KEY_DOWN ? GUI_MSG_ID_UI_KEY_DOWN : GUI_MSG_ID_UI_KEY_UP,
                           Word(msg, 0)};
        if (Active()) Active()->onKeyEvent(key);
        break;
    }
    case IPC_MSG_ID_KDSCREEN_GOTO_PLAY:
        Log("IPC_MSG_ID_KDSCREEN_GOTO_PLAY");
        PlayerFileScan(0);
        SetAppID(4);
        break;
    case IPC_MSG_ID_KDSCREEN_GOTO_SETTING:
        Log("IPC_MSG_ID_KDSCREEN_GOTO_SETTING");
        SetAppID(6);
        break;
    case IPC_MSG_ID_KDSCREEN_GOTO_IMAGE:
        Log("IPC_MSG_ID_KDSCREEN_GOTO_IMAGE");
        SetAppID(8);
        break;
    case IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START:
    case IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_PAUSED:
    case IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_RESUME:
    case IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP:
    case IPC_MSG_ID_KDSCREEN_PLAYER_END_OF_FILE:
    case IPC_MSG_ID_KDSCREEN_PLAYER_BEGINING_OF_FILE:
    case IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR:
    case IPC_MSG_ID_KDSCREEN_PLAYER_THUMB_OK:
    case IPC_MSG_ID_KDSCREEN_PLAYER_THUMB_ERROR:
        // Maps nine ids with one subtraction: an id 3 above PLAY_START becomes the GUI id 3 above
        // its own PLAY_START. This holds only while both lists keep the same order and spacing.
        // Inserting an id in one list alone sends the wrong event without a compile error.
        PlayerEvent(msg, GUI_MSG_ID_UI_PLAYER_PLAY_START + (msg.id - IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START));
        break;
    case IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE:
        // Written out instead of calling PlayerEvent, which would log at level 2; here the line
        // and the dump go out at level 4. The screen handles the event before the dump, which
        // prints the stored copy.
        GuiIpcTakePlayerInfo(msg.data, msg.size);
        UserEvent(GUI_MSG_ID_UI_PLAYER_UPDATE);
        GuiDebug(4, "gui ipc msg : IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE\n");
        DumpPlayer();
        break;
    case IPC_MSG_ID_KDSCREEN_PLAYER_CH_CHANGE:
        PlayerEvent(msg, GUI_MSG_ID_UI_PLAYER_CH_CHANGE);
        break;
    case IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_SUCCESS:
        PlayerEvent(msg, GUI_MSG_ID_UI_PLAYER_CAPTURE_SUCCESS);
        break;
    case IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_FAIL:
        PlayerEvent(msg, GUI_MSG_ID_UI_PLAYER_CAPTURE_FAIL);
        break;
    case IPC_MSG_ID_KDSCREEN_FRONT_SENSOR_ERROR:
        UserEvent(GUI_MSG_ID_UI_FRONT_SENSOR_ERROR);
        break;
    case IPC_MSG_ID_KDSCREEN_REAR_SENSOR_ERROR:
        UserEvent(GUI_MSG_ID_UI_REAR_SENSOR_ERROR);
        break;
    case IPC_MSG_ID_KDSCREEN_NO_REAR_CAMERA:
        UserEvent(GUI_MSG_ID_UI_NO_REAR_CAMERA);
        break;
    // Known and deliberately without effect; the case keeps it from being logged as an unknown
    // message.
    case IPC_MSG_ID_KDSCREEN_SD_ERROR_FORMAT_REQUEST:
        break;
    case IPC_MSG_ID_KDSCREEN_TOUCH_INPUT: {
        // A tap injected by kdmain: press and release, no sound, no touch wait.
        MOUSE_MESSAGE down = {GUI_MSG_ID_UI_MOUSE_DOWN, Word(msg, 0), Word(msg, 1), 0, {0}};
        MOUSE_MESSAGE up = {GUI_MSG_ID_UI_MOUSE_UP, Word(msg, 0), Word(msg, 1), 0, {0}};
        if (Active()) Active()->onMouseEvent(down);
        // The active screen is looked up again because handling the press may have switched it.
        // The release then goes to the new screen, and the pointer used for the press is not
        // reused.
        if (Active()) Active()->onMouseEvent(up);
        break;
    }
    case IPC_MSG_ID_KDSCREEN_APPUPDATE:
        // Refreshes the stored record without an event. A screen sees the new values the next time
        // it reads them, so one that must react at once depends on the messages that go through
        // InfoEvent.
        GuiIpcTakeAppInfo(msg.data, msg.size);
        GuiDebug(4, "gui ipc msg : IPC_MSG_ID_KDSCREEN_APPUPDATE - %d\n", msg.size);
        DumpApp();
        break;
    case IPC_MSG_ID_KDSCREEN_GPS_SENSE_UPDATE: {
        int bytes = msg.size < GPS_SENSITIVITY_SIZE ? msg.size : GPS_SENSITIVITY_SIZE;
        // Copies straight into the stored block, limited to its size. A shorter payload overwrites
        // just the front and leaves older values behind it. The event below is sent in either
        // case.
        if (bytes > 0) memcpy(GetBlackBoxGPSSensitivityInfo(), msg.data, bytes);
        UserEvent(GUI_MSG_ID_UI_GPS_SENSE_UPDATE);
        break;
    }
    case IPC_MSG_ID_KDSCREEN_ENTER_SLEEP:
        GuiDebug(-1, "gui ipc msg : IPC_MSG_ID_KDSCREEN_ENTER_SLEEP\n");
        SetWakeupfromSleep(1);
        TouchWaitClear();
        break;
    case IPC_MSG_ID_KDSCREEN_EXIT_SLEEP:
        GuiDebug(-1, "gui ipc msg : IPC_MSG_ID_KDSCREEN_EXIT_SLEEP\n");
        TouchWaitClear();
        // Addresses the recording screen itself, whichever screen is active, and does nothing when
        // there is none. The speed camera update notice below works the same way.
        if (GuiGetRecordingApp()) GuiGetRecordingApp()->SleepInit();
        break;
    case IPC_MSG_ID_KDSCREEN_REAR_CAM_VERSION:
        GuiDebug(0, "gui ipc msg : IPC_MSG_ID_KDSCREEN_REAR_CAM_VERSION\n");
        break;
    case IPC_MSG_ID_KDSCREEN_SPEEDCAM_UPDATE:
        GuiDebug(0, "gui ipc msg : IPC_MSG_ID_KDSCREEN_SPEEDCAM_UPDATE\n");
        if (GuiGetRecordingApp()) GuiGetRecordingApp()->SetSpeedcamUpdateNoti(1);
        break;
    default:
        GuiDebug(-1, "gui ipc msg : Unknown msg - %ld\n", static_cast<long>(msg.id));
        break;
    }
}

}  // namespace

void* IPCGuiInterfaceThread(void* startMode)
{
    // The start mode is the pointer's own value and not something it points to, so the argument
    // must not be dereferenced or freed. Going through intptr_t first avoids a direct cast from
    // pointer to the narrower int.
    int mode = static_cast<int>(reinterpret_cast<intptr_t>(startMode));
    StartTimer(GUI_TIMER_ID_GUI_ALIVE, 1000);
    GuiDebug(0, "run IPC Gui Thread : %d\n", mode);
    // Runs on this thread and ahead of the loop, so that the first message already finds an active
    // screen. Messages that arrive meanwhile, alive ticks among them, are not handled until it
    // returns.
    FirstScreen(mode);
    while (g_guiIpcThreadRun) {
        // Back within 100 ms when nothing comes, to look at the run flag.
        IPC_MESSAGE msg;
        if (IPCMessageReceiveBlocked(&msg, IPC_MSG_TYPE_KDSCREEN) <= 0) continue;
        // While no app is active, messages are taken from the queue and discarded, not kept for
        // later. That includes IPC_MSG_ID_KDSCREEN_APP_CHANGE and the alive timer, so a message
        // cannot open a screen from this state and no alive message is sent in it.
        if (appList.activeId == -1) {
            GuiDebug(-1, "[ERROR] gui ipc msg : App ID is None. Skip msg - %ld\n", static_cast<long>(msg.id));
            continue;
        }
        HandleMessage(msg);
    }
    GuiDebug(0, "stop IPC Gui Thread\n");
    return nullptr;
}
