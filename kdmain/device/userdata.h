// The user-data snapshot: at a fixed rate a 64-byte record of the unit's
// sensors (time, acceleration, supply, temperature, position, signal,
// microphone), handed to the controller's callback for the recorder.
#pragma once

#include <cstdint>

#include "driver_base.h"

// What the user-data device is told: records per second and the night-vision flag.
typedef struct {
    int frameRate;
    int nightVision;
} QW_USERINFO;

#define USERDATA_RECORD_SIZE 64

// Where a record's values come from: the devices by default, stubs in tests.
typedef struct {
    int (*accOn)();
    int (*dcOn)();
    int (*gpsStatus)();
    float (*voltage)();
    int (*temperature)();
    void (*gValue)(float* x, float* y, float* z);
    // Latitude and longitude as the receiver writes them (ddmm.mmmm), north and east flags, speed in km/h.
    void (*position)(float* latitude, float* longitude, int* north, int* east, float* speed);
    // Satellites counted, average of the five strongest and the strongest level (dB).
    void (*signal)(int* count, int* average, int* maximum);
    int (*micMute)();
    void (*timeOfDay)(int* seconds, int* microseconds);
} USERDATA_SOURCE;

class CUserData : public CDriverBase {
public:
    CUserData(int id, const char* name);
    ~CUserData() override;
    void Init() override;

    // One worker cycle: builds the record and hands it to the callback.
    void Cycle(int64_t nowMs);
    // Builds one record from the source.
    void BuildRecord(unsigned char record[USERDATA_RECORD_SIZE]);

    void SetCallBack(int (*callback)(const char* data, int size));
    void SetInfo(QW_USERINFO* info);
    void SetInfo(QW_USERINFO info);
    // Null restores the devices.
    static void SetSource(const USERDATA_SOURCE* source);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int (*callback)(const char* data, int size);
    // Set by the controller, read by the worker.
    std::atomic<int> frameRate;
    std::atomic<int> nightVision;
    unsigned char record[USERDATA_RECORD_SIZE];
};
