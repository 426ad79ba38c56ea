#include "userdata.h"

CUserData::CUserData(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_USERDATA");
    callback = nullptr;
    userInfo = QW_USERINFO{0, 0};
    DriverCreated();
    CUserData::Init();
}

CUserData::~CUserData()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CUserData::Init()
{
    WorkerStart(1000, ThreadMain);
}

void* CUserData::ThreadMain(void* arg)
{
    static_cast<CUserData*>(arg)->Thread();
    return nullptr;
}

void CUserData::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CUserData::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

void CUserData::SetCallBack(int (*newCallback)(const char* data, int size))
{
    callback = newCallback;
}

void CUserData::SetInfo(QW_USERINFO info)
{
    userInfo = info;
    DrvDebug(0, "SetInfo(rate:%d, night:%d)\n", info.frameRate, info.nightVision);
}
