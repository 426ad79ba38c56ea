#include "app_record.h"

#include <unistd.h>

#include <cstdio>

#include "app_ipc.h"
#include "audio.h"
#include "board.h"
#include "device_manager.h"
#include "ipc_catalogue.h"
#include "platform_util.h"

int AppPlaySettingOut(int delay)
{
    KDMAIN_INFO* info = &appContext.info;
    int left = 0;
    if (info->playEnter >= 1) {
        AppDebug(0, "Gui status is play(delay:%d). Exit play.\n", delay);
        if (audioDrv != nullptr) audioDrv->SpeakerControl(1);
        info->playEnter = 0;
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_EXIT_PLAY);
        sleep(1);
        left |= 1;
    }
    if (info->settingEnter >= 1) {
        AppDebug(0, "Gui status is setting(delay:%d). Exit setting.\n", delay);
        if (audioDrv != nullptr) audioDrv->SpeakerControl(1);
        info->settingEnter = 0;
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_EXIT_SETTING);
        sleep(1);
        left |= 2;
    }
    return left;
}

int AppRecordDeinit()
{
    KillApp("kdcapture", AppIsRunning("kdcapture"));
    return 1;
}

// Recording start and stop come with the recording-control module; until
// then the calls are only logged.
int AppRecordStart(int mute, int option)
{
    AppDebug(0, "AppRecordStart(%d, %d)\n", mute, option);
    return 1;
}

int AppRecordStop(int screenOn, int announce, int notify, int stopType)
{
    AppDebug(0, "AppRecordStop(%d, %d, %d, %d)\n", screenOn, announce, notify, stopType);
    return 1;
}

int AppRecordStopDone(POWER_OFF* result)
{
    AppDebug(0, "AppRecordStopDone\n");
    return 0;
}

void AppStartParkTimeout(int recordMode)
{
    AppDebug(0, "AppStartParkTimeout(%d)\n", recordMode);
}

int AppIsEventEnable()
{
    return 1;
}

void AppDisableGPSEcho()
{
    char command[128];
    snprintf(command, sizeof(command), "stty -F %s -echo -echoe -echok -echoctl -echoke", APP_GPS_PORT);
    AppDebug(0, "Disable GPS Echo : %s\n", command);
    BoardSystem(command);
}

int AppIsRecord()
{
    return appContext.info.recordStatus == 1;
}

int AppIsDriveRecord()
{
    return appContext.info.recordMode == 0;
}

int AppIsEventRecord()
{
    return appContext.info.eventStatus != 0;
}

int AppIsSnapshot()
{
    return appContext.info.snapshotStatus != 0;
}

int AppIsRearCamConnect()
{
    return appContext.info.rearConnect;
}
