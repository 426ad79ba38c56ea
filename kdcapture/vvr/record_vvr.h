// The recorder's media-and-file half: the RECORD_VVR_* operations the command
// thread calls, the card storage (folders, names, shares, reserve files) and
// the module's own debug print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "bb_tm.h"
#include "kdcapture_info.h"
#include "kdreplay_info.h"

struct KLV_FILEMAN;
struct QMRBB_RECORDER;

// Card roots; the logs call them SD1 and SD2.
#define RECORD_VVR_SD1_ROOT "/mnt/mmc"
#define RECORD_VVR_SD2_ROOT "/mnt/mmc1"
#define RECORD_VVR_MYFOLDER "MyFolder"
// Space the file manager leaves to My Folder (950 MiB).
#define RECORD_VVR_MYFOLDER_SIZE 996147200ULL
#define RECORD_VVR_STORAGE_MAX 2
#define RECORD_VVR_FILE_ROWS 7
#define RECORD_VVR_NAME_MAX 256   // room the name operations fill (the framework's path room)

// Record types, one bit each; the same values cross to kdscreen in
// REMOVE_FILE_INFO and are the file manager's kinds.
enum RECORD_TYPE {
    INF = 1,          // continuous drive recording, "Normal", "N"
    EVENT = 2,        // event while driving, "Event", "E"
    PARK = 4,         // parking recording, "Motion", "M"
    MANUAL = 8,       // manual recording, "Camcorder", "C"
    EVENT_JPG = 16,   // event still images, "Ejpg", "J"
    USER_JPG = 32,    // user still images, "Jpg", "J"
    PARK_EVENT = 64,  // impact while parked, "Parking", "P"
};

// The rear-camera block of KDCAPTURE_INFO (offsets 36 to 55) as the channel
// set-up takes it.
typedef struct {
    uint8_t count;
    uint8_t rearConnect[KDCAPTURE_REAR_MAX];
    uint8_t rearIndex[KDCAPTURE_REAR_MAX];
    uint8_t reserved7;
    int32_t rearResolution[KDCAPTURE_REAR_MAX];
} RECORD_REAR_STATUS;

static_assert(sizeof(RECORD_REAR_STATUS) == 20, "the rear block of KDCAPTURE_INFO");
static_assert(offsetof(RECORD_REAR_STATUS, rearResolution) == offsetof(KDCAPTURE_INFO, rearResolution) -
                                                                  offsetof(KDCAPTURE_INFO, rearTotal),
              "same layout as the record");

// Name operation of a storage row: a bare file name for a new recording.
typedef int (*RECORD_VVR_ROW_NAME_OP)(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst,
                                      int temp);
typedef int (*RECORD_VVR_ROW_DONE_OP)(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);

// One recording kind of a card in the storage table.
typedef struct {
    int enable;
    int duration;             // seconds
    int preDuration;          // seconds of pre-event video
    int timelapseDuration;    // milliseconds, set at each start
    int ratio;
    int fileSize[KDCAPTURE_CHANNEL_MAX];   // only element 0 is filled
    int fileNum;
    int reserved;
    char mountPath[32];
    char folderName[32];
    char extension[32];
    char prefix[32];
    RECORD_VVR_ROW_NAME_OP getFileName;
    RECORD_VVR_ROW_DONE_OP done;
} RECORD_VVR_FILE_ROW;

typedef struct {
    int enable;
    int margin;
    RECORD_VVR_FILE_ROW file[RECORD_VVR_FILE_ROWS];
    int startrtype;
    int drive_timelapse;
    int drive_timelapse_fps[KDCAPTURE_CHANNEL_MAX];
    int park_timelapse;
    int park_timelapse_fps[KDCAPTURE_CHANNEL_MAX];
    int syncflush;
    uint64_t myFolderSize;
} RECORD_VVR_STORAGE;

// The storage part of the media set-up record (the video, display and audio
// parts belong to the pipeline configuration).
typedef struct {
    RECORD_VVR_STORAGE storage[RECORD_VVR_STORAGE_MAX];
} RECORD_VR_PARAM;

// The card file-manager parameters ("FileMan param"), filled from
// KDCAPTURE_INFO at each card preparation.
typedef struct {
    int fixedEnable;
    int memoryManage;
    int fixedDrv[KDCAPTURE_CHANNEL_MAX];
    int fixedEvt[KDCAPTURE_CHANNEL_MAX];
    int fixedPark[KDCAPTURE_CHANNEL_MAX];
    int fixedUser[KDCAPTURE_CHANNEL_MAX];
    int fixedJpeg[KDCAPTURE_CHANNEL_MAX];
    int fixedParkEvt[KDCAPTURE_CHANNEL_MAX];
    int sd1_ratioDrive, sd1_ratioPark, sd1_ratioEvent, sd1_ratioManual, sd1_numManual, sd1_numEventJpeg,
        sd1_numUserJpeg;
    int sd1_infEnable, sd1_evtEnable, sd1_parkEnable, sd1_userEnable, sd1_ejpegEnable, sd1_ujpegEnable;
    int sd2_ratioDrive, sd2_ratioPark, sd2_ratioEvent, sd2_ratioManual, sd2_numManual, sd2_numEventJpeg,
        sd2_numUserJpeg;
    int sd2_infEnable, sd2_evtEnable, sd2_parkEnable, sd2_userEnable, sd2_ejpegEnable, sd2_ujpegEnable;
    int sd1_ratioParkEvt, sd1_parkEvtEnable, sd2_ratioParkEvt, sd2_parkEvtEnable;
} RECORD_FILEMAN_PARAM;

// ---- debug print, camera sizes (record_vvr_common.cpp) ----
void RECORD_VVR_DebugInit();
void RECORD_VVR_DebugDeinit();
void RECORD_VVR_Debug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Capture size of a camera channel from its size code; the result is the
// index of the code's name (3 for channels without a code, sizes untouched).
int RECORD_VVR_GetResolution(int channel, int* width, int* height);
// Size name of a channel's code ("FHD"), or null for a channel without one.
const char* RECORD_VVR_GetResolutionName(int channel);

// ---- card storage (record_vvr_storage.cpp) ----
RECORD_VR_PARAM* RECORD_VVR_GetParam();
void RECORD_VVR_StorageInit();
// Prepares the cards before a start: 0 ready, > 0 card n needs formatting,
// < 0 no usable card. rtcTm (the controller's clock) is only passed along.
int RECORD_VVR_SDInit(int recordMode, BB_STRUCT_TM rtcTm, int* fileCount);
// Opens both cards' file managers; newest receives the newest recording's
// time (found 1) or stays zero. 0, or n when card n needs formatting.
int RECORD_VVR_FileMan_Init(int recordMode, int* fileCount, struct tm* newest, int* found);
void RECORD_VVR_FileMan_DeInit();
void RECORD_VVR_DeInit();
// The media framework's recorder handle, opened with the framework.
QMRBB_RECORDER* RECORD_VVR_GetHandle();
void RECORD_VVR_SetHandle(QMRBB_RECORDER* handle);
// The file manager of card 0 or 1, null when none is open.
KLV_FILEMAN* RECORD_VVR_GetFileMan(int card);
unsigned long long RECORD_VVR_Create_MyFolder();
int RECORD_VVR_FileMan_MakeFileName(char* dst, const char* folder, struct tm* time, const char* prefix, int channel,
                                    const char* extension);
int RECORD_VVR_GetFileName(KLV_FILEMAN* handle, int channel, int type, struct tm* time, char* dst);
int RECORD_VVR_JPGGetFileName(KLV_FILEMAN* handle, int channel, int type, struct tm* time, char* dst);
int RECORD_VVR_SFAT_GetFileName(KLV_FILEMAN* handle, int channel, int type, struct tm* time, char* dst);
int RECORD_VVR_SFAT_JPGGetFileName(KLV_FILEMAN* handle, int channel, int type, struct tm* time, char* dst);
int RECORD_VVR_FileMan_InfGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst, int temp);
int RECORD_VVR_FileMan_EvtGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst, int temp);
int RECORD_VVR_FileMan_ParkGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst, int temp);
int RECORD_VVR_FileMan_ParkEvtGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst,
                                          int temp);
int RECORD_VVR_FileMan_UserGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst, int temp);
int RECORD_VVR_FileMan_UserJpgGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst,
                                          int temp);
// kdscreen moved a recording out of its folder: the file manager forgets it.
// 1 when the notice was passed on, 0 when it was refused.
int RECORD_VVR_RecRemove(const REMOVE_FILE_INFO* info);
// 0 with the time of a recording's name, -1 when the name holds none.
int RECORD_VVR_GetFileTime(const char* path, struct tm* time);
// True when a is not later than b.
int RECORD_VVR_FileMan_TMCompare(struct tm* a, struct tm* b);
void* RECORD_VVR_RecRemovedCallback(void* path);
void* RECORD_VVR_NewFileOpened(void* path);

// ---- recording pipeline (record_vvr_stubs.cpp until it is built) ----
int RECORD_VVR_PutUserData(const void* data, int size);
int RECORD_VVR_Drive_Start();
int RECORD_VVR_Drive_Stop();
int RECORD_VVR_EventStart(int type);
int RECORD_VVR_FastStop(int fast);
// The fast-stop mark: 1 from a fast stop to the next start.
int RECORD_VVR_IsFastStop();
// Repairs one unfinished recording; 0 when repaired.
int RECORD_VVR_FileMan_Recovery(char* path);
// Repairs every unfinished recording under a folder (preallocated-list mode 2).
int RECORD_VVR_SFAT_Recovery(const char* directory);
