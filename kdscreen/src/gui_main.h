// kdscreen's process shell: start-up and teardown, the worker threads and
// the fatal signals.
#pragma once

#include <atomic>

#include "gui.h"

// The whole process: 0 after -h, 1 after an orderly end.
int GuiMain(int argc, char** argv);

int GuiInit(int startMode);
void GuiDestroy();
void DeInit();
void GuiSystemCommand(int id);

// The start-mode number of a `-s` name, or -1 for a name outside the table.
int GuiStartModeFromName(const char* name);

// Run flags of the two worker threads, looked at at least every 100 ms.
extern std::atomic<int> g_guiUiThreadRun;
extern std::atomic<int> g_guiIpcThreadRun;

// Worker threads.
void* GuiThread(void* arg);
void* IPCGuiInterfaceThread(void* startMode);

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
