/*
 * Calibrates the touch panel: five crosses are shown in turn, the touches on each are reduced to
 * one raw point, and a least-squares fit gives the constants for the calibration file. Reload
 * starts a thread that repeats the five points until a fit is valid, the timer sets m_timedOut or
 * StopThread clears m_run. Unless it was stopped through m_run, the thread ends by raising the
 * DONE timer event, whose handler joins it, replaces the touch driver and goes to the screen in
 * m_startApp. That screen therefore has to be set before the thread finishes.
 */
#include "calibration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_list.h"
#include "board.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "gui_resource.h"
#include "guiapi.h"
#include "platform_util.h"
#include "timer_service.h"
#include "touch.h"

namespace {

const int kResolution = 4095;
// This limit and the next are shares of kResolution, rounded down: 5% of 4095 is 204.75, kept as
// 204, and 20% is 819.
const int kFivePercent = 204;
const int kTwentyPercent = 819;
// The middle of the raw range, 2047, less and plus kFivePercent.
const int kCentreLow = 1843, kCentreHigh = 2251;
const int kSampleMax = 128;
const char* kStars = "****************************************************\n";

// Screen points of the crosses, the slot each fills, and the display
// positions of the slots in the panel frame.
const int kSlotOfPoint[5] = {1, 2, 3, 0, 4};

// Gives the cross in screen coordinates. Points run clockwise from the top left, but kSlotOfPoint
// turns them by a quarter for the panel: point 0 at the screen's top left fills slot 1, the
// panel's top right.
void CrossAt(int point, int w, int h, int* x, int* y)
{
    const int xs[5] = {50, w - 50, w - 50, 50, w / 2};
    const int ys[5] = {50, 50, h - 50, h - 50, h / 2};
    *x = xs[point];
    *y = ys[point];
}

// Gives the position the fit should produce for a slot, in panel coordinates. On a 480x800 panel,
// point 0 goes to slot 1 and so to (430, 50), although its cross is drawn at (50, 50) on the
// screen.
void SlotDisplay(int slot, int pw, int ph, int* x, int* y)
{
    const int xs[5] = {50, pw - 50, pw - 50, 50, pw / 2};
    const int ys[5] = {50, 50, ph - 50, ph - 50, ph / 2};
    *x = xs[slot];
    *y = ys[slot];
}

int Mean(int a, int b)
{
    return (a + b) / 2;
}

// The calibration screen's log, for the free functions of this file.
int s_level = 0;

void CalDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void CalDebug(int level, const char* format, ...)
{
    // Errors use level -1 and so still print at the default level 0; a level of -1 leaves only the
    // errors.
    if (level > s_level) return;
    char line[1024];
    int used = snprintf(line, sizeof(line), "[Calibration App] ");
    va_list args;
    va_start(args, format);
    vsnprintf(line + used, sizeof(line) - used, format, args);
    va_end(args);
    fputs(line, stdout);
    fflush(stdout);
}

}  // namespace

// Reduces the samples of one touch to a point by sorting and taking the middle, so a few stray
// readings at either end have no effect. With n = 8 each axis is the mean of the 4th and 5th
// values. The axes are sorted separately, so x and y may come from different samples, and the
// array is left reordered. n must be at least 1, because n = 0 would read before the array.
void GuiTouchTakePoint(TOUCH_SAMPLE* samples, int n, int* x, int* y)
{
    int half = n / 2;
    std::sort(samples, samples + n, [](const TOUCH_SAMPLE& a, const TOUCH_SAMPLE& b) { return a.x < b.x; });
    *x = n <= 3 ? samples[half].x : Mean(samples[half - 1].x, samples[half].x);
    std::sort(samples, samples + n, [](const TOUCH_SAMPLE& a, const TOUCH_SAMPLE& b) { return a.y < b.y; });
    *y = n == 1 ? samples[0].y : Mean(samples[half - 1].y, samples[half].y);
}

// Checks the five raw points and fits the constants that turn them into the panel positions in xfb
// and yfb. It returns 1 with c->a filled, or 0 with c->a untouched when a check fails.
int GuiTouchPerformCalibration(CALIBRATION* c)
{
    const int* x = c->x;
    const int* y = c->y;
    CalDebug(0, "touch resolution:%d, 5%%:%d\n", kResolution, kFivePercent);
    CalDebug(0, "old:(%d,%d),(%d,%d),(%d,%d),(%d,%d),(%d,%d)\n", x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], x[4],
             y[4]);
    CalDebug(0, "new:(%d,%d),(%d,%d),(%d,%d),(%d,%d),(%d,%d)\n", x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], x[4],
             y[4]);
    // Slots 0 and 3 share one panel x, as do 1 and 2, so their raw x values should nearly agree.
    // Both the mean and the difference of the two gaps are limited: gaps of 0 and 300 average only
    // 150, but differ by 300 and fail.
    int left = abs(x[0] - x[3]), right = abs(x[1] - x[2]);
    int xDiff = abs(left - right), xAvr = (left + right) / 2;
    CalDebug(0, "left gap:%d, right gap:%d, x diff:%d, x avr:%d(%d)\n", left, right, xDiff, xAvr, (left + right) / 40);
    int top = abs(y[0] - y[1]), bottom = abs(y[2] - y[3]);
    int yDiff = abs(top - bottom), yAvr = (top + bottom) / 2;
    CalDebug(0, "top gap:%d, bottom gap:%d, y diff:%d, y avr:%d(%d)\n", top, bottom, yDiff, yAvr, (top + bottom) / 40);
    int cx = (x[0] + x[1] + x[2] + x[3]) / 4, cy = (y[0] + y[1] + y[2] + y[3]) / 4;
    CalDebug(0, "c x avr:%d, c y avr:%d\n", cx, cy);

    if (xAvr > kFivePercent || xDiff > kFivePercent) {
        CalDebug(-1, "ts_calibrate: x diff error. %d, %d > %d\n", xDiff, xAvr, kFivePercent);
        return 0;
    }
    if (yAvr > kFivePercent || yDiff > kFivePercent) {
        CalDebug(-1, "ts_calibrate: y diff error. %d, %d > %d\n", yDiff, yAvr, kFivePercent);
        return 0;
    }
    // The left and right points must lie at least a fifth of the raw range apart, on the top and
    // the bottom edge alike. This catches touches that were all made near one place.
    if (abs(x[0] - x[1]) < kTwentyPercent || abs(x[2] - x[3]) < kTwentyPercent) {
        CalDebug(-1, "ts_calibrate: x gap error. %d, %d < %d\n", abs(x[0] - x[1]), abs(x[2] - x[3]), kTwentyPercent);
        return 0;
    }
    if (abs(y[0] - y[3]) < kTwentyPercent || abs(y[1] - y[2]) < kTwentyPercent) {
        CalDebug(-1, "ts_calibrate: y gap error. %d, %d < %d\n", abs(y[0] - y[3]), abs(y[1] - y[2]), kTwentyPercent);
        return 0;
    }
    bool centreY = y[4] >= kCentreLow && y[4] <= kCentreHigh;
    // In order: the centre inside the middle tenth, then near the corners' mean.
    if (!(x[4] >= kCentreLow && x[4] <= kCentreHigh)) {
        CalDebug(-1, "ts_calibrate: center x error. %d > %d\n", x[4], cx);
        return 0;
    }
    if (!centreY) {
        CalDebug(-1, "ts_calibrate: center y error. %d > %d\n", y[4], cy);
        return 0;
    }
    // The fixed window above ignores where the corners were touched; this one follows them. With a
    // corner mean of 2200 the centre must also be 1996 or more, so 1900 passes the first test and
    // fails here.
    if (x[4] < cx - kFivePercent || x[4] > cx + kFivePercent) {
        CalDebug(-1, "ts_calibrate: center x error. %d > %d\n", x[4], cx);
        return 0;
    }
    if (y[4] < cy - kFivePercent || y[4] > cy + kFivePercent) {
        CalDebug(-1, "ts_calibrate: center y error. %d > %d\n", y[4], cy);
        return 0;
    }
    CalDebug(0, "ts_calibrate: valid check ok.\n");

    // Sums for a least-squares fit of out = c0 + c1 * x + c2 * y over the five points. The
    // products are formed as float, since the sums of squares can come near the limit of an int.
    float n = 5, sx = 0, sy = 0, sx2 = 0, sy2 = 0, sxy = 0;
    for (int i = 0; i < 5; i++) {
        sx += x[i];
        sy += y[i];
        sx2 += static_cast<float>(x[i]) * x[i];
        sy2 += static_cast<float>(y[i]) * y[i];
        sxy += static_cast<float>(x[i]) * y[i];
    }
    // Determinant of the symmetric matrix (n, sx, sy; sx, sx2, sxy; sy, sxy, sy2). It is zero when
    // the raw points lie on one line, and the divisions below would then have no meaning.
    float det = n * (sx2 * sy2 - sxy * sxy) + sx * (sxy * sy - sx * sy2) + sy * (sx * sxy - sy * sx2);
    CalDebug(0, "ts_calibrate: determinant : %f\n", static_cast<double>(det));
    if (det < 0.1f && det > -0.1f) {
        CalDebug(-1, "ts_calibrate: determinant is too small : %f\n", static_cast<double>(det));
        return 0;
    }
    // The six distinct entries of the inverse matrix; being symmetric, it needs no more.
    float a = (sx2 * sy2 - sxy * sxy) / det;
    float b = (sxy * sy - sx * sy2) / det;
    float cc = (sx * sxy - sy * sx2) / det;
    float e = (n * sy2 - sy * sy) / det;
    float f = (sx * sy - n * sxy) / det;
    float i = (n * sx2 - sx * sx) / det;
    float coefficients[6];
    // Both axes use the same inverse and differ only in their targets. Each yields three numbers
    // in the order offset, x factor, y factor.
    for (int axis = 0; axis < 2; axis++) {
        const int* fb = axis == 0 ? c->xfb : c->yfb;
        float z = 0, zx = 0, zy = 0;
        for (int k = 0; k < 5; k++) {
            z += fb[k];
            zx += static_cast<float>(fb[k]) * x[k];
            zy += static_cast<float>(fb[k]) * y[k];
        }
        coefficients[3 * axis + 0] = a * z + b * zx + cc * zy;
        coefficients[3 * axis + 1] = b * z + e * zx + f * zy;
        coefficients[3 * axis + 2] = cc * z + f * zx + i * zy;
        CalDebug(0, "%f %f %f\n", static_cast<double>(coefficients[3 * axis]),
                 static_cast<double>(coefficients[3 * axis + 1]), static_cast<double>(coefficients[3 * axis + 2]));
    }
    // Constants are kept as integers scaled by 65536, and the cast drops the fraction: a factor of
    // 0.1 becomes 6553. a[6] holds the scale, by which a reader has to divide.
    for (int k = 0; k < 6; k++) c->a[k] = static_cast<int>(coefficients[k] * 65536);
    c->a[6] = 65536;
    return 1;
}

// Writes the constants so that a reader finds either the old file or the complete new one: the
// text goes to a ".new" file, is flushed to storage and only then renamed over the old file. On
// failure the temporary file is removed, the old one stays and 0 is returned.
int GuiTouchSaveCalibration(const char* path, const int a[7], int panelWidth, int panelHeight)
{
    std::string file = BoardPath(path);
    std::string temporary = file + ".new";
    char line[160];
    // The file order differs from the array: for each axis the x factor, the y factor, then the
    // offset, followed by the scale and the panel size. Nine ints of at most 11 characters with
    // eight spaces make 107, so the line fits.
    int n = snprintf(line, sizeof(line), "%d %d %d %d %d %d %d %d %d", a[1], a[2], a[0], a[4], a[5], a[3], a[6],
                     panelWidth, panelHeight);
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        CalDebug(-1, "[Error] Calibration file open error. error:%d(%s)\n", errno, strerror(errno));
        return 0;
    }
    bool written = write(fd, line, static_cast<size_t>(n)) == n && fsync(fd) == 0;
    // errno is kept here because close and unlink may change it before it is logged.
    int saved = errno;
    close(fd);
    if (!written || rename(temporary.c_str(), file.c_str()) != 0) {
        if (written) saved = errno;
        CalDebug(-1, "[Error] Calibration file write error. error:%d(%s)\n", saved, strerror(saved));
        unlink(temporary.c_str());
        return 0;
    }
    // The rename itself is made to last with the folder's entry.
    std::string folder = file.substr(0, file.rfind('/') + 1);
    // A folder that cannot be opened does not fail the save, as the new file is already in place.
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 1;
}

// m_exited starts at 1, so events that arrive before the first Reload are skipped. m_createResult
// is 0 only while there is a thread still to be joined; -1 means none.
CCalibration::CCalibration(int id, const char* name, void* surface, void** fonts, int panelWidth, int panelHeight,
                           int screenWidth, int screenHeight)
    : m_id(id), m_surface(surface), m_fonts(fonts), m_exited(1), m_panelWidth(panelWidth), m_panelHeight(panelHeight),
      m_screenWidth(screenWidth), m_screenHeight(screenHeight), m_point(0), m_step(0), m_pollMs(10), m_timedOut(0),
      m_noFile(0), m_createResult(-1), m_thread(), m_run(0), m_startApp(0), m_appInfo(nullptr)
{
    const char* level = getenv("BB_DEBUG_CALIBRATION");
    m_debugLevel = level ? atoi(level) : 0;
    s_level = m_debugLevel;
    m_name = static_cast<char*>(bbMemAlloc(128));
    if (m_name != nullptr) {
        memset(m_name, 0, 128);
        snprintf(m_name, 128, "%s", name);
    }
    AppDebug(0, "%s, ID:%d, Dbg:%d, width:%d, height:%d\n", name, id, m_debugLevel, panelWidth, panelHeight);
    AppDebug(0, "Init\n");
}

CCalibration::~CCalibration()
{
    AppDebug(0, "~%s\n", m_name ? m_name : "");
    Exit();
    if (m_name != nullptr) bbMemFree(m_name);
    m_name = nullptr;
}

int CCalibration::GetId()
{
    return m_id;
}

char* CCalibration::GetName()
{
    return m_name;
}

int CCalibration::Init()
{
    AppDebug(0, "Init\n");
    return 1;
}

int CCalibration::Update()
{
    return 1;
}

int CCalibration::Reset(void* surface, void** fonts)
{
    AppDebug(0, "Reset\n");
    m_surface = surface;
    m_fonts = fonts;
    return 1;
}

void CCalibration::SetStartApp(int screen)
{
    m_startApp = screen;
}

// The calibration entered from a screen: it goes back there when done.
static void GotoTouchCalibrationFrom(int screen)
{
    // The return screen is stored before the switch, because Finish reads it when the calibration
    // ends.
    CCalibration* calibration = GuiAppOf<CCalibration>(GUI_APP_CALIBRATION);
    if (calibration != nullptr) calibration->SetStartApp(screen);
    SetAppID(GUI_APP_CALIBRATION);
}

void GotoTouchCalibrationFromApp()
{
    GotoTouchCalibrationFrom(-1);
}

void GotoTouchCalibrationFromRecordingApp()
{
    GotoTouchCalibrationFrom(GUI_APP_RECORDING);
}

void GotoTouchCalibrationFromFactoryApp()
{
    GotoTouchCalibrationFrom(GUI_APP_FACTORY);
}

// m_exited is set before the thread is stopped, so that a timer event handled afterwards returns
// early instead of changing the screen. Calling it twice, as the destructor may do, is harmless:
// the second call finds nothing to join.
int CCalibration::Exit()
{
    AppDebug(0, "Exit\n");
    m_exited = 1;
    StopThread();
    return 1;
}

// Clears m_run and waits for the thread, which looks at the flag between its one-millisecond
// sleeps. The join depends on m_createResult and not on m_run, since a thread that ended by itself
// has already cleared m_run but still has to be joined. Must not be called from the calibration
// thread.
void CCalibration::StopThread()
{
    bool was = m_run != 0;
    m_run = 0;
    if (m_createResult == 0) {
        pthread_join(m_thread, nullptr);
        m_createResult = -1;
    }
    if (was) AppDebug(2, "thread - destroy\n");
}

int CCalibration::Reload()
{
    AppDebug(0, "Reload\n");
    // With a calibration file present the user may give up, and 60 seconds without a touch end the
    // screen. Without one there is no timeout, so the screen stays until a calibration succeeds or
    // Exit is called.
    if (access(BoardPath("/mnt/userdata/pointercal").c_str(), F_OK) == 0) {
        StartTimer(GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT, 60000);
        m_noFile = 0;
    } else {
        KillTimer(GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT);
        m_noFile = 1;
    }
    m_timedOut = 0;
    GuiComCalibrationWnd(m_surface, m_fonts, 0, 0, m_screenWidth, m_screenHeight);
    // Has to be set before the thread is created, as the thread returns at once when it finds 0.
    m_run = 1;
    if (m_createResult == 0) {
        AppDebug(0, "pthread_join call, because previous calibration thread did not release resources.\n");
        pthread_join(m_thread, nullptr);
        m_createResult = -1;
    }
    m_createResult = pthread_create(&m_thread, nullptr, ThreadMain, this);
    if (m_createResult == 0)
        AppDebug(0, "thread - create ok : pid - %d, tid - %ld\n", m_createResult, static_cast<long>(m_thread));
    else
        AppDebug(-1, "thread - create error:%d(%s)\n", m_createResult, strerror(m_createResult));
    m_appInfo = GetBlackBoxAppInfo();
    m_exited = 0;
    return 1;
}

void CCalibration::DrawCross(int x, int y, int state)
{
    AppDebug(3, "DrawCross x - %d, y - %d, type - %d\n", x, y, state);
    GuiComCalibrationCross(m_surface, m_fonts, x, y, state);
}

void* CCalibration::ThreadMain(void* self)
{
    static_cast<CCalibration*>(self)->Thread();
    return nullptr;
}

// Throws away queued samples so that a touch made before a cross appeared is not taken for that
// cross. A read error ends the loop.
void CCalibration::ClearBuf(TouchSource* source)
{
    while (TouchSourceReady(source)) {
        TOUCH_SAMPLE discard;
        if (TouchSourceReadRaw(source, &discard) < 0) {
            AppDebug(-1, "ts_read_raw error\n");
            break;
        }
    }
}

// Runs the calibration as a small state machine, one step for each poll: 0 draws the cross, 1
// waits for a press, 2 marks the cross as touched, 3 collects samples until the release. After the
// fifth point the fit decides between saving and a new pass.
void CCalibration::Thread()
{
    AppDebug(0, "start Thread(%d)\n", 270);
    AppDebug(0, "%s", kStars);
    AppDebug(0, "* Enter Touch Calibration Mode(%d)                 *\n", m_noFile);
    AppDebug(0, "%s", kStars);
    std::string device = TouchSourceDevice();
    TouchSource* source = nullptr;
    // Without a touch source the thread still runs and shows the first cross, but step 1 cannot
    // advance, so only the timeout or a stop ends it.
    if (device.empty()) {
        AppDebug(-1, "TSLIB_TSDEVICE env error\n");
        AppDebug(-1, "ts device open error\n");
    } else {
        source = TouchSourceOpen(device.c_str(), 1);
        if (source == nullptr)
            AppDebug(-1, "ts device open error\n");
        else if (TouchSourceConfig(source, TouchGetCalibFile()) != 0)
            AppDebug(-1, "ts config open error\n");
    }
    AppDebug(0, "xres = %d, yres = %d\n", m_panelWidth, m_panelHeight);

    TOUCH_SAMPLE* samples = new TOUCH_SAMPLE[kSampleMax];
    CALIBRATION cal;
    bool done = false;
    while (!done) {
        // A pass over the five points.
        m_pollMs = 10;
        m_point = 0;
        m_step = 0;
        // Also clears the constants, so a failed fit logs zeros and not those of an earlier pass.
        memset(&cal, 0, sizeof(cal));
        int count = 0;
        bool passComplete = false;
        while (!passComplete) {
            // The wait is cut into one-millisecond sleeps so that a stop is noticed quickly. This
            // return raises no DONE event, because whoever cleared m_run is waiting in StopThread.
            for (int i = 0; i < m_pollMs; i++) {
                if (!m_run) {
                    if (source != nullptr) TouchSourceClose(source);
                    delete[] samples;
                    return;
                }
                usleep(1000);
            }
            if (m_timedOut) {
                AppDebug(-1, "Timeout Exit\n");
                break;
            }
            int slot = kSlotOfPoint[m_point];
            int crossX, crossY;
            CrossAt(m_point, m_screenWidth, m_screenHeight, &crossX, &crossY);
            switch (m_step) {
            case 0:
                if (source != nullptr) ClearBuf(source);
                DrawCross(crossX, crossY, 0);
                m_step = 1;
                // Sampling needs a faster pace than drawing: 1 ms between polls until the release,
                // then 10 ms again.
                m_pollMs = 1;
                SlotDisplay(slot, m_panelWidth, m_panelHeight, &cal.xfb[slot], &cal.yfb[slot]);
                break;
            case 1:
                if (source == nullptr || TouchSourceReadRaw(source, &samples[0]) != 1 || samples[0].pressure == 0) break;
                // Each press and release restarts the 60 seconds, so the timeout measures idle
                // time and not the whole calibration.
                if (m_noFile == 0) StartTimer(GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT, 60000);
                m_step = 2;
                break;
            case 2:
                // The press read in step 1 is already in samples[0], so counting starts at 1 and
                // later samples go behind it.
                count = 1;
                DrawCross(crossX, crossY, 1);
                m_step = 3;
                break;
            case 3: {
                // count stops at 127, so during a long press the last element is overwritten by
                // each new sample and never counted. At most 127 samples reach GuiTouchTakePoint.
                TOUCH_SAMPLE& s = samples[count < kSampleMax ? count : kSampleMax - 1];
                if (TouchSourceReadRaw(source, &s) != 1) break;
                if (s.pressure != 0) {
                    if (count < kSampleMax - 1) count++;
                    break;
                }
                if (m_noFile == 0) StartTimer(GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT, 60000);
                // The release sample has no pressure but may still carry a position. It counts
                // only if both coordinates are at least 1, so a release reported at (0, 0) does
                // not pull the point towards the corner.
                if (s.x >= 1 && s.y >= 1 && count < kSampleMax - 1) count++;
                GuiTouchTakePoint(samples, count, &cal.x[slot], &cal.y[slot]);
                AppDebug(0, "[%d/%d]Took %d samples. (%d, %d)\n", slot, m_point, count, cal.x[slot], cal.y[slot]);
                m_step = 0;
                m_pollMs = 10;
                m_point++;
                if (m_point > 4) passComplete = true;
                break;
            }
            }
        }
        if (source != nullptr) ClearBuf(source);
        // A timeout wins even when the fifth point has just been taken: nothing is fitted or
        // saved, and the existing file stays as it was.
        if (m_timedOut || !passComplete) break;
        if (GuiTouchPerformCalibration(&cal)) {
            GuiComCalibrationSuccessWnd(m_surface, m_fonts, 0, 0, 800, 480);
            const char* file = TouchGetCalibFile();
            AppDebug(0, "TSLIB_CALIBFILE - %s\n", file);
            if (GuiTouchSaveCalibration(file, cal.a, m_panelWidth, m_panelHeight))
                AppDebug(0, "[Save] Calibration constants: %d %d %d %d %d %d %d\n", cal.a[0], cal.a[1], cal.a[2],
                         cal.a[3], cal.a[4], cal.a[5], cal.a[6]);
            // Set even when saving failed; the save has logged its error, and the screen is left
            // all the same.
            done = true;
        } else {
            AppDebug(0, "[Error] Invalid Calibration constants: %d %d %d %d %d %d %d\n", cal.a[0], cal.a[1], cal.a[2],
                     cal.a[3], cal.a[4], cal.a[5], cal.a[6]);
            AppDebug(-1, "Calibration failed.\n");
        }
    }
    delete[] samples;
    if (source != nullptr) TouchSourceClose(source);
    m_run = 0;
    UI_RECT screen = {0, 0, static_cast<uint16_t>(m_screenWidth), static_cast<uint16_t>(m_screenHeight)};
    SDL_Surface* s = static_cast<SDL_Surface*>(m_surface);
    GuiDrawFillRect(s, screen, GetGuiColorByIndex(s, 1));
    GuiUpdateRect(s, screen);
    AppDebug(2, "end Thread\n");
    // The driver is replaced and the screen left on the receive thread, which
    // is the thread that uses the driver.
    GuiTimerCallback(GUI_TIMER_ID_TOUCH_CALIBRATION_DONE);
}

// Replaces the touch driver, then leaves for the stored screen. The value 0 from the constructor
// matches no case, so without a SetStartApp call the screen is not changed and only a message is
// logged.
void CCalibration::Finish()
{
    GuiAppDestroyTouchDrviver();
    GuiAppInitTouchDrviver();
    switch (m_startApp) {
    case 1:
        GotoRecordingtAppFromTouchCalibration();
        break;
    case 6:
        SetAppID(6);
        break;
    case 7:
        GotoFactoryAppFromTouchCalibration();
        break;
    case -1:
        GotoAppFromTouchCalibration();
        break;
    default:
        AppDebug(-1, "Touch Calibration is finished. but there is no return app. What???\n");
        break;
    }
}

// Handles the two timer events that end a calibration. TIMEOUT only sets a flag; the thread sees
// it at its next poll and raises DONE itself, so success and timeout leave by the same path.
int CCalibration::onTimerEvent(TIMER_MESSAGE message)
{
    if (m_exited) {
        AppDebug(-1, "onTimerEvent. Already exit. Skip\n");
        return 0;
    }
    switch (message.id) {
    case GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT:
        AppDebug(0, "TIMER event : GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT\n");
        KillTimer(GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT);
        m_timedOut = 1;
        break;
    case GUI_TIMER_ID_TOUCH_CALIBRATION_DONE:
        AppDebug(0, "TIMER event : GUI_TIMER_ID_TOUCH_CALIBRATION_DONE\n");
        KillTimer(GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT);
        // The thread raises DONE as its last act, so this wait is short. It must be over before
        // Finish, which replaces the driver and changes the screen. Setting -1 afterwards keeps
        // StopThread from joining the same thread again.
        if (m_createResult == 0) pthread_join(m_thread, nullptr);
        m_createResult = -1;
        Finish();
        break;
    default:
        AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(message.id));
        break;
    }
    return 1;
}

int CCalibration::onKeyEvent(KEY_MESSAGE message)
{
    if (m_exited) {
        AppDebug(-1, "onKeyEvent. Already exit. Skip\n");
        return 0;
    }
    if (message.id == GUI_MSG_ID_UI_KEY_DOWN)
        AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d)\n", message.key);
    else if (message.id == GUI_MSG_ID_UI_KEY_UP)
        AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_UP(%d)\n", message.key);
    else
        AppDebug(-1, "KEY event : Invalid KEY event - %ld\n", static_cast<long>(message.id));
    return 0;
}

// Mouse events are only logged. The calibration reads its touches from the touch source in the
// thread, so nothing here affects the result.
int CCalibration::onMouseEvent(MOUSE_MESSAGE message)
{
    if (m_exited) {
        AppDebug(-1, "onMouseEvent. Already exit. Skip\n");
        return 0;
    }
    if (message.id == GUI_MSG_ID_UI_MOUSE_DOWN)
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", message.x, message.y);
    else if (message.id == GUI_MSG_ID_UI_MOUSE_UP)
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", message.x, message.y);
    else
        AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
    return 0;
}

int CCalibration::onUserEvent(USER_MESSAGE message)
{
    if (m_exited) {
        AppDebug(-1, "onUserEvent. Already exit. Skip\n");
        return 0;
    }
    // A mode change is given no name, so it is logged as not used like an unknown event.
    const char* name = message.id == GUI_MSG_ID_UI_MODE_CHANGE ? nullptr : GuiUiEventName(message.id);
    if (name != nullptr)
        AppDebug(2, "USER event : %s\n", name);
    else
        AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(message.id));
    return 0;
}

void GuiComCalibrationWnd(void* surface, void**, int x, int y, int w, int h)
{
    SDL_Surface* s = static_cast<SDL_Surface*>(surface);
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(0));
    GuiDrawImage(s, UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), 0, 0}, image);
    if (image != nullptr) GuiFreeSurface(image);
    // w and h limit only the area that is updated; the image is drawn from (x, y) with a zero size
    // in its rectangle.
    GuiUpdateRect(s, UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                             static_cast<uint16_t>(h)});
}

void GuiComCalibrationCross(void* surface, void**, int x, int y, int state)
{
    // The state is checked before it selects one of images 1 to 3. The 33-pixel square reaches 16
    // pixels to each side of the centre, so crosses 50 pixels from the edge fit fully on the
    // screen.
    if (state < 0 || state > 2) return;
    SDL_Surface* s = static_cast<SDL_Surface*>(surface);
    UI_RECT at = {static_cast<int16_t>(x - 16), static_cast<int16_t>(y - 16), 33, 33};
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(1 + state));
    GuiDrawImage(s, at, image);
    if (image != nullptr) GuiFreeSurface(image);
    GuiUpdateRect(s, at);
}

void GuiComCalibrationSuccessWnd(void*, void**, int, int, int, int) {}

void GuiComCalibrationFailWnd(void*, void**, int, int, int, int) {}
