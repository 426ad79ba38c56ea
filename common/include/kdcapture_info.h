// The recorder record: the whole recording set-up from kdmain to kdcapture
// and the recorder's state back. kdmain sends it with every recorder command
// and kdcapture returns its copy with its status messages, so every offset
// below is part of the wire format. Little-endian, natural alignment, the
// gaps written out; channel arrays are [front, rear 1, rear 2, rear 3].
#pragma once

#include <cstddef>
#include <cstdint>

#include "bb_tm.h"

#define KDCAPTURE_INFO_SIZE 772
#define KDCAPTURE_REAR_MAX 3
#define KDCAPTURE_CHANNEL_MAX 4
#define KDCAPTURE_SD_MAX 2

// Drive and parking time-lapse set-up (byte rates per channel).
typedef struct {
    uint8_t timelapseDrive;                     // > 0: drive recording is time-lapse
    uint8_t timelapsePark;                      // parking kind: 0 motion, > 0 time-lapse
    uint8_t timelapseDriveCapFPS[KDCAPTURE_CHANNEL_MAX];
    uint8_t timelapseParkCapFPS[KDCAPTURE_CHANNEL_MAX];
    uint8_t timelapseDriveEncFPS[KDCAPTURE_CHANNEL_MAX];
    uint8_t timelapseParkEncFPS[KDCAPTURE_CHANNEL_MAX];
    uint8_t timelapseDrivePlayFPS[KDCAPTURE_CHANNEL_MAX];
    uint8_t timelapseParkPlayFPS[KDCAPTURE_CHANNEL_MAX];
    uint8_t timelapseDriveGOP[KDCAPTURE_CHANNEL_MAX];  // 0: equal to the capture rate
    uint8_t timelapseParkGOP[KDCAPTURE_CHANNEL_MAX];
    uint8_t timelapseDrivePCnt[KDCAPTURE_CHANNEL_MAX];  // P-frames per GOP
    uint8_t timelapseParkPCnt[KDCAPTURE_CHANNEL_MAX];
    uint8_t reserved42[2];
    uint32_t timelapseDriveDuration;            // file duration, seconds
    uint32_t timelapseParkDuration;
} KDCAPTURE_TIMELAPSE;

static_assert(sizeof(KDCAPTURE_TIMELAPSE) == 52, "KDCAPTURE_TIMELAPSE is 52 bytes");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseDriveCapFPS) == 2, "at 2");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseParkCapFPS) == 6, "at 6");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseDriveEncFPS) == 10, "at 10");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseParkEncFPS) == 14, "at 14");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseDrivePlayFPS) == 18, "at 18");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseParkPlayFPS) == 22, "at 22");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseDriveGOP) == 26, "at 26");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseParkGOP) == 30, "at 30");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseDrivePCnt) == 34, "at 34");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseParkPCnt) == 38, "at 38");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseDriveDuration) == 44, "at 44");
static_assert(offsetof(KDCAPTURE_TIMELAPSE, timelapseParkDuration) == 48, "at 48");

// Parking motion detection.
typedef struct {
    uint8_t frontMotionSense;                   // non-zero: front motion detection on
    uint8_t reserved1[3];
    uint32_t frontMotionParam[2];               // the first is the motion threshold
    uint8_t rearMotionEnable;
    uint8_t rearMotionSense[KDCAPTURE_REAR_MAX];  // per rear channel
    uint32_t rearMotionParam[KDCAPTURE_REAR_MAX][2];  // two thresholds per rear channel
} KDCAPTURE_MOTION;

static_assert(sizeof(KDCAPTURE_MOTION) == 40, "KDCAPTURE_MOTION is 40 bytes");
static_assert(offsetof(KDCAPTURE_MOTION, frontMotionParam) == 4, "at 4");
static_assert(offsetof(KDCAPTURE_MOTION, rearMotionEnable) == 12, "at 12");
static_assert(offsetof(KDCAPTURE_MOTION, rearMotionSense) == 13, "at 13");
static_assert(offsetof(KDCAPTURE_MOTION, rearMotionParam) == 16, "at 16");

// Bits per second, filled in this order by the settings store.
typedef struct {
    uint32_t driveFrontBitrate;
    uint32_t driveRearBitrate;
    uint32_t parkFrontBitrate;
    uint32_t parkRearBitrate;
} KDCAPTURE_BITRATE;

static_assert(sizeof(KDCAPTURE_BITRATE) == 16, "KDCAPTURE_BITRATE is 16 bytes");

typedef struct {
    uint8_t driveCapFPS[KDCAPTURE_CHANNEL_MAX];
    uint8_t parkCapFPS[KDCAPTURE_CHANNEL_MAX];
    uint8_t driveEncFPS[KDCAPTURE_CHANNEL_MAX];
    uint8_t parkEncFPS[KDCAPTURE_CHANNEL_MAX];
} KDCAPTURE_FPS;

static_assert(sizeof(KDCAPTURE_FPS) == 16, "KDCAPTURE_FPS is 16 bytes");
static_assert(offsetof(KDCAPTURE_FPS, parkCapFPS) == 4, "at 4");
static_assert(offsetof(KDCAPTURE_FPS, driveEncFPS) == 8, "at 8");
static_assert(offsetof(KDCAPTURE_FPS, parkEncFPS) == 12, "at 12");

typedef struct {
    uint32_t captureWidth[KDCAPTURE_CHANNEL_MAX];
    uint32_t captureHeight[KDCAPTURE_CHANNEL_MAX];
    uint32_t driveEncWidth[KDCAPTURE_CHANNEL_MAX];
    uint32_t driveEncHeight[KDCAPTURE_CHANNEL_MAX];
    uint32_t parkEncWidth[KDCAPTURE_CHANNEL_MAX];
    uint32_t parkEncHeight[KDCAPTURE_CHANNEL_MAX];
} KDCAPTURE_RESOLUTION;

static_assert(sizeof(KDCAPTURE_RESOLUTION) == 96, "KDCAPTURE_RESOLUTION is 96 bytes");
static_assert(offsetof(KDCAPTURE_RESOLUTION, captureHeight) == 16, "at 16");
static_assert(offsetof(KDCAPTURE_RESOLUTION, driveEncWidth) == 32, "at 32");
static_assert(offsetof(KDCAPTURE_RESOLUTION, driveEncHeight) == 48, "at 48");
static_assert(offsetof(KDCAPTURE_RESOLUTION, parkEncWidth) == 64, "at 64");
static_assert(offsetof(KDCAPTURE_RESOLUTION, parkEncHeight) == 80, "at 80");

// Fixed file size in bytes per file kind; element 0 is the size of the whole
// multi-channel file, the others are not read by the recorder.
typedef struct {
    uint32_t fixedDrv[KDCAPTURE_CHANNEL_MAX];
    uint32_t fixedEvt[KDCAPTURE_CHANNEL_MAX];
    uint32_t fixedPark[KDCAPTURE_CHANNEL_MAX];
    uint32_t fixedUser[KDCAPTURE_CHANNEL_MAX];
    uint32_t fixedJpeg[KDCAPTURE_CHANNEL_MAX];
    uint32_t fixedParkEvt[KDCAPTURE_CHANNEL_MAX];
} VIDEO_FIXED_SIZE;

static_assert(sizeof(VIDEO_FIXED_SIZE) == 96, "VIDEO_FIXED_SIZE is 96 bytes");
static_assert(offsetof(VIDEO_FIXED_SIZE, fixedEvt) == 16, "at 16");
static_assert(offsetof(VIDEO_FIXED_SIZE, fixedPark) == 32, "at 32");
static_assert(offsetof(VIDEO_FIXED_SIZE, fixedUser) == 48, "at 48");
static_assert(offsetof(VIDEO_FIXED_SIZE, fixedJpeg) == 64, "at 64");
static_assert(offsetof(VIDEO_FIXED_SIZE, fixedParkEvt) == 80, "at 80");

// Recording durations, all in MILLISECONDS (the settings store fills them so;
// log lines divide by 1000 to print seconds).
typedef struct {
    uint32_t driveDuration;
    uint32_t driveTimelapseDuration;
    uint32_t eventPreDuration;
    uint32_t eventDuration;
    uint32_t parkTimelapseDuration;
    uint32_t parkPreDuration;
    uint32_t parkDuration;
    uint32_t userPreDuration;
    uint32_t userDuration;
    uint32_t parkEventPreDuration;
    uint32_t parkEventDuration;
} VIDEO_DURATION;

static_assert(sizeof(VIDEO_DURATION) == 44, "VIDEO_DURATION is 44 bytes");
static_assert(offsetof(VIDEO_DURATION, eventPreDuration) == 8, "at 8");
static_assert(offsetof(VIDEO_DURATION, parkTimelapseDuration) == 16, "at 16");
static_assert(offsetof(VIDEO_DURATION, userPreDuration) == 28, "at 28");
static_assert(offsetof(VIDEO_DURATION, parkEventDuration) == 40, "at 40");

// How one card's space is shared among the recording kinds.
typedef struct {
    uint32_t ratioDrive;
    uint32_t ratioPark;
    uint32_t ratioEvent;
    uint32_t ratioManual;
    uint32_t numManual;
    uint32_t numEventJpeg;
    uint32_t numUserJpeg;
    uint32_t ratioParkEvent;
    uint8_t infEnable;
    uint8_t evtEnable;                          // card 0: 0 refuses impact events
    uint8_t parkEnable;
    uint8_t userEnable;
    uint8_t ejpegEnable;
    uint8_t ujpegEnable;
    uint8_t parkEvtEnable;
    uint8_t reserved39;
} SD_RATIO;

static_assert(sizeof(SD_RATIO) == 40, "SD_RATIO is 40 bytes");
static_assert(offsetof(SD_RATIO, ratioParkEvent) == 28, "at 28");
static_assert(offsetof(SD_RATIO, infEnable) == 32, "at 32");
static_assert(offsetof(SD_RATIO, parkEvtEnable) == 38, "at 38");

// One picture-in-picture window; the settings store fills whole windows.
typedef struct {
    int32_t startx;
    int32_t starty;
    int32_t width;
    int32_t height;
    int32_t enable;
    int32_t flip;                               // mirrored window
    int32_t top;
    int32_t lr;
    int32_t zoom;                               // non-zero: the recorder crops the window
} PIP_WINDOW;

static_assert(sizeof(PIP_WINDOW) == 36, "PIP_WINDOW is 36 bytes");
static_assert(offsetof(PIP_WINDOW, enable) == 16, "at 16");
static_assert(offsetof(PIP_WINDOW, flip) == 20, "at 20");
static_assert(offsetof(PIP_WINDOW, top) == 24, "at 24");
static_assert(offsetof(PIP_WINDOW, lr) == 28, "at 28");
static_assert(offsetof(PIP_WINDOW, zoom) == 32, "at 32");

typedef struct {
    uint8_t pipType;                            // layout
    uint8_t pipPosition;
    uint8_t reserved2[2];
    PIP_WINDOW front;
    PIP_WINDOW rear[KDCAPTURE_REAR_MAX];
} KDCAPTURE_PIP;

static_assert(sizeof(KDCAPTURE_PIP) == 148, "KDCAPTURE_PIP is 148 bytes");
static_assert(offsetof(KDCAPTURE_PIP, front) == 4, "at 4");
static_assert(offsetof(KDCAPTURE_PIP, rear) == 40, "at 40");

typedef struct {
    int32_t ldwsLeftAngle;
    int32_t ldwsRightAngle;
    int32_t heightOffset_init;                  // lane height offset
    int32_t vertex_box_vgap;
    int32_t vertex_box_hgap;
    uint8_t ldwsDebug;
    uint8_t reserved21[3];
    int32_t bonnetY;
    int32_t centerX;
    uint8_t stopngoDebug;
    uint8_t reserved33[3];
} KDCAPTURE_ADAS_PARAM;

static_assert(sizeof(KDCAPTURE_ADAS_PARAM) == 36, "KDCAPTURE_ADAS_PARAM is 36 bytes");
static_assert(offsetof(KDCAPTURE_ADAS_PARAM, vertex_box_hgap) == 16, "at 16");
static_assert(offsetof(KDCAPTURE_ADAS_PARAM, ldwsDebug) == 20, "at 20");
static_assert(offsetof(KDCAPTURE_ADAS_PARAM, bonnetY) == 24, "at 24");
static_assert(offsetof(KDCAPTURE_ADAS_PARAM, centerX) == 28, "at 28");
static_assert(offsetof(KDCAPTURE_ADAS_PARAM, stopngoDebug) == 32, "at 32");

// The recorder reads the pair as one 16-bit word: volume low, mute high.
typedef struct {
    uint8_t micVolume;
    uint8_t micMute;
} KDCAPTURE_AUDIO_ENCODER;

static_assert(sizeof(KDCAPTURE_AUDIO_ENCODER) == 2, "KDCAPTURE_AUDIO_ENCODER is 2 bytes");

// Card 0 sizes.
typedef struct {
    int32_t sizeMB;
    int32_t clusterKB;
    int32_t freeMB;
} SD_INFO;

static_assert(sizeof(SD_INFO) == 12, "SD_INFO is 12 bytes");

typedef struct {
    char version[12];                           // recorder's version text
    uint32_t recordMode;                        // 0 drive, 1 park
    uint32_t realParkMode;                      // park mode the recorder runs
    int32_t recordStatus;                       // -1 no report yet, 0 stopped, 1 recording, 2 live view only
    uint32_t eventStatus;                       // 0 none, 1 impact, 2 motion, 3 manual
    uint32_t snapshotStatus;                    // 0 none, 4 still capture running
    uint8_t fixedSizeMode;                      // always 0
    uint8_t reserved33[3];
    uint8_t rearTotal;                          // connected rear cameras, 0..3
    uint8_t rearConnect[KDCAPTURE_REAR_MAX];    // per rear channel: 1 connected
    uint8_t rearIndex[KDCAPTURE_REAR_MAX];      // 1-based order among the connected rears, 0 none
    uint8_t reserved43;
    int32_t rearResolution[KDCAPTURE_REAR_MAX];  // detected resolution code, -1 not connected
    KDCAPTURE_TIMELAPSE timelapse;
    KDCAPTURE_MOTION motion;
    uint8_t memoryManage;
    uint8_t reserved149[3];
    KDCAPTURE_BITRATE bitrate;
    KDCAPTURE_FPS fps;
    KDCAPTURE_RESOLUTION resolution;
    VIDEO_FIXED_SIZE fixedSize;
    VIDEO_DURATION duration;                    // MILLISECONDS, not seconds
    uint32_t userDataRate;                      // user-data pushes per second
    uint8_t userDataEnable;                     // set by the recorder on start, cleared on stop
    uint8_t speedUnit;                          // overlay: 0 km/h, else mph
    uint8_t fixedEnable;                        // 1: files are renamed in place
    uint8_t reserved427;
    SD_RATIO sdRatio[KDCAPTURE_SD_MAX];         // per card
    uint8_t reserved508[8];                     // the recorder's values travel back in it
    uint8_t tempOn;                             // temperature on the overlay
    uint8_t adas;                               // 1 when lane departure or stop-and-go is on
    uint8_t offReason;                          // why recording last ended, 0 after a rebuild
    uint8_t reserved519;
    KDCAPTURE_PIP pip;
    KDCAPTURE_ADAS_PARAM adasParam;
    KDCAPTURE_AUDIO_ENCODER audioEncoder;
    uint8_t reserved706[2];
    SD_INFO sdInfo;                             // card 0
    uint8_t returnMute;                         // mute argument of the last start; 16: report as a restart
    uint8_t nightVision;                        // chooses the night image-processing data
    uint8_t ispReserved;                        // always 0 from kdmain; 721-723 go together
    uint8_t frontWdr;
    uint8_t gpsSenseShow;                       // GPS-reception test mode
    uint8_t osdSpeed;                           // overlay speed switch
    uint8_t reserved726[2];
    BB_STRUCT_TM rtcTm;                         // controller's clock at the last rebuild with init
} KDCAPTURE_INFO;

static_assert(sizeof(KDCAPTURE_INFO) == KDCAPTURE_INFO_SIZE, "KDCAPTURE_INFO is 772 bytes");
static_assert(offsetof(KDCAPTURE_INFO, recordMode) == 12, "recordMode at 12");
static_assert(offsetof(KDCAPTURE_INFO, realParkMode) == 16, "realParkMode at 16");
static_assert(offsetof(KDCAPTURE_INFO, recordStatus) == 20, "recordStatus at 20");
static_assert(offsetof(KDCAPTURE_INFO, eventStatus) == 24, "eventStatus at 24");
static_assert(offsetof(KDCAPTURE_INFO, snapshotStatus) == 28, "snapshotStatus at 28");
static_assert(offsetof(KDCAPTURE_INFO, fixedSizeMode) == 32, "fixedSizeMode at 32");
static_assert(offsetof(KDCAPTURE_INFO, rearTotal) == 36, "rearTotal at 36");
static_assert(offsetof(KDCAPTURE_INFO, rearConnect) == 37, "rearConnect at 37");
static_assert(offsetof(KDCAPTURE_INFO, rearIndex) == 40, "rearIndex at 40");
static_assert(offsetof(KDCAPTURE_INFO, reserved43) == 43, "reserved43 at 43");
static_assert(offsetof(KDCAPTURE_INFO, rearResolution) == 44, "rearResolution at 44");
static_assert(offsetof(KDCAPTURE_INFO, timelapse) == 56, "timelapse at 56");
static_assert(offsetof(KDCAPTURE_INFO, timelapse.timelapseParkPCnt) == 94, "timelapseParkPCnt at 94");
static_assert(offsetof(KDCAPTURE_INFO, timelapse.timelapseDriveDuration) == 100, "timelapseDriveDuration at 100");
static_assert(offsetof(KDCAPTURE_INFO, motion) == 108, "motion at 108");
static_assert(offsetof(KDCAPTURE_INFO, motion.frontMotionParam) == 112, "frontMotionParam at 112");
static_assert(offsetof(KDCAPTURE_INFO, motion.rearMotionEnable) == 120, "rearMotionEnable at 120");
static_assert(offsetof(KDCAPTURE_INFO, motion.rearMotionParam) == 124, "rearMotionParam at 124");
static_assert(offsetof(KDCAPTURE_INFO, memoryManage) == 148, "memoryManage at 148");
static_assert(offsetof(KDCAPTURE_INFO, bitrate) == 152, "bitrate at 152");
static_assert(offsetof(KDCAPTURE_INFO, bitrate.parkRearBitrate) == 164, "parkRearBitrate at 164");
static_assert(offsetof(KDCAPTURE_INFO, fps) == 168, "fps at 168");
static_assert(offsetof(KDCAPTURE_INFO, fps.parkEncFPS) == 180, "parkEncFPS at 180");
static_assert(offsetof(KDCAPTURE_INFO, resolution) == 184, "resolution at 184");
static_assert(offsetof(KDCAPTURE_INFO, resolution.parkEncHeight) == 264, "parkEncHeight at 264");
static_assert(offsetof(KDCAPTURE_INFO, fixedSize) == 280, "fixedSize at 280");
static_assert(offsetof(KDCAPTURE_INFO, fixedSize.fixedParkEvt) == 360, "fixedParkEvt at 360");
static_assert(offsetof(KDCAPTURE_INFO, duration) == 376, "duration at 376");
static_assert(offsetof(KDCAPTURE_INFO, duration.eventPreDuration) == 384, "eventPreDuration at 384");
static_assert(offsetof(KDCAPTURE_INFO, duration.parkPreDuration) == 396, "parkPreDuration at 396");
static_assert(offsetof(KDCAPTURE_INFO, duration.userPreDuration) == 404, "userPreDuration at 404");
static_assert(offsetof(KDCAPTURE_INFO, duration.parkEventDuration) == 416, "parkEventDuration at 416");
static_assert(offsetof(KDCAPTURE_INFO, userDataRate) == 420, "userDataRate at 420");
static_assert(offsetof(KDCAPTURE_INFO, userDataEnable) == 424, "userDataEnable at 424");
static_assert(offsetof(KDCAPTURE_INFO, speedUnit) == 425, "speedUnit at 425");
static_assert(offsetof(KDCAPTURE_INFO, fixedEnable) == 426, "fixedEnable at 426");
static_assert(offsetof(KDCAPTURE_INFO, sdRatio) == 428, "sdRatio at 428");
static_assert(offsetof(KDCAPTURE_INFO, sdRatio[1]) == 468, "sdRatio[1] at 468");
static_assert(offsetof(KDCAPTURE_INFO, reserved508) == 508, "reserved508 at 508");
static_assert(offsetof(KDCAPTURE_INFO, tempOn) == 516, "tempOn at 516");
static_assert(offsetof(KDCAPTURE_INFO, adas) == 517, "adas at 517");
static_assert(offsetof(KDCAPTURE_INFO, offReason) == 518, "offReason at 518");
static_assert(offsetof(KDCAPTURE_INFO, pip) == 520, "pip at 520");
static_assert(offsetof(KDCAPTURE_INFO, pip.pipPosition) == 521, "pipPosition at 521");
static_assert(offsetof(KDCAPTURE_INFO, pip.front) == 524, "pip.front at 524");
static_assert(offsetof(KDCAPTURE_INFO, pip.rear) == 560, "pip.rear at 560");
static_assert(offsetof(KDCAPTURE_INFO, adasParam) == 668, "adasParam at 668");
static_assert(offsetof(KDCAPTURE_INFO, adasParam.ldwsDebug) == 688, "ldwsDebug at 688");
static_assert(offsetof(KDCAPTURE_INFO, adasParam.bonnetY) == 692, "bonnetY at 692");
static_assert(offsetof(KDCAPTURE_INFO, adasParam.stopngoDebug) == 700, "stopngoDebug at 700");
static_assert(offsetof(KDCAPTURE_INFO, audioEncoder) == 704, "audioEncoder at 704");
static_assert(offsetof(KDCAPTURE_INFO, audioEncoder.micMute) == 705, "micMute at 705");
static_assert(offsetof(KDCAPTURE_INFO, sdInfo) == 708, "sdInfo at 708");
static_assert(offsetof(KDCAPTURE_INFO, returnMute) == 720, "returnMute at 720");
static_assert(offsetof(KDCAPTURE_INFO, nightVision) == 721, "nightVision at 721");
static_assert(offsetof(KDCAPTURE_INFO, ispReserved) == 722, "ispReserved at 722");
static_assert(offsetof(KDCAPTURE_INFO, frontWdr) == 723, "frontWdr at 723");
static_assert(offsetof(KDCAPTURE_INFO, gpsSenseShow) == 724, "gpsSenseShow at 724");
static_assert(offsetof(KDCAPTURE_INFO, osdSpeed) == 725, "osdSpeed at 725");
static_assert(offsetof(KDCAPTURE_INFO, rtcTm) == 728, "rtcTm at 728");
