// kdreplay: the player process.
#include <cstdio>
#include <cstdlib>

#include "board.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "platform_util.h"
#include "player.h"
#include "system_message_service.h"
#include "timer_service.h"

static void PlayerTerminated(int param)
{
    puts("----------------------------------------");
    printf("            player terminated(%d)        \n", param);
    puts("----------------------------------------");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    PlayerDebugInit();
    PlayerBanner();

    KDREPLAY_INFO request;
    PlayerSetDefaultRequest(&request);
    int refused = 0;
    if (!PlayerParseOptions(argc, argv, &request, &refused)) {
        PlayerDebugDeinit();
        return 0;
    }

    if (!BoardInit(PLAYER_BOARD_NAME)) return 1;
    playerContext.mainRun = 1;
    PlayerSignalInit();
    IPCMessageInit(0, PLAYER_PROCESS_NAME);
    SystemMessageInit(PLAYER_SYSTEM_MESSAGE_KEY, PLAYER_PROCESS_NAME);
    TimerInit(PLAYER_TIMER_NAME, PLAYER_TIMER_COUNT, PlayerTimerCallback);

    // Replies go to the screen that started the player; one started by hand
    // has none to answer, and its replies would only fill the queue.
    PlayerInit(AppIsRunning(PLAYER_SCREEN_NAME) > 0 ? 1 : 0);
    PlayerCreateThread();

    if (request.filePath[0][0] != '\0' || refused) {
        if (refused || !Play(&request)) {
            playerContext.mainRun = 0;
            PlayerTeardown();
            PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR);
            PlayerTerminated(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR);
            // The screen reads the report, not the status; a person or a
            // script that started the player learns of the failure here.
            return PLAYER_EXIT_FIRST_PLAY_FAILED;
        }
        PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START);
    }

    int param = 0;
    while (playerContext.mainRun) {
        SYSTEM_MESSAGE message;
        if (SystemMessageReceiveBlocked(&message, PLAYER_MSG_TYPE_SYSTEM) < 1) continue;
        if (message.data != nullptr) bbMemFree(message.data);
        if (message.id != PLAYER_MSG_ID_SYSTEM_EXIT) continue;
        PlayerDebug(0, "player control msg : PLAYER_MSG_ID_SYSTEM_EXIT(%d)\n", message.param1);
        playerContext.mainRun = 0;
        param = message.param1;
    }
    PlayerSignalReport();
    PlayerTeardown();
    if (param > 0) PlayerSendStatus(param);
    PlayerTerminated(param);
    return 0;
}
