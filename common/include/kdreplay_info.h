// Requests kdscreen sends to the player and the recorder, and the player's
// status. Wire formats: 32-bit little-endian integers, NUL-terminated and
// NUL-padded strings; a sender zeroes the whole record before filling it.
#pragma once

#include <cstddef>
#include <cstdint>

#define KDREPLAY_INFO_SIZE 380
#define KDREPLAY_FILE_MAX 4
#define KDREPLAY_PATH_MAX 64
#define KDREPLAY_STREAM_MAX 4
#define KDREPLAY_CAPTURE_PATH_MAX 256
#define REMOVE_FILE_PATH_MAX 128

// A zoom request, and the zoom a play request or status carries.
typedef struct {
    int32_t step;   // 0 whole picture, 1, 2 (4X)
    int32_t pip;    // layout value of the zoomed stream: 2, 3, 7, 10, 11 for streams 0..4
    int32_t x;      // left edge of the zoomed area, stream pixels
    int32_t y;      // top edge
    int32_t sw;     // stream width
    int32_t sh;     // stream height
    int32_t dw;     // width value of the step
    int32_t dh;     // height value of the step
    int32_t lw;     // display area width, 800
    int32_t lh;     // display area height, 480
} KDREPLAY_ZOOM;

static_assert(sizeof(KDREPLAY_ZOOM) == 40, "KDREPLAY_ZOOM is 40 bytes");
static_assert(offsetof(KDREPLAY_ZOOM, pip) == 4, "pip at 4");
static_assert(offsetof(KDREPLAY_ZOOM, x) == 8, "x at 8");
static_assert(offsetof(KDREPLAY_ZOOM, y) == 12, "y at 12");
static_assert(offsetof(KDREPLAY_ZOOM, sw) == 16, "sw at 16");
static_assert(offsetof(KDREPLAY_ZOOM, sh) == 20, "sh at 20");
static_assert(offsetof(KDREPLAY_ZOOM, dw) == 24, "dw at 24");
static_assert(offsetof(KDREPLAY_ZOOM, dh) == 28, "dh at 28");
static_assert(offsetof(KDREPLAY_ZOOM, lw) == 32, "lw at 32");
static_assert(offsetof(KDREPLAY_ZOOM, lh) == 36, "lh at 36");

// The play request (kdscreen to kdreplay) and, in the same layout, the
// player's status sent back with every reply.
typedef struct {
    char version[10];                                       // status: the player's version
    char filePath[KDREPLAY_FILE_MAX][KDREPLAY_PATH_MAX];    // request: files to play, slot 0 first
    uint8_t reserved266[2];
    int32_t playFileType;                                   // 0 video, 1 still image
    int32_t playStatus;                                     // status: 0 stopped, 1 playing, 2 paused
    int32_t playTime;                                       // status: position, ms
    int32_t totalTime;                                      // status: duration, ms
    int32_t playSpeed;                                      // -4..4; 1 normal
    int32_t chNum;                                          // status: streams shown
    int32_t width[KDREPLAY_STREAM_MAX];                     // status: per stream, pixels
    int32_t height[KDREPLAY_STREAM_MAX];
    int32_t pipPos;                                         // 0..3
    int32_t pipType;                                        // 0..13: how the streams share the display
    int32_t errorStatus;                                    // status: 0 none, 1 file missing, 2 play failed
    int32_t reserved336;
    KDREPLAY_ZOOM zoom;
} KDREPLAY_INFO;

static_assert(sizeof(KDREPLAY_INFO) == KDREPLAY_INFO_SIZE, "KDREPLAY_INFO is 380 bytes");
static_assert(offsetof(KDREPLAY_INFO, filePath) == 10, "filePath at 10");
static_assert(offsetof(KDREPLAY_INFO, reserved266) == 266, "reserved266 at 266");
static_assert(offsetof(KDREPLAY_INFO, playFileType) == 268, "playFileType at 268");
static_assert(offsetof(KDREPLAY_INFO, playStatus) == 272, "playStatus at 272");
static_assert(offsetof(KDREPLAY_INFO, playTime) == 276, "playTime at 276");
static_assert(offsetof(KDREPLAY_INFO, totalTime) == 280, "totalTime at 280");
static_assert(offsetof(KDREPLAY_INFO, playSpeed) == 284, "playSpeed at 284");
static_assert(offsetof(KDREPLAY_INFO, chNum) == 288, "chNum at 288");
static_assert(offsetof(KDREPLAY_INFO, width) == 292, "width at 292");
static_assert(offsetof(KDREPLAY_INFO, height) == 308, "height at 308");
static_assert(offsetof(KDREPLAY_INFO, pipPos) == 324, "pipPos at 324");
static_assert(offsetof(KDREPLAY_INFO, pipType) == 328, "pipType at 328");
static_assert(offsetof(KDREPLAY_INFO, errorStatus) == 332, "errorStatus at 332");
static_assert(offsetof(KDREPLAY_INFO, reserved336) == 336, "reserved336 at 336");
static_assert(offsetof(KDREPLAY_INFO, zoom) == 340, "zoom at 340");

// A still capture of the frame on screen: where the player writes the JPEG.
typedef struct {
    char path[KDREPLAY_CAPTURE_PATH_MAX];
} KDREPLAY_CAPTURE;

static_assert(sizeof(KDREPLAY_CAPTURE) == 256, "KDREPLAY_CAPTURE is 256 bytes");

// Tells the recorder that kdscreen moved a recording out of its folder.
typedef struct {
    int32_t type;                       // 1 drive, 2 event, 4 parking, 8 manual, 64 parking event
    int32_t ch;                         // the recording's catalogue channel
    char path[REMOVE_FILE_PATH_MAX];    // full path the recording had
} REMOVE_FILE_INFO;

static_assert(sizeof(REMOVE_FILE_INFO) == 136, "REMOVE_FILE_INFO is 136 bytes");
static_assert(offsetof(REMOVE_FILE_INFO, ch) == 4, "ch at 4");
static_assert(offsetof(REMOVE_FILE_INFO, path) == 8, "path at 8");
