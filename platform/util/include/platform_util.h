// Stand-ins for the maker's small platform helpers. Paths are board paths.
#pragma once

#include <cstddef>
#include <string>

void* bbMemAlloc(size_t size);   // a block of `size` bytes (zeroed), or null; null for 0
void bbMemFree(void* block);

int ExistsFile(const char* path);                     // 1 when it exists
int RemoveFile(const char* path);                     // 1 when removed
int TouchFile(const char* path);                      // 1 when created or updated
int ReadValueFromPath(const char* path, int* value);  // 1 and the decimal value read
// 1 when written, as decimal text and a newline. create false: only an existing
// file (a kernel node) is written.
int WriteValueToPath(const char* path, int value, bool create = true);

// A pid above 0 when a process of exactly this name runs (zombies skipped), else -1.
// On a PC only the processes of this board count.
int AppIsRunning(const char* name);
// Ends the process `pid` when it still runs under `name`: SIGTERM, and SIGKILL
// when it is not gone within 2 s. 1 when one was signalled; 0 for pid <= 0.
int KillApp(const char* name, int pid);
int KillApp(const char* name);                        // every process of that name
void API_PrintCallStack();

// CPU usage in percent over the time since the handle's last sample.
typedef struct {
    char name[8];
    int user;
    int system;
    int total;
} KLVUTIL_CPU_USAGE;
int KLVUTIL_UsageCpuOpen();                                  // a handle above 0, or 0
int KLVUTIL_UsageCpuGet(int handle, KLVUTIL_CPU_USAGE* sample);   // non-zero with the sample filled
int KLVUTIL_UsageCpuClose(int handle);                       // 1 when the handle was open

// Below 0 without the touch environment, 0 without calibration data, above 0 with it.
int CheckCalibrationData();

// The driving history, kept in "/mnt/userdata/history.txt". Each call answers
// 1 when it was taken, 0 when the history is not open (or suspended).
int history_init(int a, int b, int c, int d, int e);
int history_set_drive(int driving, int impactEvent, int manualEvent);
int history_set_gps(double latitude, double longitude, int driving, int fixed, int speed, int north, int east);
int history_set_off(int reason);
int history_suspend();     // recording stopped: nothing is counted until history_restart
int history_restart();
int history_terminate();   // written out and closed
int history_backup();      // a copy beside it, "history.bak"
int history_restore();     // opened again, from the copy when the file itself is gone
