// The passcode rows of the settings screen's system page: switching the lock
// on asks for a new code twice on the keypad; switching it off clears the
// code with the page's save. No code is ever logged.
#include "gui.h"
#include "popup.h"
#include "secret_wnd.h"
#include "setting.h"
#include "settings_store.h"
#include "timer_service.h"

namespace {

const int kSecretTimeoutMs = 60000;

// Messages of the passcode popup.
enum {
    MESSAGE_NEW_CODE = 1,
    MESSAGE_AGAIN = 2,
    MESSAGE_DIFFERENT = 3,
    MESSAGE_SET = 4,
};

void ClearEntry()
{
    SetSecretMode(SECRET_MODE_TYPED, 0);
    SetSecretMode(SECRET_MODE_COUNT, 0);
}

}  // namespace

void CSetting::SecretPrime()
{
    SetSecretMode(SECRET_MODE_REFERENCE, GetSettingValue(STORE_SECRET_PASSWORD));
    ClearEntry();
    m_secretStage = 0;
}

int CSetting::SecretCode() const
{
    return GetSecretMode(SECRET_MODE_REFERENCE);
}

void CSetting::SecretMessage(int message)
{
    GuiComCreateSecretModePopupWnd(m_surface, m_fonts, 0, message);
    GuiComSleep(1000);
}

// The row was just stepped: on asks for a new code, off forgets the code.
void CSetting::SecretStart(int first)
{
    if (GetQ27SystemSetting(SETTING_SYSTEM_ID_SECRET) == 0) {
        SetSecretMode(SECRET_MODE_REFERENCE, 0);
        ClearEntry();
        return;
    }
    SecretMessage(MESSAGE_NEW_CODE);
    SecretOn(first);
}

void CSetting::SecretOn(int first)
{
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    StartTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT, kSecretTimeoutMs);
    m_popupKind = SETTING_POPUP_SECRET;
    if (first < 0) {
        SetSecretMode(SECRET_MODE_REFERENCE, GetSettingValue(STORE_SECRET_PASSWORD));
        ClearEntry();
    }
    Show(GuiComCreateSecretModeWnd(m_surface, m_fonts, 0));
    m_secretStage = 0;
}

void CSetting::SecretUpdate(int id)
{
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    StartTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT, kSecretTimeoutMs);
    m_popupKind = SETTING_POPUP_SECRET;
    if (m_window != nullptr) GuiComSecretModeKey(m_window, id);
}

void CSetting::SecretKey(int id)
{
    if (id >= SETTING_SECRET_NUM_0 && id <= SETTING_SECRET_NUM_9) {
        SecretUpdate(id);
        return;
    }
    switch (id) {
    case SETTING_SECRET_CLEAR:
        ClearEntry();
        SecretUpdate(SECRET_MODE_REFERENCE);
        break;
    case SETTING_SECRET_OK:
        if (GetSecretMode(SECRET_MODE_COUNT) < 4) {
            KillTimer(GUI_TIMER_ID_SETTING_EXIT);
            StartTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT, kSecretTimeoutMs);
            break;
        }
        if (m_secretStage == 0) {
            // The first entry: the same code once more.
            SecretMessage(MESSAGE_AGAIN);
            m_secretStage = 1;
            SetSecretMode(SECRET_MODE_REFERENCE, GetSecretMode(SECRET_MODE_TYPED));
            ClearEntry();
            SecretUpdate(SECRET_MODE_REFERENCE - 1);
        } else if (GetSecretMode(SECRET_MODE_TYPED) == GetSecretMode(SECRET_MODE_REFERENCE)) {
            KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
            SecretMessage(MESSAGE_SET);
            ClearEntry();
            SystemValueSave(SETTING_SYSTEM_ID_SECRET);
            m_secretStage = 0;
            SystemOn(0);
        } else {
            // The entries differ: the first one stays what the second must match.
            SecretMessage(MESSAGE_DIFFERENT);
            ClearEntry();
            SecretUpdate(SECRET_MODE_REFERENCE - 1);
        }
        break;
    case SETTING_SECRET_CANCEL:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        SetQ27SystemSetting(SETTING_SYSTEM_ID_SECRET, 0);
        SetSecretMode(SECRET_MODE_REFERENCE, 0);
        ClearEntry();
        m_secretStage = 0;
        SystemOn(0);
        break;
    default:
        break;
    }
}
