// Service option files in the card's configuration folder.
#pragma once

void AppReadCPUInfo();
void AppStartOptionCheck();
// Closes the service log options (on a power-off or before a format).
void AppLogOptionClose(int final, int quick);
// 0 on its first call, 1 on every later call.
int AppLogOptionCheck();
