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
