/*
 * Keeps the on/off state of the touch driver and writes its log lines. Construction copies the
 * name, takes the debug level from the environment and ends in Init, which raises the run flag.
 * Enable and Disable refuse once Exit has dropped that flag, while Wait and the getters work
 * without checking it.
 */
#include "touch.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock_service.h"
#include "debug_print.h"
#include "platform_util.h"

CTouch::CTouch(int id, const char* name, int panelWidth, int panelHeight, int screenWidth, int screenHeight)
    : m_id(id), m_name(nullptr), m_debugLevel(0), m_run(0), m_enabled(0), m_waiting(0), m_waitStart(0),
      m_sizes{panelWidth, panelHeight, screenWidth, screenHeight}
{
    const char* level = getenv("BB_DEBUG_TOUCH");
    // An unset or non-numeric value gives 0, which still prints levels 0 and -1.
    m_debugLevel = level ? atoi(level) : 0;
    m_name = static_cast<char*>(bbMemAlloc(128));
    if (m_name != nullptr) {
        memset(m_name, 0, 128);
        snprintf(m_name, 128, "%s", name);
    }
    DrvDebug(0, "%s, ID:%d, Dbg:%d\n", name, id, m_debugLevel);
    DrvDebug(3, "panel %dx%d, screen %dx%d\n", m_sizes[0], m_sizes[1], m_sizes[2], m_sizes[3]);
    m_waitStart = static_cast<uint64_t>(Clock_GetSystemElapseMSEC());
    Init();
}

CTouch::~CTouch()
{
    DrvDebug(2, "~%s\n", m_name ? m_name : "");
    // Exit logs through DrvDebug, which reads m_name, so it must run before the name is freed.
    Exit();
    if (m_name != nullptr) bbMemFree(m_name);
    m_name = nullptr;
}

int CTouch::GetId()
{
    return m_id;
}

char* CTouch::GetName()
{
    return m_name;
}

int CTouch::Init()
{
    // No panel is read yet: the driver runs without its sample thread.
    m_run = 1;
    return 1;
}

int CTouch::Exit()
{
    if (m_run) {
        m_run = 0;
        m_enabled = 0;
        DrvDebug(2, "thread - destroy\n");
    }
    return 1;
}

int CTouch::Enable()
{
    if (!m_run) {
        DrvDebug(-1, "thread enable error - already destroy\n");
        return 0;
    }
    m_enabled = 1;
    // Enabling drops a pending wait; Disable leaves m_waiting as it is.
    m_waiting = 0;
    DrvDebug(0, "thread enable\n");
    return 1;
}

int CTouch::Disable()
{
    if (!m_run) {
        DrvDebug(-1, "thread disable error - already destroy\n");
        return 0;
    }
    m_enabled = 0;
    DrvDebug(0, "thread disable\n");
    return 1;
}

int CTouch::IsEnable()
{
    return m_enabled;
}

int CTouch::IsWait()
{
    return m_waiting;
}

void CTouch::Wait(bool on)
{
    m_waiting = on ? 1 : 0;
    int64_t now = Clock_GetSystemElapseMSEC();
    m_waitStart = static_cast<uint64_t>(now);
    DrvDebug(0, "touch wait:%d,timeout:%d.%03dsec\n", on ? 1 : 0, static_cast<int>(now / 1000),
             static_cast<int>(now % 1000));
}

void CTouch::DrvDebug(int level, const char* format, ...)
{
    if (level != -1 && level > m_debugLevel) return;
    char line[1024];
    int used = m_name ? snprintf(line, sizeof(line), "(%s) ", m_name) : 0;
    va_list args;
    va_start(args, format);
    // The name holds at most 127 characters, so the prefix takes at most 130 and room remains;
    // longer text is cut.
    vsnprintf(line + used, sizeof(line) - used, format, args);
    va_end(args);
    // Passed as an argument, so a % in the finished text is not read as a format.
    DebugPrint("", "%s", line);
}
