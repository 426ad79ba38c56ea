// The process-wide state of kdscreen: the program directory and the flags.
#include "gui.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

struct GUI_PROCESS {
    char currPath[128];
    int upgradeMode;
    int touchSoundProtect;
    int noObjectTouchSoundProtect;
    std::atomic<bool> wifiSession;   // the UI request thread and the notification screen set it
    int wakeupFromSleep;
};

GUI_PROCESS s_gui = {"", 0, 0, 0, false, 0};

}  // namespace

int GuiKmsg()
{
    return 0;
}

void SetTouchGesture(int)
{
}

void SetTouchWait(int)
{
}

// Keeps the part of the path before its last slash. "/opt/kd/kdscreen" gives "/opt/kd";
// "./bin/kdscreen" started in "/mnt" is cut to "./bin", loses its dot and gives "/mnt/bin".
// Neither ends in a slash, while the default below does.
void SetCurrPath(char* programPath)
{
    // Cut on a copy: the program's own argv[0] is what ps shows.
    char invoked[sizeof(s_gui.currPath)] = "";
    if (programPath != nullptr) snprintf(invoked, sizeof(invoked), "%s", programPath);
    char* invokedPath = programPath != nullptr ? invoked : nullptr;
    char* slash = invokedPath ? strrchr(invokedPath, '/') : nullptr;
    // Reached for a null path and for a bare program name, which carries no directory to take.
    if (slash == nullptr) {
        snprintf(s_gui.currPath, sizeof(s_gui.currPath), "%s", "/mnt/blackbox/bin/");
        GuiDebug(-1, "Gui Curr Path:%s(%s, %s)\n", s_gui.currPath, "", invokedPath ? invokedPath : "");
        return;
    }
    *slash = '\0';
    char cwd[128] = "";
    // getcwd fails when the directory does not fit in 128 bytes with its terminator, and the
    // buffer's content is then undefined, so it is emptied before being printed or joined.
    if (getcwd(cwd, sizeof(cwd)) == nullptr) cwd[0] = '\0';
    if (invokedPath[0] == '.')
        snprintf(s_gui.currPath, sizeof(s_gui.currPath), "%s%s", cwd, invokedPath + 1);
    else
        snprintf(s_gui.currPath, sizeof(s_gui.currPath), "%s", invokedPath);
    GuiDebug(-1, "Gui Curr Path:%s(%s, %s)\n", s_gui.currPath, cwd, invokedPath);
}

const char* GetCurrPath()
{
    return s_gui.currPath;
}

// The value is stored as given, not reduced to 0 or 1, and the getter returns it unchanged.
void GuiSetUpgradeMode(int on)
{
    s_gui.upgradeMode = on;
}

int GuiGetUpgradeMode()
{
    return s_gui.upgradeMode;
}

void SetTouchSoundProtect(int on)
{
    s_gui.touchSoundProtect = on;
}

int GetTouchSoundProtect()
{
    return s_gui.touchSoundProtect;
}

// Kept apart from touchSoundProtect: setting or clearing one leaves the other as it was.
void SetNoObjectTouchSoundProtect(int on)
{
    s_gui.noObjectTouchSoundProtect = on;
}

int GetNoObjectTouchSoundProtect()
{
    return s_gui.noObjectTouchSoundProtect;
}

void SetWifiSessionStatus(bool on)
{
    s_gui.wifiSession = on;
}

bool IsWifiSessionConnected()
{
    return s_gui.wifiSession;
}

void SetWakeupfromSleep(int on)
{
    s_gui.wakeupFromSleep = on;
}

int GetWakeupfromSleep()
{
    return s_gui.wakeupFromSleep;
}
