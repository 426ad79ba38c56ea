/*
 * Adds no behaviour beyond the placeholder screen: Reload logs its argument and shows the labelled
 * window, and the other three calls leave nothing but a log line.
 */
#include "recording.h"

CRecording::CRecording(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_RECORDING")
{
}

int CRecording::Reload(int loadType)
{
    AppDebug(0, "Reload(loadType:%d)\n", loadType);
    Show();
    return 1;
}

void CRecording::SetSleepMode(int on)
{
    AppDebug(0, "SetSleepMode(%d)\n", on);
}

void CRecording::SleepInit()
{
    AppDebug(0, "SleepInit\n");
}

void CRecording::SetSpeedcamUpdateNoti(int on)
{
    AppDebug(0, "SetSpeedcamUpdateNoti(%d)\n", on);
}
