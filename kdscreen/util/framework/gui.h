// kdscreen's process shell: start-up and teardown, the module debug print,
// the program directory and the process-wide flags that screens set and the
// worker threads read.
#pragma once

#include <cstdint>

#include "gui_msg.h"

// The module debug print: "[GUI] " and the text when level <= BB_DEBUG_GUI.
void GuiDebugInit();
void GuiDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The whole process: 0 after -h, 1 after an orderly end.
int GuiMain(int argc, char** argv);

int GuiInit(int startMode);
void GuiDestroy();
void DeInit();
void GuiSystemCommand(int id);
int GuiKmsg();
void SetTouchGesture(int on);
void SetTouchWait(int on);

// The start-mode number of a `-s` name, or -1 for a name outside the table.
int GuiStartModeFromName(const char* name);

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

// Run flags of the two worker threads, looked at at least every 100 ms.
extern volatile int g_guiUiThreadRun;
extern volatile int g_guiIpcThreadRun;

// Worker threads.
void* GuiThread(void* arg);
void* IPCGuiInterfaceThread(void* startMode);
int GuiTimerCallback(long id);

// The fatal-signal handler; it only records the signal for the main thread.
void OnFatalSignal(int signo);
// The main thread's work after a recorded signal: the lines, the report to
// kdmain and the teardown. Returns 1 when the process is to go on (SIGINT).
int GuiHandleFatalSignal(int signo);
// Installs OnFatalSignal for SIGKILL, SIGINT, SIGTERM, SIGABRT and SIGSEGV.
void GuiInstallSignalHandlers();
// Called by the main thread's loop: handles a pending SIGINT and returns the
// fatal signal waiting for the teardown, 0 when there is none.
int GuiTakeSignal();
