/*
 * Placeholder screen that also keeps a start screen number, 1 until SetStartApp replaces it;
 * Reload(loadType) logs the type and shows the window.
 */
#include "ks_integrity.h"

CKSIntegrity::CKSIntegrity(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_KSINTEGRITY"), m_startApp(1)
{
}

int CKSIntegrity::Reload(int loadType)
{
    AppDebug(0, "Reload(loadType:%d)\n", loadType);
    Show();
    return 1;
}

void CKSIntegrity::SetStartApp(int screen)
{
    m_startApp = screen;
    AppDebug(0, "SetStartApp(%d)\n", screen);
}
