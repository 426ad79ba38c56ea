// The screens of the table: one object of each screen class made at start
// and destroyed at the end, and the switches that hand a screen's own class
// what it is entered with.
#pragma once

#include "app_list.h"

class CRecording;

void GuiAppInit();
void GuiAppDestroy();
void GuiAppReset();

// Switches with a load type (and a parameter); 1, or 0 when the id names no
// screen (refused and logged).
int SetAppID(int id, int loadType);
int SetAppIDParam(int id, int loadType, int param);
int SetAppIDSleep(int id);
// The live screen, for the calls the IPC thread makes whatever screen is active.
CRecording* GuiGetRecordingApp();
