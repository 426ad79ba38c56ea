// Filling the player and recorder request records, and the player's
// command line for a play request that finds it not running.
#pragma once

#include <string>
#include <vector>

#include "kdreplay_info.h"

// Fills a zoom request for a sw x sh stream at `step` (0, 1 or 2); 0 for
// another step (the record is then the whole picture).
int GuiPlayerFillZoom(KDREPLAY_ZOOM* zoom, int step, int pip, int sw, int sh);
// The record type the recorder knows a recording of catalogue list `list` by.
int GuiRemoveFileType(int list);
// The argument vector that starts the player on the request's first file.
// 0 when the file path does not end within its field (refused, never cut).
int GuiPlayerCommandLine(const KDREPLAY_INFO* info, const char* programDir, std::vector<std::string>* argv);
// Starts the player with that vector, without waiting for it. 1 when started.
int GuiPlayerStart(const KDREPLAY_INFO* info);
