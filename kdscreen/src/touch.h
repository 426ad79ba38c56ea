// The touch driver. Here only its framework side stands: construction,
// enable and disable, and the touch wait the IPC receive thread clears after
// each release; reading the panel comes with the touch input itself.
#pragma once

#include <cstdint>

class CTouch {
public:
    CTouch(int id, const char* name, int panelWidth, int panelHeight, int screenWidth, int screenHeight);
    ~CTouch();

    int GetId();
    char* GetName();
    int Init();
    int Exit();
    int Enable();
    int Disable();
    int IsEnable();
    int IsWait();
    void Wait(bool on);

private:
    int m_id;
    char* m_name;
    int m_debugLevel;
    int m_run;
    uint8_t m_enabled;
    uint8_t m_waiting;
    uint64_t m_waitStart;
    int m_sizes[4];

    void DrvDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
};
