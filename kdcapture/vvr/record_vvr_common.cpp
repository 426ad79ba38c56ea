// The media half's debug print and the camera size codes.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debug_print.h"
#include "platform_util.h"
#include "record_vvr.h"

#define RECORD_VVR_LOG_BUFFER_SIZE 1024

static struct {
    int level;
    char* buffer;   // the line buffer; no print without it
} recordVVRDebug;

void RECORD_VVR_DebugInit()
{
    recordVVRDebug.level = DebugLevelFromEnv("BB_DEBUG_RECORD_VVR");
    if (recordVVRDebug.buffer == nullptr)
        recordVVRDebug.buffer = static_cast<char*>(bbMemAlloc(RECORD_VVR_LOG_BUFFER_SIZE));
}

void RECORD_VVR_DebugDeinit()
{
    char* buffer = recordVVRDebug.buffer;
    recordVVRDebug.buffer = nullptr;
    bbMemFree(buffer);
}

void RECORD_VVR_Debug(int level, const char* format, ...)
{
    if (recordVVRDebug.buffer == nullptr) return;
    if (level != -1 && level > recordVVRDebug.level) return;
    // Formatted on this thread's stack: the callers run on several threads.
    char line[RECORD_VVR_LOG_BUFFER_SIZE];
    int used = snprintf(line, sizeof(line), "[RECORD-VVR] ");
    va_list args;
    va_start(args, format);
    vsnprintf(line + used, sizeof(line) - used, format, args);
    va_end(args);
    printf("%s", line);
}

// Size codes and their names, in the order of the code's result.
typedef struct {
    int code;
    const char* name;
    int width;
    int height;
} RECORD_VVR_RESOLUTION;

static const RECORD_VVR_RESOLUTION cameraResolution[] = {
    {4, "UHD", 3840, 2160}, {3, "QHD", 2560, 1440}, {5, "SFHD", 2304, 1296},
    {0, "FHD", 1920, 1080}, {1, "HD", 1280, 720},   {2, "D1", 720, 480},
};

#define RECORD_VVR_NO_CODE (-1)
#define RECORD_VVR_DEFAULT_RESULT 3

// Size code of each camera channel: the front and the first rear are FHD,
// the other channels have none.
static const int cameraCode[KDCAPTURE_CHANNEL_MAX] = {0, 0, RECORD_VVR_NO_CODE, RECORD_VVR_NO_CODE};

static int RECORD_VVR_ResolutionIndex(int channel)
{
    if (channel < 0 || channel >= KDCAPTURE_CHANNEL_MAX) return -1;
    int code = cameraCode[channel];
    for (int i = 0; i < static_cast<int>(sizeof(cameraResolution) / sizeof(cameraResolution[0])); i++)
        if (cameraResolution[i].code == code) return i;
    return -1;
}

int RECORD_VVR_GetResolution(int channel, int* width, int* height)
{
    int index = RECORD_VVR_ResolutionIndex(channel);
    if (index < 0) return RECORD_VVR_DEFAULT_RESULT;
    if (width != nullptr) *width = cameraResolution[index].width;
    if (height != nullptr) *height = cameraResolution[index].height;
    return index;
}

const char* RECORD_VVR_GetResolutionName(int channel)
{
    int index = RECORD_VVR_ResolutionIndex(channel);
    return index < 0 ? nullptr : cameraResolution[index].name;
}
