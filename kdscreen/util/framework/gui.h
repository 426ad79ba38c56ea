// What every part of kdscreen shares of the process: the module debug print,
// the program directory and the process-wide flags that screens set and the
// worker threads read.
#pragma once

#include <cstdint>

#include "gui_debug.h"
#include "gui_msg.h"

int GuiKmsg();
void SetTouchGesture(int on);
void SetTouchWait(int on);

// The program directory (at most 127 characters).
void SetCurrPath(char* invokedPath);
const char* GetCurrPath();

void GuiSetUpgradeMode(int on);
int GuiGetUpgradeMode();
void SetTouchSoundProtect(int on);
int GetTouchSoundProtect();
void SetNoObjectTouchSoundProtect(int on);
int GetNoObjectTouchSoundProtect();
void SetWifiSessionStatus(bool on);
bool IsWifiSessionConnected();
void SetWakeupfromSleep(int on);
int GetWakeupfromSleep();
