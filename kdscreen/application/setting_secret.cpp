// The passcode row of the settings screen's system page. The lock is set
// with a code typed twice on the passcode keypad; until that keypad is part
// of the screen the row cannot switch the lock on (a lock without a code the
// user chose would lock the user out), only off.
#include "setting.h"
#include "settings_store.h"

void CSetting::SecretPrime()
{
    m_secretCode = GetSettingValue(STORE_SECRET_PASSWORD);
    m_secretStage = 0;
}

void CSetting::SecretStart(int)
{
    if (GetQ27SystemSetting(SETTING_SYSTEM_ID_SECRET) != 0) SetQ27SystemSetting(SETTING_SYSTEM_ID_SECRET, 0);
    // Off: the code goes with the page's save.
    m_secretCode = 0;
    Redraw(SETTING_SYSTEM_ID_SECRET);
}

void CSetting::SecretKey(int) {}

int CSetting::SecretCode() const
{
    return m_secretCode;
}
