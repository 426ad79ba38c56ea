// The play-video screen: plays the play-list entry chosen on the list screen
// through the player, with a control bar over the video that hides after
// 10 s, steps through the list on the player's reports, watches the player
// with timers, zooms into one stream and captures stills into My Folder.
#pragma once

#include "gui_player.h"
#include "screen_app.h"

// Why a stop was asked for, and so what follows the player's stop.
enum {
    PLAY_STOP_NONE = 0,
    PLAY_STOP_VIDEO_LIST = 1,
    PLAY_STOP_VIDEO_NEXT = 2,
    PLAY_STOP_VIDEO_PREV = 3,
    PLAY_STOP_VIDEO_ERROR = 5,
    PLAY_STOP_IMAGE_LIST = 6,
    PLAY_STOP_IMAGE_NEXT = 7,
    PLAY_STOP_IMAGE_PREV = 8,
    PLAY_STOP_IMAGE_ERROR = 10,
};

class CPlayVideo : public CScreenApp {
public:
    CPlayVideo(int id, const char* name, void* surface, void** fonts);
    ~CPlayVideo() override;

    int Exit() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;

    CWindowBase* GetWindow() const { return m_window; }
    int GetStopCause() const { return m_stopCause; }
    int GetZoomMode() const { return m_zoomMode; }
    int IsInfoShown() const { return m_infoShown; }

private:
    bool IsImage() const;
    void Play(bool restart);
    void FindFile();
    void PlayVideoOn();
    void PlayVideoOff(int keep);
    int StopVideo(int cause);
    void ActOnStop();
    void GotoPlayList();
    void LeaveToList();
    void Pause();
    void Resume();
    void FastForward();
    void Rewind();
    void PIPTypeChange();
    int ZoomStream() const;
    int ZoomPip() const;
    void ZoomModeEnter(int step);
    void ZoomModeMove(int id);
    void ZoomModeExit(int send);
    void CaptureVideo();
    void CaptureResult(bool failed);
    void StepVideo(int delta);
    void StepImage(int delta);
    void OnControl(int id);
    void PlayerFailed();
    void TakeStatus(bool whole);
    void KillWatchdogs();

    CWindowBase* m_window;
    int m_zoomMode;
    int m_infoShown;
    int m_stopCause;
    GUI_PLAYER* m_player;
};
