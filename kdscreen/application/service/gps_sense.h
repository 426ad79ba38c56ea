// The GPS reception page: time, position, speed and fix, HDOP, satellites
// with the strongest signals, time to first fix and a bar per satellite,
// drawn from the reception record kdmain sends, with a "Cold Start" button.
// It stands in for the live screen while kdmain's reception test is on.
#pragma once

#include <SDL_ttf.h>

#include <cstdint>

#include "screen_app.h"

#define GPS_SENSE_SATELLITES 30
#define GPS_SENSE_LINES 7
#define GPS_SENSE_LINE_MAX 128

// The fields of kdmain's 272-byte reception record that the page reads.
typedef struct {
    int32_t fix;          // low byte 0: no time to first fix yet
    float latitude;
    float longitude;
    int32_t speed;
    uint8_t fixType;      // 2 2D, 3 3D
    float hdop;
    int32_t ttff;         // seconds
    int32_t count;        // satellites in the lists
    int32_t strength[GPS_SENSE_SATELLITES];   // dB-Hz
    int32_t number[GPS_SENSE_SATELLITES];
} GPS_SENSE_RECORD;

// The record read out of the 272 bytes.
void GpsSenseRead(const void* data, GPS_SENSE_RECORD* out);

class CGPSSense : public CScreenApp {
public:
    CGPSSense(int id, const char* name, void* surface, void** fonts);
    ~CGPSSense() override;

    int Exit() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;

    void ContentsUpdate(int draw);
    void Button(int flush);
    void PIPTypeChange();
    void DisplayLive();

    const char* GetLine(int k) const { return k >= 0 && k < GPS_SENSE_LINES ? m_lines[k] : ""; }
    int IsPageShown() const { return m_pageShown; }
    int GetPIPType() const { return m_pipType; }

private:
    bool InButton(int x, int y) const;

    TTF_Font* m_font;
    int m_rearCount;
    int m_pipType;
    int m_pageShown;
    int m_buttonPressed;
    char m_lines[GPS_SENSE_LINES][GPS_SENSE_LINE_MAX];
};
