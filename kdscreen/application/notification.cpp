/*
 * Logs a notice's type and parameter, then shows the plain labelled window whatever they are.
 */
#include "notification.h"

CNotification::CNotification(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_NOTIFICATION")
{
}

int CNotification::Reload(int type, int param)
{
    AppDebug(0, "Reload(type:%d, param:%d)\n", type, param);
    Show();
    return 1;
}
