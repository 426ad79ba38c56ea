/*
 * Handles the touches and the idle timer of the folder screen. A release restarts the timer and
 * hands the id found by the window to OnButton, which goes live, opens the settings, or scans one
 * play type and opens the list. Reload builds the window and clears m_exited, Exit undoes both,
 * and the event handlers do nothing while Exited reports the screen as left. Both GotoLive and
 * GotoList call Exit before they hand over.
 */
#include "play_folder_menu.h"

#include <unistd.h>

#include <cstring>

#include "app_list.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "gui_player.h"
#include "placeholder_wnd.h"
#include "popup.h"
#include "timer_service.h"

namespace {

// The rows with type -1 are picked out by id in OnButton, so their type is never passed on to
// GotoList.
const struct {
    int id;
    const char* name;
    int type;   // play type, -1 for none
} kFolderButtons[] = {
    {2300, "PLAY_FOLDERMENU_ID_RETURN", -1}, {2301, "PLAY_FOLDERMENU_ID_ALL", 0},
    {2302, "PLAY_FOLDERMENU_ID_DRIVE", 1},   {2303, "PLAY_FOLDERMENU_ID_EVENT", 2},
    {2304, "PLAY_FOLDERMENU_ID_PARK", 3},    {2305, "PLAY_FOLDERMENU_ID_MANUAL", 4},
    {2306, "PLAY_FOLDERMENU_ID_SNAPSHOT", 5}, {2307, "PLAY_FOLDERMENU_ID_SETTING", -1},
};

}  // namespace

CPlayFolderMenu::CPlayFolderMenu(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_PLAYFOLDERMENU"), m_window(nullptr)
{
    memset(&m_appInfo, 0, sizeof(m_appInfo));
}

CPlayFolderMenu::~CPlayFolderMenu()
{
    CPlayFolderMenu::Exit();
}

int CPlayFolderMenu::Reload()
{
    AppDebug(0, "Reload\n");
    m_appInfo = *GetBlackBoxAppInfo();
    delete m_window;
    m_window = GuiComCreateDummyWnd(m_surface, m_fonts);
    if (m_window != nullptr) m_window->DrawAll(1);
    StartTimer(GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT, 60000);
    m_exited = 0;
    return 1;
}

int CPlayFolderMenu::Exit()
{
    // Exit can run twice, for example from GotoLive and then from the destructor. The flag only
    // keeps the log line from repeating.
    if (!m_exited) AppDebug(0, "Exit\n");
    m_exited = 1;
    delete m_window;
    m_window = nullptr;
    KillTimer(GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT);
    return 1;
}

int CPlayFolderMenu::Reset(void* surface, void** fonts)
{
    CScreenApp::Reset(surface, fonts);
    // The window was built on the old surface and fonts, so it is dropped here. The handlers
    // accept a null window until Reload builds the next one.
    delete m_window;
    m_window = nullptr;
    return 1;
}

void CPlayFolderMenu::GotoLive()
{
    Exit();
    CWindowBase* start = GuiComCreateRecordingStartWnd(m_surface, m_fonts, 0, 0, 800, 480);
    start->DrawAll(1);
    delete start;
    AppDebug(1, "%s ------> Exit Play Request(%d).\n", m_name, 0);
    GuiParamCommand(GUI_MSG_ID_UI_EXIT_PLAY_REQUEST, 0);
}

void CPlayFolderMenu::GotoList(int type)
{
    // Checked before Exit, so a bad type leaves the screen as it was.
    if (type < 0 || type > 5) {
        AppDebug(-1, "[Error] GotoList. Invalid Folder Type:%d\n", type);
        return;
    }
    Exit();
    // The scan comes first because it stores the type and zeroes currNum, which the list screen's
    // Reload then reads.
    PlayerFileScan(type);
    SetAppID(GUI_APP_PLAY_LIST);
}

void CPlayFolderMenu::OnButton(int id)
{
    for (const auto& b : kFolderButtons) {
        if (b.id != id) continue;
        AppDebug(0, "%s event\n", b.name);
        if (id == 2300)
            GotoLive();
        else if (id == 2307)
            SetAppID(GUI_APP_SETTING);
        else
            GotoList(b.type);
        return;
    }
    // An id that is not in the table ends here, and -1 only produces the error line.
    GotoList(-1);
}

int CPlayFolderMenu::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    switch (message.id) {
    case GUI_MSG_ID_UI_MOUSE_DOWN:
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", message.x, message.y);
        if (m_window == nullptr || m_window->onMouseEvent(message) <= 0) SetNoObjectTouchSoundProtect(1);
        return 1;
    case GUI_MSG_ID_UI_MOUSE_UP: {
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", message.x, message.y);
        // Restarted before the button acts, because GotoLive and GotoList kill this timer through
        // Exit and a later start would outlive the screen.
        StartTimer(GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT, 60000);
        int id = m_window != nullptr ? m_window->onMouseEvent(message) : 0;
        if (id > 0) {
            usleep(100 * 1000);
            OnButton(id);
        }
        return 1;
    }
    default:
        AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
}

int CPlayFolderMenu::onTimerEvent(TIMER_MESSAGE message)
{
    if (Exited("onTimerEvent")) return 0;
    if (message.id != GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT) {
        LogUnusedTimer(message);
        return 0;
    }
    AppDebug(0, "TIMER event : GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT\n");
    GotoLive();
    return 1;
}

int CPlayFolderMenu::onUserEvent(USER_MESSAGE message)
{
    if (Exited("onUserEvent")) return 0;
    LogUserEvent(message, 2);
    return 0;
}

int CPlayFolderMenu::onKeyEvent(KEY_MESSAGE message)
{
    if (Exited("onKeyEvent")) return 0;
    LogKey(message, 2);
    return 0;
}
