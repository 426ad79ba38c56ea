// A stand-in screen: until a screen's own page is built it shows a plain
// window labelled with the screen's name and logs every event it gets.
#pragma once

#include "app_base.h"
#include "window_base.h"

class CPlaceholderApp : public CApplicationBase {
public:
    CPlaceholderApp(int id, const char* name, void* surface, void** fonts, const char* debugVariable);
    ~CPlaceholderApp() override;

    int GetId() override;
    char* GetName() override;
    int Init() override;
    int Reset(void* surface, void** fonts) override;
    int Exit() override;
    int Update() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;

    int IsExited() const { return m_exited; }
    CWindowBase* GetWindow() const { return m_window; }

protected:
    // Builds and draws the labelled window.
    void Show();

    int m_id;
    void* m_surface;
    void** m_fonts;
    int m_exited;
    CWindowBase* m_window;
};
