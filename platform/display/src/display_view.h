// The panel on a PC with no screen running: under x11 the plane is shown in
// a window of its own, refreshed as pictures arrive. Closing the window ends
// the process as a SIGTERM would.
#pragma once

#include "board_plane.h"

namespace kddisplay {

// Starts the window once per process when SDL_VIDEODRIVER is "x11" and no
// screen composes the plane; otherwise does nothing.
void ShowPlaneWhenAlone(const BoardVideoPlane& plane);

}  // namespace kddisplay
