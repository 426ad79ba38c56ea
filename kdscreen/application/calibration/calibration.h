// The touch calibration screen: five crosses touched in turn, read raw from
// the panel on a thread of its own, checked, fitted with the five-point
// least-squares method and saved in the calibration file's format; then the
// touch driver is made anew so that it reads the new file.
#pragma once

#include <pthread.h>

#include <atomic>

#include "app_base.h"
#include "touch_source.h"

// The calibration record: raw values and display positions of the five slots, the fit.
typedef struct {
    int x[5], xfb[5], y[5], yfb[5];
    int a[7];
} CALIBRATION;

// The point of n samples (n >= 1): medians by x and by y.
void GuiTouchTakePoint(TOUCH_SAMPLE* samples, int n, int* x, int* y);
// Checks the five raw points and fits; 1 with a[0..6] set, 0 when a check or the fit fails.
int GuiTouchPerformCalibration(CALIBRATION* cal);
// Writes the calibration line to a temporary file beside `path`, syncs it and
// renames it over the old file, so a cut never leaves a half file. 1 when saved.
int GuiTouchSaveCalibration(const char* path, const int a[7], int panelWidth, int panelHeight);

class CCalibration : public CApplicationBase {
public:
    CCalibration(int id, const char* name, void* surface, void** fonts, int panelWidth, int panelHeight,
                 int screenWidth, int screenHeight);
    ~CCalibration() override;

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

    // The return screen after calibration: 1 live, 6 settings, 7 factory, -1 kdmain decides.
    void SetStartApp(int screen);
    void DrawCross(int x, int y, int state);
    int IsExited() const { return m_exited; }
    // Ends the calibration's thread, when one runs; the screen is left as it is.
    void StopThread();

private:
    static void* ThreadMain(void* self);
    void Thread();
    void ClearBuf(TouchSource* source);
    // The end on the receive thread: a new touch driver, then the return.
    void Finish();

    int m_id;
    void* m_surface;
    void** m_fonts;
    std::atomic<int> m_exited;
    int m_panelWidth, m_panelHeight, m_screenWidth, m_screenHeight;
    int m_point;
    int m_step;
    int m_pollMs;
    std::atomic<int> m_timedOut;
    int m_noFile;
    int m_createResult;
    pthread_t m_thread;
    std::atomic<int> m_run;
    int m_startApp;
    void* m_appInfo;
};

// The calibration screen's own drawing: the background over (x, y, w, h),
// a cross centred on (x, y) in state 0 waiting, 1 touched or 2 taken; the
// result views draw nothing.
void GuiComCalibrationWnd(void* surface, void** fonts, int x, int y, int w, int h);
void GuiComCalibrationCross(void* surface, void** fonts, int x, int y, int state);
void GuiComCalibrationSuccessWnd(void* surface, void** fonts, int x, int y, int w, int h);
void GuiComCalibrationFailWnd(void* surface, void** fonts, int x, int y, int w, int h);
