// The recording operations over the media framework that the control half
// and the card storage call. Recording is not built yet: each one traces
// what it would do and answers as a framework that accepted the call.
#include "record_vvr.h"

static int recordVVRFastStop;

int RECORD_VVR_PutUserData(const void* data, int size)
{
    RECORD_VVR_Debug(4, "PutUserData: %d bytes would go into the stream\n", size);
    return 0;
}

int RECORD_VVR_Drive_Start()
{
    RECORD_VVR_Debug(0, "Drive_Start: drive recording would start\n");
    return 0;
}

int RECORD_VVR_Drive_Stop()
{
    RECORD_VVR_Debug(0, "Drive_Stop: drive recording would stop\n");
    return 0;
}

int RECORD_VVR_EventStart(int type)
{
    RECORD_VVR_Debug(0, "EventStart: event %d would start\n", type);
    return 0;
}

int RECORD_VVR_FastStop(int fast)
{
    recordVVRFastStop = 1;
    RECORD_VVR_Debug(0, "FastStop - End(%d)\n", fast);
    return 0;
}

int RECORD_VVR_IsFastStop()
{
    return recordVVRFastStop;
}

int RECORD_VVR_FileMan_Recovery(char* path)
{
    // Kept as it is rather than lost: the repair would run here.
    RECORD_VVR_Debug(0, "RECORD_VVR_FileMan_Recovery. path:%s would be repaired\n", path);
    return 0;
}

int RECORD_VVR_SFAT_Recovery(const char* directory)
{
    RECORD_VVR_Debug(0, "RECORD_VVR_SFAT_Recovery: %s would be scanned for unfinished recordings\n", directory);
    return 0;
}
