// The recorder's media-and-file half: the RECORD_VVR_* operations the command
// thread calls, the card storage (folders, names, shares, reserve files) and
// the module's own debug print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "bb_tm.h"
#include "kdcapture_info.h"
#include "kdreplay_info.h"

struct KLV_FILEMAN;
struct QMRBB_RECORDER;
struct QMRBB_MEDIA_PARAM;
struct QMRBB_DISPLAY;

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

// The front channel's lane-departure and stop-and-go set-up.
typedef struct {
    int ldwsLeftAngle;
    int ldwsRightAngle;
    int heightOffset_init;
    int vertex_box_vgap;
    int vertex_box_hgap;
    int ldwsDebug;
    int bonnetY;
    int centerX;
    int stopngoDebug;
} RECORD_VVR_ADAS;

// One camera channel of the media set-up: channel 0 is the front camera,
// 1 to 3 the connected rear cameras in slot order.
typedef struct {
    int channel;
    int devIndex;
    int width;                // capture size
    int height;
    int encWidth;             // encode size of the start's mode
    int encHeight;
    int driveBitrate;
    int parkBitrate;
    int driveFramerate;       // capture frame rates
    int parkFramerate;
    int driveEncFramerate;    // encode frame rates
    int parkEncFramerate;
    int gop;
    int pcnt;
    int timelapseGop;
    int userdata;
    int md;
    int mdParam1;             // motion threshold
    int mdParam2;
    int raw;
    int rawDebug;
    int rawFps;
    int rawWidth;             // analysis picture
    int rawHeight;
    RECORD_VVR_ADAS adas;
    int textoverlay;
    int jpeg;
    int eventjpeg;
    int userjpeg;
    int jpegText;
    int wifi;
} RECORD_VVR_VIDEO;

// One display window, from a PIP window of KDCAPTURE_INFO.
typedef struct {
    int enable;
    int startx;
    int starty;
    int width;
    int height;
    int toporder;
    int flip;
    int channel;
    int lr;
    int zoom;
} RECORD_VVR_DISPLAY;

typedef struct {
    int stereo;
    int bits;
    int samplerate;
    int volume;
    int bitrate;              // holds the mute flag
} RECORD_VVR_AUDIO;

// The media set-up: channels, display windows, audio and the cards.
typedef struct {
    int totalvideo;
    RECORD_VVR_VIDEO video[KDCAPTURE_CHANNEL_MAX];
    RECORD_VVR_DISPLAY display[KDCAPTURE_CHANNEL_MAX];
    RECORD_VVR_AUDIO audio;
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

// Opens the media framework and the channel set-up: always 1 (failures are
// logged, and the start that follows reports them).
int RECORD_VVR_Init(const RECORD_REAR_STATUS* rearStatus);

// ---- media pipeline configuration (record_vvr_media.cpp) ----
// The frame-buffer facts handed over with every start.
typedef struct {
    char device[16];
    int width;
    int height;
    int rotation;
    int bitsPerPixel;
} RECORD_VVR_FRAMEBUFFER;

int RECORD_VVR_ChReconfig(const RECORD_REAR_STATUS* rearStatus);
void RECORD_VVR_MediaReconfig(const int driveBitrates[KDCAPTURE_CHANNEL_MAX],
                              const int parkBitrates[KDCAPTURE_CHANNEL_MAX]);
// recordType 1 drive, 4 park, 64 live; volumeWord: low byte volume, high byte mute.
int RECORD_VVR_MediaInit(int recordType, const RECORD_REAR_STATUS* rearStatus, const KDCAPTURE_FPS* fps,
                         const KDCAPTURE_RESOLUTION* resolution, const KDCAPTURE_TIMELAPSE* timelapse,
                         const KDCAPTURE_ADAS_PARAM* adasParam, int frontMotionSense,
                         const uint8_t rearMotionSense[KDCAPTURE_REAR_MAX], int adas, int volumeWord);
int RECORD_VVR_DisplayReconfig();
int RECORD_VVR_DisplayInit();
void RECORD_VVR_SetDisplay(int set);
int RECORD_VVR_Live_Display_Stop(int stop);
int RECORD_VVR_SetFrameBuffer();
const RECORD_VVR_FRAMEBUFFER* RECORD_VVR_GetFrameBuffer();
int RECORD_VVR_SetBitrate(int recordMode);
int RECORD_VVR_ClockChange(int up);
int RECORD_VVR_SetAudioEncoder(int volumeWord);
void RECORD_VVR_ConfigInit();
// The crop of a zoomed window of width w and height h.
void RECORD_VVR_ZoomCrop(int w, int h, int* x, int* y, int* width, int* height);
// The record last handed to the framework, and the display entries.
struct QMRBB_MEDIA_PARAM* RECORD_VVR_GetMediaParam();
const struct QMRBB_DISPLAY* RECORD_VVR_GetDisplayEntries();

// ---- recording control (record_vvr_control.cpp) ----
// recordType 1 drive, 4 park, 64 live. 0, or the framework's error.
int RECORD_VVR_Start(int recordType, KDCAPTURE_TIMELAPSE timelapse, int fmd,
                     const uint8_t rmd[KDCAPTURE_REAR_MAX], int adas, const int driveBitrates[KDCAPTURE_CHANNEL_MAX],
                     const int parkBitrates[KDCAPTURE_CHANNEL_MAX], int memoryManage, int volumeWord);
int RECORD_VVR_Stop();
int RECORD_VVR_FastStop(int fast);
// The fast-stop mark: 1 from a fast stop to the next start.
int RECORD_VVR_IsFastStop();
// The first start after RECORD_VVR_Init drops the first second of pictures.
void RECORD_VVR_ClearStarted();
int RECORD_VVR_EventStart(int type);
int RECORD_VVR_EventStop();
int RECORD_VVR_EventGetStatus();
int RECORD_VVR_Set_MD_Param(KDCAPTURE_MOTION motion);
int RECORD_VVR_MD_Start();
int RECORD_VVR_MD_Stop();
int RECORD_VVR_Drive_Start();
int RECORD_VVR_Drive_Stop();
int RECORD_VVR_Motion_Start();
int RECORD_VVR_Motion_Stop();
int RECORD_VVR_Timelapse_Start();
int RECORD_VVR_Timelapse_Stop();
// Mode changes; modeBytes: byte 0 night vision, byte 2 WDR.
int RECORD_VVR_DriveToMotion(int modeBytes);
int RECORD_VVR_DriveToTimelapse(int modeBytes);
int RECORD_VVR_DriveToTimelapseNoSave(int modeBytes);
int RECORD_VVR_MotionToDrive(int modeBytes);
int RECORD_VVR_TimelapseToDrive(int modeBytes);
int RECORD_VVR_TimelapseSaveStart();
int RECORD_VVR_SetParkTimelapseLoopRecord(int on);
int RECORD_VVR_Jpeg_Capture();
// The controller's 64-byte user data, made into the stream's record.
int RECORD_VVR_PutUserData(const void* data, int size);
int RECORD_VVR_SetAdasStartStop(int type);
int RECORD_VVR_AudioDump(const char* path, void (*finished)(const char* path));
int RECORD_VVR_RecParkEvtTypeIsAI(int kind, int strength);
// Takes the parking-impact classification: 1 with kind and strength when one
// was pending (it is then cleared), 0 when none.
int RECORD_VVR_TakeParkEvtAI(int* kind, int* strength);
// Puts a taken classification back (the file it was meant for was not kept).
void RECORD_VVR_RestoreParkEvtAI(int kind, int strength);
void RECORD_VVR_ExtAdasWarmUp();
// The framework's callbacks.
int RECORD_VVR_Motion_Callback(void* context, int channel, int value);
int RECORD_VVR_StopCallback(void* context, int error, const char* text);
int RECORD_VVR_CapErrCallback(int channel, int error);
int RECORD_VVR_StopNGoCallback(void* context, int x, int value, int channel);
int RECORD_VVR_RawCallback(void* context, int channel, int value);
int RECORD_VVR_AudioDumpCallBack(void* data, int size);

// ---- finished recordings and repair runs (record_vvr_done.cpp) ----
int RECORD_VVR_RecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_SFAT_RecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_JPEGEncDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_SFAT_JPEGEncDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_FileMan_InfRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_FileMan_EvtRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_FileMan_ParkRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_FileMan_ParkEvtRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_FileMan_UserRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_FileMan_UserJpgRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
int RECORD_VVR_FileMan_EventJpgRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad);
// Repairs one unfinished recording; 0 when repaired (a ".tmp" path then ends
// in ".avi", the caller's text changed with it).
int RECORD_VVR_FileMan_Recovery(char* path);
// Repairs every unfinished recording under a folder (preallocated-list mode 2).
int RECORD_VVR_SFAT_Recovery(const char* directory);
// 1 when the recording's front stream holds at least one frame.
int RECORD_VVR_FrontHasFrames(const char* path);
// 1 when a card path is, or passes through, a symbolic link (logged the
// first time): no recording, folder or repair ever goes through one.
int RECORD_VVR_IsLink(const std::string& path);

// ---- overlay text and image-processing files (record_vvr_osd.cpp) ----
int RECORD_OSD_MakeString(char* buffer, int size, int shortForm, int x, int tempOn, int offReason);
int RECORD_VVR_FontOverlayCallBack(char* buffer, int size, int shortForm);
int RECORD_VVR_TextISPDebugCallBack(const char* text, unsigned char* frame, int x, int width, int height);
int RECORD_OSD_DrawISPDebug(unsigned char* frame, const char* text, int width, int height, int tempOn);
void RECORD_VVR_TextOverlay_TempOn(int on);
// Reads the tuning index (WDR or linear) once per process.
int RecordSelectIspIni(int wdr);
// index 0 normal, 1 time-lapse, 2 night, 3 night time-lapse.
int RecordSelectIspData(int index, int wdr);
// The data path stored for an index (empty when none).
const char* RecordIspDataPath(int index);
