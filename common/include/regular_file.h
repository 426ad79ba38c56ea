// Opening a file that must be a regular one: the open does not wait (a FIFO
// would hold the caller for ever), and the open descriptor is checked, not
// the path, so nothing can be put in its place in between.
#pragma once

#include <cstdio>

// errno when the path is something else (a FIFO, a device, a folder).
#define KD_ENOTREGULAR 0x7e57

// `flags`: open(2)'s access and creation flags (O_RDONLY, O_RDWR,
// O_WRONLY | O_CREAT | O_TRUNC, O_NOFOLLOW ...); `mode`: fdopen's ("rb",
// "r+b", "wb"). Null with errno set.
FILE* OpenRegularFile(const char* path, int flags, const char* mode);
