/*
 * Plays one recording or saved image at a time on an 800 by 480 screen, with touch controls for
 * speed, channel, zoom and capture. Commands go out as GUI messages and the player's answers
 * return through onUserEvent, while the GUI_PLAYER record holds the place in the list and the last
 * known state. Changing file from a button takes two halves: StopVideo notes a cause and asks for
 * a stop, then ActOnStop carries that cause out once a stop, an end of file or an error arrives.
 * Watchdog timers cover answers that do not come. Reload starts the first play; Exit drops the
 * timers and the window.
 */
#include "play_video.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app_list.h"
#include "board.h"
#include "file_scan.h"
#include "filelist.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "gui_request.h"
#include "ipc_catalogue.h"
#include "popup.h"
#include "screen_draw.h"
#include "settings_getters.h"
#include "timer_service.h"

namespace {

// Doubles as the list of accepted ids: OnControl drops an id without an entry here before it
// reaches its switch, so a new control needs a line in both places.
const struct {
    int id;
    const char* name;
} kControlNames[] = {
    {2103, "PLAY_VIDEO_ID_BACK"},        {2104, "PLAY_VIDEO_ID_PREV"},      {2105, "PLAY_VIDEO_ID_REW"},
    {2106, "PLAY_VIDEO_ID_PLAY"},        {2107, "PLAY_VIDEO_ID_PAUSE"},     {2109, "PLAY_VIDEO_ID_FF"},
    {2110, "PLAY_VIDEO_ID_NEXT"},        {2111, "PLAY_VIDEO_ID_CH"},        {2113, "PLAY_VIDEO_ID_GOTO_ZOOM_ORIGINAL"},
    {2122, "PLAY_VIDEO_ID_ZOOM_DOWN"},   {2123, "PLAY_VIDEO_ID_ZOOM_UP"},   {2124, "PLAY_VIDEO_ID_ZOOM_LEFT"},
    {2125, "PLAY_VIDEO_ID_ZOOM_RIGHT"},  {2127, "PLAY_VIDEO_ID_ZOOM_CAPTURE"}, {2201, "PLAY_SNAPSHOT_ID_BACK"},
    {2202, "PLAY_SNAPSHOT_ID_PREV"},     {2203, "PLAY_SNAPSHOT_ID_NEXT"},
};

const char* ControlName(int id)
{
    for (const auto& c : kControlNames)
        if (c.id == id) return c.name;
    return nullptr;
}

// Distance of one zoom move, in the same units as the stream width and height it is checked
// against, not in screen pixels.
const int kZoomMove = 48;

}  // namespace

// m_player is borrowed from GetGuiPlayer and is not freed by this class; Reload fetches it again.
CPlayVideo::CPlayVideo(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_PLAYVIDEO"), m_window(nullptr), m_zoomMode(0), m_infoShown(0),
      m_stopCause(PLAY_STOP_NONE), m_player(GetGuiPlayer())
{
}

CPlayVideo::~CPlayVideo()
{
    // The qualified name fixes which Exit runs, as virtual dispatch no longer reaches a derived
    // class during destruction. Running it after an earlier Exit does no harm, because the window
    // pointer is already null.
    CPlayVideo::Exit();
}

// Depends on playFileType, which FindFile refreshes for the current entry. Asked before FindFile,
// it answers for the previous file.
bool CPlayVideo::IsImage() const
{
    return m_player->playFileType == 5;
}

// Stops the three timers that wait on the player: for a start, for a stop and for regular updates.
// Handlers call this when an answer settles the matter, so that a late timer cannot act on the
// next file.
void CPlayVideo::KillWatchdogs()
{
    KillTimer(GUI_TIMER_ID_PLAY_START_ERROR);
    KillTimer(GUI_TIMER_ID_PLAY_STOP_ERROR);
    KillTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR);
}

// Puts the shared player record back to normal speed, no zoom and no pending stop before playing
// entry currNum. With playerAnswered at 0, StopVideo, Pause and the speed, channel and zoom-entry
// commands are refused until PLAY_START arrives.
int CPlayVideo::Reload()
{
    AppDebug(0, "Reload\n");
    SetTouchSoundProtect(1);
    m_player = GetGuiPlayer();
    GUI_PLAYER* p = m_player;
    p->pipPos = GetPIPPosValue();
    p->pipType = 2;
    m_zoomMode = 0;
    m_stopCause = PLAY_STOP_NONE;
    p->zoom = KDREPLAY_ZOOM{0, 2, 0, 0, 800, 480, 800, 480, 800, 480};
    p->playStatus = 1;
    p->playSpeed = 1;
    p->playTime = p->totalTime = 0;
    p->playerAnswered = 0;
    KillWatchdogs();
    m_exited = 0;
    // Play has to come before the IsImage test and PlayVideoOn, since it runs FindFile, which sets
    // the file type that both the exit timer and the window layout depend on.
    Play(true);
    // An image has no end of its own, so it returns to the list after 60 seconds without a touch.
    // A video gets this timer only while it is paused or otherwise not playing.
    if (IsImage())
        StartTimer(GUI_TIMER_ID_PLAY_EXIT, 60000);
    else
        KillTimer(GUI_TIMER_ID_PLAY_EXIT);
    PlayVideoOn();
    return 1;
}

// May run twice, once from the caller and once from the destructor: m_exited only suppresses the
// second log line, and the rest is repeatable.
int CPlayVideo::Exit()
{
    if (!m_exited) AppDebug(0, "Exit\n");
    SetTouchSoundProtect(0);
    m_exited = 1;
    KillTimer(GUI_TIMER_ID_PLAY_EXIT);
    KillTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR);
    KillWatchdogs();
    delete m_window;
    m_window = nullptr;
    return 1;
}

// ---- playing ---------------------------------------------------------------------

void CPlayVideo::FindFile()
{
    // Turns currNum, which counts from 1, into a path, a time and a type. List type 15 is read
    // from the image list, where the time is zeroed and the type is forced to 5, the value IsImage
    // tests.
    GUI_PLAYER* p = m_player;
    p->path[0] = '\0';
    if (p->fileListType == 15) {
        GetListMyImgFilePath(p->currNum, p->path);
        memset(&p->time, 0, sizeof(p->time));
        p->playFileType = 5;
        return;
    }
    GetPlayListFilePath(p->currNum, p->path);
    GetPlayListTM(p->currNum, &p->time);
    GetPlayListType(p->currNum, &p->playFileType);
}

// Sends the whole play request, including speed, picture layout and zoom, so callers must set
// those in the player record first. The restart flag, used by Reload alone, sends a playStatus of
// -1; steps between files leave it 0.
void CPlayVideo::Play(bool restart)
{
    FindFile();
    GUI_PLAYER* p = m_player;
    KDREPLAY_INFO info;
    memset(&info, 0, sizeof(info));
    info.playFileType = IsImage() ? 1 : 0;
    // A path that does not fit the request's field is sent empty: the player answers with an error.
    size_t length = strnlen(p->path, sizeof(p->path));
    // Strictly shorter, so that at least one zero byte from the memset remains after the copied
    // path.
    if (length < KDREPLAY_PATH_MAX)
        memcpy(info.filePath[0], p->path, length);
    else
        AppDebug(-1, "[Error] Play path is too long(%d):%s\n", static_cast<int>(length), p->path);
    info.playSpeed = p->playSpeed;
    info.pipPos = p->pipPos;
    info.pipType = p->pipType;
    info.zoom = p->zoom;
    if (restart) info.playStatus = -1;
    AppDebug(0, "Play:%s, Type:%d, playSpeed:%d, zoomStep:%d, pipPos:%d, pipType:%d\n", p->path, info.playFileType,
             info.playSpeed, info.zoom.step, info.pipPos, info.pipType);
    // The start watchdog gives the player 15 seconds to answer. The other two belong to the
    // previous file and would otherwise fire against this one.
    StartTimer(GUI_TIMER_ID_PLAY_START_ERROR, 15000);
    KillTimer(GUI_TIMER_ID_PLAY_STOP_ERROR);
    KillTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR);
    GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, info);
    p->playStatus = 1;
}

// Rebuilds the control window for the current mode: layout 2 for images, otherwise 1 in zoom mode
// and 0 outside it. Callers must therefore set m_zoomMode first. The controls hide again after 10
// seconds.
void CPlayVideo::PlayVideoOn()
{
    delete m_window;
    int layout = IsImage() ? 2 : m_zoomMode;
    m_window = GuiComCreatePlayVideoWnd(m_surface, m_fonts, 0, 0, 800, 480, layout, m_player->zoom.step);
    m_window->DrawAll(1);
    StartTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR, 10000);
    m_infoShown = 1;
}

// Hides the controls but leaves m_window allocated; m_infoShown is what tells the other methods
// whether it is on screen. The clearing fill is used only when the caller asks to keep the picture
// and the player has answered; otherwise the screen is painted over, as before a change of file.
void CPlayVideo::PlayVideoOff(int keep)
{
    AppDebug(0, "PlayVideoOff\n");
    if (keep > 0 && m_player->playerAnswered)
        screen_draw::FillClear(m_surface, 0, 0, 800, 480);
    else
        screen_draw::Fill(m_surface, 1, 0, 0, 800, 480);
    GuiUpdateRect(screen_draw::S(m_surface), screen_draw::At(0, 0, 800, 480));
    KillTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR);
    m_infoShown = 0;
}

// Copies the player's report into the shared record. Without `whole` only the two times are taken,
// because those callers decide the status themselves and an older value in the report must not
// overwrite it.
void CPlayVideo::TakeStatus(bool whole)
{
    const KDREPLAY_INFO* s = GetBlackBoxPlayerInfo();
    GUI_PLAYER* p = m_player;
    p->playTime = s->playTime;
    p->totalTime = s->totalTime;
    if (!whole) return;
    p->playStatus = s->playStatus;
    p->playSpeed = s->playSpeed;
    p->chNum = s->chNum;
    p->pipPos = s->pipPos;
    p->pipType = s->pipType;
    p->zoom = s->zoom;
    for (int i = 0; i < KDREPLAY_STREAM_MAX; i++) {
        p->width[i] = s->width[i];
        p->height[i] = s->height[i];
    }
}

// ---- steps -------------------------------------------------------------------------

void CPlayVideo::StepVideo(int delta)
{
    // Starts a neighbouring video without a restart, wrapping at both ends: from 10 of 10, a step
    // of 1 gives 11 and so 1; from 1, a step of -1 gives 0 and so 10. Automatic steps check the
    // ends before calling, so in practice the wrap serves the previous and next buttons.
    GUI_PLAYER* p = m_player;
    p->playSpeed = 1;
    p->currNum += delta;
    if (p->currNum > p->totalNum) p->currNum = 1;
    if (p->currNum < 1) p->currNum = p->totalNum;
    p->playTime = p->totalTime = 0;
    p->playerAnswered = 0;
    KillTimer(GUI_TIMER_ID_PLAY_EXIT);
    if (m_zoomMode) {
        // No zoom command is sent, because the Play below carries the reset zoom in its request.
        // Clearing m_infoShown then forces PlayVideoOn to replace the zoom window with the normal
        // layout.
        ZoomModeExit(0);
        m_infoShown = 0;
    }
    if (m_infoShown && m_window != nullptr) m_window->DrawAll(1);
    Play(false);
    if (m_infoShown) {
        StartTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR, 10000);
        if (m_window != nullptr) m_window->Update(QW_KIND_IMAGE, 2101, 1);
    } else {
        PlayVideoOn();
    }
}

// The image counterpart of StepVideo, with the same wrapping but no speed, time or zoom to reset.
// PLAY_START redraws the window when m_infoShown is set, which is why the flag goes up here before
// anything is drawn.
void CPlayVideo::StepImage(int delta)
{
    GUI_PLAYER* p = m_player;
    p->playerAnswered = 0;
    p->currNum += delta;
    if (p->currNum > p->totalNum) p->currNum = 1;
    if (p->currNum < 1) p->currNum = p->totalNum;
    if (m_infoShown && m_window != nullptr) m_window->DrawAll(1);
    Play(false);
    if (!m_infoShown) {
        // Built now, drawn when the player answers.
        delete m_window;
        m_window = GuiComCreatePlayVideoWnd(m_surface, m_fonts, 0, 0, 800, 480, 2, 0);
        StartTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR, 10000);
        m_infoShown = 1;
    } else {
        StartTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR, 10000);
        StartTimer(GUI_TIMER_ID_PLAY_EXIT, 60000);
        if (m_window != nullptr) m_window->Update(QW_KIND_IMAGE, 2101, 1);
    }
}

// Switches the application to the play list without telling the player anything, so it belongs
// after the player has stopped, failed or run out of file.
void CPlayVideo::LeaveToList()
{
    SetAppID(GUI_APP_PLAY_LIST);
}

// Asks for a stop and returns 1 only if the request went out. One cause is held at a time: a
// second request is refused, so two quick taps on next move one file, not two. Nothing may be
// stopped before the player has answered the play request. The 5 second watchdog makes sure the
// cause is acted on even without a reply.
int CPlayVideo::StopVideo(int cause)
{
    if (m_stopCause != PLAY_STOP_NONE) {
        AppDebug(-1, "[Error] Already Stop is requested(%d). New request is cancel.\n", m_stopCause);
        return 0;
    }
    if (!m_player->playerAnswered) {
        AppDebug(-1, "[Error] Player don't start yet. Wait play(%d)\n", cause);
        return 0;
    }
    m_stopCause = cause;
    StartTimer(GUI_TIMER_ID_PLAY_STOP_ERROR, 5000);
    AppDebug(0, "%s ------> Stop Request. Cause - %d\n", m_name, cause);
    GuiCommand(GUI_MSG_ID_UI_PLAYER_STOP);
    return 1;
}

// Carries out the pending cause. It is cleared before the step or the exit, since the new file
// must be able to accept its own stop; left set, it would make StopVideo refuse from then on.
void CPlayVideo::ActOnStop()
{
    const int cause = m_stopCause;
    GUI_PLAYER* p = m_player;
    switch (cause) {
    case PLAY_STOP_VIDEO_LIST:
    case PLAY_STOP_IMAGE_LIST:
        m_stopCause = PLAY_STOP_NONE;
        LeaveToList();
        break;
    case PLAY_STOP_VIDEO_NEXT:
        m_stopCause = PLAY_STOP_NONE;
        StepVideo(1);
        break;
    case PLAY_STOP_VIDEO_PREV:
        m_stopCause = PLAY_STOP_NONE;
        StepVideo(-1);
        break;
    case PLAY_STOP_VIDEO_ERROR:
        m_stopCause = PLAY_STOP_NONE;
        // After a failure the walk keeps its direction: while rewinding it goes to the previous
        // entry, otherwise to the next. It ends in the list at either end instead of wrapping, so
        // a list of unplayable files cannot loop for ever.
        if (p->playSpeed < 0) {
            if (p->currNum > 1)
                StepVideo(-1);
            else
                LeaveToList();
        } else if (p->currNum < p->totalNum) {
            StepVideo(1);
        } else {
            LeaveToList();
        }
        break;
    case PLAY_STOP_IMAGE_NEXT:
        m_stopCause = PLAY_STOP_NONE;
        StepImage(1);
        break;
    case PLAY_STOP_IMAGE_PREV:
        m_stopCause = PLAY_STOP_NONE;
        StepImage(-1);
        break;
    case PLAY_STOP_IMAGE_ERROR:
        m_stopCause = PLAY_STOP_NONE;
        if (p->currNum < p->totalNum)
            StepImage(1);
        else
            LeaveToList();
        break;
    default:
        AppDebug(-1, "[Error] Invalid stop cause:%d\n", cause);
        break;
    }
}

// A play request the player never answered, or an error it reported: on in the
// direction of play, or back to the list at an end.
void CPlayVideo::PlayerFailed()
{
    // Sets the cause directly instead of calling StopVideo, which would refuse while
    // playerAnswered is 0, and acts on it at once because no stop answer is to be expected.
    m_stopCause = IsImage() ? PLAY_STOP_IMAGE_ERROR : PLAY_STOP_VIDEO_ERROR;
    ActOnStop();
}

// Leaves at once if the player is already stopped, otherwise asks for a stop and leaves when it is
// confirmed. If StopVideo refuses, the screen stays as it is.
void CPlayVideo::GotoPlayList()
{
    const int cause = IsImage() ? PLAY_STOP_IMAGE_LIST : PLAY_STOP_VIDEO_LIST;
    if (m_player->playStatus == 0) {
        if (m_stopCause == PLAY_STOP_NONE || m_stopCause == PLAY_STOP_VIDEO_LIST || m_stopCause == PLAY_STOP_IMAGE_LIST) {
            AppDebug(0, "Already player is stopped. Goto list.\n");
            m_stopCause = PLAY_STOP_NONE;
            LeaveToList();
        } else {
            AppDebug(0,
                     "Already request stop. but player is not stoppped yet. wait stop.(stop cause will be chaned for "
                     "exit).\n");
            // Replaces a pending next, previous or error cause, so the awaited answer leads to the
            // list instead of to another file.
            m_stopCause = cause;
        }
        return;
    }
    if (StopVideo(cause)) {
        KillTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR);
        PlayVideoOff(0);
    }
}

// Marks the state as paused before the player confirms it, so updates still on their way no longer
// change speed or time. The heart-beat watchdog is started again and not killed: a paused player
// must still report within 4 seconds. After 60 seconds without a touch the screen goes back to the
// list.
void CPlayVideo::Pause()
{
    GUI_PLAYER* p = m_player;
    if (!p->playerAnswered) {
        AppDebug(-1, "[Error] Pause error. wait player resoponse.\n");
        return;
    }
    if (p->playStatus != 1) {
        AppDebug(-1, "[Error] Pause error. Not palyed\n");
        return;
    }
    p->playStatus = 2;
    StartTimer(GUI_TIMER_ID_PLAY_EXIT, 60000);
    StartTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR, 4000);
    AppDebug(0, "%s ------> Pause Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_PLAYER_PAUSE);
    if (m_window != nullptr) m_window->Update(QW_KIND_IMAGE, 2106, 1);
}

void CPlayVideo::Resume()
{
    GUI_PLAYER* p = m_player;
    if (!p->playerAnswered) {
        AppDebug(-1, "[Error] Resume error. wait player resoponse.\n");
        return;
    }
    if (p->playStatus != 2) {
        AppDebug(-1, "[Error] Resume error. Not paused\n");
        return;
    }
    p->playStatus = 1;
    KillTimer(GUI_TIMER_ID_PLAY_EXIT);
    StartTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR, 4000);
    // Fast forward and rewind are also accepted while paused, so the speed may be 5 or -5 here. In
    // that case a speed command of 1 is sent in place of the resume command, and playback goes on
    // at normal speed.
    if (p->playSpeed == 1) {
        AppDebug(0, "%s ------> Resume Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_PLAYER_RESUME);
    } else {
        AppDebug(0, "%s ------> Resume Request. Speed is not 1x. Force set 1. run FF command.\n", m_name);
        p->playSpeed = 1;
        GuiParamCommand(GUI_MSG_ID_UI_PLAYER_FF, 1);
    }
    if (m_window != nullptr) m_window->Update(QW_KIND_IMAGE, 2106, 1);
}

void CPlayVideo::FastForward()
{
    GUI_PLAYER* p = m_player;
    if (!p->playerAnswered) {
        AppDebug(-1, "[Error] FF error. wait player resoponse.\n");
        return;
    }
    if (p->playStatus == 0) {
        AppDebug(-1, "[Error] FF error. video is stopped.\n");
        return;
    }
    // Toggles between 1 and 5. Any other speed goes back to 1 first, so pressing this during
    // rewind at -5 gives 1, and a second press gives 5.
    p->playSpeed = p->playSpeed == 1 ? 5 : 1;
    AppDebug(0, "%s ------> FF %d Request.\n", m_name, p->playSpeed);
    GuiParamCommand(GUI_MSG_ID_UI_PLAYER_FF, p->playSpeed);
}

void CPlayVideo::Rewind()
{
    GUI_PLAYER* p = m_player;
    if (!p->playerAnswered) {
        AppDebug(-1, "[Error] REW error. wait player resoponse.\n");
        return;
    }
    if (p->playStatus == 0) {
        AppDebug(-1, "[Error] REW error. video is stopped.\n");
        return;
    }
    // Mirrors FastForward: 1 becomes -5, while 5 or -5 becomes 1. The sign also tells ActOnStop
    // which way to go on after an error.
    p->playSpeed = p->playSpeed == 1 ? -5 : 1;
    AppDebug(0, "%s ------> REW %d Request.\n", m_name, p->playSpeed);
    GuiParamCommand(GUI_MSG_ID_UI_PLAYER_REW, p->playSpeed);
}

// Moves to the next picture layout the channel count allows and restarts the local state at speed
// 1 without zoom. A paused video counts as playing again, so the exit timer is dropped and the
// play button redrawn.
void CPlayVideo::PIPTypeChange()
{
    GUI_PLAYER* p = m_player;
    if (!p->playerAnswered) {
        AppDebug(-1, "[Error] PIPTypeChange error. wait player resoponse.\n");
        return;
    }
    if (p->chNum < 2) {
        AppDebug(-1, "[Error] PIPTypeChange error. channel is not 2(%d)\n", p->chNum);
        return;
    }
    int next = p->pipType;
    // With two channels the layout goes 2, 3, 2; with three it goes 2, 3, 7, 2; with four or more
    // 2, 3, 7, 10, 2. The remaining known layouts fall back to 3 or 2, and an unknown one is left
    // alone.
    switch (p->pipType) {
    case 0:
    case 2:
    case 4:
    case 9:
    case 12:
        next = 3;
        break;
    case 1:
    case 5:
    case 6:
    case 8:
    case 10:
    case 11:
    case 13:
        next = 2;
        break;
    case 3:
        next = p->chNum == 2 ? 2 : 7;
        break;
    case 7:
        next = p->chNum < 4 ? 2 : 10;
        break;
    default:
        break;
    }
    p->pipType = next;
    if (p->playStatus != 1) {
        p->playStatus = 1;
        KillTimer(GUI_TIMER_ID_PLAY_EXIT);
        if (m_window != nullptr) m_window->Update(QW_KIND_IMAGE, 2106, 1);
    }
    p->playSpeed = 1;
    p->playTime = p->totalTime = 0;
    const int pip = p->zoom.pip;
    p->zoom = KDREPLAY_ZOOM{0, pip, 0, 0, 0, 0, 0, 0, 800, 480};
    AppDebug(0, "%s ------> pipType %d Request.(ch:%d)\n", m_name, p->pipType, p->chNum);
    GuiParamCommand(GUI_MSG_ID_UI_PLAYER_PIP_TYPE, p->pipType);
    // The player sends no answer to a layout change.
    p->playerAnswered = 1;
    if (m_window != nullptr) {
        m_window->Update(QW_KIND_IMAGE, 2101, 1);
        m_window->Update(QW_KIND_IMAGE, 2102, 1);
        m_window->Update(QW_KIND_IMAGE, 2111, 1);
    }
}

// ---- zoom and capture -------------------------------------------------------------------

int CPlayVideo::ZoomStream() const
{
    // Maps the layout to the index of the stream that zoom works on, used for width[] and
    // height[]. Results run from 0 to 4, so callers check against KDREPLAY_STREAM_MAX before
    // indexing.
    switch (m_player->pipType) {
    case 1:
    case 3:
    case 5:
    case 8:
    case 13:
        return 1;
    case 6:
    case 7:
        return 2;
    case 10:
        return 3;
    case 11:
        return 4;
    default:
        return 0;
    }
}

// Gives the layout that shows the zoomed stream alone in the request: layout 5, for example, maps
// to stream 1 and so to 3. The table needs an entry for every index ZoomStream can return.
int CPlayVideo::ZoomPip() const
{
    static const int kPip[5] = {2, 3, 7, 10, 11};
    return kPip[ZoomStream()];
}

// Fills in the zoom window for the chosen step and sends it; a step outside 0 to 2 becomes 0.
// m_zoomMode is set before PlayVideoOn, which picks the zoom layout from it.
void CPlayVideo::ZoomModeEnter(int step)
{
    GUI_PLAYER* p = m_player;
    if (!p->playerAnswered) {
        AppDebug(-1, "[Error] ZoomModeEnter error. wait player resoponse.\n");
        return;
    }
    if (step < 0 || step > 2) step = 0;
    // The status carries four streams: a fifth has no size, so it cannot be moved in.
    int stream = ZoomStream();
    int sw = stream < KDREPLAY_STREAM_MAX ? p->width[stream] : 0;
    int sh = stream < KDREPLAY_STREAM_MAX ? p->height[stream] : 0;
    GuiPlayerFillZoom(&p->zoom, step, ZoomPip(), sw, sh);
    m_zoomMode = 1;
    AppDebug(0, "%s ------> Zoom Enter %d Request.\n", m_name, step);
    GuiZoomCommand(GUI_MSG_ID_UI_PLAYER_ZOOM, p->zoom);
    PlayVideoOn();
}

// Shifts the zoom window inside the stream and sends the new position. `z` refers to the shared
// record, so successive moves add up. Step 0 has no room to move, and a zero stream size gives no
// limits to clamp to, so both are refused.
void CPlayVideo::ZoomModeMove(int id)
{
    KDREPLAY_ZOOM& z = m_player->zoom;
    if (z.step == 0) {
        AppDebug(-1, "[Error] ZoomModeMove step error(%d).1X don't support zoom(%d).\n", z.step, id);
        return;
    }
    if (z.sw == 0 || z.sh == 0) {
        AppDebug(-1, "[Error] ZoomModeMove size error. step:%d, pip:%d, w:%d, h:%d\n", z.step, z.pip, z.sw, z.sh);
        return;
    }
    switch (id) {
    case 2125:
        if (z.x + z.lw >= z.sw) {
            AppDebug(-1, "[Error] ZoomModeMove right error. x:%d, lw:%d, sw:%d\n", z.x, z.lw, z.sw);
            return;
        }
        // The last move is shortened to end exactly at the edge. With sw 1920 and lw 960 the limit
        // is 960: from 940, adding 48 would give 988, so x becomes 960, and a further move is
        // refused above.
        z.x = z.x + kZoomMove > z.sw - z.lw ? z.sw - z.lw : z.x + kZoomMove;
        break;
    case 2124:
        if (z.x <= 0) {
            AppDebug(-1, "[Error] ZoomModeMove left error. x:%d\n", z.x);
            return;
        }
        z.x = z.x - kZoomMove < 0 ? 0 : z.x - kZoomMove;
        break;
    case 2122:
        if (z.y + z.lh >= z.sh) {
            AppDebug(-1, "[Error] ZoomModeMove down error. y:%d, lh:%d, sh:%d\n", z.y, z.lh, z.sh);
            return;
        }
        z.y = z.y + kZoomMove > z.sh - z.lh ? z.sh - z.lh : z.y + kZoomMove;
        break;
    case 2123:
        if (z.y <= 0) {
            AppDebug(-1, "[Error] ZoomModeMove up error. y:%d\n", z.y);
            return;
        }
        z.y = z.y - kZoomMove < 0 ? 0 : z.y - kZoomMove;
        break;
    default:
        AppDebug(-1, "[Error] ZoomModeMove direction error(%d).\n", id);
        return;
    }
    AppDebug(0, "%s ------> Zoom %d Request.(x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d)\n", m_name, z.step, z.x, z.y, z.sw,
             z.sh, z.dw, z.dh);
    GuiZoomCommand(GUI_MSG_ID_UI_PLAYER_ZOOM, z);
    if (m_window != nullptr) m_window->Update(QW_KIND_IMAGE, 2101, 1);
}

// Resets the zoom to the whole stream at step 0. With `send` the player is told and the normal
// controls are rebuilt; without it only the local state changes, which suits StepVideo because a
// full play request follows.
void CPlayVideo::ZoomModeExit(int send)
{
    GUI_PLAYER* p = m_player;
    m_zoomMode = 0;
    int stream = ZoomStream();
    int sw = stream < KDREPLAY_STREAM_MAX ? p->width[stream] : 0;
    int sh = stream < KDREPLAY_STREAM_MAX ? p->height[stream] : 0;
    p->zoom = KDREPLAY_ZOOM{0, ZoomPip(), 0, 0, sw, sh, sw, sh, 800, 480};
    if (send > 0) {
        AppDebug(0, "%s ------> Zoom Exit 1X Request.\n", m_name);
        GuiZoomCommand(GUI_MSG_ID_UI_PLAYER_ZOOM, p->zoom);
        PlayVideoOn();
    } else {
        AppDebug(0, "%s ------> Zoom Exit.\n", m_name);
    }
}

// Hides the controls, picks a file name for the image, enters it in the image list and asks the
// player to write it. The result comes back as a separate event and ends in CaptureResult.
void CPlayVideo::CaptureVideo()
{
    KillTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR);
    PlayVideoOff(1);
    char folder[64];
    snprintf(folder, sizeof(folder), "%s/%s", FILELIST_SD0_ROOT, FILELIST_MYFOLDER);
    mkdir(BoardPath(folder).c_str(), 0755);
    // A full list gives up its last entry to make room. Name and path are read before the delete,
    // because afterwards that position no longer refers to the entry. It leaves the list even if
    // removing the file fails.
    if (GetMyImgFileListTotalNum() >= MYIMG_FILELIST_MAX) {
        char name[FILELIST_NAME_MAX], path[FILELIST_NAME_MAX];
        int last = GetMyImgFileListTotalNum();
        if (GetListMyImgFileName(last, name) && GetListMyImgFilePath(last, path)) {
            MyImgFileListDelete(last);
            if (remove(BoardPath(path).c_str()) == 0)
                AppDebug(0, "Image remove : %s\n", name);
            else
                AppDebug(-1, "Image remove error(%s) : %s\n", strerror(errno), name);
        }
    }
    // Numbers continue from the highest one in use, not from the count: with a highest index of 41
    // the new image gets 42, whatever gaps lie below. An empty list starts at 0.
    int index = GetMyImgFileListTotalNum() == 0 ? 0 : GetMyImgFileListMaxIndex() + 1;
    // File names carry a three-digit number, so 999 is the last one that fits. Beyond that the
    // images are renumbered from 000, walking the list from its last position to its first.
    if (index >= 1000) {
        AppDebug(-1, "Image Index is Full. Rename:%d\n", index);
        int next = 0;
        for (int pos = GetMyImgFileListTotalNum(); pos >= 1; pos--) {
            MYIMG_FILELIST_ITEM item;
            if (!GetMyImgFileListItem(pos, &item)) continue;
            char from[FILELIST_NAME_MAX], to[FILELIST_NAME_MAX];
            snprintf(from, sizeof(from), "%s/%03d_%.200s", folder, item.index, item.path);
            snprintf(to, sizeof(to), "%s/%03d_%.200s", folder, next++, item.path);
            if (rename(BoardPath(from).c_str(), BoardPath(to).c_str()) == 0)
                AppDebug(0, "Image rename : %s => %s\n", from, to);
            else
                AppDebug(-1, "Image rename error(%s) : %s => %s\n", strerror(errno), from, to);
        }
        // The list still holds the old names and indexes after the renames, so it is emptied and
        // scanned again before the next free index is worked out.
        MyImgFileListClear();
        FolderScan(0, 15);
        index = GetMyImgFileListTotalNum() == 0 ? 0 : GetMyImgFileListMaxIndex() + 1;
    }
    AppDebug(0, "Image Num:%d, Index Max:%d\n", GetMyImgFileListTotalNum(), index);
    char recording[FILELIST_NAME_MAX] = "";
    GetPlayListFileName(m_player->currNum, recording);
    size_t n = strlen(recording);
    // Swaps the three-letter extension in place, keeping the length: "abc.avi" becomes "abc.jpg",
    // and with index 7 the image is called "007_abc.jpg".
    if (n >= 3) memcpy(recording + n - 3, "jpg", 3);
    char image[FILELIST_NAME_MAX];
    snprintf(image, sizeof(image), "%03d_%.200s", index, recording);
    MyImgFileListInsert(image);
    KDREPLAY_CAPTURE capture;
    memset(&capture, 0, sizeof(capture));
    // The precision limits bound the path to 40 + 1 + 210 characters. The image part is at most
    // 204 long, three digits, an underscore and 200 of the name, so it is not cut here.
    snprintf(capture.path, sizeof(capture.path), "%.40s/%.210s", folder, image);
    AppDebug(0, "%s ------> Capture Request(%s).\n", m_name, capture.path);
    GuiPlayCaptureCommand(GUI_MSG_ID_UI_PLAYER_CAPTURE, capture);
}

// Shows the result popup in place of the control window, holds it for the one-second sleep, then
// lets PlayVideoOn delete it and bring the controls back.
void CPlayVideo::CaptureResult(bool failed)
{
    delete m_window;
    m_window = GuiComCreatePlayCaptureCompletePopupWnd(m_surface, m_fonts, 0, 0, 800, 480, failed ? 1 : 0);
    m_window->DrawAll(1);
    GuiComSleep(1000);
    PlayVideoOn();
}

// ---- events --------------------------------------------------------------------------

void CPlayVideo::OnControl(int id)
{
    const char* name = ControlName(id);
    if (name == nullptr) {
        AppDebug(-1, "Event ID Error - %d event\n", id);
        return;
    }
    AppDebug(0, "Event : %s\n", name);
    GUI_PLAYER* p = m_player;
    switch (id) {
    case 2103:
        // The same button has two meanings: in zoom mode it returns to the full picture and
        // resumes the video, and only outside it does it leave for the list.
        if (m_zoomMode) {
            ZoomModeExit(1);
            Resume();
        } else {
            GotoPlayList();
        }
        break;
    case 2104:
    case 2110:
    case 2202:
    case 2203: {
        int cause = id == 2104   ? PLAY_STOP_VIDEO_PREV
                    : id == 2110 ? PLAY_STOP_VIDEO_NEXT
                    : id == 2202 ? PLAY_STOP_IMAGE_PREV
                                 : PLAY_STOP_IMAGE_NEXT;
        // The picture is covered only when the stop was accepted, so a tap that is refused leaves
        // the screen unchanged.
        if (StopVideo(cause)) PlayVideoOff(0);
        break;
    }
    case 2105:
        Rewind();
        break;
    case 2106:
        Resume();
        break;
    case 2107:
        Pause();
        break;
    case 2109:
        FastForward();
        break;
    case 2111:
        PIPTypeChange();
        break;
    case 2113:
        // Zoom needs more than 1000 units of play time left: with a total of 10000, 8999 is
        // accepted and 9000 is not. A running video is paused first so that it does not run on
        // during the zoom.
        if (p->playerAnswered && p->playTime + 1000 < p->totalTime) {
            if (p->playStatus == 1) Pause();
            ZoomModeEnter(2);
        }
        break;
    case 2122:
    case 2123:
    case 2124:
    case 2125:
        ZoomModeMove(id);
        break;
    case 2127:
        CaptureVideo();
        break;
    case 2201:
        GotoPlayList();
        break;
    default:
        break;
    }
}

// Controls act on release, not on press. With the controls hidden, a release only shows them, so
// the first tap cannot trigger a button that was not visible.
int CPlayVideo::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    if (message.id == GUI_MSG_ID_UI_MOUSE_DOWN) {
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", message.x, message.y);
        if (!m_infoShown) {
            AppDebug(0, "Play Info is disappeared. mouse down skip.\n");
            return 0;
        }
        return m_window != nullptr ? m_window->onMouseEvent(message) : 0;
    }
    if (message.id != GUI_MSG_ID_UI_MOUSE_UP) {
        AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
    AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", message.x, message.y);
    if (IsImage() || m_player->playStatus != 1) StartTimer(GUI_TIMER_ID_PLAY_EXIT, 60000);
    if (!m_infoShown) {
        // The controls stay hidden while a stop is pending, because the step or exit that follows
        // will redraw the screen itself.
        if (m_stopCause != PLAY_STOP_NONE) {
            AppDebug(0, "Stop requested now. Protect Ui Update.\n");
        } else {
            AppDebug(0, "Show Play Info\n");
            PlayVideoOn();
        }
        return 1;
    }
    // In zoom mode a touch does not extend the display time; there the controls get a fresh 10
    // seconds when PlayVideoOn rebuilds them.
    if (!m_zoomMode) StartTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR, 10000);
    int id = m_window != nullptr ? m_window->onMouseEvent(message) : 0;
    // A touch that hits no control hides them, so tapping the picture works as a toggle.
    if (id <= 0) {
        AppDebug(0, "Disappear Play Info\n");
        PlayVideoOff(1);
        return 1;
    }
    OnControl(id);
    return 1;
}

// Handles both the idle timers and the watchdogs. The watchdog branches lead into the same stop
// and error paths as real player answers, so recovery takes no separate route.
int CPlayVideo::onTimerEvent(TIMER_MESSAGE message)
{
    if (Exited("onTimerEvent")) return 0;
    switch (message.id) {
    case GUI_TIMER_ID_PLAY_EXIT:
        AppDebug(0, "TIMER event : GUI_TIMER_ID_PLAY_EXIT\n");
        GotoPlayList();
        return 1;
    case GUI_TIMER_ID_PLAY_INFO_DISAPPEAR:
        AppDebug(0, "TIMER event : GUI_TIMER_ID_PLAY_INFO_DISAPPEAR\n");
        KillTimer(GUI_TIMER_ID_PLAY_INFO_DISAPPEAR);
        PlayVideoOff(1);
        return 1;
    case GUI_TIMER_ID_PLAY_START_ERROR:
        AppDebug(-1, "TIMER event : GUI_TIMER_ID_PLAY_START_ERROR\n");
        KillTimer(GUI_TIMER_ID_PLAY_START_ERROR);
        if (m_player->playerAnswered) {
            StopVideo(IsImage() ? PLAY_STOP_IMAGE_ERROR : PLAY_STOP_VIDEO_ERROR);
        } else {
            // A player that never answered would refuse every stop: take it as a play error.
            AppDebug(-1, "[Error] Player did not answer the play request. Taken as a play error. Num:%d/%d\n",
                     m_player->currNum, m_player->totalNum);
            // Clears the state as if the player had reported an error. PlayerFailed then plays the
            // next file, which starts a new 15 second wait, or goes to the list at the end.
            KillWatchdogs();
            m_player->playStatus = 0;
            PlayerFailed();
        }
        return 1;
    case GUI_TIMER_ID_PLAY_STOP_ERROR: {
        AppDebug(-1, "TIMER event : GUI_TIMER_ID_PLAY_STOP_ERROR\n");
        KillTimer(GUI_TIMER_ID_PLAY_STOP_ERROR);
        // An unanswered stop is treated as a reported play error. That handler finds m_stopCause
        // still set and carries it out, so a tap on next still reaches the next file.
        USER_MESSAGE error = {GUI_MSG_ID_UI_PLAYER_PLAY_ERROR, 0, 0, 0, 0};
        return onUserEvent(error);
    }
    case GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR:
        AppDebug(-1, "TIMER event : GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR\n");
        KillTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR);
        // Without an update for 4 seconds a stop is requested; if that gets no answer either, the
        // stop watchdog takes over 5 seconds later, so a frozen player is left after about 9
        // seconds.
        StopVideo(IsImage() ? PLAY_STOP_IMAGE_ERROR : PLAY_STOP_VIDEO_ERROR);
        return 1;
    default:
        LogUnusedTimer(message);
        return 0;
    }
}

// Brings the player's answers into the shared record and decides what follows. Watchdogs are
// settled before any step, since a step calls Play, which starts the watchdog for the new file.
int CPlayVideo::onUserEvent(USER_MESSAGE message)
{
    if (Exited("onUserEvent")) return 0;
    GUI_PLAYER* p = m_player;
    const KDREPLAY_INFO* status = GetBlackBoxPlayerInfo();
    switch (message.id) {
    case GUI_MSG_ID_UI_PLAYER_PLAY_START:
        AppDebug(0, "USER event : GUI_MSG_ID_UI_PLAYER_PLAY_START\n");
        KillTimer(GUI_TIMER_ID_PLAY_START_ERROR);
        if (IsImage())
            KillTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR);
        else
            StartTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR, 4000);
        // From here on commands are accepted. The full status is taken because channel count and
        // stream sizes, which layout changes and zoom depend on, are copied nowhere else.
        p->playerAnswered = 1;
        TakeStatus(true);
        if (!m_infoShown)
            PlayVideoOn();
        else if (m_window != nullptr)
            m_window->DrawAll(1);
        AppDebug(0,
                 "Player Response is play. status:%d,speed:%d,ch:%d,pipPos:%d,pipType:%d.zoom:%d,time:%d/%d,Num:%d/%d\n",
                 p->playStatus, p->playSpeed, p->chNum, p->pipPos, p->pipType, p->zoom.step, p->playTime, p->totalTime,
                 p->currNum, p->totalNum);
        for (int i = 0; i < KDREPLAY_STREAM_MAX; i++) AppDebug(0, "CH[%d]=%d X %d\n", i, p->width[i], p->height[i]);
        return 1;
    case GUI_MSG_ID_UI_PLAYER_UPDATE:
        AppDebug(3, "USER event : GUI_MSG_ID_UI_PLAYER_UPDATE(%d) %d/%d\n", status->playStatus, status->playTime,
                 status->totalTime);
        StartTimer(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR, 4000);
        // Updates count as a sign of life in any state, but speed and time are taken over only
        // while playing, so a late one cannot undo a pause.
        if (p->playStatus == 1) {
            p->playSpeed = status->playSpeed;
            TakeStatus(false);
            if (m_infoShown && m_window != nullptr) m_window->Update(QW_KIND_IMAGE, 2102, 1);
        }
        return 1;
    case GUI_MSG_ID_UI_PLAYER_PLAY_PAUSED:
    case GUI_MSG_ID_UI_PLAYER_PLAY_RESUME:
        AppDebug(0, "USER event : %s\n", GuiUiEventName(message.id));
        TakeStatus(false);
        p->playStatus = message.id == GUI_MSG_ID_UI_PLAYER_PLAY_PAUSED ? 2 : 1;
        if (m_infoShown && m_window != nullptr) m_window->Update(QW_KIND_IMAGE, 2106, 1);
        return 1;
    case GUI_MSG_ID_UI_PLAYER_PLAY_STOP:
        KillWatchdogs();
        AppDebug(0, "USER event : GUI_MSG_ID_UI_PLAYER_PLAY_STOP. cause - %d\n", m_stopCause);
        p->playStatus = 0;
        TakeStatus(false);
        ActOnStop();
        return 1;
    case GUI_MSG_ID_UI_PLAYER_END_OF_FILE:
    case GUI_MSG_ID_UI_PLAYER_BEGINING_OF_FILE: {
        bool end = message.id == GUI_MSG_ID_UI_PLAYER_END_OF_FILE;
        KillWatchdogs();
        p->playStatus = status->playStatus;
        p->playerAnswered = 0;
        if (end) {
            p->playTime = p->totalTime;
            AppDebug(0, "Player EOS. Num:%d/%d, wait:%d, status:%d, %d/%d\n", p->currNum, p->totalNum, m_stopCause,
                     p->playStatus, p->playTime, p->totalTime);
        } else {
            AppDebug(0, "USER event : GUI_MSG_ID_UI_PLAYER_BEGINING_OF_FILE\n");
        }
        // A pending request takes the place of the automatic step. If next is tapped just as file
        // 3 ends, the screen goes to 4 once, not to 5. A stop answer arriving later finds no
        // cause, and ActOnStop only logs it.
        if (m_stopCause != PLAY_STOP_NONE) {
            AppDebug(0, end ? "Player meet EOS. Ui reqeust stop. but player goto EOS.\n"
                            : "Player meet begining of file. Ui reqeust stop. but player goto begining.\n");
            ActOnStop();
        } else if (end ? p->currNum < p->totalNum : p->currNum > 1) {
            StepVideo(end ? 1 : -1);
        } else {
            // The player has left the file: nothing is left to stop.
            p->playStatus = 0;
            // With playStatus at 0, GotoPlayList leaves at once instead of sending a stop that
            // would be refused, as playerAnswered is already 0.
            GotoPlayList();
        }
        return 1;
    }
    case GUI_MSG_ID_UI_PLAYER_PLAY_ERROR:
        AppDebug(-1, "USER event : GUI_MSG_ID_UI_PLAYER_PLAY_ERROR - %d\n", status->errorStatus);
        AppDebug(-1, "Player Response is error(%d). Goto Next. Num:%d/%d\n", status->errorStatus, p->currNum,
                 p->totalNum);
        KillWatchdogs();
        p->playStatus = status->playStatus;
        p->playerAnswered = 0;
        // As at the end of a file, a cause already chosen by the user or a watchdog goes first;
        // otherwise the error itself decides where to go.
        if (m_stopCause != PLAY_STOP_NONE) {
            AppDebug(-1, "Player Response is error. Ui reqeust stop. but player is error.\n");
            ActOnStop();
        } else {
            PlayerFailed();
        }
        return 1;
    case GUI_MSG_ID_UI_EXIT_PLAY:
        AppDebug(0, "USER event : GUI_MSG_ID_UI_EXIT_PLAY\n");
        KillWatchdogs();
        // Sends the stop straight to the player without setting a cause, so the stop answer does
        // not by itself lead to another file or to the list.
        GuiPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_STOP);
        return 1;
    case GUI_MSG_ID_UI_PLAYER_CAPTURE_SUCCESS:
    case GUI_MSG_ID_UI_PLAYER_CAPTURE_FAIL:
        AppDebug(0, "USER event : %s\n", GuiUiEventName(message.id));
        CaptureResult(message.id == GUI_MSG_ID_UI_PLAYER_CAPTURE_FAIL);
        return 1;
    default:
        LogUserEvent(message, 2);
        return 0;
    }
}

// Keys are logged and otherwise ignored; this screen is worked by touch.
int CPlayVideo::onKeyEvent(KEY_MESSAGE message)
{
    if (Exited("onKeyEvent")) return 0;
    LogKey(message, 2);
    return 0;
}
