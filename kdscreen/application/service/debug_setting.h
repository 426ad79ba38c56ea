// The hidden service page that switches the card's service and debug option
// files ("/mnt/mmc/.CONFIG/") on and off and picks their values: four rows a
// page, SAVE writes the rows that changed, REBOOT restarts the unit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "screen_app.h"
#include "window_base.h"

enum EDEBUG_RETURN_TYPE {
    EDEBUG_RETURN_ERROR = 0,
    EDEBUG_RETURN_DONE = 1,
    EDEBUG_RETURN_TOUCHED = 2,
    EDEBUG_RETURN_REMOVED = 3,
};

struct Debug_Component;
typedef int (*DEBUG_READ)(Debug_Component* row);
typedef int (*DEBUG_WRITE)(Debug_Component* row, const Debug_Component* saved);

struct Debug_Component {
    std::string strDebugName;
    std::string strFile;
    bool isEnable = false;
    int index = -1;
    std::vector<int> values;
    DEBUG_READ read = nullptr;
    DEBUG_WRITE write = nullptr;
};

int ReadComponentFile(Debug_Component* row);
int WriteComponentFile(Debug_Component* row, const Debug_Component* saved);
int WriteBootLogComponentFile(Debug_Component* row, const Debug_Component* saved);
void SetPageIndex(int page);
int GetPageIndex();
// The rows the page shows and edits.
const std::vector<Debug_Component>& GetDebugComponents();

class CDebugSetting : public CScreenApp {
public:
    CDebugSetting(int id, const char* name, void* surface, void** fonts);
    ~CDebugSetting() override;

    int Exit() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;

    void DebugModeOn();
    void DrawWaitingPopup();
    CWindowBase* GetWindow() const { return m_window.get(); }

private:
    std::shared_ptr<CWindowBase> m_window;
};
