// Service option files in the card's configuration folder.
#pragma once

void AppReadCPUInfo();
void AppStartOptionCheck();
