// Stand-in for the player interface of the maker's media framework: it reads
// the recorder's AVI recordings (and JPEG pictures in image mode), decodes
// their H.264 streams on a worker thread paced by the monotonic clock, and
// shows them in display windows on the board's video layer.
//
// Every call answers 0 when accepted, -1 when refused. Events reach the
// callback on the framework's own thread, never inside a call. Paths are
// board paths.
#pragma once

#include <cstdint>

#include "qmr.h"

#define QMRPLAYER_MAX_TRACK 4
#define QMRPLAYER_PATH_MAX 64
#define QMRPLAYER_MAX_VIDEO 5

// Events.
#define QMR_EVT_NONE 0
#define QMR_EVT_START 1    // the first picture of a play is shown
#define QMR_EVT_STOP 2     // a play was stopped
#define QMR_EVT_EOS 3      // every stream reached its end
#define QMR_EVT_POS 4      // one more second of media time was shown
#define QMR_EVT_DFLOW 64   // a stream's data could not be read in time
#define QMR_EVT_ERR 99     // a stream could not be read or decoded

struct QMRPLAYER;
typedef QMRPLAYER* QMRPLAYER_HANDLE;

// (user pointer given to QMRPLAYER_Init, data, argument, event)
typedef int (*QMRPLAYER_CALLBACK)(void* user, void* data, int argument, int event);

// The media to play (284 bytes).
struct QMRPLAYER_MEDIA {
    char path[QMRPLAYER_MAX_TRACK][QMRPLAYER_PATH_MAX];   //   0 one file: the same path in every slot
    int32_t count;                                        // 256 files
    int32_t reserved260;                                  // 260
    int32_t multidec;                                     // 264 1: one decoder per file
    uint8_t image;                                        // 268 1: a still picture
    uint8_t reserved269[7];                               // 269
    uint8_t reusedec;                                     // 276
    uint8_t zoom;                                         // 277 zoom supported
    uint8_t option278;                                    // 278 (1)
    uint8_t reserved279[5];                               // 279
};
static_assert(sizeof(QMRPLAYER_MEDIA) == 284, "the media record is 284 bytes");

// One display window (eighteen words).
struct QMRPLAYER_DISPLAY {
    int32_t reserved0;       //  0
    int32_t screenWidth;     //  4 (800)
    int32_t screenHeight;    //  8 (480)
    int32_t reserved12[4];   // 12
    int32_t x;               // 28
    int32_t y;               // 32
    int32_t width;           // 36
    int32_t height;          // 40
    int32_t layer;           // 44 higher above lower
    int32_t shown;           // 48
    int32_t rotate;          // 52 (270)
    int32_t reserved56;      // 56
    int32_t index;           // 60 the window's stream
    int32_t reserved64[2];   // 64
};
static_assert(sizeof(QMRPLAYER_DISPLAY) == 72, "the display record is eighteen words");

// One video stream of the media information (632 bytes).
struct QMRPLAYER_VIDEO_INFO {
    char codec[4];           //   0 "H264", "JPEG"
    int32_t width;           //   4
    int32_t height;          //   8
    int32_t frameRate;       //  12 frames per 1000 s
    int32_t frames;          //  16
    uint8_t reserved20[532]; //  20
    int32_t duration;        // 552 ms
    uint8_t reserved556[76]; // 556
};
static_assert(sizeof(QMRPLAYER_VIDEO_INFO) == 632, "a video stream entry is 632 bytes");

// The media information of one file (3968 bytes).
struct QMRPLAYER_MEDIA_INFO {
    int32_t reserved0;                             //    0
    int32_t duration;                              //    4 ms, the longest stream
    int32_t reserved8;                             //    8
    int32_t hasAudio;                              //   12
    int32_t videoCount;                            //   16
    uint8_t reserved20[556];                       //   20
    int32_t audioDuration;                         //  576 ms
    uint8_t reserved580[20];                       //  580
    QMRPLAYER_VIDEO_INFO video[QMRPLAYER_MAX_VIDEO];  // 600; the first stream's duration lies at 1152
    uint8_t reserved3760[208];                     // 3760
};
static_assert(sizeof(QMRPLAYER_MEDIA_INFO) == 3968, "the media information is 3968 bytes");

struct QMRPLAYER_RECT {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A frame extraction (184 bytes): the picture of a stream at a time, as a JPEG.
struct QMRPLAYER_FRAME {
    char path[128];           //   0 where the JPEG goes
    int32_t time;             // 128 ms
    int32_t stream;           // 132 video stream of the media set
    int32_t width;            // 136 picture size; 0: the stream's
    int32_t height;           // 140
    int32_t quality;          // 144 1..100
    uint8_t reserved148[24];  // 148
    uint8_t option172;        // 172 cleared by the caller
    uint8_t reserved173[11];  // 173
};
static_assert(sizeof(QMRPLAYER_FRAME) == 184, "a frame request is 184 bytes");

// A player handle; null on failure.
QMRPLAYER_HANDLE QMRPLAYER_Init(QMRPLAYER_CALLBACK callback, void* user);
int QMRPLAYER_Deinit(QMRPLAYER_HANDLE handle);
// Stops a play and forgets the media and the windows.
int QMRPLAYER_Reset(QMRPLAYER_HANDLE handle);

// Opens the files; refused when one cannot be read as a recording (or a picture).
int QMRPLAYER_SetMedia(QMRPLAYER_HANDLE handle, const QMRPLAYER_MEDIA* media);
// Of file `index` of the media set.
int QMRPLAYER_GetMediaInfo(QMRPLAYER_HANDLE handle, int index, QMRPLAYER_MEDIA_INFO* info);
// Window `index`; flag 1 starts a new layout (the windows set before are dropped).
int QMRPLAYER_SetDisplayDev(QMRPLAYER_HANDLE handle, int index, const QMRPLAYER_DISPLAY* display, int flag);

// Plays from the start (or the position a seek set while stopped).
int QMRPLAYER_Play(QMRPLAYER_HANDLE handle);
int QMRPLAYER_Stop(QMRPLAYER_HANDLE handle, int fast);
int QMRPLAYER_Pause(QMRPLAYER_HANDLE handle);
int QMRPLAYER_Resume(QMRPLAYER_HANDLE handle);
// type 1: ms. Every stream goes to its key frame at or before the position.
int QMRPLAYER_Seek(QMRPLAYER_HANDLE handle, int type, int64_t position);
// Jumps from the position shown, to the key frame at or before the target
// (at most the last key frame; at least the start).
int QMRPLAYER_Forward(QMRPLAYER_HANDLE handle, int64_t ms);
int QMRPLAYER_Rewind(QMRPLAYER_HANDLE handle, int64_t ms);
int QMRPLAYER_GetDuration(QMRPLAYER_HANDLE handle, uint64_t* ms);
// The media time of the picture shown.
int QMRPLAYER_GetPlayPos(QMRPLAYER_HANDLE handle, uint64_t* ms);

// The main window is the one that fills the screen: the largest shown, the
// highest of equals. Without any window set, stream 0 fills the screen.
//
// Shows the rectangle of the main window's stream (in stream pixels) in its
// window; an all-zero rectangle shows the whole picture.
int QMRPLAYER_Zoom(QMRPLAYER_HANDLE handle, const QMRPLAYER_RECT* rect);
// The main window's picture on screen (with its zoom) as a JPEG at `path`.
int QMRPLAYER_Capture(QMRPLAYER_HANDLE handle, const char* path, int quality);
int QMRPLAYER_ExtractFrame(QMRPLAYER_HANDLE handle, const QMRPLAYER_FRAME* frame);
