// The play-folder screen: meant for picking the group of recordings to list.
// Its window is the empty placeholder, so it only waits and goes back to the
// live view after a minute without touches; its folder buttons are handled
// all the same.
#pragma once

#include "kdmain_info.h"
#include "screen_app.h"
#include "window_base.h"

class CPlayFolderMenu : public CScreenApp {
public:
    CPlayFolderMenu(int id, const char* name, void* surface, void** fonts);
    ~CPlayFolderMenu() override;

    int Exit() override;
    int Reload() override;
    int Reset(void* surface, void** fonts) override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;

    CWindowBase* GetWindow() const { return m_window; }
    // The action of a folder button.
    void OnButton(int id);

private:
    void GotoLive();
    void GotoList(int type);

    CWindowBase* m_window;
    KDMAIN_INFO m_appInfo;
};
