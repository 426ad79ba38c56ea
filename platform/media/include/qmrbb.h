// Stand-in for the recorder interface of the maker's media framework: capture
// from the cameras, H.264 encoding, AVI recordings on the cards, still images,
// the user-data stream and the picture analysis, driven by status values.
//
// The records keep the maker's field lists and order; the byte offsets noted
// beside them hold for the board's 32-bit pointers (checked there), not on a
// 64-bit PC. Paths are board paths. Every call answers 0 when accepted.
//
// Callbacks run on the framework's own threads, never on the caller's thread
// inside a call. QMRBB_Stop waits for the finished-file operations of every
// open file, so the caller must not hold a lock those operations take.
#pragma once

#include <cstdint>
#include <ctime>

#include "qmr.h"

struct KLV_FILEMAN;
struct QMRBB_RECORDER;
typedef QMRBB_RECORDER* QMRBB_HANDLE;

// Status values for QMRBB_SetStatus and the storage entries' startrtype.
#define QMRBB_STATUS_DRIVE 1     // continuous drive recording
#define QMRBB_STATUS_EVENT 2     // impact event
#define QMRBB_STATUS_PARK 4      // parking time-lapse recording, or a motion event
#define QMRBB_STATUS_MANUAL 8    // manual event
#define QMRBB_STATUS_HOLD 16     // no base file

// Record types of the name and finished-file operations.
#define QMRBB_TYPE_INF 1
#define QMRBB_TYPE_EVENT 2
#define QMRBB_TYPE_PARK 4
#define QMRBB_TYPE_MANUAL 8

// Still-image types of QMRBB_CaptureJpeg.
#define QMRBB_JPEG_EVENT 2
#define QMRBB_JPEG_MANUAL 8

// Room the framework gives a name operation's dst.
#define QMRBB_PATH_MAX 256
#define QMRBB_MAX_VIDEO 5

// Name operation: writes the path of the next file of `type` into dst (empty:
// no file). `fileMan` is the storage entry's file-manager handle.
typedef int (*QMRBB_NAME_OP)(KLV_FILEMAN* fileMan, int channel, int type, struct tm* time, char* dst);
// Finished-file operation, after the file is closed: bad 0 a good file, > 0
// too short (2: shorter than the event's pre-event time), < 0 it reached its
// fixed size. `name` may be changed by the operation.
typedef int (*QMRBB_DONE_OP)(KLV_FILEMAN* fileMan, int type, char* name, int channel, int bad);
// New-file notice, with the path (char*) of the file just opened.
typedef void* (*QMRBB_NEWFILE_CB)(void* path);
// The framework stopped recording on an error (errno).
typedef int (*QMRBB_STOP_CB)(void* context, int error, const char* text);
typedef int (*QMRBB_CAPERR_CB)(int channel, int error);
// Analysis results; context is the recorder handle.
typedef int (*QMRBB_MOTION_CB)(void* context, int channel, int value);
typedef int (*QMRBB_RAW_CB)(void* context, int channel, int value);
typedef int (*QMRBB_STOPNGO_CB)(void* context, int x, int value, int channel);
// Audio blocks while QMRBB_PeekAudio is on.
typedef int (*QMRBB_AUDIO_CB)(void* data, int size);
// The overlay line for the front picture (short form when shortForm != 0).
typedef int (*QMRBB_FONT_CB)(char* buffer, int size, int shortForm);
// Draws into the NV21 frame of the front camera, once per frame.
typedef int (*QMRBB_TEXT_CB)(const char* text, unsigned char* frame, int x, int width, int height);

// One card of the start record (188 bytes on the board).
struct QMRBB_STORAGE {
    char name[12];                      //   0 "SD-1", "SD-2"
    int index;                          //  12
    int enable;                         //  16
    int infdur;                         //  20 drive file seconds
    int prvevt;                         //  24 event pre-event seconds
    int evtdur;                         //  28 event seconds after the trigger
    int prvprk;                         //  32 parking pre-event seconds
    int prkdur;                         //  36
    int prvusr;                         //  40 manual pre-event seconds
    int usrdur;                         //  44
    int margin;                         //  48
    int fileformat;                     //  52
    QMRBB_NAME_OP getFileName[4];       //  56 record types 1, 2, 4, 8
    QMRBB_NAME_OP getJpgFileName[2];    //  72 impact, manual still images
    QMRBB_NEWFILE_CB newFileOpened;     //  80
    QMRBB_DONE_OP recDone[4];           //  84 record types 1, 2, 4, 8
    QMRBB_DONE_OP jpgDone[2];           // 100 impact, manual still images
    unsigned char option108;            // 108 (0)
    KLV_FILEMAN* fileMan;               // 112 the card's file manager, or null
    int rtype;                          // 116 record-type bits this card records
    int startrtype;                     // 120 status to start with
    unsigned char option124;            // 124 (1)
    int timelapse;                      // 128 parking time-lapse on
    int timelapse_fps;                  // 132 play frame rate of time-lapse files
    int timelapse_pcnt;                 // 136
    int timelapse_dur;                  // 140 parking time-lapse file, milliseconds of real time
    int inf_timelapse;                  // 144 drive time-lapse on
    int inf_timelapse_fps;              // 148
    int inf_timelapse_pcnt;             // 152
    int timeinfdur;                     // 156 drive time-lapse file, milliseconds
    int maxfilesize;                    // 160 largest file without a fixed size (157286400)
    unsigned char nooverfile;           // 164
    int delshortinf;                    // 168 drive files shorter than a second count as too short
    int reserved172[3];                 // 172
    unsigned char repairmode;           // 184
};

// The start record (704 bytes on the board).
struct QMRBB_START_PARAM {
    QMRBB_STORAGE storage[3];           //   0 first card, 188 second card, 376 unused
    int parkcontrol;                    // 564
    int usemd;                          // 568
    QMRBB_STOP_CB stopCallback;         // 572
    QMRBB_HANDLE handle;                // 576
    int wifi;                           // 580
    int reserved584[2];                 // 584
    int integrity;                      // 592
    int reserved596;                    // 596
    int initdropms;                     // 600 frames dropped at the start, milliseconds
    int reserved604;                    // 604
    int reserved608[7];                 // 608
    char fbdev[16];                     // 636
    int fbWidth;                        // 652
    int fbHeight;                       // 656
    int fbRotation;                     // 660
    int fbBitsPerPixel;                 // 664
    int reserved668[9];                 // 668
};

// One camera channel of the media parameter record (1204 bytes on the board).
struct QMRBB_VIDEO_PARAM {
    const char* captureDevice;          //    0
    int reserved4;                      //    4
    const char* displayDevice;          //    8
    int reserved12[3];                  //   12
    int captureWidth;                   //   24
    int captureHeight;                  //   28
    int encodeWidth;                    //   32 (0: the capture size)
    int encodeHeight;                   //   36
    int previewWidth;                   //   40
    int previewHeight;                  //   44
    int reserved48[2];                  //   48
    int channel;                        //   56
    int bitrate;                        //   60 bits per second
    int qpRange[2];                     //   64 (30, 45)
    int reserved72;                     //   72
    int rcWindow[2];                    //   76 (3, 50)
    int capencbufs;                     //   84
    int capdispbufs;                    //   88
    int captureFramerate;               //   92 frames per second
    int reserved96;                     //   96
    int encodeFramerate;                //  100
    int reserved104;                    //  104
    int gop;                            //  108 frames between key frames
    int timelapseGop;                   //  112
    int reserved116;                    //  116
    char inputFormat[4];                //  120 "NV21"
    char codec[4];                      //  124 "H264"
    int reserved128[129];               //  128
    int streamType;                     //  644 (front 0, rear 2)
    int reserved648;                    //  648
    int customclk;                      //  652
    int reserved656;                    //  656
    int md;                             //  660 motion detection wanted
    unsigned char option664;            //  664
    QMRBB_MOTION_CB motionCallback;     //  668
    int mdReserved[3];                  //  672
    int reserved684;                    //  684
    unsigned char eventjpeg;            //  688
    unsigned char userjpeg;             //  689
    unsigned char jpeg;                 //  690
    int jpegQuality;                    //  692 (front 70, rear 80)
    unsigned char textoverlay;          //  696
    int reserved700;                    //  700
    QMRBB_TEXT_CB textCallback;         //  704
    QMRBB_FONT_CB fontOverlayCallback;  //  708
    int reserved712;                    //  712
    unsigned char raw;                  //  716 lane analysis on this channel
    int reserved720;                    //  720
    QMRBB_RAW_CB rawCallback;           //  724
    unsigned char stopngo;              //  728 stop-and-go analysis on this channel
    int reserved732;                    //  732
    QMRBB_STOPNGO_CB stopNGoCallback;   //  736
    int reserved740;                    //  740
    int reserved744[44];                //  744
    int ispDebug;                       //  920
    const char* fontPath;               //  924
    int fontSize;                       //  928
    int textX;                          //  932
    int textY;                          //  936
    int textOn;                         //  940
    int reserved944[4];                 //  944
    int option960;                      //  960 (2)
    int reserved964;                    //  964
    QMRBB_CAPERR_CB capErrCallback;     //  968
    int reserved972[49];                //  972
    int option1168;                     // 1168 (0)
    int reserved1172;                   // 1172
    int option1176;                     // 1176 (1)
    int wdr;                            // 1180
    int reserved1184[5];                // 1184
};

// The media parameter record (6608 bytes on the board).
struct QMRBB_MEDIA_PARAM {
    int totalvideo;                     //    0 camera channels in use
    int option4;                        //    4 (1)
    int option8;                        //    8 (1)
    QMRBB_VIDEO_PARAM vparam[QMRBB_MAX_VIDEO];  //   12, one per channel
    const char* audioDevice;            // 6032
    int audioPeriod;                    // 6036 (2400)
    int sampleRate;                     // 6040
    int bits;                           // 6044
    int channels;                       // 6048
    int audioBitrate;                   // 6052
    int64_t audioOption;                // 6056 (1)
    int reserved6064[129];              // 6064
    QMRBB_AUDIO_CB audioDumpCallback;   // 6580
    int reserved6584;                   // 6584
    int option6588[2];                  // 6588 (20, 45)
    int reserved6596[3];                // 6596
};

// One display window (68 bytes on the board).
struct QMRBB_DISPLAY {
    char reserved0[8];                  //  0
    int startx;                         //  8
    int starty;                         // 12
    int width;                          // 16
    int height;                         // 20
    int toporder;                       // 24
    int enable;                         // 28
    int rotate;                         // 32 (270)
    int flip;                           // 36
    int channel;                        // 40
    int cropX;                          // 44
    int cropY;                          // 48
    int cropWidth;                      // 52
    int cropHeight;                     // 56
    int framerate;                      // 60
    unsigned char option64;             // 64
};

// The analysis record of QMRBB_AdasControl (520 bytes on the board); each call
// replaces the whole analysis set-up, so a record of zeros stops everything.
struct QMRBB_LANE_PARAM {
    int enable;                         //   0
    int debug;                          //   4
    int fps;                            //   8
    int width;                          //  12
    int height;                         //  16
    int leftAngle;                      //  20
    int rightAngle;                     //  24
    int centerX;                        //  28
    int horizon;                        //  32
    int heightOffset;                   //  36
    int vgap;                           //  40
    int hgap;                           //  44
    int option48;                       //  48
    int reserved52[52];                 //  52
};
struct QMRBB_STOPNGO_PARAM {
    int enable;                         // 260
    const char* weightPath;             // 264
    int reserved268;                    // 268
    int debug;                          // 272
    int option276;                      // 276
    int width;                          // 280
    int height;                         // 284
    int bonnetY;                        // 288
    int centerX;                        // 292
    int option296;                      // 296
    int reserved300[40];                // 300
};
struct QMRBB_MD_PARAM {
    unsigned char enable;               // 460 + 12 k
    int threshold;                      // 464 + 12 k
    int option;                         // 468 + 12 k (10)
};
struct QMRBB_ANALYSIS {
    QMRBB_LANE_PARAM lane;              //   0
    QMRBB_STOPNGO_PARAM stopngo;        // 260
    QMRBB_MD_PARAM md[4];               // 460
    int reserved508[3];                 // 508
};

// Image-sensor tuning (16 bytes on the board).
struct QMRBB_ISP_PARAM {
    const char* dataPath;
    int reserved[2];
    const char* opdPath;
};

// The user-data record written into the text stream (72 bytes everywhere:
// it is written into the recordings as it stands).
struct QMRBB_USERDATA {
    uint8_t reserved0[40];
    float accelX;                       // 40
    float accelY;                       // 44
    float accelZ;                       // 48
    uint8_t direction;                  // 52 bits 0-1 north, bits 2-3 east
    uint8_t reserved53[3];
    float speed;                        // 56
    float latitude;                     // 60
    float longitude;                    // 64
    int32_t time;                       // 68 seconds since the epoch
};
static_assert(sizeof(QMRBB_USERDATA) == 72, "the user-data record is written as it stands");

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QMRBB_STORAGE) == 188, "board layout");
static_assert(sizeof(QMRBB_START_PARAM) == 704, "board layout");
static_assert(sizeof(QMRBB_VIDEO_PARAM) == 1204, "board layout");
static_assert(sizeof(QMRBB_MEDIA_PARAM) == 6608, "board layout");
static_assert(sizeof(QMRBB_DISPLAY) == 68, "board layout");
static_assert(sizeof(QMRBB_ANALYSIS) == 520, "board layout");
static_assert(sizeof(QMRBB_ISP_PARAM) == 16, "board layout");
#endif

// A recorder handle; null on failure.
QMRBB_HANDLE QMRBB_Init();
// Stops a running recording and frees the handle.
int QMRBB_Deinit(QMRBB_HANDLE handle);
// Configuration, accepted before and during recording; what changes the
// stream layout (channels, sizes, frame rates) waits for the next start.
int QMRBB_SetMedia(QMRBB_HANDLE handle, const QMRBB_MEDIA_PARAM* media);
int QMRBB_SetDisplay(QMRBB_HANDLE handle, const QMRBB_DISPLAY* windows, int count);
int QMRBB_SetVBitRate(QMRBB_HANDLE handle, int channel, int bitrate);
int QMRBB_SetISP(QMRBB_HANDLE handle, const QMRBB_ISP_PARAM* isp);
// Starts recording with the start record (a running recording is stopped
// first, its files closed normally). Needs a media record first.
int QMRBB_Start(QMRBB_HANDLE handle, const QMRBB_START_PARAM* start);
// Stops; returns after every open file is closed and its finished-file
// operation has returned. fast != 0 skips nothing but is noted.
int QMRBB_Stop(QMRBB_HANDLE handle, int fast);
// Drive, event, parking, manual or hold (QMRBB_STATUS_*).
int QMRBB_SetStatus(QMRBB_HANDLE handle, int status);
// 0: a base file that reaches its duration is not followed by another.
int QMRBB_SetSeamless(QMRBB_HANDLE handle, int on);
int QMRBB_AdasControl(QMRBB_HANDLE handle, const QMRBB_ANALYSIS* analysis);
// One JPEG per channel (channel 0 last) named by the storage entry's still-image operations.
int QMRBB_CaptureJpeg(QMRBB_HANDLE handle, int type, int option);
// The latest record of stream 0 (user data) goes into the text stream.
int QMRBB_PutData(QMRBB_HANDLE handle, int stream, const void* data, int size);
int QMRBB_PeekAudio(QMRBB_HANDLE handle, int on);
// Pause holds the base file as QMRBB_STATUS_HOLD does; Resume returns to the
// status before it.
int QMRBB_Pause(QMRBB_HANDLE handle, int on);
int QMRBB_Resume(QMRBB_HANDLE handle);
// Live streaming is not available: both answer -1.
int QMRBB_StreamingControl(QMRBB_HANDLE handle, int channel, int on);
int QMRBB_StreamingGetInfo(QMRBB_HANDLE handle, void* info);
