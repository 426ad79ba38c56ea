// Firmware image on the card and its flashing.
#pragma once

void FWInit();
// The kind of firmware file found on the card; 0 none.
int FWUpgradeFileCheck();
// Flashes the firmware file of that kind.
int FWUpgradeStart(int kind);
