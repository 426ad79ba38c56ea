// Process-wide set-up of the maker's media framework, shared by its recorder
// and player interfaces.
#pragma once

// Starts the framework; the path names its plug-in cache (may be null). 0 when ready.
int qmr_init(const char* pluginCachePath);
int qmr_deinit();
// Drops the framework's system-environment tables (after qmr_deinit).
int sysenv_unload();
