/*
 * Gives a screen one window, built by Show from a dark background and a label with the screen's
 * name. Reload calls Show, which clears m_exited; Exit deletes the window and sets the flag again.
 * While it is set, event handlers log and return 0, which is also the state before the first Show.
 * Key and touch presses and releases are logged and passed to the window; timer and user events
 * are only logged.
 */
#include "placeholder_app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui_msg.h"
#include "gui_resource.h"
#include "guiapi.h"
#include "platform_util.h"

namespace {

// The label of the window being drawn; all screens run on one thread.
char s_label[128] = "";

// Draws s_label rather than a text from the record, so it shows the name of the screen that called
// Show last.
int DrawLabel(void* surface, void** fonts, void* record, int, int flush)
{
    const QW_STRING* r = static_cast<const QW_STRING*>(record);
    UI_RECT box = {static_cast<int16_t>(r->x), static_cast<int16_t>(r->y), static_cast<uint16_t>(r->w),
                   static_cast<uint16_t>(r->h)};
    UI_COLOR white;
    GetGuiRGBColorByIndex(&white, 0);
    TTF_Font* font = fonts ? static_cast<TTF_Font*>(fonts[GetFontIndex(30)]) : nullptr;
    GuiDrawStringAlign(static_cast<SDL_Surface*>(surface), box, font, s_label, white, 1, 1);
    if (flush) GuiUpdateRect(static_cast<SDL_Surface*>(surface), box);
    return 1;
}

}  // namespace

CPlaceholderApp::CPlaceholderApp(int id, const char* name, void* surface, void** fonts, const char* debugVariable)
    : m_id(id), m_surface(surface), m_fonts(fonts), m_exited(1), m_window(nullptr)
{
    // The name is copied into an own 128-byte block, cut to 127 characters if longer. The pointer
    // stays null when the allocation fails, which Show and the destructor check.
    m_name = static_cast<char*>(bbMemAlloc(128));
    if (m_name != nullptr) {
        memset(m_name, 0, 128);
        snprintf(m_name, 128, "%s", name);
    }
    const char* level = getenv(debugVariable);
    // An unset variable gives level 0.
    m_debugLevel = level ? atoi(level) : 0;
    AppDebug(0, "%s, ID:%d, Dbg:%d\n", name, id, m_debugLevel);
}

CPlaceholderApp::~CPlaceholderApp()
{
    AppDebug(0, "~%s\n", m_name);
    // Exit frees the window before the name is released; the qualified call names this class's
    // version, as virtual calls in a destructor would not reach a derived one.
    CPlaceholderApp::Exit();
    if (m_name != nullptr) bbMemFree(m_name);
    m_name = nullptr;
}

int CPlaceholderApp::GetId()
{
    return m_id;
}

char* CPlaceholderApp::GetName()
{
    return m_name;
}

int CPlaceholderApp::Init()
{
    return 1;
}

// Only stores the new surface and fonts; a window that already exists is not rebuilt, so they take
// effect at the next Show.
int CPlaceholderApp::Reset(void* surface, void** fonts)
{
    m_surface = surface;
    m_fonts = fonts;
    return 1;
}

int CPlaceholderApp::Exit()
{
    // May be called repeatedly: the window is freed once, and "Exit" is logged only if the screen
    // was shown since the last call.
    if (m_window != nullptr) {
        delete m_window;
        m_window = nullptr;
    }
    if (!m_exited) AppDebug(0, "Exit\n");
    m_exited = 1;
    return 1;
}

int CPlaceholderApp::Update()
{
    return m_window != nullptr ? m_window->Update() : 0;
}

void CPlaceholderApp::Show()
{
    m_exited = 0;
    // Show may run again without Exit, so the previous window is freed first.
    delete m_window;
    m_window = new CWindowBase(0, "dummy ui", 0, 0, 800, 480, m_surface, m_fonts);
    QW_RECT background = {1, 0, 0, 800, 480, 0, {26, 26, 26}, 0, 0};
    m_window->AddComponent(QW_KIND_RECT, &background);
    QW_STRING label = {2, 0, 190, 800, 100, 0, {-1, -1, -1}, 1, 1, 30, {0, 0, 0}, {-1, -1, -1}, 0,
                       reinterpret_cast<intptr_t>(DrawLabel)};
    m_window->AddComponent(QW_KIND_STRING, &label);
    // Must be filled before DrawAll, because DrawLabel reads it while the window is drawn.
    snprintf(s_label, sizeof(s_label), "%s", m_name ? m_name : "");
    m_window->DrawAll(1);
}

int CPlaceholderApp::Reload()
{
    AppDebug(0, "Reload\n");
    Show();
    return 1;
}

int CPlaceholderApp::onKeyEvent(KEY_MESSAGE message)
{
    if (m_exited) {
        AppDebug(-1, "onKeyEvent. Already exit. Skip\n");
        return 0;
    }
    switch (message.id) {
    case GUI_MSG_ID_UI_KEY_DOWN:
        AppDebug(0, "KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d)\n", message.key);
        break;
    case GUI_MSG_ID_UI_KEY_UP:
        AppDebug(0, "KEY event : GUI_MSG_ID_UI_KEY_UP(%d)\n", message.key);
        break;
    default:
        AppDebug(0, "KEY event : Invalid KEY event - %ld\n", static_cast<long>(message.id));
        // An unknown key id stops here and does not reach the window.
        return 0;
    }
    return m_window != nullptr ? m_window->onKeyEvent(message) : 0;
}

int CPlaceholderApp::onTimerEvent(TIMER_MESSAGE message)
{
    if (m_exited) {
        AppDebug(-1, "onTimerEvent. Already exit. Skip\n");
        return 0;
    }
    AppDebug(0, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(message.id));
    return 0;
}

int CPlaceholderApp::onMouseEvent(MOUSE_MESSAGE message)
{
    if (m_exited) {
        AppDebug(-1, "onMouseEvent. Already exit. Skip\n");
        return 0;
    }
    switch (message.id) {
    case GUI_MSG_ID_UI_MOUSE_DOWN:
        AppDebug(0, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", message.x, message.y);
        break;
    case GUI_MSG_ID_UI_MOUSE_UP:
        AppDebug(0, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", message.x, message.y);
        break;
    // Gestures are logged and end here; only presses and releases go on to the window.
    case GUI_MSG_ID_UI_GESTURE:
    case GUI_MSG_ID_UI_GESTURE_END:
        AppDebug(0, "MOUSE event : GESTURE(%d) type-%d\n", message.id, message.gesture[0]);
        return 0;
    default:
        AppDebug(0, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
    return m_window != nullptr ? m_window->onMouseEvent(message) : 0;
}

int CPlaceholderApp::onUserEvent(USER_MESSAGE message)
{
    if (m_exited) {
        AppDebug(-1, "onUserEvent. Already exit. Skip\n");
        return 0;
    }
    AppDebug(0, "USER event : Not used USER event - %ld(%d, %d, %d, %d)\n", static_cast<long>(message.id),
             message.param1, message.param2, message.param3, message.param4);
    return 0;
}
