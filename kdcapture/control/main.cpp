// kdcapture: the recorder process.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "board.h"
#include "ipc_service.h"
#include "klv_util.h"
#include "record.h"
#include "system_message_service.h"
#include "timer_service.h"

static void RecordBanner()
{
    puts("----------------------------------------");
    puts(" Blackbox Recorder Info");
    puts("----------------------------------------");
    printf(" Build   - %s, %s\n", __DATE__, __TIME__);
    // Minor and patch are printed without a dot between them: 0, 2 and 0 give "0.20".
    printf(" Version - %d.%d%d\n", RECORD_VERSION_MAJOR, RECORD_VERSION_MINOR, RECORD_VERSION_PATCH);
    puts("----------------------------------------");
}

static void RecordUsage()
{
    puts("----------------------------------------");
    puts("Usage: ./kdcapture [OPTION]");
    puts("----------------------------------------");
    puts("-h       : help");
    puts("-r [0~2] : 0-drive,1-park,2-live");
    puts("-c [0,1] : 0-front,1-front+rear,2-front+rear+rear");
    puts("-t [0,1] : 0-motion,1-timelapse");
    puts("-f [0,1] : 0-factory off,1-factory on");
}

int main(int argc, char** argv)
{
    // Line buffering sends each line out at once even when stdout is a pipe or a file, where the
    // default would hold the output back until a block is full.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    RecordLogInit();
    KLV_TraceInit(0);
    KLV_TraceSet(KLV_GetEnv("KLV_TRACE"));
    KLV_TraceColor(1);

    RecordBanner();
    // Any argument at all means direct mode, even one that is not an option.
    int waitMode = argc < 2 ? 1 : 0;
    if (waitMode) puts("record wait mode.");
    int recordMode = 0;
    int rear[KDCAPTURE_REAR_MAX] = {0, 0, 0};
    int timelapse = 0;
    int factory = 0;
    int option;
    while ((option = getopt(argc, argv, "hr:c:t:f:")) != -1) {
        switch (option) {
        case 'r':
            // atoi gives 0 for text that is not a number, which selects drive mode.
            recordMode = atoi(optarg);
            printf("record mode - %d\n", recordMode);
            break;
        case 'c': {
            int channels = atoi(optarg);
            // The flags fill up from the first: 1 gives {1,0,0}, 2 gives {1,1,0} and 3 gives
            // {1,1,1}. A number outside 1 to 3 clears all three, also those set by an earlier -c.
            rear[0] = channels >= 1 && channels <= 3;
            rear[1] = channels >= 2 && channels <= 3;
            rear[2] = channels == 3;
            printf("record ch - %d\n", channels);
            break;
        }
        case 't':
            timelapse = atoi(optarg);
            printf("record timelapse - %d\n", timelapse);
            break;
        case 'f':
            factory = atoi(optarg);
            break;
        case 'h':
            RecordUsage();
            // Help leaves before the board, queues and timers are set up, so just the trace and
            // the log are undone.
            KLV_TraceDeinit();
            RecordLogDeinit();
            return 0;
        // An unknown option is passed over and the recorder still starts, in direct mode.
        default:
            break;
        }
    }

    if (!BoardInit(RECORD_PROCESS_NAME)) return 1;
    recordContext.mainRun = 1;
    RecordSignalInit();
    IPCMessageInit(0, RECORD_PROCESS_NAME);
    SystemMessageInit(RECORD_SYSTEM_MESSAGE_KEY, RECORD_PROCESS_NAME);
    TimerInit(RECORD_TIMER_NAME, RECORD_TIMER_COUNT, RecordTimerCallback);
    KillAllTimer();

    // The loop is entered only after a successful start, but the shutdown runs either way, since
    // signals, queues and timers were already set up above. The exit code is 0 in both cases.
    if (RecordInit(waitMode, recordMode, rear, timelapse, factory) == 0) RecordControlLoop();
    RecordShutdown();
    return 0;
}
