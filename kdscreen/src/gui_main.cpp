// kdscreen's main: options, banner, service binding, the control loop of
// the main thread and the orderly end.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board.h"
#include "gui_ipc.h"
#include "gui_main.h"
#include "guiapi.h"
#include "ipc_service.h"
#include "platform_util.h"
#include "settings_store.h"
#include "system_message.h"
#include "system_message_service.h"
#include "timer_service.h"

namespace {

const char* kDash = "----------------------------------------";

void PrintUsage()
{
    static const char* const kLines[] = {
        kDash,
        "Usage: ./kdscreen [OPTION]",
        kDash,
        "-h              : help",
        "-s [Start Mode] : gui start mode",
        "CALIBRATION     : calibration gui",
        "DRIVE           : drive record start gui",
        "PARK            : park record start gui",
        "PLAY            : play list gui",
        "SETTING         : setting gui",
        "NOSD            : no sd gui",
        "NOTSUPPORTSD    : not support sd gui",
        "SDERROR         : sd error gui",
        "SDFORMAT        : sd format gui",
        "POWERON         : power on gui",
        "POWEROFF        : power off gui",
        "RESET           : reset gui",
        "UPGRADE         : firmware upgrade gui",
        "EVENT           : event notificaton",
        "SLEEP           : power on wait.",
        "IMAGE           : image viewer",
        "IMG             : resource validation test",
        "POPUP           : show all popups",
        "CAPTURE         : capture(bmp image) all popups",
        "-u              : upgrade mode",
    };
    for (const char* line : kLines) puts(line);
}

// The screen's desktop window was closed: the unit ends as at an interrupt
// at its console, where kdmain ends every program with it. Without kdmain
// the screen ends by itself (1).
int EndOnWindowClose()
{
    // Zero or a negative pid would make kill() address whole process groups, hence the test. A
    // signal that was sent returns 0 and the main loop keeps running; no kdmain, or a failed
    // kill(), returns 1 and ends the loop.
    int pid = AppIsRunning("kdmain");
    if (pid > 0 && kill(pid, SIGINT) == 0) {
        printf("Gui window closed: SIGINT to kdmain[%d]\n", pid);
        return 0;
    }
    puts("Gui window closed");
    return 1;
}

}  // namespace

// Returns 0 after the help text and 1 after an orderly end; a fatal signal leaves through exit(1)
// in GuiHandleFatalSignal instead.
int GuiMain(int argc, char** argv)
{
    // Line by line, so whoever reads the log sees each line as it happens.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    GuiDebugInit();
    GuiSetUpgradeMode(0);
    // Used unless -n gives another name, which is cut to 31 characters.
    char model[32] = "KP4410";
    int startMode = -1;

    puts(kDash);
    puts(" Blackbox Gui Info");
    puts(kDash);
    printf(" Build   - %s, %s\n", __DATE__, __TIME__);
    printf(" Version - %d.%d%d\n", 0, 2, 0);
    puts(kDash);
    fflush(stdout);

    SetCurrPath(argv[0]);

    if (argc > 1) {
        int option;
        // The colons make -n and -s take an argument. Unknown options reach the default case and
        // are skipped.
        while ((option = getopt(argc, argv, "hn:s:u")) != -1) {
            switch (option) {
            case 'h':
                PrintUsage();
                // Leaves before handlers, queues and threads exist, so there is nothing to tear
                // down.
                return 0;
            case 'n':
                snprintf(model, sizeof(model), "%s", optarg);
                break;
            case 's': {
                if (strcmp(optarg, "IMAGE") == 0) puts("***** Image Viewer Mode *****");
                int mode = GuiStartModeFromName(optarg);
                // An unknown name gives -1 and keeps the earlier value: "-s DRIVE -s FOO" still
                // starts with 5.
                if (mode >= 0) startMode = mode;
                printf("Start Mode - %s(%d)\n", optarg, startMode);
                break;
            }
            case 'u':
                GuiSetUpgradeMode(1);
                puts("kdscreen - blackbox upgrade mode.");
                break;
            default:
                break;
            }
        }
    }
    fflush(stdout);

    // Has to run on this thread, which it records as the main one, and before GuiInit creates
    // others that may fault.
    GuiInstallSignalHandlers();
    BoardInit("kdscreen");
    SettingSetDebeg(0, model, "Gui-Config");
    IPCMessageInit(0, "KdScreen");
    // The message queue and the timers are set up before GuiInit starts the threads, and they are
    // removed only after those have ended.
    SystemMessageInit(GUI_SYSTEM_MESSAGE_KEY, "KdScreen");
    TimerInit("Gui", GUI_TIMER_COUNT, GuiTimerCallback);

    printf("Gui start. type:%d\n", startMode);
    fflush(stdout);
    GuiInit(startMode);

    for (;;) {
        // SIGINT is reported and cleared inside this call, so a value other than 0 is a signal
        // that ends the process.
        int signo = GuiTakeSignal();
        if (signo != 0) GuiHandleFatalSignal(signo);   // does not return
        if (GuiTakeWindowClose() && EndOnWindowClose()) break;
        // A control message ends the wait at once; the wait also ends
        // within 100 ms, so a recorded signal is seen that soon.
        SYSTEM_MESSAGE msg;
        // Without a message msg is not filled in, so the loop must go back before reading it.
        if (SystemMessageReceiveBlocked(&msg, GUI_MSG_TYPE_SYSTEM) <= 0) continue;
        // The receiver frees the payload, whatever the id; the three commands below need the id
        // alone. Other ids are dropped and the loop waits again.
        if (msg.data != nullptr) bbMemFree(msg.data);
        if (msg.id == GUI_MSG_ID_SYSTEM_RESET) {
            puts("Gui control msg : GUI_MSG_ID_SYSTEM_RESET");
            break;
        }
        if (msg.id == GUI_MSG_ID_SYSTEM_POWER_OFF) {
            puts("Gui control msg : GUI_MSG_ID_SYSTEM_POWER_OFF");
            break;
        }
        if (msg.id == GUI_MSG_ID_SYSTEM_EXIT) {
            puts("Gui control msg : GUI_MSG_ID_SYSTEM_EXIT");
            break;
        }
    }
    fflush(stdout);

    // The same order as after a fatal signal: the threads go first, then the timers and the queue.
    GuiDestroy();
    TimerDestroy();
    SystemMessageRemove();
    puts(kDash);
    puts("               gui stoppped             ");
    puts(kDash);
    fflush(stdout);
    return 1;
}
