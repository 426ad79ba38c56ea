/*
 * Keeps the common state of a screen and writes its log lines. Handlers of a derived screen are
 * meant to ask Exited() first and leave when it returns true, then log their message through the
 * key, event or timer helper. Surface and fonts are only borrowed: Reset() swaps the pointers and
 * frees nothing.
 */
#include "screen_app.h"

#include <cstdio>
#include <cstring>

#include "debug_print.h"
#include "gui_msg.h"
#include "platform_util.h"

// m_exited starts at 1, so Exited() reports true until a derived screen clears the flag.
CScreenApp::CScreenApp(int id, const char* name, void* surface, void** fonts, const char* debugVariable)
    : m_id(id), m_surface(surface), m_fonts(fonts), m_exited(1)
{
    // The screen owns this copy of the name, cut to 127 characters. It stays null when the
    // allocation fails, so users of GetName() must expect that.
    m_name = static_cast<char*>(bbMemAlloc(128));
    if (m_name != nullptr) snprintf(m_name, 128, "%s", name);
    m_debugLevel = DebugLevelFromEnv(debugVariable);
    AppDebug(0, "%s, ID:%d, Dbg:%d\n", name, id, m_debugLevel);
    AppDebug(0, "Init\n");
}

CScreenApp::~CScreenApp()
{
    AppDebug(0, "~%s\n", m_name ? m_name : "");
    bbMemFree(m_name);
    m_name = nullptr;
}

int CScreenApp::GetId()
{
    return m_id;
}

char* CScreenApp::GetName()
{
    return m_name;
}

int CScreenApp::Init()
{
    AppDebug(0, "Init\n");
    return 1;
}

int CScreenApp::Reset(void* surface, void** fonts)
{
    AppDebug(0, "Reset\n");
    m_surface = surface;
    m_fonts = fonts;
    return 1;
}

int CScreenApp::Update()
{
    return 1;
}

bool CScreenApp::Exited(const char* handler)
{
    if (!m_exited) return false;
    AppDebug(-1, "%s. Already exit. Skip\n", handler);
    return true;
}

int CScreenApp::LogKey(KEY_MESSAGE message, int level)
{
    switch (message.id) {
    case GUI_MSG_ID_UI_KEY_DOWN:
        AppDebug(level, "KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d)\n", message.key);
        return 1;
    case GUI_MSG_ID_UI_KEY_UP:
        AppDebug(level, "KEY event : GUI_MSG_ID_UI_KEY_UP(%d)\n", message.key);
        return 1;
    default:
        AppDebug(-1, "KEY event : Invalid KEY event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
}

void CScreenApp::LogUserEvent(USER_MESSAGE message, int level)
{
    // Ids without a name are logged at -1 instead of the caller's level.
    const char* name = GuiUiEventName(message.id);
    if (name != nullptr)
        AppDebug(level, "USER event : %s\n", name);
    else
        AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(message.id));
}

void CScreenApp::LogUnusedTimer(TIMER_MESSAGE message)
{
    AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(message.id));
}
