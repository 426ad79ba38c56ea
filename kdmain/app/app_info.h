// The controller status record sent to kdscreen and its once-a-second refresh.
#pragma once

#include "kdmain_info.h"

KDMAIN_INFO* GetBlackBoxAppInfo();
void AppInfoUpdate();
