// Card-folder helpers shared by the firmware search, the speed-camera
// database search and the recording-folder scan. Each caller logs through its
// own printer (the module's prefix and level variable).
#pragma once

#include <string>
#include <vector>

typedef void (*APP_LOG_PRINTER)(int level, const char* format, ...);

// Searches `name` for `pattern`, a POSIX extended regular expression taken
// without regard to case. 1 on a match; a pattern that does not compile matches nothing.
int PatternMatch(APP_LOG_PRINTER log, const char* pattern, const char* name);

// The names of a board folder's entries that are not folders, in directory
// order; with `skipHidden` names beginning with '.' are left out too.
// `tag` starts each log line. 0 when the folder is missing or cannot be read.
int AppFolderFiles(APP_LOG_PRINTER log, const char* tag, const char* folder, int skipHidden,
                   std::vector<std::string>* names);
