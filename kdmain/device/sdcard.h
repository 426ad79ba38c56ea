// SD card: detection, mount, format and the card status posted to the controller.
// Minimal device for now: the card counts as ready while it is mounted.
#pragma once

#include <cstdint>

#include "driver_base.h"

// The card status report posted with 205: slot 0 status and size (MB), slot 1 status and size.
typedef struct {
    int32_t sd1Status;
    int32_t sd1Size;
    int32_t sd2Status;
    int32_t sd2Size;
} SDCARD_MASSAGE;

static_assert(sizeof(SDCARD_MASSAGE) == 16, "SDCARD_MASSAGE is 16 bytes");

class CSDcard : public CDriverBase {
public:
    CSDcard(int id, const char* name, const char* label);
    ~CSDcard() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    // > 0 when the card in `slot` is mounted and usable.
    static int SDReady(int slot);
    int SDInsertCheck(int slot);
    void SetSDStatus(int slot, int status);
    int GetSDStatus(int slot);
    void Notification();
    static int DiskUsedSize(int slot);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    char label[32];
    int status[2];
};
