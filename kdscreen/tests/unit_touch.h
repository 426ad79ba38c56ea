// Touches on the whole unit's screen: sent to kdscreen on the real queue as
// its touch thread posts them, each release then seen in the unit's log
// (kdscreen writes into the controller's log, where it was started).
#pragma once

#include <cstdint>
#include <string>

#include "harness.h"
#include "ipc_catalogue.h"

namespace kdscreen_test {

inline bool UnitTap(kdtest::FakePeer& finger, int x, int y)
{
    int32_t at[3] = {x, y, 0};
    if (!finger.Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_MOUSE_DOWN, at, sizeof(at))) return false;
    at[2] = 120;
    return finger.Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_MOUSE_UP, at, sizeof(at));
}

// Taps until the screen logs the release as `event` ("] Event : NAME"):
// while a bar is hidden a touch only shows it, and a question may still be
// coming up.
inline bool UnitTapUntil(kdtest::FakePeer& finger, kdtest::Program& unit, int x, int y, const std::string& event)
{
    for (int attempt = 0; attempt < 4; attempt++)
        if (UnitTap(finger, x, y) && unit.WaitForLine("\\] Event : " + event + "$", 5000)) return true;
    return false;
}

}  // namespace kdscreen_test
