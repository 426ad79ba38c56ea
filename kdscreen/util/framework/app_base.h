// The screen base class and the event records the framework delivers.
#pragma once

#include <cstdarg>
#include <cstdint>

typedef struct {
    int32_t id;    // GUI_MSG_ID_UI_KEY_DOWN or _KEY_UP
    int32_t key;   // key code from kdmain
} KEY_MESSAGE;

typedef struct {
    int32_t id;          // MOUSE_DOWN, MOUSE_UP, GESTURE, GESTURE_END
    int32_t x;
    int32_t y;
    int32_t interval;    // ms the finger was down, on a release
    int32_t gesture[6];  // gesture payload, word 0 the gesture type
} MOUSE_MESSAGE;

typedef struct {
    int32_t id;   // GUI_TIMER_ID_*
} TIMER_MESSAGE;

typedef struct {
    int32_t id;   // GUI_MSG_ID_UI_* event code
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
} USER_MESSAGE;

static_assert(sizeof(MOUSE_MESSAGE) == 40, "MOUSE_MESSAGE is ten words");

// Every full-screen page derives from this class; the framework keeps one
// object per screen and reaches the active one through these operations.
class CApplicationBase {
public:
    CApplicationBase();
    virtual ~CApplicationBase();

    virtual int GetId() = 0;
    virtual char* GetName() = 0;
    virtual int Init() = 0;
    virtual int Reset(void* surface, void** fonts) = 0;
    virtual int Exit() = 0;
    virtual int Update() = 0;
    virtual int Reload() = 0;
    virtual int onKeyEvent(KEY_MESSAGE message) = 0;
    virtual int onTimerEvent(TIMER_MESSAGE message) = 0;
    virtual int onMouseEvent(MOUSE_MESSAGE message) = 0;
    virtual int onUserEvent(USER_MESSAGE message) = 0;

    void AppDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

protected:
    char* m_name;      // 128-byte block of the screen class
    int m_debugLevel;  // -1 in the base: errors only
    char* m_debugBuffer;

private:
    void AppDebugV(const char* format, va_list args);
};
