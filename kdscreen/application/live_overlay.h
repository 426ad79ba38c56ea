// Builders of the live screen's overlay that the popups and the notices
// reach: the ADAS warning picture, the no-input parking notice and its
// animation callback, and the speed-camera windows.
#pragma once

#include "window_base.h"

// Draws the warning picture of an ADAS warning id straight onto the surface.
void GuiComLiveWarningInfo(void* surface, void** fonts, int warning);
// The parking notice "NoinputPark": kind < 1 recording starts, else parking.
CWindowBase* GuiComLiveNoinputParkInfo(void* surface, void** fonts, int kind);
int GuiComNoinputParkUpdate(void* surface, void** fonts, void* record, int state, int flush);

// The speed-camera box, drawn straight onto the surface; no window.
CWindowBase* GuiComCreateSpeedCamWnd(void* surface, void** fonts, int mode, int kind, int limit, int speed, int extra,
                                     int distance, int distanceUnit, int warning, int speedUnit);
// Draws the database-update notice once; no window.
CWindowBase* GuiComCreateSpeedCamUpdatePopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
// The database-updated notice, kept by the caller.
CWindowBase* GuiComCreateSpeedCamUpdateCompletePopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
