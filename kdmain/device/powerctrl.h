// The unit's power-hold line: high keeps the unit powered, low releases it.
#pragma once

#include "driver_base.h"

class CPowerCtrl : public CDriverBase {
public:
    CPowerCtrl(int id, const char* name);
    ~CPowerCtrl() override;
    void Init() override;

    void TurnOn();
    void TurnOff();
    void SensorOff();
};
