/*
 * Turns raw panel samples into press, release and calibration messages. The constructor calls
 * Init, which opens and configures the source and starts a thread that sleeps, reads one sample
 * and passes it to Process. Process drops samples until Enable has been called, and again after a
 * normal release until Enable, Wait(false) or a timeout ends the wait. m_run is guarded by
 * m_mutex, the enable and wait flags are atomic, and the calibration path has a lock of its own.
 */
#include "touch.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unistd.h>

#include "clock_service.h"
#include "debug_print.h"
#include "ipc_catalogue.h"
#include "ipc_message.h"
#include "ipc_service.h"
#include "platform_util.h"

namespace {

std::mutex s_calibFileLock;
std::string s_calibFile;
bool s_calibFileSet = false;

const int kWaitTimeoutMs = 5000;
const int kEdge = 20;

}  // namespace

// The environment is looked at once, on the first call, and not at all if TouchSetCalibFile came
// earlier; an empty variable counts as unset. The returned pointer holds only until the path is
// next set.
const char* TouchGetCalibFile()
{
    std::lock_guard<std::mutex> lock(s_calibFileLock);
    if (!s_calibFileSet) {
        const char* env = getenv("TSLIB_CALIBFILE");
        s_calibFile = env && *env ? env : "/mnt/userdata/pointercal";
        s_calibFileSet = true;
    }
    return s_calibFile.c_str();
}

void TouchSetCalibFile(const char* path)
{
    std::lock_guard<std::mutex> lock(s_calibFileLock);
    s_calibFile = path ? path : "/mnt/userdata/pointercal";
    s_calibFileSet = true;
}

int GuiComCalibrationBoundryCheck(int x, int y)
{
    // The casts turn a negative coordinate into a huge number, so one comparison checks both
    // bounds: -1 becomes 4294967295 and fails.
    return static_cast<unsigned int>(x) <= 800u && static_cast<unsigned int>(y) <= 364u ? 1 : 0;
}

CTouch::CTouch(int id, const char* name, int panelWidth, int panelHeight, int screenWidth, int screenHeight)
    : m_id(id), m_name(nullptr), m_debugLevel(0), m_run(0), m_enabled(0), m_waiting(0), m_waitStart(0),
      m_createResult(0), m_thread(), m_threadStarted(false), m_sizes{panelWidth, panelHeight, screenWidth, screenHeight},
      m_press{0, 0}, m_release{0, 0}, m_source(nullptr), m_pollMs(10), m_state(0)
{
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must be the same clock that Sleep uses for its deadline. It also keeps changes of the wall
    // clock from stretching or cutting a sleep.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_wake, &attr);
    pthread_condattr_destroy(&attr);
    const char* level = getenv("BB_DEBUG_TOUCH");
    m_debugLevel = level ? atoi(level) : 0;
    m_name = static_cast<char*>(bbMemAlloc(128));
    if (m_name != nullptr) {
        memset(m_name, 0, 128);
        snprintf(m_name, 128, "%s", name);
    }
    DrvDebug(0, "%s, ID:%d, Dbg:%d\n", name, id, m_debugLevel);
    m_waitStart = static_cast<uint64_t>(Clock_GetSystemElapseMSEC());
    // Comes last because it may start the thread, which uses the mutex, the condition and the name
    // set up above.
    Init();
}

CTouch::~CTouch()
{
    DrvDebug(2, "~%s\n", m_name ? m_name : "");
    // The thread has to be joined before anything else goes, since it reads m_source and locks
    // m_mutex.
    StopThread();
    if (m_source != nullptr) TouchSourceClose(m_source);
    m_source = nullptr;
    if (m_name != nullptr) bbMemFree(m_name);
    m_name = nullptr;
    pthread_cond_destroy(&m_wake);
    pthread_mutex_destroy(&m_mutex);
}

int CTouch::GetId()
{
    return m_id;
}

char* CTouch::GetName()
{
    return m_name;
}

int CTouch::Running()
{
    pthread_mutex_lock(&m_mutex);
    int run = m_run;
    pthread_mutex_unlock(&m_mutex);
    return run;
}

int CTouch::Init()
{
    std::string device = TouchSourceDevice();
    if (device.empty()) {
        DrvDebug(-1, "device error.\n");
        return 0;
    }
    // Opened without blocking: the thread polls, so its run flag alone ends it.
    m_source = TouchSourceOpen(device.c_str(), 1);
    if (m_source == nullptr) {
        DrvDebug(-1, "ts_open error");
        return 0;
    }
    DrvDebug(0, "%s device open.\n", device.c_str());
    if (TouchSourceConfig(m_source, TouchGetCalibFile()) != 0) {
        DrvDebug(-1, "ts_config error ");
        return 0;
    }
    m_pollMs = 10;
    // The flag is raised before the thread exists; the loop in Thread tests it first and would end
    // at once if it were still 0.
    pthread_mutex_lock(&m_mutex);
    m_run = 1;
    pthread_mutex_unlock(&m_mutex);
    m_createResult = pthread_create(&m_thread, nullptr, ThreadMain, this);
    if (m_createResult != 0) {
        DrvDebug(-1, "thread - create error:%d(%s)\n", m_createResult, strerror(m_createResult));
        return 0;
    }
    m_threadStarted = true;
    DrvDebug(0, "thread - create ok : pid - %d, tid - %ld\n", m_createResult, static_cast<long>(m_thread));
    return 1;
}

// Clears the run flag, wakes a sleeping thread and waits for its end. It must not be called on the
// touch thread itself, which cannot join itself.
void CTouch::StopThread()
{
    pthread_mutex_lock(&m_mutex);
    bool was = m_run != 0;
    m_run = 0;
    m_enabled = 0;
    pthread_cond_broadcast(&m_wake);
    pthread_mutex_unlock(&m_mutex);
    // Joined outside the lock, because the thread needs m_mutex to see that the flag dropped.
    // m_threadStarted keeps a second call from joining again.
    if (m_threadStarted) {
        pthread_join(m_thread, nullptr);
        m_threadStarted = false;
    }
    if (was) DrvDebug(2, "thread - destroy\n");
}

int CTouch::Exit()
{
    if (Running()) StopThread();
    return 1;
}

int CTouch::Enable()
{
    if (!Running()) {
        DrvDebug(-1, "thread enable error - already destroy\n");
        return 0;
    }
    m_enabled = 1;
    // Enabling also ends a pending wait, so the next sample is handled without waiting for the
    // timeout.
    m_waiting = 0;
    DrvDebug(0, "thread enable\n");
    return 1;
}

int CTouch::Disable()
{
    if (!Running()) {
        DrvDebug(-1, "thread disable error - already destroy\n");
        return 0;
    }
    m_enabled = 0;
    DrvDebug(0, "thread disable\n");
    return 1;
}

int CTouch::IsEnable()
{
    return m_enabled;
}

int CTouch::IsWait()
{
    return m_waiting;
}

void CTouch::Wait(bool on)
{
    m_waiting = on ? 1 : 0;
    int64_t now = Clock_GetSystemElapseMSEC();
    m_waitStart = static_cast<uint64_t>(now);
    DrvDebug(0, "touch wait:%d,timeout:%d.%03dsec\n", on ? 1 : 0, static_cast<int>(now / 1000),
             static_cast<int>(now % 1000));
}

// Sleeps `ms` unless the thread is stopped first: 0 at once on a stop.
int CTouch::Sleep(int ms)
{
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // A nanosecond part of a full second or more is invalid for the timed wait. With 1500 ms added
    // to .6 s the part is 1100000000, which carries to 100000000 and one more second.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&m_mutex);
    // A result of 0 is a wakeup, possibly a spurious one, so the flag is tested again. The
    // deadline is absolute, so waiting again does not lengthen the sleep.
    while (m_run && pthread_cond_timedwait(&m_wake, &m_mutex, &until) == 0) {
    }
    int run = m_run;
    pthread_mutex_unlock(&m_mutex);
    return run;
}

int64_t CTouch::TouchGetSystemTick()
{
    return Clock_GetSystemElapseMSEC();
}

void* CTouch::ThreadMain(void* self)
{
    static_cast<CTouch*>(self)->Thread();
    return nullptr;
}

void CTouch::Thread()
{
    DrvDebug(0, "start Thread\n");
    m_state = 0;
    while (Running()) {
        if (!Sleep(m_pollMs)) break;
        TOUCH_SAMPLE sample;
        // Without a sample the loop goes back to sleep, so at most one sample is taken per
        // m_pollMs.
        if (TouchSourceRead(m_source, &sample) != 1) continue;
        Process(sample);
    }
    DrvDebug(2, "end Thread\n");
}

void CTouch::Post(int id, int x, int y, int interval)
{
    IPC_MESSAGE message;
    memset(&message, 0, sizeof(message));
    message.type = IPC_MSG_TYPE_KDSCREEN;
    message.id = id;
    // A calibration request carries no data and keeps size 0 from the memset; the mouse events
    // carry three 32-bit words.
    if (id != IPC_MSG_ID_KDSCREEN_RE_CALIBRATION) {
        int32_t words[3] = {x, y, interval};
        memcpy(message.data, words, sizeof(words));
        message.size = sizeof(words);
    }
    IPCMessageSend(&message);
}

int CTouch::IntervalMs() const
{
    long sec = m_release.tv_sec - m_press.tv_sec;
    long usec = m_release.tv_usec - m_press.tv_usec;
    // Borrows a second when the microseconds run backwards: from 10.9 s to 12.1 s gives 2 s and
    // -800000 us, then 1 s and 200000 us, so 1200 ms.
    if (usec < 0) {
        sec--;
        usec += 1000000;
    }
    return static_cast<int>(sec * 1000 + usec / 1000);
}

void CTouch::Process(const TOUCH_SAMPLE& s)
{
    long sec = static_cast<long>(s.tv.tv_sec), usec = static_cast<long>(s.tv.tv_usec);
    if (!m_enabled) {
        DrvDebug(3, "Touch Disable!!! : %ld.%06ld: %6d %6d %6d\n", sec, usec, s.x, s.y, s.pressure);
        return;
    }
    if (m_waiting) {
        uint64_t now = static_cast<uint64_t>(Clock_GetSystemElapseMSEC());
        uint64_t start = m_waitStart;
        if (now > start) {
            uint64_t elapsed = now - start;
            DrvDebug(3, "Touch Wait!!! : %ld.%06ld: %6d %6d %6d (waitTimeout:%d.%03dsec)\n", sec, usec, s.x, s.y,
                     s.pressure, static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));
            // At 5000 ms the sample is still dropped. From 5001 ms on the wait is cleared, and
            // this same sample goes on through the state machine.
            if (elapsed <= static_cast<uint64_t>(kWaitTimeoutMs)) return;
            DrvDebug(-1, "\033[1m\033[31m+++++++++++++++++++++++++++++++++\n\033[0m");
            DrvDebug(-1, "\033[1m\033[31m Touch Wait Timeout. wait clear. \n\033[0m");
            DrvDebug(-1, "\033[1m\033[31m+++++++++++++++++++++++++++++++++\n\033[0m");
            Wait(false);
        } else {
            DrvDebug(-1, "Touch Wait!!! : timeout error.\n");
            Wait(false);
        }
    }
    // The panel is portrait; the screen is it turned by 90 degrees.
    int x = s.y;
    // On a 480x800 panel, a sample at (100, 300) becomes the screen point (300, 380).
    int y = m_sizes[0] - s.x;
    // Tested only when idle, so a finger that slides to the edge still gets its release. On a
    // 480x800 panel a press counts from x 20 to 780 and y 20 to 460.
    if (m_state == 0 && (x < kEdge || y < kEdge || x >= m_sizes[1] - 19 || y >= m_sizes[0] - 19)) {
        DrvDebug(-1, "Touched LCD Edge. Skip(%d x %d) \n", x, y);
        return;
    }
    DrvDebug(4, "origianl x:%d, original y:%d. change x:%d, change y:%d\n", s.x, s.y, x, y);
    DrvDebug(3, "CTouch tslib(status:%d) : %ld.%06ld: %6d %6d %6d(Down:%ld)\n", m_state, sec, usec, x, y, s.pressure,
             static_cast<long>(m_press.tv_sec));
    if (m_state == 0 && s.pressure > 0) {
        m_press = s.tv;
        DrvDebug(1, "\033[1m\033[31mTouch Down x:%d, y:%d\n\033[0m", x, y);
        Post(IPC_MSG_ID_KDSCREEN_MOUSE_DOWN, x, y, 0);
        m_state = 1;
    } else if (m_state == 1 && s.pressure > 0) {
        if (m_press.tv_sec > 0 && m_press.tv_sec < s.tv.tv_sec) {
            if (GuiComCalibrationBoundryCheck(x, y) == 0) {
                // Leaving the calibration area restarts the count, so the long press has to be
                // held inside it. The interval sent at release then counts from here too.
                m_press = s.tv;
                DrvDebug(3, "touch out ==> samp x:%d, samp y:%d. samp pressure:%d\n", x, y, s.pressure);
            } else if (s.tv.tv_sec - m_press.tv_sec > 4) {
                // Whole seconds are compared: a press in second 10 is reported in second 15, not
                // in 14. State 3 keeps the request from being posted again while the finger stays
                // down.
                m_state = 3;
                DrvDebug(1, "\033[1m\033[31mTouch down - Long touch. Enter calibration function.\n\033[0m");
                Post(IPC_MSG_ID_KDSCREEN_RE_CALIBRATION, 0, 0, 0);
            }
        }
    } else if (m_state == 1 && s.pressure == 0) {
        m_release = s.tv;
        // Set before the release is posted; otherwise a receiver that quickly ends the wait could
        // be overruled by it.
        Wait(true);
        int interval = IntervalMs();
        DrvDebug(1, "\033[1m\033[31mTouch Up x:%d, y:%d, interval:%d\n\033[0m", x, y, interval);
        Post(IPC_MSG_ID_KDSCREEN_MOUSE_UP, x, y, interval);
        if (m_press.tv_sec < 1 || m_release.tv_sec < 1 || m_release.tv_sec < m_press.tv_sec) {
            DrvDebug(-1, "Touch Down/Up time is reversed.(Down:%ld, Up:%ld)\n", static_cast<long>(m_press.tv_sec),
                     static_cast<long>(m_release.tv_sec));
        } else if (m_release.tv_sec - m_press.tv_sec > 4) {
            // Catches a long press that no held sample reported before the release came in.
            DrvDebug(1, "\033[1m\033[31mTouch up - Long touch. Enter calibration function.\n\033[0m");
            Post(IPC_MSG_ID_KDSCREEN_RE_CALIBRATION, 0, 0, 0);
        }
        m_press = {0, 0};
        m_release = {0, 0};
        m_state = 0;
    } else if (m_state == 3 && s.pressure == 0) {
        m_release = s.tv;
        int interval = IntervalMs();
        DrvDebug(1, "\033[1m\033[31mTouch Up(Wait Clear) x:%d, y:%d, interval:%d\n\033[0m", x, y, interval);
        // The request went out while the finger was down, so only the release that pairs with the
        // earlier press is posted, and no wait begins.
        Post(IPC_MSG_ID_KDSCREEN_MOUSE_UP, x, y, interval);
        m_press = {0, 0};
        m_release = {0, 0};
        m_state = 0;
    }
}

void CTouch::DrvDebug(int level, const char* format, ...)
{
    if (level != -1 && level > m_debugLevel) return;
    char line[1024];
    int used = m_name ? snprintf(line, sizeof(line), "(%s) ", m_name) : 0;
    va_list args;
    va_start(args, format);
    vsnprintf(line + used, sizeof(line) - used, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it is not read as a format again.
    DebugPrint("", "%s", line);
}
