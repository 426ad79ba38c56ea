// Stand-ins for the maker's small platform helpers. Paths are board paths.
#pragma once

#include <cstddef>
#include <string>

void* bbMemAlloc(size_t size);
void bbMemFree(void* block);

int ExistsFile(const char* path);                     // 1 when it exists
int RemoveFile(const char* path);                     // 1 when removed
int TouchFile(const char* path);                      // 1 when created or updated
int ReadValueFromPath(const char* path, int* value);  // 1 and the decimal value read
int WriteValueToPath(const char* path, int value);    // 1 when written

// A pid above 0 when a process of exactly this name runs (zombies skipped), else -1.
int AppIsRunning(const char* name);
int KillApp(const char* name);                        // 1 when one was signalled
void API_PrintCallStack();

// CPU usage in percent over the last sampling interval.
int KLVUTIL_UsageCpuOpen();
int KLVUTIL_UsageCpuGet();
int KLVUTIL_UsageCpuClose();

// Below 0 without the touch environment, 0 without calibration data, above 0 with it.
int CheckCalibrationData();
