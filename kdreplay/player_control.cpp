// The play state machine: play, pause, resume, stop, fast-forward and rewind
// jumps, seek, the three timers, the end of a play, zoom, layouts and still
// captures. Runs on the IPC thread (and on the main thread for the first play
// before that thread serves anything).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board.h"
#include "ipc_catalogue.h"
#include "player.h"
#include "player_vp.h"
#include "timer_service.h"

// Type 0 is a video and any other value a still picture. The answer comes from the shared status
// record, where Play() stores the type of a request once its files pass, so pause, resume and the
// moves test the latest accepted type.
static int PlayerIsVideo()
{
    return GetPlayerInfo()->playFileType == 0;
}

// Used where no timer may remain: at a stop, for a still picture, and when a fast-forward runs
// past the end.
static void PlayerStopTimers()
{
    KillTimer(PLAYER_TIMER_ID_POSITION);
    KillTimer(PLAYER_TIMER_ID_FF);
    KillTimer(PLAYER_TIMER_ID_REW);
}

// A path of a request: it must end within its field and hold no list separator.
static int PlayerPathUsable(const char* path, size_t field)
{
    // strnlen returns the field size when no terminator lies within it. The message below then
    // leaves the path out, since printing it with %s would read past the field.
    size_t length = strnlen(path, field);
    if (length == field) {
        PlayerDebug(-1, "[ERROR] file path does not end within %zu bytes: refused\n", field);
        return 0;
    }
    if (memchr(path, ',', length) != nullptr) {
        PlayerDebug(-1, "[ERROR] file path %s holds \",\": refused\n", path);
        return 0;
    }
    return 1;
}

// Falls back to 2 whenever the recording has too few streams for the layout. Layout 3 gives 3 with
// two streams but 2 with one; layout 10 needs four streams and layout 11 needs five.
int PlayerZoomPip(int pipType, int chNum)
{
    switch (pipType) {
    case 1:
    case 3:
        return chNum >= 2 ? 3 : 2;
    case 5:
    case 8:
        return chNum >= 3 ? 3 : 2;
    case 6:
    case 7:
        return chNum >= 3 ? 7 : 2;
    case 10:
        return chNum >= 4 ? 10 : 2;
    case 11:
        return chNum >= 5 ? 11 : 2;
    case 13:
        return chNum >= 5 ? 3 : 2;
    default:
        return 2;
    }
}

// Returns 0 so that Play() can record the failure and leave in one statement. Status 1 stands for
// a refused or missing file, 2 for a failure in the video layer or a video without streams.
static int PlayerFail(int errorStatus)
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    info->playStatus = PLAYER_STATUS_STOP;
    info->errorStatus = errorStatus;
    return 0;
}

int Play(const KDREPLAY_INFO* request)
{
    KDREPLAY_INFO* info = GetPlayerInfo();

    // 1. The files: each named one is checked and taken into the next slot.
    memset(playerContext.path, 0, sizeof(playerContext.path));
    playerContext.pathCount = 0;
    int lastMissing = 0;
    int refused = 0;
    for (int i = 0; i < KDREPLAY_FILE_MAX; i++) {
        const char* path = request->filePath[i];
        // Empty slots are skipped and the rest close up: files in slots 0 and 2 of the request
        // become path[0] and path[1], with pathCount 2.
        if (path[0] == '\0') continue;
        if (!PlayerPathUsable(path, KDREPLAY_PATH_MAX)) {
            refused = 1;
            continue;
        }
        lastMissing = access(BoardPath(path).c_str(), F_OK) != 0;
        if (lastMissing) PlayerDebug(-1, "[ERROR] %s No such file!\n", path);
        snprintf(playerContext.path[playerContext.pathCount++], KDREPLAY_PATH_MAX, "%s", path);
    }
    if (lastMissing || refused) return PlayerFail(1);

    // 2. A video while one plays is left to the play that runs.
    info->playFileType = request->playFileType;
    // Only a video request is held back here; a still picture goes on even while something plays.
    // The return value is 1 because a running play is not a failure.
    if (PlayerIsVideo() && info->playStatus != PLAYER_STATUS_STOP) {
        PlayerDebug(-1, "[ERROR] already playing status (type:%d, stat:%d). Stop first!\n", info->playFileType,
                    info->playStatus);
        return 1;
    }

    // 3. Out-of-range values take their defaults.
    int speed = request->playSpeed >= -4 && request->playSpeed <= 4 ? request->playSpeed : 1;
    // Only the range is checked here, so layout 14 becomes 2. Whether the recording has enough
    // streams for the layout is settled later by PlayerZoomPip().
    int pipType = request->pipType >= 0 && request->pipType <= 13 ? request->pipType : 2;
    info->zoom = request->zoom;
    if (info->zoom.step < 0 || info->zoom.step > 2) info->zoom.step = 0;
    // A provisional value, which a still picture keeps; for a video it is replaced once the stream
    // count is known.
    info->zoom.pip = 2;
    info->pipPos = request->pipPos >= 0 && request->pipPos <= 3 ? request->pipPos : 1;
    // Set before the video layer starts because the seek in step 10 goes through PlayerMayMove(),
    // which refuses while the status is stop. The failure paths set it back through PlayerFail().
    info->playStatus = PLAYER_STATUS_PLAY;
    info->errorStatus = 0;
    const char (*p)[KDREPLAY_PATH_MAX] = playerContext.path;

    // 4. A still picture.
    if (!PlayerIsVideo()) {
        info->pipType = 2;
        info->playTime = info->totalTime = 0;
        info->playSpeed = 1;
        info->chNum = 1;
        PLAYER_VP_SetParam(p[0], p[1], p[2], p[3], playerContext.pathCount, 1);
        int result = PLAYER_VP_Play(1, 2, 1);
        PlayerStopTimers();
        if (result != 0) {
            PlayerDebug(-1, "PLAYER_VP_Play (%s) error\n", p[0]);
            return PlayerFail(2);
        }
        return 1;
    }

    // 5. A video: its streams, sizes and length.
    info->playSpeed = speed;
    info->pipType = pipType;
    PLAYER_VP_SetParam(p[0], p[1], p[2], p[3], playerContext.pathCount, 0);
    memset(info->width, 0, sizeof(info->width));
    memset(info->height, 0, sizeof(info->height));
    // The video layer's results differ in sense: GetInfo and GetLen return non-zero on success,
    // while GetPos and Play return 0.
    if (!PLAYER_VP_GetInfo(playerContext.pathCount, &info->chNum, info->width, info->height, &info->totalTime)) {
        PlayerDebug(-1, "VP Init error\n");
        return PlayerFail(2);
    }

    // 6-8. The zoomed stream, the zoom, then the play.
    info->zoom.pip = PlayerZoomPip(info->pipType, info->chNum);
    if (info->zoom.step > 0) SetZoomStep();
    int result = PLAYER_VP_Play(info->chNum, info->pipType, info->zoom.step == 0 ? 1 : 0);
    // A play that starts but has no streams counts as a failure too.
    if (result != 0 || info->chNum == 0) {
        PlayerDebug(-1, "PLAYER_VP_Play error. ret:%d, chNum:%d\n", result, info->chNum);
        return PlayerFail(2);
    }

    // 9. Length and position as the framework reports them.
    if (!PLAYER_VP_GetLen(&info->totalTime)) {
        info->totalTime = 0;
        PlayerDebug(-1, "PLAYER_VP_GetLen error. totalTime:%d\n", info->totalTime);
    }
    if (PLAYER_VP_GetPos(&info->playTime) != 0) {
        info->playTime = 0;
        PlayerDebug(-1, "PLAYER_VP_GetPos error. playTime:%d\n", info->playTime);
    }

    // 10. A start speed below 1 plays the last second.
    if (info->playSpeed < 1) {
        // With 60000 ms the play starts at 59000. At speed -2 the rewind timer set below then
        // finds 59000 - 2000, still above zero, and jumps back 2 s. A recording of 1000 ms or less
        // has no room for this and plays at normal speed.
        if (info->totalTime > 1000) {
            info->playTime = info->totalTime - 1000;
            PlayerDebug(0, "Rewind play. speed:%d, time:%d/%d\n", info->playSpeed, info->playTime, info->totalTime);
            PlayerSeek(info->playTime);
        } else {
            info->playSpeed = 1;
        }
    }
    PlayerSetSpeed(info->playSpeed);
    return 1;
}

// Chooses by timer rather than by changing the rate of the video layer: one timer is started and
// the other two are killed. Speeds -1 to 1 keep normal play with a position report each second; 2
// and above or -2 and below arm a single jump 500 ms later, which PlayerTimerTick() carries out.
void PlayerSetSpeed(int speed)
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    PlayerDebug(0, "speed set:%d\n", speed);
    if (speed >= -1 && speed <= 1) {
        StartTimer(PLAYER_TIMER_ID_POSITION, PLAYER_POSITION_PERIOD_MS);
        // Asked before the two timers are killed, as afterwards the cancelled jump could no longer
        // be seen.
        if (IsTimerStart(PLAYER_TIMER_ID_FF) || IsTimerStart(PLAYER_TIMER_ID_REW))
            printf("[%s] Keep normal playing \033[33m(FF or REW was canceled)\033[0m\n", "kdreplay");
        KillTimer(PLAYER_TIMER_ID_FF);
        KillTimer(PLAYER_TIMER_ID_REW);
        PLAYER_VP_GetPos(&info->playTime);
        PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE);
    } else if (speed >= 2) {
        KillTimer(PLAYER_TIMER_ID_POSITION);
        KillTimer(PLAYER_TIMER_ID_REW);
        StartTimer(PLAYER_TIMER_ID_FF, PLAYER_JUMP_DELAY_MS);
    } else {
        KillTimer(PLAYER_TIMER_ID_POSITION);
        KillTimer(PLAYER_TIMER_ID_FF);
        StartTimer(PLAYER_TIMER_ID_REW, PLAYER_JUMP_DELAY_MS);
    }
}

// After a jump: one report at normal speed, then normal play.
static void PlayerAfterJump()
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    // The speed is set to 1 before the report so that the screen sees normal speed. It is set
    // again below for the case where the position could not be read.
    if (PLAYER_VP_GetPos(&info->playTime) == 0) {
        info->playSpeed = 1;
        PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE);
    }
    info->playSpeed = 1;
    StartTimer(PLAYER_TIMER_ID_POSITION, PLAYER_POSITION_PERIOD_MS);
    KillTimer(PLAYER_TIMER_ID_FF);
    KillTimer(PLAYER_TIMER_ID_REW);
}

// Handles one expired timer. A fast-forward or rewind is a single jump whose length comes from the
// speed, after which PlayerAfterJump() returns to normal play; another jump needs another request.
void PlayerTimerTick(int id)
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    int s = info->playSpeed;
    switch (id) {
    case PLAYER_TIMER_ID_POSITION:
        // While paused the position is not read again, but the report still goes out with the last
        // known time. While playing, a failed read drops the report.
        if (info->playStatus == PLAYER_STATUS_PAUSE || PLAYER_VP_GetPos(&info->playTime) == 0)
            PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE);
        PlayerDebug(1, "speed : %d, %02d/%02d\n", s, info->playTime / 1000, info->totalTime / 1000);
        break;
    case PLAYER_TIMER_ID_FF:
        PlayerDebug(0, "FF speed : %d, %02d/%02d\n", s, info->playTime / 1000, info->totalTime / 1000);
        // A jump that would reach the end becomes the end of the play: at 57000 of 60000 ms, speed
        // 4 gives 61000, so nothing is left to show.
        if (info->playTime + s * 1000 >= info->totalTime) {
            PlayerDebug(0, "ipc msg : PLAYER_TIMER_ID_FF. play time is over total time.\n");
            PlayerStopTimers();
            PlayerEndOfStream();
            break;
        }
        KillTimer(PLAYER_TIMER_ID_FF);
        KillTimer(PLAYER_TIMER_ID_REW);
        PLAYER_VP_FF(1, s * 1000, 0);
        PlayerAfterJump();
        break;
    case PLAYER_TIMER_ID_REW:
        PlayerDebug(0, "REW speed : %d, %02d/%02d\n", s, info->playTime / 1000, info->totalTime / 1000);
        // The speed is negative here. At 2000 ms, speed -2 gives 0, which is below 1, so the play
        // restarts from the beginning; at 2001 ms it gives 1 and the jump is made.
        if (info->playTime + s * 1000 < 1) {
            PlayerDebug(0, "ipc msg : PLAYER_TIMER_ID_REW. play time is zero.\n");
            info->playTime = 0;
            KillTimer(PLAYER_TIMER_ID_FF);
            KillTimer(PLAYER_TIMER_ID_REW);
            PLAYER_VP_Seek(0);
            info->playSpeed = 1;
            PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE);
            StartTimer(PLAYER_TIMER_ID_POSITION, PLAYER_POSITION_PERIOD_MS);
            break;
        }
        KillTimer(PLAYER_TIMER_ID_REW);
        KillTimer(PLAYER_TIMER_ID_FF);
        // The video layer takes the distance as a positive number, so speed -2 becomes 2000 ms.
        PLAYER_VP_Rewind(1, -s * 1000, 0);
        PlayerAfterJump();
        break;
    default:
        PlayerDebug(-1, "ipc msg : Not used TIMER event : %ld\n", static_cast<long>(id));
        break;
    }
}

void PlayerPause()
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    if (!PlayerIsVideo()) {
        PlayerDebug(-1, "[ERROR] play file is not video. cant't Pause.\n");
        return;
    }
    if (info->playStatus != PLAYER_STATUS_PLAY) {
        PlayerDebug(-1, "[ERROR] Video Play status is not play. cant't pause.\n");
        return;
    }
    PlayerDebug(0, "pause.\n");
    info->playStatus = PLAYER_STATUS_PAUSE;
    // The position timer keeps running, so the screen goes on getting reports during the pause. A
    // pending jump is cancelled, but playSpeed keeps its value and PlayerResume() arms the jump
    // again.
    StartTimer(PLAYER_TIMER_ID_POSITION, PLAYER_POSITION_PERIOD_MS);
    KillTimer(PLAYER_TIMER_ID_FF);
    KillTimer(PLAYER_TIMER_ID_REW);
    PLAYER_VP_Pause();
}

void PlayerResume()
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    if (!PlayerIsVideo()) {
        PlayerDebug(-1, "[ERROR] play file is not video. cant't Resume.\n");
        return;
    }
    if (info->playStatus != PLAYER_STATUS_PAUSE) {
        PlayerDebug(-1, "[ERROR] Video Play status is not pause. cant't resume.\n");
        return;
    }
    PlayerDebug(0, "resume.\n");
    info->playStatus = PLAYER_STATUS_PLAY;
    // Passes on the stored speed, so a jump asked for before or during the pause gets its full 500
    // ms delay from here.
    PlayerSetSpeed(info->playSpeed);
    PLAYER_VP_Resume();
}

void PlayerStop()
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    // A second stop ends here and does not reach the video layer again.
    if (info->playStatus == PLAYER_STATUS_STOP) {
        PlayerDebug(0, "Playing was already stopped\n");
        return;
    }
    PlayerDebug(0, "stop ++\n");
    // The times and status are cleared first, so a report sent after the stop carries zeros and
    // the stopped state.
    info->totalTime = info->playTime = 0;
    info->playStatus = PLAYER_STATUS_STOP;
    PlayerStopTimers();
    PLAYER_VP_Stop();
    PlayerDebug(0, "stop --\n");
}

// Fast-forward, rewind and seek share their checks; 1 when the request goes on.
static int PlayerMayMove(const char* what, const char* label, int value)
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    if (!PlayerIsVideo()) {
        PlayerDebug(-1, "[ERROR] play file is not video. cant't %s.\n", what);
        return 0;
    }
    if (info->playStatus == PLAYER_STATUS_STOP) {
        PlayerDebug(-1, "[ERROR] Video Play status is already stop. cant't %s.\n", what);
        return 0;
    }
    PlayerDebug(0, "%s(%d).\n", label, value);
    // A move on a paused play resumes it first and tells the screen so, before the move itself
    // takes place.
    if (info->playStatus == PLAYER_STATUS_PAUSE) {
        PlayerResume();
        PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_RESUME);
    }
    return info->playStatus == PLAYER_STATUS_PLAY;
}

void PlayerFF(int speed)
{
    // Stored before the check because a paused play is resumed inside PlayerMayMove(), and
    // PlayerResume() arms the timers from playSpeed.
    GetPlayerInfo()->playSpeed = speed;
    if (PlayerMayMove("FF", "FF", speed)) PlayerSetSpeed(GetPlayerInfo()->playSpeed);
}

void PlayerRewind(int speed)
{
    GetPlayerInfo()->playSpeed = speed;
    if (PlayerMayMove("REW", "REW", speed)) PlayerSetSpeed(GetPlayerInfo()->playSpeed);
}

// Leaves playTime and the speed as they are; the position is read back from the video layer at a
// later position tick.
void PlayerSeek(int ms)
{
    if (PlayerMayMove("SEEK", "SEEK", ms)) PLAYER_VP_Seek(ms);
}

// Stops before reporting, so the report shows the stopped state. The endReported flag keeps the
// same end from being told twice, for example when a fast-forward past the end and the stream's
// own end both arrive here.
void PlayerEndOfStream()
{
    PlayerStop();
    if (!playerContext.endReported) PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_END_OF_FILE);
    playerContext.endReported = 1;
}

// Each request gets one reply, success or failure. An unusable path is answered without calling
// the video layer.
void PlayerCapture(const KDREPLAY_CAPTURE* capture)
{
    if (!PlayerPathUsable(capture->path, sizeof(capture->path))) {
        PlayerSendStatus(IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_FAIL);
        return;
    }
    PlayerDebug(0, "Capture: %s\n", capture->path);
    int result = PLAYER_VP_Capture(capture->path, PLAYER_CAPTURE_QUALITY);
    PlayerSendStatus(result == 0 ? IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_SUCCESS : IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_FAIL);
}

void SetZoomStep()
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    const KDREPLAY_ZOOM& z = info->zoom;
    PlayerDebug(0, "zoom ch:%d,step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d,fw:%d,fh:%d,rw:%d,rh:%d\n",
                info->chNum, z.step, z.pip, z.x, z.y, z.sw, z.sh, z.dw, z.dh, info->width[0], info->height[0],
                info->width[1], info->height[1]);
    PLAYER_VP_Zoom(&info->zoom);
}

void SetPipType(int count, int pipType)
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    PlayerDebug(0, "pipType chnum:%d, pip:%d\n", count, pipType);
    PLAYER_VP_SetDisplay(count, pipType);
    if (info->playStatus == PLAYER_STATUS_PAUSE) info->playStatus = PLAYER_STATUS_PLAY;
}

static int PlayerIsShowing()
{
    int status = GetPlayerInfo()->playStatus;
    return status == PLAYER_STATUS_PLAY || status == PLAYER_STATUS_PAUSE;
}

// The zoom is stored even when nothing is shown, but reaches the video layer only during a play or
// pause. Leaving the zoom applies the stored layout again instead of a zoom step.
void PlayerZoom(const KDREPLAY_ZOOM* zoom, int exitZoom)
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    info->zoom = *zoom;
    if (!PlayerIsShowing()) return;
    if (exitZoom)
        SetPipType(info->chNum, info->pipType);
    else
        SetZoomStep();
}

void PlayerSetPipTypeRequest(int pipType)
{
    KDREPLAY_INFO* info = GetPlayerInfo();
    info->pipType = pipType;
    // Before a play has found any streams there is nothing to lay out, so the new layout is only
    // remembered.
    if (info->chNum > 0 && PlayerIsShowing()) SetPipType(info->chNum, info->pipType);
}
