// The live screen's menus and the ways out of the live view: the live-menu
// bar, the main menu and its pages, the requests to kdmain, the questions
// before playback and the settings, and the stop-first handshake that
// switches screens only once kdmain has stopped recording.
#include <cstdio>
#include <cstring>

#include "app_list.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "guiapi.h"
#include "live_overlay.h"
#include "placeholder_wnd.h"
#include "popup.h"
#include "recording.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "timer_service.h"

// ---- the bar and the pages ---------------------------------------------------

void CRecording::LiveMenuOn(int kind, int restartTimers)
{
    // Draws the live view with the bar on top and makes it the current step. The stored value is
    // one more than kind, so that kind 0 still reads as on. The background, icons and clock come
    // first, because the bar is painted over them.
    m_liveMenuOn = kind + 1;
    DisplayLive(0);
    DisplayIcon(0);
    DisplayDateTime(LIVE_GUI_STEP_LIVEMENU, 0);
    delete m_liveWnd;
    m_liveWnd = GuiComCreateLiveWnd(m_surface, m_fonts);
    m_liveWnd->DrawAll(0);
    Update();
    // Callers that return from a menu or a question pass 1 and start the idle time afresh. A
    // warning passes 0, so it does not prolong the bar's time.
    if (restartTimers > 0) {
        StartTimer(GUI_TIMER_ID_DATETIME, 500);
        // A parked unit hides the bar after 10 s whatever the setting is. While driving, a time of
        // 0 or less means the bar stays, so a timer still running has to be stopped.
        int hide = m_parkMode ? 10000 : m_liveMenuOffTime;
        if (hide > 0)
            StartTimer(GUI_TIMER_ID_LIVEMENU_OFF, hide);
        else
            KillTimer(GUI_TIMER_ID_LIVEMENU_OFF);
        KillTimers({11, 10, 26, 29, 32, 33, 36});
    }
    m_uiStatus = LIVE_GUI_STEP_LIVEMENU;
}

// Removes the bar by repainting the plain live view. m_liveWnd is not freed here; LiveMenuOP
// checks m_liveMenuOn first, so the old window gets no input, and the next LiveMenuOn replaces it.
void CRecording::LiveMenuOff(int restartLCDOff)
{
    m_liveMenuOn = 0;
    DisplayLive(0);
    DisplayIcon(0);
    DisplayDateTime(LIVE_GUI_STEP_LIVE, 0);
    Update();
    if (restartLCDOff > 0) {
        KillTimers({9, 11, 36});
        SetDisplayOff();
    }
    m_uiStatus = LIVE_GUI_STEP_LIVE;
    GuiComLiveRecordIcon();
}

// The usual way back to the live view: a permanent bar is drawn again, otherwise the plain view.
// restartTimers matters just for the first case.
void CRecording::LiveMenuBack(int restartTimers)
{
    if (m_menuAlwaysOn)
        LiveMenuOn(0, restartTimers);
    else
        LiveMenuOff(1);
}

// Repaints the icons and rebuilds the bar after a toggle, so its buttons show the new state. It
// leaves the background, the timers, m_liveMenuOn and m_uiStatus alone, which lets EventRedraw use
// it in several steps.
void CRecording::LiveMenuUpdate()
{
    DisplayIcon(0);
    DisplayDateTime(LIVE_GUI_STEP_LIVE, 0);
    Update();
    delete m_liveWnd;
    m_liveWnd = GuiComCreateLiveWnd(m_surface, m_fonts);
    m_liveWnd->DrawAll(1);
}

// Rebuilds a page over the live area and draws it.
void CRecording::ShowStepWindow(CWindowBase** slot, CWindowBase* window)
{
    // The slot owns its page, and the caller hands over a window that has already been created.
    // Null is allowed: the old page is still freed, the slot becomes null and nothing is drawn.
    delete *slot;
    *slot = window;
    if (window != nullptr) {
        window->DrawAll(0);
        window->Update();
    }
}

// Opens the main menu for 60 s. MainMenuOP also calls it after a toggle, to rebuild the page with
// the new state and give it a full minute again.
void CRecording::MainMenuOn()
{
    KillTimers({3, 9, 10});
    StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, 60000);
    ShowStepWindow(&m_mainMenuWnd, GuiComCreateMainMenuWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_uiStatus = LIVE_GUI_STEP_MAINMENU;
}

// Shares the exit timer of the main menu, so 60 s without input lead back to the bar.
void CRecording::WarningSettingOn()
{
    KillTimers({3, 9, 10});
    StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, 60000);
    ShowStepWindow(&m_warningValueWnd, GuiComCreateSettingWarningValueWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_uiStatus = LIVE_GUI_STEP_WARNING_SETTING;
}

// Asks before formatting the card in m_sdNum. The page uses the same slot and the same step as the
// card choice of SDSelectOn, so showing one replaces the other.
void CRecording::SDFormatConfirmOn()
{
    KillTimers({3, 9, 10});
    StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, 60000);
    ShowStepWindow(&m_sdFormatWnd,
                   GuiComCreateSDFormatConfirmWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, 400, 401));
    m_uiStatus = LIVE_GUI_STEP_SD_FORMAT_CONFIRM;
    AppDebug(0, "%s ------> SD%d Format Confirm.\n", m_name, m_sdNum);
}

// The choice between two cards. It sets the step of the format confirmation, so input for either
// page arrives under that one step.
void CRecording::SDSelectOn()
{
    KillTimers({3, 9, 10});
    StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, 60000);
    ShowStepWindow(&m_sdFormatWnd,
                   GuiComCreateSDSelectWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, 406, 407, 408, 409));
    m_uiStatus = LIVE_GUI_STEP_SD_FORMAT_CONFIRM;
}

// The wait page is drawn before the request goes out, so it is already up when kdmain starts. No
// exit timer is started here, since formatting can take longer than a menu's timeout.
void CRecording::SDFormat()
{
    KillTimers({3, 9, 11, 10});
    ShowStepWindow(&m_formatWaitWnd, GuiComCreateSDFormatWaitWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, 1));
    m_uiStatus = LIVE_GUI_STEP_FORMAT_WAIT;
    AppDebug(0, "%s ------> SD%d Format Request.\n", m_name, m_sdNum);
    GuiParamCommand(GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST, m_sdNum);
}

// The argument is not used. The page has an exit timer of its own, which returns to the bar after
// 60 s.
void CRecording::DisplaySysinfo(int)
{
    KillTimers({3, 9, 10, 11});
    StartTimer(GUI_TIMER_ID_SYSINFO_EXIT, 60000);
    ShowStepWindow(&m_sysInfoWnd, GuiComCreateSettingSystemInfoWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_uiStatus = LIVE_GUI_STEP_SYSINFO;
}

// Takes the same step as SettingOn, so a record-stop notice arriving in it makes StopRecord open
// the settings. The request differs: the front live view is switched off, where SettingOn asks for
// a recording stop. The step is set before the request is sent.
void CRecording::LiveViewSettingOn()
{
    KillTimers({3, 9, 11, 10});
    m_uiStatus = LIVE_GUI_STEP_SETTING_RECORD_STOP;
    GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_OFF);
}

// ---- the bar's input -----------------------------------------------------------------

int CRecording::LiveMenuOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse, int closeOnMiss)
{
    // Handles input on the bar; type 1 is a key, otherwise the mouse event counts. A press just
    // passes through the window and sets the touch-sound flags, and the action follows on the
    // release. Without a bar the result is 0.
    if (m_liveMenuOn == 0 || m_liveWnd == nullptr) return 0;
    bool press = type == 1 ? key.id == GUI_MSG_ID_UI_KEY_DOWN : mouse.id == GUI_MSG_ID_UI_MOUSE_DOWN;
    if (press) {
        int id = type == 1 ? m_liveWnd->onKeyEvent(key) : m_liveWnd->onMouseEvent(mouse);
        if (id == 100) SetNoObjectTouchSoundProtect(1);
        // These items, manual recording, the two voice switches and the speaker, set the
        // touch-sound protection already on the press.
        if (id == 101 || id == 106 || id == 107 || id == 114) SetTouchSoundProtect(1);
        return id;
    }
    // A release starts the idle time again, with the same rule as in LiveMenuOn.
    int hide = m_parkMode ? 10000 : m_liveMenuOffTime;
    if (hide > 0)
        StartTimer(GUI_TIMER_ID_LIVEMENU_OFF, hide);
    else
        KillTimer(GUI_TIMER_ID_LIVEMENU_OFF);
    int id = type == 1 ? m_liveWnd->onKeyEvent(key) : m_liveWnd->onMouseEvent(mouse);
    // The release hit no item. First a screen change may take it, if the caller allowed that, then
    // a touch on the small picture. If neither does, the bar is hidden, and with a permanent bar
    // the display is switched off too.
    if (id <= 0) {
        bool handled = closeOnMiss > 0 && StartScreenChange(0);
        if (!handled && type == 0) handled = PIPClickCheck(mouse.x, mouse.y);
        if (!handled) {
            LiveMenuOff(1);
            if (m_menuAlwaysOn) DisplayOff(1);
        }
        return id;
    }
    switch (id) {
    case 100:
        AppDebug(1, "Event : LIVEMENU_ID_NONE\n");
        break;
    case 101:
        AppDebug(1, "Event : LIVEMENU_ID_MANUAL\n");
        EventRequest(3);
        LiveMenuUpdate();
        break;
    case 102:
        AppDebug(1, "Event : LIVEMENU_ID_SNAPSHOT\n");
        EventRequest(4);
        LiveMenuUpdate();
        break;
    case 103:
        AppDebug(1, "Event : LIVEMENU_ID_CHANNEL\n");
        // Cycling through the picture layouts makes sense only with a rear camera connected;
        // without one the touch is logged and ignored.
        if (m_rearConnect) {
            PIPTypeChange(-1);
            LiveMenuUpdate();
        } else {
            AppDebug(-1, "Can't change pip.(%d)\n", m_rearConnect);
        }
        break;
    case 104:
        AppDebug(1, "Event : LIVEMENU_ID_MENU\n");
        // With m_secretOn set, SecretOn is asked first, and m_secretTarget notes where to go
        // afterwards: 0 settings, 1 playback, 2 main menu. The target must be set before the call.
        // If SecretOn returns 0, the page opens directly.
        if (m_secretOn) {
            m_secretTarget = 2;
            if (SecretOn(0)) break;
        }
        MainMenuOn();
        break;
    case 105:
        AppDebug(1, "Event : LIVEMENU_ID_WARNING\n");
        WarningSettingOn();
        break;
    case 106:
        AppDebug(1, "Event : LIVEMENU_ID_VOICE_OFF\n");
        VoiceRecordChange(0);
        LiveMenuUpdate();
        break;
    case 107:
        AppDebug(1, "Event : LIVEMENU_ID_VOICE_ON\n");
        VoiceRecordChange(1);
        LiveMenuUpdate();
        break;
    case 108:
        AppDebug(1, "Event : LIVEMENU_ID_SCREENSAVER. mode:%d\n", m_parkMode);
        if (m_parkMode) {
            SetDisplayOff();
        } else {
            // Also steers later idle times: with m_saverKind set, the LCD-off timer starts the
            // saver and does not turn the display off.
            m_saverKind = 1;
            DisplayScreenSaver(1);
        }
        break;
    case 109:
    case 130:
        if (id == 109) AppDebug(1, "Event : LIVEMENU_ID_PLAY\n");
        if (m_secretOn) {
            m_secretTarget = 1;
            if (SecretOn(0)) break;
        }
        DisplayPlayWait();
        break;
    case 110:
        AppDebug(1, "Event : LIVEMENU_ID_SETTING\n");
        if (m_secretOn) {
            m_secretTarget = 0;
            if (SecretOn(0)) break;
        }
        DisplaySettingWait();
        break;
    case 111:
        AppDebug(1, "Event : LIVEMENU_ID_PARKOFF_OFF\n");
        // The value runs against the label here: OFF passes 1 and ON passes 0, whereas the voice
        // items pass 0 for OFF.
        ParkOffChange(1);
        LiveMenuUpdate();
        break;
    case 112:
        AppDebug(1, "Event : LIVEMENU_ID_PARKOFF_ON\n");
        ParkOffChange(0);
        LiveMenuUpdate();
        break;
    case 113:
        AppDebug(1, "Event : LIVEMENU_ID_PIP\n");
        PIPPositionChange();
        LiveMenuUpdate();
        break;
    case 114:
        AppDebug(1, "Event : LIVEMENU_ID_SPEAKER\n");
        // SpeakerVolumeChange(1) rebuilds the bar itself, so LiveMenuUpdate is not needed.
        SpeakerVolumeChange(1);
        break;
    case 115:
        AppDebug(1, "Event : LIVEMENU_ID_WIFI_OFF\n");
        WifiOffRequest();
        LiveMenuUpdate();
        break;
    case 116:
        AppDebug(1, "Event : LIVEMENU_ID_WIFI_ON\n");
        WifiOn(1);
        LiveMenuUpdate();
        break;
    case 117:
        AppDebug(1, "Event : LIVEMENU_ID_VOLTAGE\n");
        // With GPS disconnected, state 0, the touch has no effect.
        if (m_gpsStatus != 0) {
            VoltageDisplayToggle();
            DisplayDateTime(m_uiStatus, 1);
        }
        break;
    case 118:
        AppDebug(1, "Event : LIVEMENU_ID_360_MODE\n");
        break;
    case 119:
        AppDebug(1, "Event : LIVEMENU_ID_360_MODE_MENU\n");
        break;
    case 120:
    case 121:
    case 122:
    case 123:
    case 124:
        AppDebug(0, "Event : LIVEMENU_ID_360_MODE\n");
        LiveMenuOff(1);
        break;
    case 125:
        AppDebug(1, "Event : LIVEMENU_ID_SD_FORMAT\n");
        SDFormatConfirmOn();
        break;
    case 126:
        AppDebug(1, "Event : LIVEMENU_ID_DRIVE\n");
        ChangeRecordMode(0);
        LiveMenuUpdate();
        break;
    case 127:
        AppDebug(1, "Event : LIVEMENU_ID_PARK\n");
        ChangeRecordMode(1);
        LiveMenuUpdate();
        break;
    case 128:
        AppDebug(1, "Event : LIVEMENU_ID_REC_START\n");
        LiveMenuUpdate();
        break;
    case 129:
        AppDebug(0, "Event : LIVEMENU_ID_REC_STOP\n");
        LiveMenuUpdate();
        break;
    case 131:
        AppDebug(1, "Event : LIVEMEMU_ID_LIVEVIEW_SETTING\n");
        LiveViewSettingOn();
        break;
    default:
        AppDebug(-1, "Event ID Error - %d event\n", id);
        break;
    }
    return id;
}

// Handles input on the main menu, with presses and releases split as in LiveMenuOP. A release on
// no item changes nothing except that the page stays for another 60 s.
int CRecording::MainMenuOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse)
{
    if (m_mainMenuWnd == nullptr) return 0;
    bool press = type == 1 ? key.id == GUI_MSG_ID_UI_KEY_DOWN : mouse.id == GUI_MSG_ID_UI_MOUSE_DOWN;
    int id = type == 1 ? m_mainMenuWnd->onKeyEvent(key) : m_mainMenuWnd->onMouseEvent(mouse);
    if (press) {
        if (id == 201 || id == 202 || id == 218) SetTouchSoundProtect(1);
        if (id <= 0) SetNoObjectTouchSoundProtect(1);
        return id;
    }
    // Restarted before the switch, so that an item which opens another page can still stop or
    // reset the timer afterwards.
    StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, 60000);
    switch (id) {
    case 200:
        AppDebug(1, "Event : MAINMENU_ID_PLAY\n");
        DisplayPlayWait();
        break;
    case 201:
        AppDebug(1, "Event : MAINMENU_ID_VOICE_OFF\n");
        VoiceRecordChange(0);
        MainMenuOn();
        break;
    case 202:
        AppDebug(1, "Event : MAINMENU_ID_VOICE_ON\n");
        VoiceRecordChange(1);
        MainMenuOn();
        break;
    case 203: {
        // A second card counts as present if kdmain reports a size above 0 for it. One card goes
        // straight to the confirmation, two go to the choice first.
        int cards = (m_appInfo && m_appInfo->sd2Size > 0) ? 2 : 1;
        AppDebug(1, "Event : MAINMENU_ID_FORMAT. sdNum:%d\n", cards);
        if (cards <= 1)
            SDFormatConfirmOn();
        else
            SDSelectOn();
        break;
    }
    case 204:
        AppDebug(1, "Event : MAINMENU_ID_DISPLAY\n");
        DisplayOff(1);
        break;
    case 205:
        AppDebug(1, "Event : MAINMENU_ID_SETTING\n");
        DisplaySettingWait();
        break;
    case 206:
        AppDebug(1, "Event : MAINMENU_ID_RETURN\n");
        LiveMenuOn(0, 1);
        break;
    case 207:
        AppDebug(1, "Event : MAINMENU_ID_WARNING\n");
        WarningSettingOn();
        break;
    case 208:
        AppDebug(1, "Event : MAINMENU_ID_OBD\n");
        break;
    case 209:
        AppDebug(1, "Event : MAINMENU_ID_MANUAL\n");
        EventRequest(3);
        // The event begins when kdmain reports its start; until then the menu just closes.
        LiveMenuBack(1);
        break;
    case 210:
        AppDebug(1, "Event : MAINMENU_ID_SYSINFO\n");
        DisplaySysinfo(1);
        break;
    case 211:
        AppDebug(1, "Event : MAINMENU_ID_TOUCH\n");
        TouchOn();
        break;
    case 212:
        AppDebug(1, "Event : MAINMENU_ID_KS_INTEGRITY\n");
        KSIntegrityOn();
        break;
    case 213:
        AppDebug(1, "Event : MAINMENU_ID_FRONT_REAR\n");
        if (!m_rearConnect)
            PIPTypeChange(2);
        else
            PIPTypeChange(m_rearNum > 3 ? 12 : m_rearNum == 3 ? 9 : m_rearNum == 2 ? 4 : 0);
        LiveMenuOn(0, 1);
        break;
    case 214:
        AppDebug(1, "Event : MAINMENU_ID_FRONT\n");
        PIPTypeChange(2);
        LiveMenuOn(0, 1);
        break;
    case 215:
        AppDebug(1, "Event : MAINMENU_ID_REAR\n");
        if (m_rearConnect) {
            PIPTypeChange(3);
            LiveMenuOn(0, 1);
        }
        break;
    case 216:
        AppDebug(1, "Event : MAINMENU_ID_RECORD\n");
        break;
    case 217:
        AppDebug(1, "Event : MAINMENU_ID_MEMORY\n");
        break;
    case 218:
        AppDebug(1, "Event : MAINMENU_ID_SPEAKER\n");
        SpeakerVolumeChange(2);
        break;
    default:
        if (id > 0) AppDebug(-1, "Event ID Error - %d event\n", id);
        break;
    }
    return id;
}

// ---- requests to kdmain -------------------------------------------------------------------

void CRecording::EventRequest(int kind)
{
    // Uses the kinds of EventStart, but merely asks. m_eventType and the record icon change when
    // kdmain's start notice arrives, so a refused request leaves no trace on the screen. Unknown
    // kinds are ignored.
    switch (kind) {
    case 1:
        AppDebug(0, "%s ------> %s GSENSOR Start Request.\n", m_name, ModeName());
        GuiCommand(GUI_MSG_ID_UI_EVENT_GSENSOR_START_REQUEST);
        break;
    case 2:
        AppDebug(0, "%s ------> MOTION Start Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_EVENT_MOTION_START_REQUEST);
        break;
    case 3:
        AppDebug(0, "%s ------> MANUAL Start Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_EVENT_MANUAL_START_REQUEST);
        break;
    case 4:
        AppDebug(0, "%s ------> SNAPSHOT Start Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_EVENT_SNAPSHOT_START_REQUEST);
        break;
    default:
        break;
    }
}

// Asks kdmain for driving (0) or parking (1). A request for the mode already in force is refused.
// m_parkMode is not changed here, so the screen goes on in the old mode until the switch has taken
// place.
void CRecording::ChangeRecordMode(int mode)
{
    if (mode == m_parkMode) {
        AppDebug(-1, "ChangeRecordMode Error:%d\n", mode);
        return;
    }
    if (mode == 0) {
        AppDebug(0, "%s ------> goto Drive\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_GOTO_DRIVE_REQUEST);
    } else {
        AppDebug(0, "%s ------> goto Park\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_GOTO_PARK_REQUEST);
    }
}

void CRecording::WifiOn(int on)
{
    if (on < 1) {
        WifiOffRequest();
        return;
    }
    AppDebug(0, "%s ------> Wifi On Request.\n", m_name);
    GuiParamCommand(GUI_MSG_ID_UI_WIFI_ON_REQUEST, 1);
}

void CRecording::WifiOffRequest()
{
    AppDebug(0, "%s ------> Wifi Off Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_WIFI_OFF_REQUEST);
}

// The value sent to kdmain is read back from the settings after the write, so both sides work with
// what the store returns, even if that differs from the argument.
void CRecording::ParkOffChange(int value)
{
    SetSettingUpdate();
    SetParkOffValue(value);
    AppDebug(0, "%s ------> ParkOff Change Request. : %d\n", m_name, GetParkOffValue());
    GuiParamCommand(GUI_MSG_ID_UI_PARKOFF_CHANGE, GetParkOffValue());
}

// Any nonzero argument becomes 1, so the field, the settings and kdmain get the same 0 or 1.
void CRecording::VoiceRecordChange(int on)
{
    m_voiceRecord = on != 0;
    SetSettingUpdate();
    SetVoiceRecordValue(m_voiceRecord);
    AppDebug(0, "%s ------> Voice Record Change Request. : %d\n", m_name, m_voiceRecord);
    GuiParamCommand(GUI_MSG_ID_UI_VOICE_SETTING_CHANGE, m_voiceRecord);
}

// Sets the layout given, or with a negative type moves on to the next one. The cycle depends on
// the rear cameras: one gives 0, 1, 2, 3 and back to 0; two give 2, 3, 7, 4; three give 2, 3, 7,
// 10, 9; four give 2, 3, 7, 10, 11, 12, 13. A layout without a successor stays.
void CRecording::PIPTypeChange(int type)
{
    int next = type;
    if (type < 0) {
        next = m_pipType;
        switch (m_pipType) {
        case 0:
            next = 1;
            break;
        case 1:
        case 4:
        case 6:
        case 8:
        case 9:
        case 13:
            next = 2;
            break;
        case 2:
            next = 3;
            break;
        case 3:
            // The second rear camera opens the longer path here; the tests at 7 and 10 do the same
            // for the third and the fourth.
            next = m_rearNum >= 2 ? 7 : 0;
            break;
        case 5:
            next = 6;
            break;
        case 7:
            next = m_rearNum >= 3 ? 10 : 4;
            break;
        case 10:
            next = m_rearNum >= 4 ? 11 : 9;
            break;
        case 11:
            next = 12;
            break;
        case 12:
            next = 13;
            break;
        default:
            break;
        }
    }
    m_pipType = next;
    SetPIPTypeValue(next);
    SetSettingUpdate();
    // Read back for the number of rear cameras, and this is what kdmain receives. m_pipType keeps
    // the value that was chosen.
    int stored = GetPIPTypeValue(m_rearNum);
    AppDebug(0, "%s ------> PIP Type Change Request(setType:%d, rearNum:%d) : %d/%d\n", m_name, type, m_rearNum, next,
             stored);
    GuiParamCommand(GUI_MSG_ID_UI_PIP_TYPE_CHANGE, stored);
}

void CRecording::PIPPositionChange(int position)
{
    m_pipPos = position;
    SetPIPPosValue(position);
    SetSettingUpdate();
    AppDebug(0, "%s ------> PIP Position Change Request(position:%d) : %d\n", m_name, position, GetPIPPosValue());
    GuiParamCommand(GUI_MSG_ID_UI_PIP_POSITION_CHANGE, position);
}

// Moves the small picture to its next place in the order 0, 1, 3, 2 and back to 0. A position
// outside 0 to 3 starts again at 0, so the table is not read out of bounds.
void CRecording::PIPPositionChange()
{
    static const int kNext[4] = {1, 3, 0, 2};
    PIPPositionChange(m_pipPos >= 0 && m_pipPos < 4 ? kNext[m_pipPos] : 0);
}

// Moves the volume one step on and reads the result back for the field and for kdmain. where tells
// which screen shows the button and must be redrawn: 0 the saver, 2 the main menu, anything else
// the bar.
void CRecording::SpeakerVolumeChange(int where)
{
    SetSpeakerVolumeStep(1);
    SetSettingUpdate();
    int v = GetSpeakerVolumeSettingValue();
    m_speakerVolume = v;
    AppDebug(0, "%s ------> Speaker Volume Change Request(volume:%d)\n", m_name, v);
    GuiParamCommand(GUI_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, v);
    if (where == 0) {
        GuiComLiveScreenSaverUpdate();
    } else if (where == 2) {
        MainMenuOn();
    } else {
        delete m_liveWnd;
        m_liveWnd = GuiComCreateLiveWnd(m_surface, m_fonts);
        m_liveWnd->DrawAll(1);
    }
}

// Only sends the request and returns at once. The switch goes on in StopRecord, when kdmain's stop
// notice comes in.
void CRecording::StopRecordRequest(int park, int stopType)
{
    AppDebug(0, "%s ------> %s Stop Request.(stopType:%d)\n", m_name, park ? "PARK" : "DRIVE", stopType);
    GuiCommand(park ? GUI_MSG_ID_UI_RECORD_PARK_STOP_REQUEST : GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST);
}

// Applies a choice from the warning page: 1086 turns settings 65, 67 and 66 off, 1094 turns them
// on, and 1087, 1088 and 1089 turn on 65, 67 and 66 alone, leaving the other two as they are.
// Setting 85, which StartWarning also reads, is not changed here.
void CRecording::WarningChange(int id)
{
    switch (id) {
    case 1086:
        SetAdasTypeValue(65, 0);
        SetAdasTypeValue(67, 0);
        SetAdasTypeValue(66, 0);
        m_adasOn = 0;
        LiveMenuOn(0, 1);
        break;
    case 1087:
    case 1088:
    case 1089:
        SetAdasTypeValue(id == 1087 ? 65 : id == 1088 ? 67 : 66, 1);
        m_adasOn = 1;
        LiveMenuOn(0, 1);
        break;
    case 1094:
        SetAdasTypeValue(65, 1);
        SetAdasTypeValue(67, 1);
        SetAdasTypeValue(66, 1);
        m_adasOn = 1;
        LiveMenuOn(0, 1);
        break;
    default:
        break;
    }
    // Runs for an unknown id as well, so kdmain is told to reload even if no value changed.
    SetSettingUpdate();
    AppDebug(0, "%s ------> Warning Change Request. : %d\n", m_name, id);
    GuiCommand(GUI_MSG_ID_UI_WARNING_SETTING_CHANGE);
}

// ---- leaving the live view ------------------------------------------------------------------

// A question before leaving: a warning and the speed-camera box give way,
// and the question answers itself after 10 s.
void CRecording::ShowQuestion(CWindowBase** slot, CWindowBase* window, int step, int timer)
{
    // The caller has to save m_returnStatus beforehand, because the step is overwritten here. The
    // timer is started after the others are stopped, and its handler calls the matching Clear
    // method with answer 0.
    ShowStepWindow(slot, window);
    m_uiStatus = step;
    KillTimers({9, 11, 10});
    StartTimer(timer, 10000);
}

// Asks before playback. m_returnStatus is read after the box is closed:
// DisappearSpeedCamMessage(0) turns its step into live, so the question does not try to return to
// a box that is gone.
void CRecording::DisplayPlayWait()
{
    StopWarning(0);
    DisappearSpeedCamMessage(0);
    m_returnStatus = m_uiStatus;
    ShowQuestion(&m_playWaitWnd, GuiComCreatePlayCheckPopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h),
                 LIVE_GUI_STEP_PLAY_WAIT, GUI_TIMER_ID_PLAY_WAIT);
    GuiCommand(GUI_MSG_ID_UI_GUI_EFFECT_SOUND);
}

void CRecording::DisplaySettingWait()
{
    StopWarning(0);
    DisappearSpeedCamMessage(0);
    int from = m_uiStatus;
    // The two saver variants are reduced to the plain saver, since that is the value
    // ClearSettingWait compares with when it goes back.
    m_returnStatus = (from == LIVE_GUI_STEP_SAVER_WARNING_NOTI || from == LIVE_GUI_STEP_SAVER_SPEEDCAM_SHOW)
                         ? LIVE_GUI_STEP_SCREEN_SAVER
                         : from;
    ShowQuestion(&m_settingWaitWnd, GuiComCreateSettingCheckPopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h),
                 LIVE_GUI_STEP_SETTING_WAIT, GUI_TIMER_ID_SETTING_WAIT);
    GuiCommand(GUI_MSG_ID_UI_GUI_EFFECT_SOUND);
}

// Asks whether to register the setup helper. It shares the timer of the settings question, so that
// timer's handler has to close both.
void CRecording::DisplaySetupHelperRegister()
{
    AppDebug(0, "DisplaySetupHelperRegister\n");
    StopWarning(0);
    DisappearSpeedCamMessage(0);
    m_returnStatus = m_uiStatus;
    ShowQuestion(&m_setupHelperWnd, GuiComCreateAngleCheckPopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h),
                 LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT, GUI_TIMER_ID_SETTING_WAIT);
    GuiCommand(GUI_MSG_ID_UI_GUI_SETUPHELPER_SOUND);
}

// Closes the playback question. An answer above 0 goes on to playback, 0 is a no or a timeout and
// returns to the saver or the bar, and -1 just closes it for a caller that draws the next screen
// itself.
void CRecording::ClearPlayWait(int answer)
{
    KillTimer(GUI_TIMER_ID_PLAY_WAIT);
    delete m_playWaitWnd;
    m_playWaitWnd = nullptr;
    // The timer and the window are cleared in any case, but if another screen has taken over
    // meanwhile, the answer must not change it.
    if (m_uiStatus != LIVE_GUI_STEP_PLAY_WAIT) return;
    if (answer > 0)
        PlayOn(0);
    else if (answer == 0 && m_returnStatus == LIVE_GUI_STEP_SCREEN_SAVER)
        DisplayScreenSaver(1);
    else if (answer == 0)
        LiveMenuOn(0, 1);
}

// Works like ClearPlayWait, with the settings as the goal of a yes.
void CRecording::ClearSettingWait(int answer)
{
    KillTimer(GUI_TIMER_ID_SETTING_WAIT);
    delete m_settingWaitWnd;
    m_settingWaitWnd = nullptr;
    if (m_uiStatus != LIVE_GUI_STEP_SETTING_WAIT) return;
    if (answer > 0)
        SettingOn();
    else if (answer == 0 && m_returnStatus == LIVE_GUI_STEP_SCREEN_SAVER)
        DisplayScreenSaver(1);
    else if (answer == 0)
        LiveMenuOn(0, 1);
}

// Unlike the other two questions a yes does not leave the live view: the choice is stored and sent
// to kdmain, and the screen then goes back just as for a no. Answer -1 closes the question without
// either.
void CRecording::ClearSetupHelperRegister(int answer)
{
    AppDebug(0, "ClearSetupHelperRegister. yes:%d\n", answer);
    KillTimer(GUI_TIMER_ID_SETTING_WAIT);
    delete m_setupHelperWnd;
    m_setupHelperWnd = nullptr;
    if (m_uiStatus != LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT) return;
    if (answer > 0) {
        SetSetuphelperValue(1);
        AppDebug(0, "%s ------> SetupHelper Register Request(%d).\n", m_name, 1);
        GuiParamCommand(GUI_MSG_ID_UI_SETUPHELPER_REGISTER_REQUEST, 1);
    }
    if (answer >= 0) {
        if (m_returnStatus == LIVE_GUI_STEP_SCREEN_SAVER)
            DisplayScreenSaver(1);
        else
            LiveMenuOn(0, 1);
    }
}

// Every way out first asks kdmain to stop recording; StopRecord goes on.
void CRecording::RecordStopOn(int step)
{
    // The step says which screen is wanted and must be set before the request, because StopRecord
    // finds the goal there alone. The menu timers are stopped so that none of them replaces the
    // wait page before the answer comes.
    KillTimers({3, 9, 11, 10});
    ShowStepWindow(&m_recordStopWnd, GuiComCreateRecordingStopWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_uiStatus = step;
    StopRecordRequest(m_parkMode, step);
}

// playKind has to be kept in a field, since the list is chosen only after the recording has
// stopped. StopRecord translates it into a list number.
void CRecording::PlayOn(int playKind)
{
    m_playListKind = playKind;
    RecordStopOn(LIVE_GUI_STEP_PLAY_RECORD_STOP);
}

void CRecording::SettingOn()
{
    RecordStopOn(LIVE_GUI_STEP_SETTING_RECORD_STOP);
}

void CRecording::KSIntegrityOn()
{
    RecordStopOn(LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP);
}

void CRecording::TouchOn()
{
    RecordStopOn(LIVE_GUI_STEP_TOUCH_RECORD_STOP);
}

void CRecording::SetupHelperOn()
{
    RecordStopOn(LIVE_GUI_STEP_SETUPHELER_RECORD_STOP);
}

// Sets layout 2 before the live view is left, for playback and the settings. It does nothing if
// m_startLive is 0. The stored layout setting is not touched, in contrast to PIPTypeChange.
void CRecording::ResetCameraView()
{
    if (m_startLive == 0) return;
    m_pipType = 2;
    StartScreenInit(0);
}

// Finishes the switch begun by RecordStopOn or LiveViewSettingOn. In any other step a stop was not
// requested from this screen, so the notice is just logged.
void CRecording::StopRecord(int park)
{
    AppDebug(0, "%s ------> %s Stopped. (status:%d)\n", m_name, park ? "PARK" : "DRIVE", m_uiStatus);
    switch (m_uiStatus) {
    case LIVE_GUI_STEP_PLAY_RECORD_STOP: {
        ResetCameraView();
        ShowStepWindow(&m_prepareWaitWnd, GuiComCreatePrepareWaitWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
        // Maps play kinds to list numbers: 0 to 0, 1 to 2, 2 to 3, 3 to 1 and 4 to 7. Kind 5 gives
        // 7 if the sleep mode is on and 8 if not; any other kind falls back to list 0.
        static const int kList[5] = {0, 2, 3, 1, 7};
        int list = 0;
        if (m_playListKind >= 0 && m_playListKind <= 4)
            list = kList[m_playListKind];
        else if (m_playListKind == 5)
            list = GetSleepMode() > 0 ? 7 : 8;
        // The scan is started before the application changes, with the prepare page already on the
        // screen.
        PlayerFileScan(list);
        SetAppID(GUI_APP_PLAY_LIST);
        break;
    }
    case LIVE_GUI_STEP_SETTING_RECORD_STOP:
        ResetCameraView();
        SetAppID(GUI_APP_SETTING);
        break;
    case LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP:
        GotoKSIntegrityFromRecordingApp(3);
        break;
    case LIVE_GUI_STEP_TOUCH_RECORD_STOP:
        GotoTouchCalibrationFromRecordingApp();
        break;
    case LIVE_GUI_STEP_SETUPHELER_RECORD_STOP:
        GotoSetuphelperFromRecordingApp();
        break;
    default:
        break;
    }
}

// ---- the parking-event summary --------------------------------------------------------------

int CRecording::ParkEventCheck()
{
    // Opens the summary of what happened while parked and returns 1 if it did. At least one impact
    // is needed: motion events alone, or missing info from kdmain, give 0 and leave the screen as
    // it is.
    const KDMAIN_INFO* a = m_appInfo;
    if (a == nullptr || a->parkGsensorEventNum < 1) return 0;
    SetParkEventInfo(a->parkGsensorEventNum, a->parkMotionEventNum, a->parkOnTime, a->parkOffTime);
    SetParkAI2EventInfo(reinterpret_cast<const char*>(a->parkImproveCount));
    DisplayParkEventNoti(a->parkGsensorEventNum, a->parkMotionEventNum);
    return 1;
}

// Shows the summary for 30 s. Other notices are cleared with mode 0, since the step is set here.
void CRecording::DisplayParkEventNoti(int impactCount, int motionCount)
{
    StopSystemNoti(0);
    StopWarning(0);
    DisappearSpeedCamMessage(0);
    DisplayLive(0);
    StartTimer(GUI_TIMER_ID_PARK_EVENT_NOTI, 30000);
    ShowStepWindow(&m_parkEventWnd, GuiComLiveEventInfo(m_surface, m_fonts, impactCount, motionCount));
    m_uiStatus = LIVE_GUI_STEP_PARK_EVENT_NOTI;
    // Twice as fast as on the live view, for the image that OnStatusRefresh updates in this step.
    // LiveMenuOn with restartTimers sets the period back to 500 ms.
    StartTimer(GUI_TIMER_ID_DATETIME, 250);
}

// Handles input on the summary. A press outside the buttons closes it at once, while the buttons
// act on the release, which also renews the 30 s.
int CRecording::ParkEventOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse)
{
    bool press = type == 1 ? key.id == GUI_MSG_ID_UI_KEY_DOWN : mouse.id == GUI_MSG_ID_UI_MOUSE_DOWN;
    if (press) {
        int id = StepWindowInput(m_parkEventWnd, type, key, mouse);
        if (id <= 0) StopParkEventNoti(1);
        return id;
    }
    AppDebug(1, "Event : LIVE_GUI_STEP_PARK_EVENT_NOTI\n");
    if (m_parkEventWnd == nullptr) {
        StopParkEventNoti(1);
        return 0;
    }
    StartTimer(GUI_TIMER_ID_PARK_EVENT_NOTI, 30000);
    int id = type == 1 ? m_parkEventWnd->onKeyEvent(key) : m_parkEventWnd->onMouseEvent(mouse);
    static const struct {
        int id;
        const char* name;
        int kind;   // the play list it opens, -1 none
    } kIds[] = {
        {423, "OK", 0},       {424, "LIVE", -1},      {425, "RETURN", -1},  {426, "EVENT", 1},
        {427, "MOTION", 2},   {428, "PARK_EVT", 4},   {429, "PARK_ALL", 3}, {430, "PARK_AI", 5},
    };
    // Looks up the button that was released. Example: 428 has kind 4, which PlayOn stores and
    // StopRecord turns into list 7.
    for (const auto& k : kIds) {
        if (k.id != id) continue;
        AppDebug(1, "Event : PARK_EVENT_INFO_ID_%s\n", k.name);
        // Buttons without a list just close the summary. With m_secretOn set the others do too, so
        // playback is then not reached from here.
        if (k.kind < 0 || m_secretOn) {
            StopParkEventNoti(1);
        } else {
            // Closed with 0, because PlayOn puts up its own page right away.
            StopParkEventNoti(0);
            PlayOn(k.kind);
        }
        return id;
    }
    if (id > 0) AppDebug(-1, "Ui step ID Error - %d event\n", id);
    return id;
}

// Ends the summary. How 0 leaves the screen to the caller, 1 goes on to the pending speed-camera
// update popup or else to the bar, and 2 returns to the usual live view. The update popup thus
// waits until the summary is gone.
void CRecording::StopParkEventNoti(int how)
{
    KillTimer(GUI_TIMER_ID_PARK_EVENT_NOTI);
    delete m_parkEventWnd;
    m_parkEventWnd = nullptr;
    if (how == 1) {
        if (m_speedcamUpdateState)
            StartSystemNoti(427);
        else
            LiveMenuOn(0, 1);
    } else if (how == 2) {
        LiveMenuBack(1);
    }
}

// Carries out the buttons on the screen saver. The small switches leave the saver up and some
// refresh its icons; playback and settings open their question, which goes back to the saver on a
// no. The result is 0 for all ids.
int CRecording::onMouseEventScreenSaverProc(int id)
{
    switch (id) {
    case 132:
        AppDebug(1, "Event : SAVERMENU_ID_MANUAL\n");
        EventRequest(3);
        GuiComLiveScreenSaverUpdate();
        break;
    case 133:
        AppDebug(1, "Event : SAVERMENU_ID_VOICE_OFF\n");
        VoiceRecordChange(0);
        GuiComLiveScreenSaverUpdate();
        break;
    case 134:
        AppDebug(1, "Event : SAVERMENU_ID_VOICE_ON\n");
        VoiceRecordChange(1);
        GuiComLiveScreenSaverUpdate();
        break;
    case 135:
        AppDebug(1, "Event : SAVERMENU_ID_PARKOFF_OFF\n");
        ParkOffChange(1);
        break;
    case 136:
        AppDebug(1, "Event : SAVERMENU_ID_PARKOFF_ON\n");
        ParkOffChange(0);
        break;
    case 137:
        AppDebug(1, "Event : SAVERMENU_ID_PLAY\n");
        if (m_secretOn) {
            m_secretTarget = 1;
            // Passes 1 where the bar passes 0, which tells SecretOn that the request came from the
            // saver.
            if (SecretOn(1)) break;
        }
        DisplayPlayWait();
        break;
    case 138:
        AppDebug(1, "Event : SAVERMENU_ID_SETTING\n");
        if (m_secretOn) {
            m_secretTarget = 0;
            if (SecretOn(1)) break;
        }
        DisplaySettingWait();
        break;
    case 139:
        AppDebug(1, "Event : SAVERMENU_ID_REAR_VIEW\n");
        break;
    default:
        AppDebug(-1, "Event ID Error - %d event\n", id);
        break;
    }
    return 0;
}
