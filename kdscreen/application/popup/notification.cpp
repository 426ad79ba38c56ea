/*
 * Shows one notice at a time, chosen by a type number, and turns the user's answer or a timeout
 * into a command. Reload(type, param) leads to CreateWnd, which drops the old window, builds or
 * draws the new notice and starts any timer it needs. Key and mouse events meet in Input, which
 * passes them to the window and hands a released button's id to OnButton. Timer ticks either
 * refresh a picture in the window, beep, move on to another notice or send a command themselves.
 * m_window may be null while a notice is showing, since some types paint straight onto the
 * surface, so its users test it first.
 */
#include "notification.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "gui_resource.h"
#include "guiapi.h"
#include "placeholder_wnd.h"
#include "platform_util.h"
#include "popup.h"
#include "settings_getters.h"
#include "timer_service.h"

namespace {

// Key ids of the notices' questions.
enum {
    // Input gets these ids back from the window's event handler, and OnButton switches on them.
    // Only the first two are passed to a window from here, so the others must equal the ids that
    // the windows themselves return.
    FORMAT_POPUP_ID_YES = 400,
    FORMAT_POPUP_ID_NO = 401,
    NO_1CH_RECORD_ID = 412,
    YES_1CH_RECORD_ID = 413,
    FORMATFREE_FORMAT_ID_NO = 414,
    FORMATFREE_FORMAT_ID_YES = 415,
    FIRMWARE_UPGRADE_ID_OK = 416,
    FORMAT_SUCCESS_ID_OK = 417,
    FORMAT_FAIL_ID_OK = 418,
};

inline SDL_Surface* S(void* surface)
{
    return static_cast<SDL_Surface*>(surface);
}

}  // namespace

// Type 0 means no notice yet: Update draws nothing until CreateWnd has set a type and a window.
CNotification::CNotification(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_NOTIFICATION"), m_x(0), m_y(0), m_w(800), m_h(480), m_formatCard(0),
      m_type(0), m_window(nullptr)
{
    memset(m_data, 0, sizeof(m_data));
}

// Runs this class's own Exit by name. It may have run before, which does no harm because
// DeleteWindow leaves a null pointer behind.
CNotification::~CNotification()
{
    CNotification::Exit();
}

// Stops the timers that keep refreshing a picture. The timers behind questions and timeouts are
// not among them; those are stopped by the button, tick or follow-up notice that ends them.
void CNotification::KillNoticeTimers()
{
    KillTimer(GUI_TIMER_ID_POWERONUPDATE);
    KillTimer(GUI_TIMER_ID_UPGRADEUPDATE);
    KillTimer(GUI_TIMER_ID_RECORD_START_REFRESH);
}

// Clearing the pointer keeps the null tests in Update, Input and onTimerEvent valid, and makes a
// repeated call harmless.
void CNotification::DeleteWindow()
{
    delete m_window;
    m_window = nullptr;
}

int CNotification::Reset(void* surface, void** fonts)
{
    CScreenApp::Reset(surface, fonts);
    // The window was built with the former surface and fonts, so it can't be kept. Nothing is
    // rebuilt here: the notice returns only with another CreateWnd.
    DeleteWindow();
    return 1;
}

int CNotification::Exit()
{
    AppDebug(0, "Exit\n");
    m_exited = 1;
    DeleteWindow();
    KillNoticeTimers();
    return 1;
}

// Draws the whole window before updating it. Notices without a window are left as they were
// painted.
int CNotification::Update()
{
    if (m_type != 0 && m_window != nullptr) {
        m_window->DrawAll(0);
        m_window->Update();
    }
    return 1;
}

// Takes the screen back into use without choosing a notice; a window that still exists is kept and
// not redrawn.
int CNotification::Reload()
{
    KillNoticeTimers();
    m_exited = 0;
    return 1;
}

int CNotification::Reload(int type, int param)
{
    AppDebug(0, "Reload(type:%d, param:%d)\n", type, param);
    KillNoticeTimers();
    // A refused type returns 0 and leaves the former window and m_exited alone, though the refresh
    // timers have already been stopped.
    if (type < 1 || type > 60) return 0;
    CreateWnd(type, param);
    m_exited = 0;
    return 1;
}

void CNotification::SetData(const char* data, int length)
{
    // Clearing first means that shorter data leaves no tail of the former data. Null or a length
    // of 0 or less just empties the buffer, and longer data is cut to its size.
    memset(m_data, 0, sizeof(m_data));
    if (data == nullptr || length <= 0) return;
    memcpy(m_data, data, length < static_cast<int>(sizeof(m_data)) ? length : sizeof(m_data));
}

// The recorder's error line in a red strip across the middle of a cleared screen.
void CNotification::ErrorStrip(const char* text)
{
    UI_RECT screen = {static_cast<int16_t>(m_x), static_cast<int16_t>(m_y), static_cast<uint16_t>(m_w),
                      static_cast<uint16_t>(m_h)};
    // The area is cleared and shown before the strip is drawn, so nothing of an earlier notice
    // stays around the strip.
    GuiDrawFillRect(S(m_surface), screen, 0);
    GuiUpdateRect(S(m_surface), screen);
    // Centres a strip 50 high on a screen of 480: (480 - 50) / 2 = 215, so it covers rows 215 to
    // 264. Unlike the cleared area, it takes fixed numbers and not m_x to m_h.
    UI_RECT strip = {0, static_cast<int16_t>((480 - 50) / 2), 800, 50};
    GuiDrawFillRect(S(m_surface), strip, GetGuiColorByIndex(m_surface, 2));
    UI_COLOR colour;
    GetGuiRGBColorByIndex(&colour, 1);
    TTF_Font* font = m_fonts ? static_cast<TTF_Font*>(m_fonts[GetFontIndex(24)]) : nullptr;
    GuiDrawStringAlign(S(m_surface), strip, font, text, colour, 1, 1);
    GuiUpdateRect(S(m_surface), screen);
}

// Builds the notice for a type and shows it. The order matters: timers of the former notice stop
// first, then its window goes, so no refresh tick meant for the old notice is left running against
// the new window. Types that paint directly leave m_window null, which makes the Update at the end
// do nothing and Input return 0. OnButton and onTimerEvent also call this to pass from one notice
// to the next.
void CNotification::CreateWnd(int type, int param)
{
    KillNoticeTimers();
    m_type = type;
    DeleteWindow();
    void* s = m_surface;
    void** f = m_fonts;
    int x = m_x, y = m_y, w = m_w, h = m_h;
    // Room enough for each error line below: the longest fixed part has 29 characters and an int
    // adds at most 11.
    char text[64];
    memset(text, 0, sizeof(text));
    switch (type) {
    case 1:
        m_window = GuiComCreateSystemPowerOnWnd(s, f, x, y, w, h, param > 0 ? 1 : 0);
        // Each tick refreshes picture 3003 of this window in onTimerEvent, which checks for type
        // 1.
        StartTimer(GUI_TIMER_ID_POWERONUPDATE, 500);
        break;
    case 2:
        m_window = GuiComCreateSystemPowerOffWnd(s, f, x, y, w, h);
        break;
    case 3:
        m_window = GuiComCreateSystemResetWnd(s, f, x, y, w, h);
        break;
    case 4:
        m_window = GuiComCreateNoSDWnd(s, f, x, y, w, h);
        break;
    case 5:
        m_window = GuiComCreateSDErrorWnd(s, f, x, y, w, h);
        break;
    case 6:
        m_window = GuiComCreateSDMountErrorWnd(s, f, x, y, w, h);
        break;
    case 7:
        m_window = GuiComCreateNotSupportSDErrorWnd(s, f, x, y, w, h);
        break;
    case 8:
        // The window reports only a button id, so the card has to be remembered until OnButton
        // sends the format request. No other type writes it, so it survives the change to the
        // waiting notice.
        m_formatCard = param;
        m_window = GuiComCreateSDFormatConfirmWnd(s, f, x, y, w, h, FORMAT_POPUP_ID_YES, FORMAT_POPUP_ID_NO);
        break;
    case 9:
        m_window = GuiComCreateSDSelectWnd(s, f, x, y, w, h, 406, 407, 408, 409);
        break;
    case 10:
        m_window = GuiComCreateSDFormatWaitWnd(s, f, x, y, w, h, 1);
        break;
    case 12:
        m_window = GuiComCreateSDReverseWnd(s, f, x, y, w, h);
        break;
    case 13:
        m_window = GuiComCreateRecordingStartWnd(s, f, x, y, w, h);
        // The tick calls the window's plain Update, without naming a picture.
        StartTimer(GUI_TIMER_ID_RECORD_START_REFRESH, 100);
        break;
    case 14:
        m_window = GuiComCreateRecordingStopWnd(s, f, x, y, w, h);
        break;
    case 16:
        m_window = GuiComCreateBatCutSystemPowerOffWnd(s, f, x, y, w, h);
        break;
    case 17:
        m_window = GuiComCreateTempCutSystemPowerOffWnd(s, f, x, y, w, h);
        break;
    case 18:
        GuiComCreateFrontSensorErrorWnd(s, f, x, y, w, h);
        break;
    case 19:
        GuiComCreateRearSensorErrorWnd(s, f, x, y, w, h);
        break;
    case 20:
        GuiComCreateNoRearCameraWnd(s, f, x, y, w, h);
        break;
    case 21:
        m_window = GuiComCreateUpgradeWnd(s, f, x, y, w, h, 0);
        // Types 21 and 24 differ only in the last argument of the window and share this timer, so
        // onTimerEvent accepts both.
        StartTimer(GUI_TIMER_ID_UPGRADEUPDATE, 1000);
        break;
    case 22:
        AppDebug(0, "GUI_NOTIFICATION_UPGRADE_COMPLETE\n");
        m_window = GuiComCreateUpgradeCompleteWnd(s, f, x, y, w, h, 0);
        break;
    case 24:
        m_window = GuiComCreateUpgradeWnd(s, f, x, y, w, h, 1);
        StartTimer(GUI_TIMER_ID_UPGRADEUPDATE, 1000);
        break;
    case 25:
        AppDebug(0, "GUI_NOTIFICATION_UPGRADE_MODE_COMPLETE\n");
        m_window = GuiComCreateUpgradeCompleteWnd(s, f, x, y, w, h, 1);
        break;
    // Only fills the screen with colour 1; there is no window to draw or to take input.
    case 26: {
        UI_RECT screen = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h)};
        GuiDrawFillRect(S(s), screen, GetGuiColorByIndex(s, 1));
        GuiUpdateRect(S(s), screen);
        break;
    }
    // Two types share each of the next four windows, and the higher number of each pair passes 1
    // as the last argument: 27 gives 0 and 32 gives 1.
    case 27:
    case 32:
        m_window = GuiComCreateFrontInPopupWnd(s, f, x, y, w, h, type == 32 ? 1 : 0);
        break;
    case 28:
    case 33:
        m_window = GuiComCreateFrontOutPopupWnd(s, f, x, y, w, h, type == 33 ? 1 : 0);
        break;
    case 29:
    case 34:
        m_window = GuiComCreateRearInPopupWnd(s, f, x, y, w, h, type == 34 ? 1 : 0);
        break;
    case 30:
    case 35:
        m_window = GuiComCreateRearOutPopupWnd(s, f, x, y, w, h, type == 35 ? 1 : 0);
        break;
    // Shows two messages in turn. The rear-out window is drawn once beneath and deleted, then the
    // Wi-Fi message stands on top while GuiComSleep holds this call up. After that the rear-out
    // window is built again and stays as the lasting notice.
    case 31: {
        CWindowBase* rearOut = GuiComCreateRearOutPopupWnd(s, f, x, y, w, h, 0);
        rearOut->DrawAll(0);
        delete rearOut;
        m_window = GuiComCreateWIFIMessageWnd(s, f, x, y, w, h, 1);
        Update();
        GuiComSleep(2000);
        // The pointer is about to be overwritten, so the Wi-Fi window must be deleted here or it
        // would be lost.
        DeleteWindow();
        m_window = GuiComCreateRearOutPopupWnd(s, f, x, y, w, h, 0);
        Update();
        break;
    }
    // Types 36 to 41 differ only in their text; param is shown as the code where the line has one.
    case 36:
        snprintf(text, sizeof(text), "Encoder Start Error. Code:%d", param);
        ErrorStrip(text);
        break;
    case 37:
        snprintf(text, sizeof(text), "Encoder Stop Error");
        ErrorStrip(text);
        break;
    case 38:
        snprintf(text, sizeof(text), "Encoder Signal Error. Code:%d", param);
        ErrorStrip(text);
        break;
    case 39:
        snprintf(text, sizeof(text), "Encoder Callback Error. Code:%d", param);
        ErrorStrip(text);
        break;
    case 40:
        snprintf(text, sizeof(text), "Encoder Dead");
        ErrorStrip(text);
        break;
    case 41:
        snprintf(text, sizeof(text), "Encoder Error Report. Code:%d", param);
        ErrorStrip(text);
        break;
    case 42:
        m_window = GuiComCreateDriveToParkPopupWnd(s, f, x, y, w, h);
        // With any other sleep mode no timer is started, so picture 461 is not refreshed.
        if (GetSleepMode() == 0) StartTimer(GUI_TIMER_ID_POWERONUPDATE, 500);
        break;
    case 43:
        m_window = GuiComCreateParkToDrivePopupWnd(s, f, x, y, w, h);
        break;
    case 44:
        m_window = GuiComCreate1CHCheckPopupWnd(s, f, x, y, w, h);
        // If nobody answers, the tick sends the same command with 1, just as the yes button does.
        StartTimer(GUI_TIMER_ID_1CH_RECORD_CHECK_POPUP, 10000);
        break;
    case 45:
    case 46:
        m_window = GuiComCreateFirmupCheckPopupWnd(s, f, x, y, w, h, type == 46 ? 1 : 0);
        // The timeout sends the same command as the OK button, so the notice ends either way.
        StartTimer(GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP, 3000);
        break;
    case 47:
        // Unlike the other questions, this timer gives no answer: each tick only asks for a beep
        // and leaves the timer running until a button stops it.
        StartTimer(GUI_TIMER_ID_SD_FORMAT_CHECK, 10000);
        m_window = GuiComCreateFormatFreeFormatCheckPopupWnd(s, f, x, y, w, h);
        break;
    case 48:
        m_window = GuiComCreateFormatSuccessCheckPopupWnd(s, f, x, y, w, h);
        StartTimer(GUI_TIMER_ID_FORMAT_SUCCESS_CHECK_POPUP, 10000);
        break;
    case 49:
        m_window = GuiComCreateFormatFailCheckPopupWnd(s, f, x, y, w, h);
        StartTimer(GUI_TIMER_ID_FORMAT_FAIL_CHECK_POPUP, 10000);
        break;
    case 50:
    case 51:
        m_window = GuiComCreateSDPopupWnd(s, f, x, y, w, h, type == 50 ? 1 : 0);
        break;
    case 52:
        m_window = GuiComCreateSettingSaveWaitWnd(s, f, x, y, w, h);
        break;
    case 53:
        // If this runs out, onTimerEvent sends the timeout command. Types 57 and 58 stop it first,
        // as they replace this message.
        StartTimer(GUI_TIMER_ID_QRCODE_POPUP_TIMEOUT, 10000);
        m_window = GuiComCreateWIFIMessageWnd(s, f, x, y, w, h, 5);
        break;
    case 54:
        // First step of a chain: the session is marked on, this message shows, and when the timer
        // ticks onTimerEvent calls CreateWnd(58, 0) for the next one.
        SetWifiSessionStatus(true);
        StartTimer(GUI_TIMER_ID_QRCODE_POPUP_CONNECT, 2000);
        m_window = GuiComCreateWIFIMessageWnd(s, f, x, y, w, h, 0);
        break;
    case 55:
        m_window = GuiComCreateWIFIMessageWnd(s, f, x, y, w, h, 3);
        break;
    case 56:
        // The command that follows a removed dongle is sent by the tick, so the message has its
        // time on screen first.
        StartTimer(GUI_TIMER_ID_WIFI_POPUP_DONGLE_REMOVED, 10000);
        m_window = GuiComCreateWIFIMessageWnd(s, f, x, y, w, h, 4);
        break;
    case 57:
    case 58:
        KillTimer(GUI_TIMER_ID_QRCODE_POPUP_TIMEOUT);
        m_window = GuiComCreateWIFIMessageWnd(s, f, x, y, w, h, 2);
        break;
    default:
        // 11, 15, 23 and 59 on: nothing.
        break;
    }
    // Draws whatever window was made above; types 31 and 36 to 41 have already put their picture
    // on the screen by now.
    Update();
}

int CNotification::onKeyEvent(KEY_MESSAGE message)
{
    if (Exited("onKeyEvent")) return 0;
    return Input(message.id, message.key, 0, 0, true);
}

int CNotification::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    return Input(message.id, 0, message.x, message.y, false);
}

// Common path for keys and mouse, with isKey choosing which ids count as press and release.
// Returns the window's result: 1 or more is the id of a button, less means that none was hit.
// Buttons act on release only.
int CNotification::Input(int id, int key, int x, int y, bool isKey)
{
    int event = 0;
    bool press = id == (isKey ? GUI_MSG_ID_UI_KEY_DOWN : GUI_MSG_ID_UI_MOUSE_DOWN);
    bool release = id == (isKey ? GUI_MSG_ID_UI_KEY_UP : GUI_MSG_ID_UI_MOUSE_UP);
    KEY_MESSAGE keyMessage = {id, key};
    if (isKey) {
        // Events that are neither a press nor a release end here or in the mouse branch below,
        // before the window sees them.
        if (!LogKey(keyMessage, 2)) return 0;
    } else if (press) {
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", x, y);
    } else if (release) {
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", x, y);
    } else {
        AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(id));
        return 0;
    }
    // Notices painted without a window take no input.
    if (m_window == nullptr) return 0;
    MOUSE_MESSAGE mouse;
    // Clears the fields of the message that are not set below, so the window gets no stray values.
    memset(&mouse, 0, sizeof(mouse));
    mouse.id = id;
    mouse.x = x;
    mouse.y = y;
    int result = isKey ? m_window->onKeyEvent(keyMessage) : m_window->onMouseEvent(mouse);
    // A press is reported but starts no action. One that hits nothing sets the touch sound
    // protection; one that hits a button waits briefly.
    if (press) {
        if (result < 1)
            SetNoObjectTouchSoundProtect(1);
        else
            GuiComSleep(100);
        return result;
    }
    event = result;
    if (event < 1) return event;
    GuiComSleep(100);
    // Called only after the window's handler has returned, because OnButton may delete that window
    // through CreateWnd. Don't use m_window as the old window after this line; the id is held in a
    // local for that reason.
    OnButton(event);
    return event;
}

// Turns a button id into its command. Where a timer could answer the same question, it is killed
// before the command goes out, so a late tick can't send a second and perhaps different answer.
void CNotification::OnButton(int id)
{
    switch (id) {
    case FORMAT_POPUP_ID_YES:
        AppDebug(1, "Event : FORMAT_POPUP_ID_YES\n");
        // The waiting notice is put up before the request is sent, so it is already on screen when
        // the format begins. The card comes from m_formatCard, stored when the question was built.
        CreateWnd(10, 0);
        AppDebug(0, "%s ------> SD%d Format Request.\n", m_name, m_formatCard);
        GuiParamCommand(GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST, m_formatCard);
        break;
    case FORMAT_POPUP_ID_NO:
        AppDebug(1, "Event : FORMAT_POPUP_ID_NO\n");
        AppDebug(0, "%s ------> Format Cancel Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_SD_FORMAT_CANCEL);
        break;
    case NO_1CH_RECORD_ID:
    case YES_1CH_RECORD_ID:
        AppDebug(1, "Event : %s\n", id == NO_1CH_RECORD_ID ? "NO_1CH_RECORD_ID" : "YES_1CH_RECORD_ID");
        KillTimer(GUI_TIMER_ID_1CH_RECORD_CHECK_POPUP);
        // Yes sends 1 and no sends 0; the timeout counts as yes.
        GuiParamCommand(GUI_MSG_ID_UI_1CH_RECORD_CHECK_POPUP, id == YES_1CH_RECORD_ID ? 1 : 0);
        break;
    case FORMATFREE_FORMAT_ID_NO:
    case FORMATFREE_FORMAT_ID_YES:
        AppDebug(1, "Event : %s\n",
                 id == FORMATFREE_FORMAT_ID_NO ? "FORMATFREE_FORMAT_ID_NO" : "FORMATFREE_FORMAT_ID_YES");
        // Without this the beeps would go on after the answer.
        KillTimer(GUI_TIMER_ID_SD_FORMAT_CHECK);
        GuiParamCommand(GUI_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP, id == FORMATFREE_FORMAT_ID_YES ? 1 : 0);
        break;
    case FIRMWARE_UPGRADE_ID_OK:
        AppDebug(1, "Event : FIRMWARE_UPGRADE_ID_OK\n");
        KillTimer(GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP);
        GuiCommand(GUI_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP);
        break;
    case FORMAT_SUCCESS_ID_OK:
        AppDebug(1, "Event : FORMAT_SUCCESS_ID_OK\n");
        KillTimer(GUI_TIMER_ID_FORMAT_SUCCESS_CHECK_POPUP);
        GuiCommand(GUI_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP);
        break;
    case FORMAT_FAIL_ID_OK:
        AppDebug(1, "Event : FORMAT_FAIL_ID_OK\n");
        KillTimer(GUI_TIMER_ID_FORMAT_FAIL_CHECK_POPUP);
        GuiCommand(GUI_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP);
        break;
    default:
        // An id without a case only leaves a line on the console; the notice stays as it is.
        printf("%s Event ID Error - %d event\n", m_name, id);
        break;
    }
}

// Ticks fall into two kinds. Refresh ticks leave their timer running and need a window; timeout
// ticks kill their timer first, so they act once, and then send a command or change the notice.
// Returns 1 for unknown timers too.
int CNotification::onTimerEvent(TIMER_MESSAGE message)
{
    if (Exited("onTimerEvent")) return 0;
    switch (message.id) {
    case GUI_TIMER_ID_POWERONUPDATE:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_POWERONUPDATE\n");
        if (m_window == nullptr) {
            AppDebug(-1, "TIMER event : GUI_TIMER_ID_POWERONUPDATE. What!!! Null pointer Error\n");
            break;
        }
        // Two notices share this timer but refresh different pictures, so the type decides which
        // one is updated: 3003 for type 1, 461 for type 42.
        if (m_type == 1) m_window->Update(QW_KIND_IMAGE, 3003, 1);
        if (m_type == 42) m_window->Update(QW_KIND_IMAGE, 461, 1);
        break;
    case GUI_TIMER_ID_UPGRADEUPDATE:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_UPGRADEUPDATE\n");
        if (m_window == nullptr) {
            AppDebug(-1, "TIMER event : GUI_TIMER_ID_UPGRADEUPDATE. What!!! Null pointer Error\n");
            break;
        }
        if (m_type == 21 || m_type == 24) m_window->Update(QW_KIND_IMAGE, 3004, 1);
        break;
    case GUI_TIMER_ID_1CH_RECORD_CHECK_POPUP:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_1CH_RECORD_CHECK_POPUP\n");
        KillTimer(GUI_TIMER_ID_1CH_RECORD_CHECK_POPUP);
        // No answer in time is sent as 1, the value of YES_1CH_RECORD_ID.
        GuiParamCommand(GUI_MSG_ID_UI_1CH_RECORD_CHECK_POPUP, 1);
        break;
    case GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP\n");
        KillTimer(GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP);
        // The same command as FIRMWARE_UPGRADE_ID_OK; the receiver can't tell a timeout from a
        // press. The two format results below work alike.
        GuiCommand(GUI_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP);
        break;
    case GUI_TIMER_ID_FORMAT_SUCCESS_CHECK_POPUP:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_FORMAT_SUCCESS_CHECK_POPUP\n");
        KillTimer(GUI_TIMER_ID_FORMAT_SUCCESS_CHECK_POPUP);
        GuiCommand(GUI_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP);
        break;
    case GUI_TIMER_ID_FORMAT_FAIL_CHECK_POPUP:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_FORMAT_FAIL_CHECK_POPUP\n");
        KillTimer(GUI_TIMER_ID_FORMAT_FAIL_CHECK_POPUP);
        GuiCommand(GUI_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP);
        break;
    case GUI_TIMER_ID_RECORD_START_REFRESH:
        if (m_window == nullptr) {
            AppDebug(-1, "TIMER event : GUI_TIMER_ID_RECORD_START_REFRESH. What!!! Null pointer Error\n");
            break;
        }
        m_window->Update();
        break;
    case GUI_TIMER_ID_SD_FORMAT_CHECK:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_SD_FORMAT_CHECK\n");
        // The timer is not killed, so the beep comes back with each tick while the question is
        // open.
        GuiCommand(GUI_MSG_ID_UI_BEEP_SOUND);
        break;
    case GUI_TIMER_ID_QRCODE_POPUP_TIMEOUT:
        AppDebug(-1, "TIMER event : GUI_TIMER_ID_QRCODE_POPUP_TIMEOUT\n");
        KillTimer(GUI_TIMER_ID_QRCODE_POPUP_TIMEOUT);
        GuiCommand(GUI_MSG_ID_UI_QRCODE_TIMEOUT);
        break;
    case GUI_TIMER_ID_QRCODE_POPUP_CONNECT:
        AppDebug(-1, "TIMER event : GUI_TIMER_ID_QRCODE_POPUP_CONNECT\n");
        // CreateWnd stops only the refresh timers, so this one must be killed here or it would
        // build notice 58 again and again.
        KillTimer(GUI_TIMER_ID_QRCODE_POPUP_CONNECT);
        CreateWnd(58, 0);
        break;
    case GUI_TIMER_ID_WIFI_POPUP_DONGLE_REMOVED:
        AppDebug(-1, "TIMER event : GUI_TIMER_ID_WIFI_POPUP_DONGLE_REMOVED\n");
        KillTimer(GUI_TIMER_ID_WIFI_POPUP_DONGLE_REMOVED);
        GuiCommand(GUI_MSG_ID_UI_NETWORK_WIFI_MODULE_OFF);
        break;
    default:
        LogUnusedTimer(message);
        break;
    }
    return 1;
}

// User events are only logged; the 0 returned is the same as on an exited screen.
int CNotification::onUserEvent(USER_MESSAGE message)
{
    if (Exited("onUserEvent")) return 0;
    LogUserEvent(message, 2);
    return 0;
}
