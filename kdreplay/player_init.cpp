// The player process: its trace, banner and usage, the command line, the
// player's initialisation and its tear-down.
#include <getopt.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "debug_print.h"
#include "ipc_service.h"
#include "platform_util.h"
#include "player.h"
#include "player_vp.h"
#include "system_message_service.h"
#include "timer_service.h"

// Sets the player process up, takes it down and turns the command line into a KDREPLAY_INFO
// request. Defaults go in first; PlayerParseOptions then overwrites single fields, and the empty
// path slots mark where the next file goes. playerContext holds the run flags and the trace
// switch, while playerInfo is the status record that GetPlayerInfo hands out and the IPC thread
// updates and sends. PlayerDebugInit has to run before PlayerInit for its trace to show, and
// tear-down ends the IPC thread before it closes the video layer.
PLAYER_CONTEXT playerContext;
static KDREPLAY_INFO playerInfo;

static const char* const kDash = "----------------------------------------";

void PlayerDebug(int level, const char* format, ...)
{
    // The buffer doubles as the on/off switch: before PlayerDebugInit and after PlayerDebugDeinit
    // every call returns here.
    if (playerContext.logBuffer == nullptr) return;
    // Level -1 passes whatever the setting. With logLevel 0, a level 0 line prints and a level 3
    // line is dropped.
    if (level != -1 && level > playerContext.logLevel) return;
    va_list args;
    va_start(args, format);
    DebugVPrint("[PLAYER] ", format, args);
    va_end(args);
}

void PlayerDebugInit()
{
    playerContext.logLevel = DebugLevelFromEnv("BB_DEBUG_PLAYER");
    // A repeated call reads the level again but keeps the buffer it already has.
    if (playerContext.logBuffer == nullptr)
        playerContext.logBuffer = static_cast<char*>(bbMemAlloc(PLAYER_LOG_BUFFER_SIZE));
}

void PlayerDebugDeinit()
{
    char* buffer = playerContext.logBuffer;
    // Cleared before the memory is released, so PlayerDebug finds null rather than a pointer to
    // freed memory.
    playerContext.logBuffer = nullptr;
    bbMemFree(buffer);
}

// Hands out the one shared record, not a copy: what a caller writes through it goes out with the
// next PlayerSendStatus.
KDREPLAY_INFO* GetPlayerInfo()
{
    return &playerInfo;
}

void PlayerBanner()
{
    puts(kDash);
    puts(" Blackbox Player Info");
    puts(kDash);
    printf(" Build   - %s, %s\n", __DATE__, __TIME__);
    // Minor and patch are printed without a dot between them: 1, 2 and 3 give "1.23". PlayerInit
    // builds its version string the same way.
    printf(" Version - %d.%d%d\n", PLAYER_VERSION_MAJOR, PLAYER_VERSION_MINOR, PLAYER_VERSION_PATCH);
    puts(kDash);
}

void PlayerUsage()
{
    puts(kDash);
    puts("Usage: ./kdreplay [OPTION] [FILE]");
    puts(kDash);
    puts("-h                   : help");
    puts("-f [FILE]            : play file path");
    printf("-s [%d(REW)~%d(FF)]  : play Speed\n", -4, 4);
    printf("-z [%d(1X)~%d(4X)]   : zoom Step\n", 0, 2);
    puts("-x [0~width]         : zoom offset x");
    puts("-y [0-height]        : zoom offset y");
    puts("-w [width]           : zoom source width");
    puts("-h [height]          : zoom source height");
    puts("-d [width]           : zoom dest width");
    puts("-e [height]          : zoom dest height");
    puts("-c [2,3]             : play channel. 2 - front, 3 - rear");
}

void PlayerSetDefaultRequest(KDREPLAY_INFO* request)
{
    // The zeroing also empties each path slot, which PlayerOptionFiles relies on to find a free
    // one.
    memset(request, 0, sizeof(*request));
    request->playSpeed = 1;
    request->pipPos = 1;
    request->pipType = 2;
    KDREPLAY_ZOOM& z = request->zoom;
    z.pip = 2;
    z.sw = z.dw = z.lw = 800;
    z.sh = z.dh = z.lh = 480;
}

// -f LIST: each non-empty piece fills the next empty slot; a piece that does
// not fit a slot is refused, never cut.
static void PlayerOptionFiles(const char* list, KDREPLAY_INFO* request, int* refused)
{
    const char* piece = list;
    while (true) {
        const char* comma = strchr(piece, ',');
        // A piece runs to the next comma or to the end of the list: "a.mp4,,b.mp4" gives lengths
        // 5, 0 and 5, and the empty middle piece takes no slot.
        size_t length = comma != nullptr ? static_cast<size_t>(comma - piece) : strlen(piece);
        // The longest accepted piece is KDREPLAY_PATH_MAX - 1 bytes, which leaves room for the
        // terminator. A refusal does not end the loop, so later pieces are still taken.
        if (length >= KDREPLAY_PATH_MAX) {
            printf("[ERROR] file path of %zu bytes refused (at most %d): %.*s\n", length, KDREPLAY_PATH_MAX - 1,
                   static_cast<int>(length), piece);
            *refused = 1;
        } else if (length > 0) {
            // The search restarts at slot 0 for each piece, so a second -f carries on after the
            // files of the first.
            int slot = 0;
            while (slot < KDREPLAY_FILE_MAX && request->filePath[slot][0] != '\0') slot++;
            if (slot < KDREPLAY_FILE_MAX) {
                memcpy(request->filePath[slot], piece, length);
                request->filePath[slot][length] = '\0';
                // The first file alone decides the type for the whole request: "a.b.JPG" sets 1,
                // since the last dot counts and case does not.
                if (slot == 0) {
                    const char* dot = strrchr(request->filePath[0], '.');
                    if (dot != nullptr && strcasecmp(dot + 1, "jpg") == 0) request->playFileType = 1;
                }
                printf("player filepath - %s, type:%d\n", request->filePath[slot], request->playFileType);
            }
        }
        if (comma == nullptr) break;
        piece = comma + 1;
    }
}

// Returns 0 when the usage was printed and 1 otherwise. Refused paths are reported through
// refused, not through the return value, so a caller has to look at both.
int PlayerParseOptions(int argc, char** argv, KDREPLAY_INFO* request, int* refused)
{
    *refused = 0;
    // getopt keeps its position in this global, so it is set back to let the function parse
    // another command line from the start.
    optind = 1;
    // Stops getopt from printing its own error messages.
    opterr = 0;
    int option;
    while ((option = getopt(argc, argv, PLAYER_OPTION_STRING)) != -1) {
        KDREPLAY_ZOOM& z = request->zoom;
        switch (option) {
        case 'f':
            PlayerOptionFiles(optarg, request, refused);
            break;
        case 's':
            request->playSpeed = atoi(optarg);
            printf("player playSpeed - %d\n", request->playSpeed);
            break;
        case 'z':
            z.step = atoi(optarg);
            printf("player zoom Step - %d\n", z.step);
            break;
        case 'x':
            z.x = atoi(optarg);
            printf("player zoom OffsetX - %d\n", z.x);
            break;
        case 'y':
            z.y = atoi(optarg);
            printf("player zoom OffsetY - %d\n", z.y);
            break;
        case 'w':
            z.sw = atoi(optarg);
            printf("player zoom srcwidth - %d\n", z.sw);
            break;
        case 'h':
            z.sh = atoi(optarg);
            printf("player zoom srcheight - %d\n", z.sh);
            break;
        case 'd':
            z.dw = atoi(optarg);
            printf("player zoom dstwidth - %d\n", z.dw);
            break;
        case 'e':
            z.dh = atoi(optarg);
            printf("player zoom dstheight - %d\n", z.dh);
            break;
        case 'c':
            request->pipType = atoi(optarg);
            printf("player pipType - %d\n", request->pipType);
            break;
        case 't':
            break;
        case 'H':
            PlayerUsage();
            return 0;
        // getopt returns ':' for a missing argument if the option string begins with a colon, and
        // leaves the letter in optopt. So "-h 480" sets the height, and a final "-h" lands here.
        case ':':
            // The usage names "-h" for help: alone, without a height, it is that.
            if (optopt == 'h') {
                PlayerUsage();
                return 0;
            }
            break;
        default:
            break;
        }
    }
    return 1;
}

void PlayerInit(int gui)
{
    memset(&playerInfo, 0, sizeof(playerInfo));
    // Has to follow the memset, which would wipe the string again.
    snprintf(playerInfo.version, sizeof(playerInfo.version), "%d.%d%d", PLAYER_VERSION_MAJOR, PLAYER_VERSION_MINOR,
             PLAYER_VERSION_PATCH);
    // PlayerSendStatus reads this flag and sends nothing while it is 0.
    playerContext.gui = gui;
    if (!gui) PlayerDebug(0, "no kdscreen: the player answers nobody\n");
    PLAYER_VP_Init();
}

void PlayerDestroy()
{
    // The IPC thread plays, ticks and answers until it ends; only then is
    // the play stopped and the video layer shut down under nobody.
    PlayerDestroyThread();
    PlayerStop();
    PLAYER_VP_DeInit();
    // Comes last because the steps before it still trace through PlayerDebug.
    PlayerDebugDeinit();
}

void PlayerTeardown()
{
    // Joins the IPC thread and drops the trace buffer, so ticks the timers still send are only
    // queued, and PlayerDebug lines from the later steps stay silent.
    PlayerDestroy();
    TimerDestroy();
    SystemMessageRemove();
    IPCMessageDeinit();
    PlayerDrainQueue();
    PlayerSignalIgnore();
}
