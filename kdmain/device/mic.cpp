#include "mic.h"

CMic::CMic(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_MIC");
    DriverCreated();
    CMic::Init();
}

CMic::~CMic()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CMic::Init()
{
    NoWorkerStart();
}
