// kdmain: the controller process of the recorder.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app.h"
#include "app_adas.h"
#include "app_power.h"
#include "app_record.h"
#include "app_setting.h"
#include "app_message.h"
#include "board.h"
#include "device_manager.h"
#include "fw_upgrade.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "timer_service.h"

static void AppBanner()
{
    puts("\n\n===================================================");
    puts(" Orvel Blackbox ");
    printf(" %s - %s(Version - %01d.%01d%01d.%01d%01d%01d) \n\n", "LUMO", GetModelName(), 1, 0, 0, 0, 0, 0);
    puts(" DDR 256M ");
    puts("===================================================\n");
    puts("----------------------------------------");
    puts(" Blackbox Application Info");
    puts("----------------------------------------");
    printf(" Build   - %s, %s\n\n", __DATE__, __TIME__);
    printf(" Version - %d.%d%d\n\n", APP_VERSION_MAJOR, APP_VERSION_MINOR, APP_VERSION_PATCH);
    puts("----------------------------------------");
}

static void AppUsage()
{
    puts("----------------------------------------");
    puts("Usage: ./kdmain [OPTION]");
    puts("----------------------------------------");
    puts("-h\t\t\t\t: help");
    puts("-s [Start Mode] : app start mode");
    puts("PLAY\t\t\t: player");
}

// "-h" among the options: the help works without a board.
static int AppHelpWanted(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        if (argv[i][0] == '-' && argv[i][1] != 's' && strchr(argv[i] + 1, 'h') != nullptr) return 1;
    return 0;
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int help = AppHelpWanted(argc, argv);
    int board = help && !BoardPresent() ? 0 : BoardInit("kdmain");
    if (!board && !help) return 1;

    AppDebugInit();
    SetModelName();
    AppSetChipID();
    AppBanner();
    if (board) AppDisableGPSEcho();

    AppSetPlayerStartMode(0);
    AppSetSystemInitMode(0);
    SetCurrPath(argv[0]);
    AppSetSleepWakeupMode(0, 0);

    if (argc < 2) puts("blackbox normal mode.");
    int option;
    while ((option = getopt(argc, argv, "hs:")) != -1) {
        switch (option) {
        case 's':
            if (strcmp(optarg, "PLAY") == 0) {
                puts("blackbox player mode.");
                AppSetPlayerStartMode(1);
            } else if (strcmp(optarg, "IMAGE") == 0) {
                puts("blackbox image viewer mode.");
                AppSetPlayerStartMode(2);
            } else if (strcmp(optarg, "UPGRADE") == 0) {
                puts("blackbox upgrade mode.");
                AppSetUpgradeMode();
            }
            break;
        case 'h':
            AppUsage();
            return 0;
        default:
            break;
        }
    }

    DeviceDrvPowerOn();
    FWInit();
    AppSignalInit();
    // From here a signal's clean-up may begin: the steps run whole, and the
    // main thread stops for the clean-up only between them.
    SettingSetDebeg(1, GetModelName(), APP_SETTING_TAG);
    if (!IPCMessageInit(1, APP_QUEUE_NAME)) {
        // A queue another user controls could feed the unit forged commands.
        fprintf(stderr, "kdmain: the IPC queue %d cannot be made this system's own; not starting\n", IPC_QUEUE_KEY);
        return 1;
    }
    // Records for the controller in a queue it finds were left before it
    // started: no program of this run has sent anything yet.
    IPCMessageClear(IPC_MSG_TYPE_KDMAIN);
    SystemMessageInit(APP_SYSTEM_MESSAGE_KEY, APP_QUEUE_NAME);
    TimerInit(APP_TIMER_NAME, APP_TIMER_COUNT, AppTimerCallback);
    AppMainStopPoint();
    AppAdasDebugInit();
    AppAdasCreateMem();
    AppAdasPreInit();
    AppMainStopPoint();
    AppSettingBackupLoad();
    AppMainStopPoint();
    AppStart();
    AppMainStopPoint();
    DeviceDrvInit();
    AppMainStopPoint();
    AppDrvSettingInit();

    int mode = AppRunLoop();
    AppShutdown(mode);
}
