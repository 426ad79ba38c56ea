// The player's IPC interface: the thread that serves every request, timer
// tick and framework event, the replies to kdscreen and the senders to the
// player itself.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "ipc_sender.h"
#include "ipc_service.h"
#include "player.h"
#include "player_vp.h"

// Serves the player's message queue on one thread, so that requests, timer ticks and framework
// events are handled one after another. Timer and framework callbacks only post a message to the
// player's own type; the thread receives it, PlayerIPCMessageProcess checks its size and calls the
// matching player function, and PlayerSendStatus answers with the shared info record. ipcRun tells
// the loop to go on, while ipcStarted tells PlayerDestroyThread whether there is a thread to join.
// The queue is drained once that thread has ended.
#define PLAYER_IPC_RETRY_US 10000

// Sends the info record as it stands at the call, so call it after the step whose result it should
// carry.
void PlayerSendStatus(int id)
{
    if (!playerContext.gui) return;
    IpcSendData(IPC_MSG_TYPE_KDSCREEN, id, GetPlayerInfo(), sizeof(KDREPLAY_INFO));
}

void PlayerSendSelf(int id)
{
    IpcSendCommand(IPC_MSG_TYPE_KDREPLAY, id);
}

void PlayerSendSelfParam(int id, int param)
{
    IpcSendParam(IPC_MSG_TYPE_KDREPLAY, id, param);
}

// Does no player work itself: the id travels through the queue, and the tick is carried out by
// PlayerTimerTick on the IPC thread.
int PlayerTimerCallback(long id)
{
    PlayerSendSelfParam(IPC_MSG_ID_KDREPLAY_TIMER, static_cast<int>(id));
    return 0;
}

static int PlayerIPCParam(const IPC_MESSAGE* message)
{
    int32_t value;
    // Copying the four bytes works whatever the alignment of the data. It does not look at the
    // message size, so call it only after the check at the top of PlayerIPCMessageProcess.
    memcpy(&value, message->data, sizeof(value));
    return value;
}

// Returns 0 for the terminate message alone, which ends the thread; each other outcome, a refused
// or unknown record included, returns 1 and keeps it running.
int PlayerIPCMessageProcess(const IPC_MESSAGE* message)
{
    int id = message->id;
    char refusal[IPC_RECORD_REFUSAL_MAX];
    // Must come before the switch, whose cases copy whole structures out of the data without
    // testing its length. A refused record is traced and dropped with no reply.
    if (IpcRecordSizeRefused(message, refusal, sizeof(refusal))) {
        PlayerDebug(-1, "player ipc msg : %s\n", refusal);
        return 1;
    }
    switch (id) {
    // These are traced and nothing more. EXIT_PLAY does its job just by arriving: it wakes the
    // blocked receive so the loop can test ipcRun again.
    case IPC_MSG_ID_KDREPLAY_END:
    case IPC_MSG_ID_KDREPLAY_POWER_OFF:
    case IPC_MSG_ID_KDREPLAY_ENTER_PLAY:
    case IPC_MSG_ID_KDREPLAY_EXIT_PLAY:
        PlayerDebug(0, "ipc msg : %s\n", IpcMsgName(id));
        break;
    // PlayerVpCallback posts CB_START and PLAYUPDATE. They change nothing here and show only from
    // trace level 3 up.
    case IPC_MSG_ID_KDREPLAY_PLAYUPDATE:
    case IPC_MSG_ID_KDREPLAY_CB_START:
    case IPC_MSG_ID_KDREPLAY_CB_STOP:
        PlayerDebug(3, "ipc msg : %s\n", IpcMsgName(id));
        break;
    case IPC_MSG_ID_KDREPLAY_RESET:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_RESET\n");
        PLAYER_VP_Reset();
        break;
    case IPC_MSG_ID_KDREPLAY_TIMER:
        PlayerDebug(4, "ipc msg : IPC_MSG_ID_KDREPLAY_TIMER(%d)\n", PlayerIPCParam(message));
        PlayerTimerTick(PlayerIPCParam(message));
        break;
    case IPC_MSG_ID_KDREPLAY_PLAY: {
        KDREPLAY_INFO request;
        memcpy(&request, message->data, sizeof(request));
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_PLAY\n");
        // The precision limits each print to the slot size, since a path out of a message need not
        // end in a null byte.
        for (int i = 0; i < KDREPLAY_FILE_MAX; i++)
            PlayerDebug(0, "player filepath[%d] %.*s, type:%d\n", i, KDREPLAY_PATH_MAX, request.filePath[i],
                        request.playFileType);
        // Reset before Play, so that anything set while Play runs is not wiped afterwards.
        playerContext.endReported = 0;
        // Play runs first, as it is part of the argument; the record sent therefore shows the
        // state it left behind, and its result picks between start and error.
        PlayerSendStatus(Play(&request) ? IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START : IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR);
        break;
    }
    case IPC_MSG_ID_KDREPLAY_PAUSE:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_PAUSE\n");
        // Here, and for resume and stop, the action comes before the reply, so kdscreen receives
        // the state after the change.
        PlayerPause();
        PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_PAUSED);
        break;
    case IPC_MSG_ID_KDREPLAY_RESUME:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_RESUME\n");
        PlayerResume();
        PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_RESUME);
        break;
    case IPC_MSG_ID_KDREPLAY_STOP:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_STOP\n");
        PlayerStop();
        PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP);
        break;
    case IPC_MSG_ID_KDREPLAY_FF:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_FF(%d)\n", PlayerIPCParam(message));
        PlayerFF(PlayerIPCParam(message));
        break;
    // Start and stop take the speed from the shared info record, whereas the plain FF request
    // brings its own value. The rewind messages are split the same way.
    case IPC_MSG_ID_KDREPLAY_FF_START:
    case IPC_MSG_ID_KDREPLAY_FF_STOP:
        PlayerDebug(0, "ipc msg : %s\n", IpcMsgName(id));
        PlayerFF(GetPlayerInfo()->playSpeed);
        break;
    case IPC_MSG_ID_KDREPLAY_REW:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_REW(%d)\n", PlayerIPCParam(message));
        PlayerRewind(PlayerIPCParam(message));
        break;
    case IPC_MSG_ID_KDREPLAY_REW_START:
    case IPC_MSG_ID_KDREPLAY_REW_STOP:
        PlayerDebug(0, "ipc msg : %s\n", IpcMsgName(id));
        PlayerRewind(GetPlayerInfo()->playSpeed);
        break;
    case IPC_MSG_ID_KDREPLAY_SEEK:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_SEEK(%d)\n", PlayerIPCParam(message));
        PlayerSeek(PlayerIPCParam(message));
        break;
    case IPC_MSG_ID_KDREPLAY_ZOOM:
    case IPC_MSG_ID_KDREPLAY_ZOOM_EXIT: {
        KDREPLAY_ZOOM zoom;
        memcpy(&zoom, message->data, sizeof(zoom));
        PlayerDebug(0, "ipc msg : %s\n", IpcMsgName(id));
        // Both messages carry the same structure; the second argument is true just for the exit.
        PlayerZoom(&zoom, id == IPC_MSG_ID_KDREPLAY_ZOOM_EXIT);
        break;
    }
    case IPC_MSG_ID_KDREPLAY_PIP_TYPE:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_PIP_TYPE(%d)\n", PlayerIPCParam(message));
        PlayerSetPipTypeRequest(PlayerIPCParam(message));
        break;
    case IPC_MSG_ID_KDREPLAY_THUMB:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_THUMB\n");
        // The raw data and its size are passed on together because PLAYER_VP_GetThumbnail makes
        // its own exact size check.
        PLAYER_VP_GetThumbnail(message->data, message->size);
        break;
    case IPC_MSG_ID_KDREPLAY_TERMINATE:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_TERMINATE\n");
        PlayerDebug(0, "stop IPC Player Thread\n");
        // Ends the loop without touching ipcStarted, so PlayerDestroyThread still joins the
        // finished thread.
        return 0;
    case IPC_MSG_ID_KDREPLAY_CAPTURE: {
        KDREPLAY_CAPTURE capture;
        memcpy(&capture, message->data, sizeof(capture));
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_CAPTURE\n");
        PlayerCapture(&capture);
        break;
    }
    case IPC_MSG_ID_KDREPLAY_CB_EOS:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_CB_EOS\n");
        PlayerEndOfStream();
        break;
    case IPC_MSG_ID_KDREPLAY_CB_VTRACK:
        PlayerDebug(0, "ipc msg : IPC_MSG_ID_KDREPLAY_CB_VTRACK(%d)\n", PlayerIPCParam(message));
        // Replaces the channel count in the shared record, which the next status message then
        // carries.
        GetPlayerInfo()->chNum = PlayerIPCParam(message);
        break;
    default:
        PlayerDebug(-1, "player ipc msg : Unknown msg : %ld\n", static_cast<long>(id));
        break;
    }
    return 1;
}

void* IPCPlayerInterfaceThread(void* arg)
{
    IPC_MESSAGE message;
    while (playerContext.ipcRun) {
        if (IPCMessageReceiveBlocked(&message, IPC_MSG_TYPE_KDREPLAY) < 1) {
            // A failed receive waits 10 ms before ipcRun is tested again, which keeps a lasting
            // error from turning into a busy loop.
            usleep(PLAYER_IPC_RETRY_US);
            continue;
        }
        if (!PlayerIPCMessageProcess(&message)) break;
    }
    return nullptr;
}

int PlayerCreateThread()
{
    // Set before the thread exists, because the new thread tests it at once and would end straight
    // away on 0.
    playerContext.ipcRun = 1;
    int result = pthread_create(&playerContext.ipcThread, nullptr, IPCPlayerInterfaceThread, nullptr);
    if (result != 0) {
        playerContext.ipcRun = 0;
        PlayerDebug(-1, "IPC Player Interface - create error\n");
        return 0;
    }
    // Set on success only, so PlayerDestroyThread never joins a thread that was not created.
    playerContext.ipcStarted = 1;
    PlayerDebug(0, "IPC Player Interface - create ok : pid:%d, tid:%ld\n", getpid(),
                static_cast<long>(playerContext.ipcThread));
    return 1;
}

// Call it from another thread than the IPC thread, which cannot join itself. A second call returns
// at once.
void PlayerDestroyThread()
{
    if (!playerContext.ipcStarted) return;
    // Cleared before the wake-up record is sent. The other way round, the thread could use up the
    // record, still read 1 and block again with nothing left to wake it.
    playerContext.ipcRun = 0;
    // Its blocked receive returns with this record.
    PlayerSendSelf(IPC_MSG_ID_KDREPLAY_EXIT_PLAY);
    usleep(1000);
    // Waits until the message in hand is finished, so what follows does not run beside a request.
    pthread_join(playerContext.ipcThread, nullptr);
    playerContext.ipcStarted = 0;
    PlayerDebug(0, "IPC Player Destroy\n");
}

// Throws away what is still queued for the player, neither carrying it out nor answering it, until
// a receive brings nothing.
void PlayerDrainQueue()
{
    IPC_MESSAGE message;
    while (IPCMessageReceive(&message, IPC_MSG_TYPE_KDREPLAY, 1) > 0)
        PlayerDebug(0, "Player ipc msg skip. msg:%d\n", message.id);
    PlayerDebug(0, "Player ipc msg skip end.\n");
}
