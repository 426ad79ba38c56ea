#include "key.h"

CKey::CKey(int id, const char* name, void* micom, int keys, const void* keyTable)
{
    DriverSetup(id, name, "BB_DEBUG_KEY");
    keyCount = keys;
    DrvDebug(0, "%s, ID:%d, Dbg:%d, Max:%d\n", GetName(), id, debugLevel, keyCount);
    CKey::Init();
}

CKey::~CKey()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

// A unit without keys keeps the device but starts no worker.
void CKey::Init()
{
    workerKind = 1;
    period = 100;
    running = 1;
    if (keyCount <= 0) DrvDebug(0, "Key Drv Disable. Max:%d\n", keyCount);
}

int CKey::GetKeyCount()
{
    return keyCount;
}
