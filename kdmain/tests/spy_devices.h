// Spy device classes for the device manager's tests: every operation the
// manager calls is written to one call journal, in call order.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> spyCalls;
extern int spyBatteryReady;
extern int spyTempValid;
extern int spyTemp;
extern int spyRearConnect[3];
extern int spySdInserted;

void SpyReset();
// The index of the first call equal to `call`, -1 when there is none.
int SpyIndex(const std::string& call);
