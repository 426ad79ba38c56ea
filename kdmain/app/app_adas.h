// Driver-assistance glue: set-up, the ADAS thread on channel 1000 and the
// speed record handed to the analysis.
#pragma once

void AppAdasDebugInit();
void AppAdasCreateMem();
void AppAdasPreInit();
void AppAdasCreateThread();
void AppAdasDestroyThread();
void AppAdasDeInit();
int AppAdasDebugCheck();
// Seven words {valid, fix, speed, 0, 0, 0, 0}.
void AppSetAdasSpeed(const int* speed);
