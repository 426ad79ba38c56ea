// The thumbnail reader: fills a tile of the caller's with the picture of a
// recording's first key frame, scaled to the tile's size. The tile record's
// layout is the reader's interface; the caller owns the tile and its buffer.
#pragma once

#include <cstdint>

typedef struct {
    int32_t width;        // picture width in pixels
    int32_t height;       // picture height in pixels
    int32_t reserved0;    // 0
    uint8_t* buffer;      // height rows of width pixels, 3 bytes (R, G, B) each, rows packed
    int32_t reserved1;    // 0
    int32_t reserved2;    // 1
    char* path;           // 128-byte block: the recording whose picture the buffer holds
    int32_t status;       // -1 none, 1 the buffer holds the picture of path
} THUMB_TILE;

#if UINTPTR_MAX == 0xffffffffu
static_assert(sizeof(THUMB_TILE) == 32, "the tile record is 32 bytes on the board");
#endif

typedef struct THUMB_READER THUMB_READER;

// A reader handle, or null. The argument selects the reader's mode (0: recordings).
THUMB_READER* thumb_file_open(int mode);
// Non-zero when the buffer of `tile` now holds the picture of the recording at
// `path` (a board path); 0 when the file is not a readable recording.
int thumb_file_fetch(THUMB_READER* reader, const char* path, THUMB_TILE* tile);
void thumb_file_close(THUMB_READER* reader);
