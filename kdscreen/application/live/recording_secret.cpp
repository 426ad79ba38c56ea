// The passcode lock of the live screen: the keypad before the settings, the
// play list and the main menu, five wrong codes lock it for three minutes,
// and the lockout survives a restart in drive mode through its wait file.
// The code itself is never logged and never written anywhere but by the
// settings store.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board.h"
#include "clock_service.h"
#include "gui.h"
#include "gui_msg.h"
#include "guiapi.h"
#include "live_overlay.h"
#include "popup.h"
#include "recording.h"
#include "secret_wnd.h"
#include "settings_getters.h"
#include "timer_service.h"

namespace {

// SecretErrorUpdate compares against the same span in seconds, as the literal 180, so the two must
// change together.
const int kLockoutMs = 180000;
const int kKeypadTimeoutMs = 60000;
const char* const kWaitFile = "/mnt/userdata/secret_wait.txt";
const char* const kErrorFile = "/mnt/mmc/.CONFIG/secret_err.txt";
// Both the length a new file is given and the size of each write, so rewriting the record never
// changes the length of a file created here.
const int kErrorRecordSize = 128;

// Broken-down time in UTC, so the stamp written from it can be turned back into the same second by
// timegm in SecretErrorUpdate.
struct tm UtcNow()
{
    time_t seconds = Clock_GetSystemTime();
    struct tm now;
    gmtime_r(&seconds, &now);
    return now;
}

}  // namespace

// Drive mode with the lock on: a lockout begun less than 180 s ago goes on
// for the rest of its time.
void CRecording::SecretResume()
{
    m_secretTarget = 0;
    m_secretLock = 0;
    m_secretErrCnt = 0;
    m_secretOn = GetSecretModeValue() > 0;
    // The reference code is loaded here and SecretCheck compares the typed value with it; the
    // entry starts empty.
    SetSecretMode(SECRET_MODE_REFERENCE, GetSecretPassword());
    SetSecretMode(SECRET_MODE_TYPED, 0);
    SetSecretMode(SECRET_MODE_COUNT, 0);
    int elapsed = 0;
    // In parking mode, or with the lock off, the wait file is not read and no lockout is resumed.
    if (!m_parkMode && m_secretOn) {
        elapsed = SecretErrorUpdate(0, 0);
        if (elapsed > 0 && elapsed * 1000 < kLockoutMs) {
            m_secretLock = 1;
            m_secretErrCnt = 5;
            // Only the remainder is timed: 50 s after the start it is 180000 - 50000 = 130000 ms.
            // When it fires, OnSecretError lifts the lock.
            StartTimer(GUI_TIMER_ID_SECRET_ERROR, kLockoutMs - 1000 * elapsed);
        }
    }
    AppDebug(0, "Secret. on:%d, lock:%d, errCnt:%d, elapsed:%d\n", m_secretOn, m_secretLock, m_secretErrCnt, elapsed);
}

// Returns 0 when the lock is off and nothing was shown, and 1 when the keypad was opened or a
// running lockout refused it.
int CRecording::SecretOn(int fromSaver)
{
    AppDebug(0, "SecretOn. saver:%d, on:%d\n", fromSaver, m_secretOn);
    if (!m_secretOn) return 0;
    if (m_secretLock) {
        // No code can be entered during a lockout, so the requested target is dropped back to 0.
        m_secretTarget = 0;
        return 1;
    }
    KillTimers({9, 11, 10, 32, 33, 38});
    StartTimer(GUI_TIMER_ID_SECRET_TIMEOUT, kKeypadTimeoutMs);
    // ClearSecret reads this to choose the screen to go back to when the keypad closes without a
    // correct code.
    m_returnStatus = fromSaver ? LIVE_GUI_STEP_SCREEN_SAVER : LIVE_GUI_STEP_LIVE;
    m_uiStatus = LIVE_GUI_STEP_SECRET_MODE;
    SetSecretMode(SECRET_MODE_TYPED, 0);
    SetSecretMode(SECRET_MODE_COUNT, 0);
    int mode = fromSaver ? 2 : 1;
    GuiComCreateSecretModePopupWnd(m_surface, m_fonts, mode, 0);
    GuiComSleep(1000);
    // A keypad left from an earlier call is freed first; deleting a null pointer does nothing.
    delete m_secretWnd;
    m_secretWnd = GuiComCreateSecretModeWnd(m_surface, m_fonts, mode);
    m_secretWnd->DrawAll(0);
    m_secretWnd->Update();
    return 1;
}

// Type 1 takes the key message, any other type the mouse message. A press only reports the id that
// was hit; the digit, clear, OK and cancel actions run on the events that are not presses, so one
// tap acts once.
int CRecording::SecretModeOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse)
{
    if (m_secretWnd == nullptr) return 0;
    bool press = type == 1 ? key.id == GUI_MSG_ID_UI_KEY_DOWN : mouse.id == GUI_MSG_ID_UI_MOUSE_DOWN;
    int id = type == 1 ? m_secretWnd->onKeyEvent(key) : m_secretWnd->onMouseEvent(mouse);
    if (press) {
        // An id of 0 or less means that the press hit no button.
        if (id <= 0) SetNoObjectTouchSoundProtect(1);
        return id;
    }
    if (id >= SETTING_SECRET_NUM_0 && id <= SETTING_SECRET_NUM_9) {
        // Which digit was pressed stays out of the log.
        AppDebug(1, "Event : SETTING_SECRET_NUMBER\n");
        SecretUpdate(id);
    } else if (id == SETTING_SECRET_BACKSPACE) {
        AppDebug(1, "Event : SETTING_SECRET_BACKSPACE\n");
        SecretUpdate(id);
    } else if (id == SETTING_SECRET_CLEAR) {
        AppDebug(1, "Event : SETTING_SECRET_CLEAR\n");
        // The entry is emptied directly; the SecretUpdate call after it also starts the keypad
        // timeout again.
        SetSecretMode(SECRET_MODE_TYPED, 0);
        SetSecretMode(SECRET_MODE_COUNT, 0);
        SecretUpdate(SECRET_MODE_REFERENCE);
    } else if (id == SETTING_SECRET_OK) {
        AppDebug(1, "Event : SETTING_SECRET_OK\n");
        // SecretCheck and ClearSecret may delete m_secretWnd, so nothing after this chain may use
        // the window; only the id is returned.
        SecretCheck();
    } else if (id == SETTING_SECRET_CANCEL) {
        AppDebug(1, "Event : SETTING_SECRET_CANCEL\n");
        ClearSecret(1);
    }
    return id;
}

void CRecording::SecretUpdate(int id)
{
    if (!m_secretOn) return;
    // Each handled key gives the user the full 60 s again before OnSecretTimeout closes the
    // keypad.
    StartTimer(GUI_TIMER_ID_SECRET_TIMEOUT, kKeypadTimeoutMs);
    if (m_secretWnd != nullptr) GuiComSecretModeKey(m_secretWnd, id);
}

void CRecording::SecretCheck()
{
    AppDebug(0, "SecretCheck. secretErrCnt:%d\n", m_secretErrCnt);
    // OK with fewer than four digits is ignored: the entry stays and it does not count as a wrong
    // code.
    if (GetSecretMode(SECRET_MODE_COUNT) < 4) return;
    if (GetSecretMode(SECRET_MODE_TYPED) == GetSecretMode(SECRET_MODE_REFERENCE)) {
        // Argument 0 closes the keypad without going back to the earlier screen, because the
        // switch below opens the target. ClearSecret leaves m_secretTarget alone, so it is still
        // valid there.
        ClearSecret(0);
        GuiComLiveOnOff(m_surface, 1, m_bpp, m_x, m_y, m_w, m_h, 0);
        switch (m_secretTarget) {
        case 0:
            DisplaySettingWait();
            break;
        case 1:
            DisplayPlayWait();
            break;
        case 2:
            MainMenuOn();
            break;
        default:
            break;
        }
        return;
    }
    // Wrong codes 1, 2 and 4 show popup 5, the third shows popup 6 and is logged, and the fifth
    // shows popup 7 and starts the lockout.
    m_secretErrCnt++;
    if (m_secretErrCnt >= 5) {
        GuiComCreateSecretModePopupWnd(m_surface, m_fonts, 0, 7);
        GuiComSleep(1000);
        // This must come before the next lines: ClearSecret kills the lockout timer and zeroes
        // m_secretLock, so calling it later would undo the lockout.
        ClearSecret(1);
        StartTimer(GUI_TIMER_ID_SECRET_ERROR, kLockoutMs);
        m_secretLock = 1;
        // Stores the start time, from which SecretResume works out the rest of the lockout after a
        // restart.
        SecretErrorUpdate(1, 0);
        return;
    }
    SetSecretMode(SECRET_MODE_TYPED, 0);
    SetSecretMode(SECRET_MODE_COUNT, 0);
    if (m_secretErrCnt == 3) {
        GuiComCreateSecretModePopupWnd(m_surface, m_fonts, 0, 6);
        SecretErrorLog();
    } else {
        GuiComCreateSecretModePopupWnd(m_surface, m_fonts, 0, 5);
    }
    GuiComSleep(1000);
    // Redraws the keypad after the popup, now with an empty entry.
    if (m_secretWnd != nullptr) {
        m_secretWnd->DrawAll(0);
        m_secretWnd->Update();
    }
    StartTimer(GUI_TIMER_ID_SECRET_TIMEOUT, kKeypadTimeoutMs);
}

// Ends the keypad: drops the lock state, both timers, the typed entry and the window. With back >
// 0 it also returns to the screen saver or the live menu, whichever SecretOn remembered.
void CRecording::ClearSecret(int back)
{
    m_secretLock = 0;
    m_secretErrCnt = 0;
    KillTimer(GUI_TIMER_ID_SECRET_ERROR);
    KillTimer(GUI_TIMER_ID_SECRET_TIMEOUT);
    SetSecretMode(SECRET_MODE_TYPED, 0);
    SetSecretMode(SECRET_MODE_COUNT, 0);
    delete m_secretWnd;
    m_secretWnd = nullptr;
    // Goes back only while the keypad is still the current step, so a screen that has since taken
    // over is not replaced.
    if (back > 0 && m_uiStatus == LIVE_GUI_STEP_SECRET_MODE) {
        if (m_returnStatus == LIVE_GUI_STEP_SCREEN_SAVER)
            DisplayScreenSaver(1);
        else
            LiveMenuOn(0, 1);
    }
}

// Sixty seconds without a key close the keypad in the same way as the cancel button.
void CRecording::OnSecretTimeout()
{
    AppDebug(2, "TIMER event : \n\nGUI_TIMER_ID_SECRET_TIMEOUT\n\n");
    KillTimer(GUI_TIMER_ID_SECRET_TIMEOUT);
    ClearSecret(1);
}

// The lockout has run out: the lock and the count are released, and the stamp is overwritten with
// zeros so that a restart finds nothing to resume.
void CRecording::OnSecretError()
{
    AppDebug(2, "TIMER event : \n\nGUI_TIMER_ID_SECRET_ERROR\n\n");
    KillTimer(GUI_TIMER_ID_SECRET_ERROR);
    m_secretLock = 0;
    m_secretErrCnt = 0;
    SecretErrorUpdate(1, 1);
}

// The third wrong code in a row, dated, in a fixed 128-byte record on the card.
void CRecording::SecretErrorLog()
{
    std::string path = BoardPath(kErrorFile);
    // Opening for reading only tests whether the file exists; an existing file is not resized.
    FILE* probe = fopen(path.c_str(), "rb");
    if (probe != nullptr) {
        fclose(probe);
    } else {
        FILE* create = fopen(path.c_str(), "ab");
        if (create != nullptr) {
            // The new file is empty, so this extends it to 128 zero bytes.
            if (ftruncate(fileno(create), kErrorRecordSize) == 0)
                AppDebug(0, "%s fixed create(truncate)\n", kErrorFile);
            else
                AppDebug(-1, "%s fixed truncate error (%d)\n", kErrorFile, errno);
            fclose(create);
        }
    }
    struct tm now = UtcNow();
    char record[kErrorRecordSize];
    // The whole buffer is written, so zeros fill the space after the text.
    memset(record, 0, sizeof(record));
    snprintf(record, sizeof(record), "[%04d%02d%02d_%02d%02d%02d] wrong password 3 times", now.tm_year + 1900,
             now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    // "r+b" needs an existing file, hence the creation above, and does not truncate it. Each call
    // overwrites the same first 128 bytes, so only the latest event is kept.
    FILE* f = fopen(path.c_str(), "r+b");
    if (f == nullptr) {
        AppDebug(-1, "SecretErrorLog. file open error(%s):%s\n", kErrorFile, strerror(errno));
        return;
    }
    fseek(f, 0, SEEK_SET);
    fwrite(record, 1, sizeof(record), f);
    fclose(f);
    AppDebug(0, "SecretErrorLog. file open(%s):%s\n", kErrorFile, record);
}

// write > 0: the start of a lockout (UTC), or zeros when it ended. write 0:
// the seconds since a lockout began less than 180 s ago, else 0.
int CRecording::SecretErrorUpdate(int write, int clear)
{
    if (write > 0) {
        char text[32];
        if (clear > 0) {
            snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", 0, 0, 0, 0, 0, 0);
        } else {
            struct tm now = UtcNow();
            snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                     now.tm_hour, now.tm_min, now.tm_sec);
        }
        if (!WriteBoardText(kWaitFile, text)) {
            AppDebug(-1, "SecretErrorUpdate. write file open error(%s):%s\n", kWaitFile, text);
            return 0;
        }
        AppDebug(0, "SecretErrorUpdate. write file open(%s):%s\n", kWaitFile, text);
        return 0;
    }
    // One byte more than the read, so the text always ends before it is parsed.
    char text[33];
    if (!ReadBoardText(kWaitFile, text, 32)) {
        AppDebug(-1, "SecretErrorUpdate. read file open error(%s)\n", kWaitFile);
        return 0;
    }
    struct tm stored;
    memset(&stored, 0, sizeof(stored));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Fixed widths split the digits without separators: "20240305101530" gives 2024, 3, 5, 10, 15
    // and 30. Fewer than six fields means no lockout.
    if (sscanf(text, "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second) != 6) return 0;
    // Rejects the zeros written at the end of a lockout, along with any other stamp up to 2021.
    if (year <= 2021) return 0;
    // struct tm counts years from 1900 and months from 0.
    stored.tm_year = year - 1900;
    stored.tm_mon = month - 1;
    stored.tm_mday = day;
    stored.tm_hour = hour;
    stored.tm_min = minute;
    stored.tm_sec = second;
    long then = static_cast<long>(timegm(&stored));
    long now = static_cast<long>(Clock_GetSystemTime());
    long diff = labs(now - then);
    AppDebug(-1, "SecretErrorUpdate. read file open(%s):%s. %ld:%ld(%ld)\n", kWaitFile, text, now, then, diff);
    // A stamp equal to or later than the clock counts as no lockout. One 100 s old returns 100,
    // one 180 s old returns 0.
    if (then < now && diff < 180) return static_cast<int>(diff);
    return 0;
}
