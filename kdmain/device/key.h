// Front keys: presses, long presses and releases posted to the controller.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include "driver_base.h"

class CKey : public CDriverBase {
public:
    CKey(int id, const char* name, void* micom, int keyCount, const void* keyTable);
    ~CKey() override;
    void Init() override;

    int GetKeyCount();

private:
    int keyCount;
};
