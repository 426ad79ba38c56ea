// The unit's power-hold line (GPIO 363): high keeps the unit powered, low
// releases it. Beside it the Wi-Fi module's power line with its over-current
// input, and the reverse-gear status.
#pragma once

#include <cstdint>

#include "driver_base.h"

struct BB_GPIO;

#define POWER_HOLD_GPIO 363
#define WIFI_POWER_GPIO 366
#define WIFI_OVER_CURRENT_GPIO 0

class CPowerCtrl : public CDriverBase {
public:
    CPowerCtrl(int id, const char* name);
    ~CPowerCtrl() override;
    void Init() override;
    void Exit() override;

    void TurnOn();
    void TurnOff();
    void SensorOff();

private:
    BB_GPIO* hold;
};

class CWifi : public CDriverBase {
public:
    CWifi(int id, const char* name);
    ~CWifi() override;
    void Init() override;
    void Exit() override;

    void ThreadStart();
    void Cycle(int64_t nowMs);
    void Power(bool on);
    int IsPower();

private:
    static void* ThreadMain(void* arg);
    void Thread();
    BB_GPIO* power;
    BB_GPIO* overCurrent;
    int powered;
};

class CGear : public CDriverBase {
public:
    CGear(int id, const char* name);
    ~CGear() override;
    void Init() override;
    void Exit() override;

    int GetHWGearStatus();
    int GetHWD1Status();
    int GetGearStatus();
    int GetGearStatusRaw();
    int SetGearStatusRaw(int value);

private:
    int gearStatus;
    int gearStatusRaw;
};
