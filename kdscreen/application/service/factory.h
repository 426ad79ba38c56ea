// The factory test sheet: firmware version, clock, card, touch test,
// accelerometer, GPS, supply, temperature, ACC and rear camera, refreshed
// every second, with colour bars, three touch targets, the periodic speaker
// test and a microphone loop-back for a second after every touch.
#pragma once

#include "hw_mixer.h"
#include "kdmain_info.h"
#include "screen_app.h"

#define FACTORY_LINE_COUNT 10
#define FACTORY_LINE_MAX 128

class CFactory : public CScreenApp {
public:
    CFactory(int id, const char* name, void* surface, void** fonts);
    ~CFactory() override;

    int Exit() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;

    void ConternsUpdate();
    // The value text of line k as last drawn.
    const char* GetLine(int k) const { return k >= 0 && k < FACTORY_LINE_COUNT ? m_lines[k] : ""; }
    int IsMicOn() const { return m_micOn; }
    // The mixer the loop-back switches; tests put one of their own in (null: the board's).
    static void SetMixer(const HW_MIXER_TRANSPORT* mixer);

private:
    void MicLoopback(int on);

    int m_lastX, m_lastY;
    int m_leftHit, m_rightHit, m_centreHit;
    int m_anyTouch;
    int m_key;
    float m_accelChanged;
    float m_lastAccel[3];
    int m_speakerCount;
    int m_micOn;
    const KDMAIN_INFO* m_info;
    char m_lines[FACTORY_LINE_COUNT][FACTORY_LINE_MAX];
};
