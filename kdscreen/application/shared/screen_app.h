// What the playback and service screens share of a screen's life: id, name,
// surface and fonts, the exit flag and its "Already exit" guard, the
// "Init"/"Reset" steps and the key and screen-event lines.
#pragma once

#include "app_base.h"

class CScreenApp : public CApplicationBase {
public:
    CScreenApp(int id, const char* name, void* surface, void** fonts, const char* debugVariable);
    ~CScreenApp() override;

    int GetId() override;
    char* GetName() override;
    int Init() override;
    int Reset(void* surface, void** fonts) override;
    int Update() override;

    int IsExited() const { return m_exited; }

protected:
    // True, after "<handler>. Already exit. Skip", once the screen has exited.
    bool Exited(const char* handler);
    // The key line ("KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d)" ...); 0 for an id that is no key.
    int LogKey(KEY_MESSAGE message, int level);
    // The screen event's name at `level`, or "Not used USER event" always.
    void LogUserEvent(USER_MESSAGE message, int level);
    void LogUnusedTimer(TIMER_MESSAGE message);

    int m_id;
    void* m_surface;
    void** m_fonts;
    int m_exited;
};
