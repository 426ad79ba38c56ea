// The park-event record: parking times and the events counted while parked.
#pragma once

void AppParkEventLoad(int recordMode);
void AppPowerOnTime();
void AppParkEventUpdate();
void AppParkEventSave();
// Seconds the last parking lasted.
int AppGetParkDuration();
