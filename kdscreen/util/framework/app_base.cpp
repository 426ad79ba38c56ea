#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app_base.h"
#include "debug_print.h"
#include "platform_util.h"

CApplicationBase::CApplicationBase() : m_name(nullptr), m_debugLevel(-1), m_debugBuffer(nullptr)
{
    m_debugBuffer = static_cast<char*>(bbMemAlloc(1024));
    if (m_debugBuffer != nullptr) memset(m_debugBuffer, 0, 1024);
}

CApplicationBase::~CApplicationBase()
{
    if (m_debugBuffer != nullptr) bbMemFree(m_debugBuffer);
    m_debugBuffer = nullptr;
}

void CApplicationBase::AppDebugV(const char* format, va_list args)
{
    if (m_debugBuffer == nullptr) return;
    // The buffer only tells that the screen can print; the line is composed on
    // the stack so a calibration thread and the IPC thread never share it.
    char line[1024];
    int used = 0;
    if (m_name != nullptr) used = snprintf(line, sizeof(line), "[%s] ", m_name);
    if (used < 0 || used >= static_cast<int>(sizeof(line))) used = 0;
    vsnprintf(line + used, sizeof(line) - used, format, args);
    DebugPrint("", "%s", line);
}

void CApplicationBase::AppDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppDebugV(format, args);
    va_end(args);
}

void CApplicationBase::AppDebug(int level, const char* format, ...)
{
    if (level > m_debugLevel) return;
    va_list args;
    va_start(args, format);
    AppDebugV(format, args);
    va_end(args);
}
