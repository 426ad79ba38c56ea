// The notification screen: one full-screen notice or question at a time,
// chosen by a notice type and a parameter. Its keys and the time-outs of its
// questions become UI requests to kdmain.
#pragma once

#include "screen_app.h"
#include "window_base.h"

class CNotification : public CScreenApp {
public:
    CNotification(int id, const char* name, void* surface, void** fonts);
    ~CNotification() override;

    int Reset(void* surface, void** fonts) override;
    int Exit() override;
    int Update() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;
    // Shows notice `type` (1 to 60) with its parameter.
    virtual int Reload(int type, int param);

    // Builds and shows a notice; types outside 1 to 58 only drop the window.
    void CreateWnd(int type, int param);
    void SetData(const char* data, int length);

    int GetType() const { return m_type; }
    CWindowBase* GetWindow() const { return m_window; }

private:
    void KillNoticeTimers();
    void DeleteWindow();
    void ErrorStrip(const char* text);
    // The one input routine of keys (isKey) and touches.
    int Input(int id, int key, int x, int y, bool isKey);
    void OnButton(int id);

    int m_x, m_y, m_w, m_h;
    int m_formatCard;   // card number of a pending format request
    int m_type;         // current notice type, 0 none
    CWindowBase* m_window;
    char m_data[256];
};
