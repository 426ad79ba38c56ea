// The park-event record: parking times and the events counted while parked,
// kept on the card across power cuts and sleeps.
#pragma once

#define PARK_EVENT_PATH "/mnt/mmc/.CONFIG/parkevent.txt"
#define PARK_EVENT_SIZE 256

// 1 when the file held at least one event; `resume` 1 continues the park
// period, 0 only publishes it and clears the file.
int AppParkEventLoad(int resume);
void AppPowerOnTime();
int AppCreateParkEvent(const char* path);
void AppParkEventUpdate();
void AppParkEventSave();
// Seconds the last parking lasted; 0 when its times are not in order.
int AppGetParkDuration();
void AppParkToDriveGPSMute();
int AppParkEventNotiWithoutGUI();
