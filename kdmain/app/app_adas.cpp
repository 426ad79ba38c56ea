#include "app_adas.h"

#include <pthread.h>
#include <unistd.h>

#include "app.h"
#include "app_message.h"
#include "system_message_service.h"

// The analysis comes with the ADAS module; until then its thread takes the
// ADAS channel's messages, names them and drops them.
static volatile int adasThreadRun;
static pthread_t adasThread;
static int adasThreadStarted;

static void* AppAdasThread(void* arg)
{
    SYSTEM_MESSAGE message;
    while (adasThreadRun) {
        if (SystemMessageReceiveBlocked(&message, APP_MSG_TYPE_ADAS) <= 0) {
            usleep(10000);
            continue;
        }
        AppUiMessageFree(&message);
        const char* name = AppMsgName(message.id);
        AppDebug(1, "adas msg : %s(%d, %d)\n", name != nullptr ? name : "Unknown msg", message.param1, message.param2);
    }
    return nullptr;
}

void AppAdasDebugInit()
{
    AppDebug(0, "AppAdasDebugInit\n");
}

void AppAdasCreateMem()
{
    AppDebug(0, "AppAdasCreateMem\n");
}

void AppAdasPreInit()
{
    AppDebug(0, "AppAdasPreInit\n");
}

void AppAdasCreateThread()
{
    AppDebug(0, "AppAdasCreateThread\n");
    adasThreadRun = 1;
    adasThreadStarted = pthread_create(&adasThread, nullptr, AppAdasThread, nullptr) == 0;
}

void AppAdasDestroyThread()
{
    AppDebug(0, "AppAdasDestroyThread\n");
    if (!adasThreadStarted) return;
    adasThreadRun = 0;
    AppThreadJoin(adasThread);
    adasThreadStarted = 0;
}

void AppAdasDeInit()
{
    AppDebug(0, "AppAdasDeInit\n");
}

int AppAdasDebugCheck()
{
    return 0;
}

void AppSetAdasSpeed(const int* speed)
{
    AppDebug(4, "AppSetAdasSpeed(%d, %d, %d)\n", speed[0], speed[1], speed[2]);
}

static ADAS_INFO adasInfo;

// Keeps the parameters the recorder record carries; the analysis switching
// comes with the ADAS module.
void AppAdasInit(ADAS_INIT* init)
{
    if (init == nullptr) return;
    AppDebug(0, "AppAdasInit(ldws:%d, stopngo:%d, car:%d)\n", init->ldwsEnable, init->stopngoEnable, init->carType);
    adasInfo.bufferWidth = init->bufferWidth;
    adasInfo.bufferHeight = init->bufferHeight;
    adasInfo.lcdWidth = init->lcdWidth;
    adasInfo.lcdHeight = init->lcdHeight;
    adasInfo.horizon = init->horizon;
    adasInfo.bonnet = init->bonnet;
    adasInfo.center = init->center;
    adasInfo.ldwsEnable = init->ldwsEnable;
    adasInfo.stopngoEnable = init->stopngoEnable;
    adasInfo.leftAngle = init->ldwsLeft;
    adasInfo.rightAngle = init->ldwsRight;
    adasInfo.ldwsLimitSpeed = init->ldwsLimitSpeed;
    adasInfo.stopngoLimitSpeed = init->stopngoLimitSpeed;
    adasInfo.fcwsLimitSpeed = init->fcwsLimitSpeed;
    adasInfo.carType = init->carType;
    adasInfo.ldwsHeightOffset = init->heightOffset;
    adasInfo.ldwsVertexBoxVgap = init->vertexBoxVgap;
    adasInfo.ldwsVertexBoxHgap = init->vertexBoxHgap;
}

ADAS_INFO* AppGetAdasInfo()
{
    return &adasInfo;
}

int AppAdasRefresh()
{
    AppDebug(0, "AppAdasRefresh\n");
    return 1;
}
