// The GUI module's debug print, shared by every layer of kdscreen: "[GUI] "
// and the text when level <= BB_DEBUG_GUI.
#pragma once

// Reads BB_DEBUG_GUI; lines before it are not printed.
void GuiDebugInit();
void GuiDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
