// The passcode rows of the settings screen's system page.
#include "setting.h"
#include "settings_store.h"

void CSetting::SecretPrime() {}

void CSetting::SecretStart(int) {}

void CSetting::SecretKey(int) {}

int CSetting::SecretCode() const
{
    return GetSettingValue(STORE_SECRET_PASSWORD);
}
