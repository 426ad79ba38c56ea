// Recording control over the media framework: the start record with its
// storage entries and callbacks, stops, the status changes between drive,
// parking and events, motion detection, still pictures, the stream's user
// data, the lane and stop-and-go analysis, and the framework's callbacks.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "board.h"
#include "klv_fileman.h"
#include "platform_util.h"
#include "qmrbb.h"
#include "record.h"
#include "record_vvr.h"
#include "vflist.h"

#define RECORD_VVR_MARGIN 10000
#define RECORD_VVR_MAX_FILE_SIZE 157286400   // 150 MiB
// Passed as initdropms on the first start only; RECORD_VVR_Start sends 0 once a start has
// succeeded.
#define RECORD_VVR_INITIAL_DROP_MS 1000
// The error code that RECORD_VVR_StopCallback counts instead of reporting at once.
#define RECORD_VVR_STOP_ERROR_RETRY 67
#define RECORD_VVR_STOP_ERROR_TOLERATED 4
#define RECORD_VVR_PIPELINE_RESET "/sys/devices/platform/soc/vind0/vinc0/vin_pipeline_rst_de"
#define RECORD_VVR_STOPNGO_WEIGHTS "/mnt/blackbox/adas/weight.dat"
// Size of the stored path and of each local copy, so the memcpy calls between them always fit. A
// path over 63 characters is cut when it is stored.
#define RECORD_VVR_AUDIO_DUMP_MAX 64
#define RECORD_VVR_ANALYSIS_WIDTH 800

// The parking-impact classification, packed so that a reader takes either
// the old or the new one whole.
#define RECORD_VVR_AI_PENDING 0x10000

// State shared between the control calls and the framework's callbacks. The single values are
// atomics, so they need no lock; dumpLock guards dumpPath alone, because a string cannot be
// swapped in one step.
static struct {
    // Set by RECORD_VVR_FastStop and cleared by the next RECORD_VVR_Start; an ordinary stop leaves
    // it as it is.
    std::atomic<int> fastStop;
    // 0 when nothing waits. Otherwise bit 16 is the pending mark, bits 8 to 15 the strength and
    // bits 0 to 7 the kind: kind 2 with strength 50 is stored as 0x13202.
    std::atomic<int> parkEvtAI;
    std::atomic<int> stopErrors;   // consecutive stop errors 67
    std::atomic<int> started;      // a start since RECORD_VVR_Init
    std::mutex dumpLock;
    // The file that audio blocks are appended to; an empty string means no dump is running.
    char dumpPath[RECORD_VVR_AUDIO_DUMP_MAX];
} recordVVRControl;

// The handle is asked for on each use and not kept here, so this half has no copy that could go
// stale.
static QMRBB_HANDLE RECORD_VVR_Handle()
{
    return RECORD_VVR_GetHandle();
}

int RECORD_VVR_IsFastStop()
{
    return recordVVRControl.fastStop;
}

// After this the next start counts as a first one again and drops its first 1000 ms.
void RECORD_VVR_ClearStarted()
{
    recordVVRControl.started = 0;
}

// Durations of the record are milliseconds; the start record takes seconds.
static int RECORD_VVR_Seconds(uint32_t milliseconds)
{
    // 0 stays 0, while 1 to 999 ms are raised to 1 so that a short duration does not turn into
    // none. Above that the fraction is cut: 2500 gives 2.
    if (milliseconds == 0) return 0;
    uint32_t seconds = milliseconds / 1000;
    return seconds == 0 ? 1 : static_cast<int>(seconds);
}

// ---- the start ----

// Record-type bits a card records: the first card every enabled kind, the
// second card only the kinds the first one leaves out.
static int RECORD_VVR_CardTypes(int card)
{
    // If the first card has inf and evt enabled and the second has inf and park, card 0 gets INF
    // and EVENT and card 1 gets PARK only. No kind is given to both cards.
    const SD_RATIO* first = &GetRecordInfo()->sdRatio[0];
    const SD_RATIO* own = &GetRecordInfo()->sdRatio[card];
    // A pointer to the flag member lets one loop read the same flag from both cards.
    const struct {
        uint8_t SD_RATIO::*flag;
        int type;
    } kinds[] = {{&SD_RATIO::infEnable, INF},
                 {&SD_RATIO::evtEnable, EVENT},
                 {&SD_RATIO::parkEnable, PARK},
                 {&SD_RATIO::userEnable, MANUAL}};
    int types = 0;
    for (const auto& k : kinds) {
        if (card == 0 && first->*k.flag) types |= k.type;
        if (card == 1 && !(first->*k.flag) && own->*k.flag) types |= k.type;
    }
    // May be 0, for example for a second card whose kinds are all on the first;
    // RECORD_VVR_EntryFor then never picks that entry.
    return types;
}

// Chooses the naming and completion functions by the result of vflist_supported: 2 takes the SFAT
// set, 3 takes only newFileOpened, and other values take the plain set.
static void RECORD_VVR_SetOperations(QMRBB_STORAGE* e, int mode)
{
    if (mode == 3) {
        // The name and done operations stay null here, because RECORD_VVR_Start zeroed the record
        // beforehand.
        e->newFileOpened = RECORD_VVR_NewFileOpened;
        return;
    }
    QMRBB_NAME_OP name = mode == 2 ? RECORD_VVR_SFAT_GetFileName : RECORD_VVR_GetFileName;
    QMRBB_NAME_OP jpgName = mode == 2 ? RECORD_VVR_SFAT_JPGGetFileName : RECORD_VVR_JPGGetFileName;
    QMRBB_DONE_OP done = mode == 2 ? RECORD_VVR_SFAT_RecDone : RECORD_VVR_RecDone;
    QMRBB_DONE_OP jpgDone = mode == 2 ? RECORD_VVR_SFAT_JPEGEncDone : RECORD_VVR_JPEGEncDone;
    // Every slot gets the same function, so the slot index makes no difference to which one is
    // called.
    for (int k = 0; k < 4; k++) {
        e->getFileName[k] = name;
        e->recDone[k] = done;
    }
    for (int k = 0; k < 2; k++) {
        e->getJpgFileName[k] = jpgName;
        e->jpgDone[k] = jpgDone;
    }
    e->newFileOpened = RECORD_VVR_NewFileOpened;
}

// Fills one card's entry of a start record that is already zeroed. The time-lapse fields are not
// set here; RECORD_VVR_Start adds them afterwards to the one entry that records the kind
// concerned.
static void RECORD_VVR_FillStorage(QMRBB_STORAGE* e, int card, int recordType, int parkTimelapse, int mode)
{
    const VIDEO_DURATION* d = &GetRecordInfo()->duration;
    snprintf(e->name, sizeof(e->name), "SD-%d", card + 1);
    e->index = card;
    e->enable = 1;
    e->infdur = RECORD_VVR_Seconds(d->driveDuration);
    // A parking start (4) takes the parking event lengths, any other start the ordinary ones. The
    // status changes further down do not refill the entry, so the choice is made once per start.
    if (recordType == 4) {
        e->prvevt = RECORD_VVR_Seconds(d->parkEventPreDuration);
        e->evtdur = RECORD_VVR_Seconds(d->parkEventDuration);
    } else {
        e->prvevt = RECORD_VVR_Seconds(d->eventPreDuration);
        e->evtdur = RECORD_VVR_Seconds(d->eventDuration);
    }
    // Time-lapse parking gets no lead-in before the parking record, whatever parkPreDuration says.
    e->prvprk = parkTimelapse ? 0 : RECORD_VVR_Seconds(d->parkPreDuration);
    e->prkdur = RECORD_VVR_Seconds(d->parkDuration);
    e->prvusr = RECORD_VVR_Seconds(d->userPreDuration);
    e->usrdur = RECORD_VVR_Seconds(d->userDuration);
    e->margin = RECORD_VVR_MARGIN;
    e->fileformat = 0;
    RECORD_VVR_SetOperations(e, mode);
    e->option108 = 0;
    e->fileMan = RECORD_VVR_GetFileMan(card);
    e->rtype = RECORD_VVR_CardTypes(card);
    // Each entry begins on hold. RECORD_VVR_Start then raises at most one of them, the entry that
    // records the requested type.
    e->startrtype = QMRBB_STATUS_HOLD;
    e->option124 = 1;
    e->maxfilesize = RECORD_VVR_MAX_FILE_SIZE;
    e->nooverfile = 1;
    e->delshortinf = 0;
    // Turned on only together with the SFAT operations.
    e->repairmode = mode == 2 ? 1 : 0;
}

// The entry that records `type`: the first with its bit, or -1.
static int RECORD_VVR_EntryFor(const QMRBB_START_PARAM* start, int type)
{
    // The enable test skips the second entry when it was left zeroed for want of a file manager.
    for (int s = 0; s < RECORD_VVR_STORAGE_MAX; s++)
        if (start->storage[s].enable && (start->storage[s].rtype & type)) return s;
    return -1;
}

// Prints both entries, also one that is not enabled, whose name is empty and whose numbers are 0.
// Visible from debug level 3 up.
static void RECORD_VVR_DumpStart(const QMRBB_START_PARAM* start)
{
    for (int s = 0; s < RECORD_VVR_STORAGE_MAX; s++) {
        const QMRBB_STORAGE* e = &start->storage[s];
        const struct {
            const char* name;
            int value;
        } fields[] = {{"enable", e->enable},
                      {"infdur", e->infdur},
                      {"prvevt", e->prvevt},
                      {"evtdur", e->evtdur},
                      {"prvprk", e->prvprk},
                      {"prkdur", e->prkdur},
                      {"prvusr", e->prvusr},
                      {"usrdur", e->usrdur},
                      {"margin", e->margin},
                      {"fileformat", e->fileformat},
                      {"rtype", e->rtype},
                      {"startrtype", e->startrtype},
                      {"timelapse", e->timelapse},
                      {"timelapse_fps", e->timelapse_fps},
                      {"timelapse_pcnt", e->timelapse_pcnt},
                      {"timelapse_dur", e->timelapse_dur},
                      {"inf_timelapse", e->inf_timelapse},
                      {"inf_timelapse_fps", e->inf_timelapse_fps},
                      {"inf_timelapse_pcnt", e->inf_timelapse_pcnt},
                      {"timeinfdur", e->timeinfdur},
                      {"nooverfile", e->nooverfile},
                      {"delshortinf", e->delshortinf}};
        RECORD_VVR_Debug(3, "Recordparam.storage[%d].name       - %s\n", s, e->name);
        for (const auto& f : fields) RECORD_VVR_Debug(3, "Recordparam.storage[%d].%-10s - %d\n", s, f.name, f.value);
    }
    RECORD_VVR_Debug(3, "Recordparam.parkcontrol           - %d\n", start->parkcontrol);
    RECORD_VVR_Debug(3, "Recordparam.usemd                 - %d\n", start->usemd);
    RECORD_VVR_Debug(3, "Recordparam.integrity             - %d\n", start->integrity);
    RECORD_VVR_Debug(3, "Recordparam.initdropms            - %d\n", start->initdropms);
}

// Prepares the card table, the ISP data and the media half, builds the framework's start record,
// then starts the framework. Record type 1 is drive, 4 is parking and any other value is live.
// Returns 0, or the framework's error code, in which case RecordErrorReport(-1) has been called
// too.
int RECORD_VVR_Start(int recordType, KDCAPTURE_TIMELAPSE timelapse, int fmd, const uint8_t rmd[KDCAPTURE_REAR_MAX],
                     int adas, const int driveBitrates[KDCAPTURE_CHANNEL_MAX],
                     const int parkBitrates[KDCAPTURE_CHANNEL_MAX], int memoryManage, int volumeWord)
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    const int mega = 1000000;
    // Clears what the last session left: the fast-stop mark, and a classification nobody took,
    // which RECORD_VVR_TakeParkEvtAI would otherwise hand out in the new session.
    recordVVRControl.fastStop = 0;
    recordVVRControl.parkEvtAI = 0;
    // The low byte of volumeWord is the volume and the next byte the mute flag, so 0x0105 prints
    // volume 5, mute 1. The bit rates are divided by a million for this print only.
    RECORD_VVR_Debug(0,
                     "Start(%d) - type:%d,timelapseDrive:%d,timelapsePark:%d,fmd:%d,adas:%d,fBit:%d(%d M)/%d(%d M),"
                     "memory:%d,volume:%d,mute:%d\n",
                     recordVVRControl.started.load(), recordType, timelapse.timelapseDrive, timelapse.timelapsePark,
                     fmd, adas, driveBitrates[0], driveBitrates[0] / mega, parkBitrates[0], parkBitrates[0] / mega,
                     memoryManage, volumeWord & 0xff, (volumeWord >> 8) & 0xff);
    // Rear camera i is channel i + 1, because channel 0 is the front.
    for (int i = 0; i < KDCAPTURE_REAR_MAX; i++)
        RECORD_VVR_Debug(0, "Start - rmd%d:%d,r%dBit:%d(%d M)/%d(%d M)\n", i, rmd[i], i, driveBitrates[i + 1],
                         driveBitrates[i + 1] / mega, parkBitrates[i + 1], parkBitrates[i + 1] / mega);

    // The storage table of the cards.
    RECORD_VVR_STORAGE* table[RECORD_VVR_STORAGE_MAX] = {&param->storage[0], &param->storage[1]};
    // The table lives in the shared parameter record and outlasts this call, so the first card's
    // values are put back to their defaults before a time-lapse may change them.
    table[0]->startrtype = recordType;
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        table[0]->drive_timelapse_fps[ch] = 30;
        table[0]->park_timelapse_fps[ch] = 15;
    }
    table[0]->drive_timelapse = 0;
    table[0]->park_timelapse = 0;
    int driveTimelapse = timelapse.timelapseDrive > 0;
    int parkTimelapse = timelapse.timelapsePark > 0;
    if (driveTimelapse) {
        // Only the first card with file[0], the drive row, enabled takes the drive time-lapse; the
        // break keeps the second card out once the first has it.
        for (int s = 0; s < RECORD_VVR_STORAGE_MAX; s++) {
            if (!table[s]->file[0].enable) continue;
            // A duration of 60 is stored as 60000.
            table[s]->file[0].timelapseDuration = static_cast<int>(timelapse.timelapseDriveDuration * 1000);
            for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++)
                table[s]->drive_timelapse_fps[ch] = timelapse.timelapseDrivePlayFPS[ch];
            table[s]->drive_timelapse = 1;
            RECORD_VVR_Debug(0, "VVR SD%d Set Drive Timelapse(fps:%d, dur:%d)\n", s, table[s]->drive_timelapse_fps[0],
                             table[s]->file[0].timelapseDuration);
            break;
        }
    }
    if (parkTimelapse) {
        // The same search for parking, on file[2]. It runs independently of the drive search, so
        // the two time-lapses may land on different cards.
        for (int s = 0; s < RECORD_VVR_STORAGE_MAX; s++) {
            if (!table[s]->file[2].enable) continue;
            table[s]->file[2].timelapseDuration = static_cast<int>(timelapse.timelapseParkDuration * 1000);
            for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++)
                table[s]->park_timelapse_fps[ch] = timelapse.timelapseParkPlayFPS[ch];
            table[s]->park_timelapse = 1;
            RECORD_VVR_Debug(0, "VVR SD%d Set Park Timelapse(fps:%d, dur:%d)\n", s, table[s]->park_timelapse_fps[0],
                             table[s]->file[2].timelapseDuration);
            break;
        }
    }
    int currentTimelapse = 0;
    // Row 0 is the drive row and row 2 the parking row, the same rows the time-lapse searches use.
    // The first card is preferred, and the second is marked only when the first does not have the
    // row enabled.
    if (recordType == 1 || recordType == 4) {
        int row = recordType == 1 ? 0 : 2;
        const char* what = recordType == 1 ? "Drive" : "Park";
        if (table[0]->file[row].enable) {
            RECORD_VVR_Debug(0, "VVR SD0 Start %s\n", what);
        } else if (table[1]->file[row].enable) {
            table[1]->startrtype = recordType == 1 ? 1 : 4;
            RECORD_VVR_Debug(0, "VVR SD1 Start %s\n", what);
        } else {
            // Only logged; the start goes on.
            RECORD_VVR_Debug(-1, "[ERROR] VVR Start %s Error\n", what);
        }
        // Only the time-lapse of the type being started counts: a drive start with just a parking
        // time-lapse configured gives 0.
        currentTimelapse = recordType == 1 ? driveTimelapse : parkTimelapse;
    } else {
        // A live start marks both cards alike, replacing the record type stored in the first one
        // above.
        table[0]->startrtype = 64;
        table[1]->startrtype = 64;
        RECORD_VVR_Debug(0, "VVR Start Live\n");
    }
    // The index is 2 for night vision plus 1 for time-lapse, so it runs from 0 to 3; night vision
    // with time-lapse is 3. The status changes below choose by the same numbering and must stay in
    // step with it.
    RecordSelectIspData((info->nightVision ? 2 : 0) + (currentTimelapse ? 1 : 0), info->frontWdr != 0);

    RECORD_VVR_MediaReconfig(driveBitrates, parkBitrates);
    RECORD_REAR_STATUS rear;
    // Copies raw bytes beginning at rearTotal, so the fields of KDCAPTURE_INFO from there on must
    // keep the layout of RECORD_REAR_STATUS. Reordering either one would silently mix up the
    // values.
    memcpy(&rear, &info->rearTotal, sizeof(rear));
    RECORD_VVR_MediaInit(recordType, &rear, &info->fps, &info->resolution, &timelapse, &info->adasParam, fmd, rmd,
                         adas, volumeWord);

    QMRBB_START_PARAM start;
    // The zeroing is relied on later: RECORD_VVR_FillStorage does not set every field, and a
    // second entry that is not filled must read as disabled.
    memset(&start, 0, sizeof(start));
    // Reads the started mark before this call sets it, so only the first start after a reset of
    // the mark drops the initial second.
    int initialDrop = recordVVRControl.started ? 0 : RECORD_VVR_INITIAL_DROP_MS;
    RECORD_VVR_Debug(0, "VVR Start initdropms:%d\n", initialDrop);
    // One result serves both cards, so their entries use the same set of operations.
    int mode = vflist_supported(0);
    RECORD_VVR_FillStorage(&start.storage[0], 0, recordType, parkTimelapse, mode);
    // Without a file manager for the second card its entry stays zeroed and takes no part.
    if (RECORD_VVR_GetFileMan(1) != nullptr) RECORD_VVR_FillStorage(&start.storage[1], 1, recordType, parkTimelapse, mode);

    if (driveTimelapse) {
        // The entry is searched for by kind because the second card may be the one that records
        // INF.
        int s = RECORD_VVR_EntryFor(&start, INF);
        if (s >= 0) {
            QMRBB_STORAGE* e = &start.storage[s];
            e->inf_timelapse = 1;
            // The start record has one rate and one count per entry, so channel 0 stands for all
            // the channels here; the card table above holds a rate for each.
            e->inf_timelapse_fps = timelapse.timelapseDrivePlayFPS[0];
            e->inf_timelapse_pcnt = timelapse.timelapseDrivePCnt[0];
            e->timeinfdur = static_cast<int>(timelapse.timelapseDriveDuration * 1000);
            RECORD_VVR_Debug(0, "VVR SD%d Set Timelapse(%d)\n", s, memoryManage);
        }
    }
    if (parkTimelapse) {
        // Parking time-lapse likewise goes to the entry with the PARK bit, which need not be the
        // one that records INF.
        int s = RECORD_VVR_EntryFor(&start, PARK);
        if (s >= 0) {
            QMRBB_STORAGE* e = &start.storage[s];
            e->timelapse = 1;
            e->timelapse_fps = timelapse.timelapseParkPlayFPS[0];
            e->timelapse_pcnt = timelapse.timelapseParkPCnt[0];
            e->timelapse_dur = static_cast<int>(timelapse.timelapseParkDuration * 1000);
            e->prvprk = 0;
        }
    }
    // Takes the chosen entry off hold. A live start matches neither branch, so both entries stay
    // on hold.
    if (recordType == 1) {
        int s = RECORD_VVR_EntryFor(&start, INF);
        if (s >= 0) start.storage[s].startrtype = QMRBB_STATUS_DRIVE;
    } else if (recordType == 4) {
        int s = RECORD_VVR_EntryFor(&start, PARK);
        // Time-lapse parking begins in the park status at once, unlike motion parking below.
        if (parkTimelapse) {
            if (s >= 0) {
                start.storage[s].startrtype = QMRBB_STATUS_PARK;
                RECORD_VVR_Debug(0, "VVR SD%d Set Timelapse(%d)\n", s, memoryManage);
            } else {
                RECORD_VVR_Debug(-1, "[ERROR] VVR Start Timelapse Error\n");
            }
        } else if (s >= 0) {
            // Motion parking: nothing is written until motion.
            start.storage[s].startrtype = QMRBB_STATUS_HOLD;
            RECORD_VVR_Debug(0, "VVR SD%d Start Motion\n", s);
        } else {
            RECORD_VVR_Debug(-1, "[ERROR] VVR Start Motion Error\n");
        }
    }
    // Both flags go by the parking setup and not by recordType: a drive start without a parking
    // time-lapse also sets them to 1.
    start.parkcontrol = parkTimelapse ? 0 : 1;
    start.usemd = parkTimelapse ? 0 : 1;
    start.stopCallback = RECORD_VVR_StopCallback;
    start.handle = RECORD_VVR_Handle();
    start.wifi = param->video[0].wifi;
    start.integrity = 0;
    start.initdropms = initialDrop;

    // Comes after the last change to the storage entries, so the print shows what the framework
    // gets. The frame buffer fields are filled later and are not printed.
    RECORD_VVR_DumpStart(&start);
    RECORD_VVR_SetDisplay(0);
    // Runs before the frame buffer values are read, so the copies below are the ones this call
    // leaves behind.
    RECORD_VVR_SetFrameBuffer();
    const RECORD_VVR_FRAMEBUFFER* fb = RECORD_VVR_GetFrameBuffer();
    snprintf(start.fbdev, sizeof(start.fbdev), "%s", fb->device);
    start.fbWidth = fb->width;
    start.fbHeight = fb->height;
    start.fbRotation = fb->rotation;
    start.fbBitsPerPixel = fb->bitsPerPixel;

    int result = QMRBB_Start(RECORD_VVR_Handle(), &start);
    // The started mark is not set on failure, so a failed first start leaves the initial drop in
    // force for the next try.
    if (result != 0) {
        RECORD_VVR_Debug(-1, "QMRBB_Start failed ret(%d)\n", result);
        RecordErrorReport(-1);
        return result;
    }
    recordVVRControl.started = 1;
    RECORD_VVR_Debug(0, "Start - End\n");
    return 0;
}

// An ordinary stop. A failure is logged and the framework's code is handed back.
int RECORD_VVR_Stop()
{
    RECORD_VVR_Debug(0, "Stop - Start(%d)\n", recordVVRControl.fastStop.load());
    int result = QMRBB_Stop(RECORD_VVR_Handle(), 0);
    if (result != 0) RECORD_VVR_Debug(-1, "QMRBB_Stop failed ret(%d)\n", result);
    RECORD_VVR_Debug(0, "Stop - End(%d)\n", result);
    return result;
}

int RECORD_VVR_FastStop(int fast)
{
    // Set before the stop and not after it, so whoever asks RECORD_VVR_IsFastStop while the stop
    // is still running already gets 1.
    recordVVRControl.fastStop = 1;
    int result = QMRBB_Stop(RECORD_VVR_Handle(), fast);
    RECORD_VVR_Debug(0, "FastStop - End(%d)\n", result);
    return result;
}

// ---- status changes ----

static int RECORD_VVR_Status(const char* operation, int status)
{
    // The operation name serves the error print alone; the caller gets the framework's code
    // unchanged.
    int result = QMRBB_SetStatus(RECORD_VVR_Handle(), status);
    if (result != 0) RECORD_VVR_Debug(-1, "RECORD_VVR_%s failed ret(%d)\n", operation, result);
    return result;
}

// Translates the event type into a framework status, with a still picture first where one is
// configured. An unknown type returns 1 and leaves the framework untouched.
int RECORD_VVR_EventStart(int type)
{
    const RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    RECORD_VVR_Debug(0, "EventStart Start - %d\n", type);
    int status;
    int jpeg = 0;
    switch (type) {
    case 1:
        status = QMRBB_STATUS_EVENT;
        // One flag is enough: eventjpeg on either of the first two channels asks for the still.
        if (param->video[0].eventjpeg || param->video[1].eventjpeg) jpeg = QMRBB_JPEG_EVENT;
        break;
    case 2: status = QMRBB_STATUS_PARK; break;
    case 3:
        status = QMRBB_STATUS_MANUAL;
        if (param->video[0].userjpeg || param->video[1].userjpeg) jpeg = QMRBB_JPEG_MANUAL;
        break;
    // Same status as type 1, but no still picture, whatever eventjpeg says.
    case 8: status = QMRBB_STATUS_EVENT; break;
    default:
        RECORD_VVR_Debug(-1, "Event Start - invalid type:%d\n", type);
        return 1;
    }
    if (jpeg) {
        RECORD_VVR_Debug(0, "*** EVENT JPEG ***\n");
        // The result is not looked at, so a failed still does not keep the event recording from
        // starting.
        QMRBB_CaptureJpeg(RECORD_VVR_Handle(), jpeg, 0);
    }
    int result = QMRBB_SetStatus(RECORD_VVR_Handle(), status);
    if (result != 0) RECORD_VVR_Debug(-1, "RECORD_VVR_EventStart failed ret(%d)\n", result);
    RECORD_VVR_Debug(0, "EventStart - End\n");
    return result;
}

// Sends nothing to the framework: the status set by RECORD_VVR_EventStart is left alone, and the
// result is 0 each time.
int RECORD_VVR_EventStop()
{
    RECORD_VVR_Debug(0, "EventStop Start\n");
    RECORD_VVR_Debug(0, "EventStop - End(%d)\n", 0);
    return 0;
}

int RECORD_VVR_EventGetStatus()
{
    return 0;
}

// Only stores the values. RECORD_VVR_Motion_Callback compares with the new mdParam1 from its next
// call on, while the framework gets it with the next RECORD_VVR_MD_Start. Returns 1, not 0, when
// done.
int RECORD_VVR_Set_MD_Param(KDCAPTURE_MOTION motion)
{
    RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    RECORD_VVR_Debug(3, "Set_MD_Param - Start. Ch0:%d/%d/%d\n", motion.frontMotionParam[0],
                     motion.frontMotionParam[1], 0);
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++)
        RECORD_VVR_Debug(3, "Set_MD_Param - Start. Rear%d:%d/%d/%d\n", k, motion.rearMotionParam[k][0],
                         motion.rearMotionParam[k][1], 0);
    param->video[0].mdParam1 = static_cast<int>(motion.frontMotionParam[0]);
    param->video[0].mdParam2 = static_cast<int>(motion.frontMotionParam[1]);
    // Rear entry ch - 1 belongs to channel ch, so the channel count must not exceed the rear count
    // by more than the one front camera.
    for (int ch = 1; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        param->video[ch].mdParam1 = static_cast<int>(motion.rearMotionParam[ch - 1][0]);
        param->video[ch].mdParam2 = static_cast<int>(motion.rearMotionParam[ch - 1][1]);
    }
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        RECORD_VVR_Debug(3, "recordVRParam.video[%d].mdParam1 = %d\n", ch, param->video[ch].mdParam1);
        RECORD_VVR_Debug(3, "recordVRParam.video[%d].mdParam2 = %d\n", ch, param->video[ch].mdParam2);
    }
    RECORD_VVR_Debug(3, "Set_MD_Param - End\n");
    return 1;
}

// Sends mdParam1 of each channel as its threshold. A channel whose value is 0 is enabled as well,
// but RECORD_VVR_Motion_Callback drops its reports.
int RECORD_VVR_MD_Start()
{
    const RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    RECORD_VVR_Debug(3, "MD_Start - Start\n");
    QMRBB_ANALYSIS analysis;
    // One analysis record carries motion, lane and stop-and-go together, so starting motion
    // detection sends the other two with enable 0.
    memset(&analysis, 0, sizeof(analysis));
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        analysis.md[ch].enable = 1;
        analysis.md[ch].threshold = param->video[ch].mdParam1;
        analysis.md[ch].option = 10;
    }
    int result = QMRBB_AdasControl(RECORD_VVR_Handle(), &analysis);
    if (result != 0) RECORD_VVR_Debug(-1, "KLVVR_MD_Start failed ret(%d)\n", result);
    RECORD_VVR_Debug(3, "MD_Start - End(%d)\n", result);
    return result;
}

int RECORD_VVR_MD_Stop()
{
    RECORD_VVR_Debug(3, "MD_Stop - Start\n");
    QMRBB_ANALYSIS analysis;
    // A record of zeros disables every part of the analysis, the lane and stop-and-go parts
    // included.
    memset(&analysis, 0, sizeof(analysis));
    int result = QMRBB_AdasControl(RECORD_VVR_Handle(), &analysis);
    if (result != 0) RECORD_VVR_Debug(-1, "KLVVR_MD_Stop failed ret(%d)\n", result);
    RECORD_VVR_Debug(3, "MD_Stop - End(%d)\n", result);
    return result;
}

// Here and in the changes below, the seamless setting is sent before the new status, and its
// result is not checked; the value returned is that of the status change.
int RECORD_VVR_Drive_Start()
{
    RECORD_VVR_Debug(3, "Drive_Start - Start\n");
    QMRBB_SetSeamless(RECORD_VVR_Handle(), 1);
    int result = RECORD_VVR_Status("Drive_Start", QMRBB_STATUS_DRIVE);
    RECORD_VVR_Debug(3, "Drive_Start - End(%d)\n", result);
    return result;
}

// Goes to hold and does not stop the framework, so a later status change can resume without
// another RECORD_VVR_Start.
int RECORD_VVR_Drive_Stop()
{
    RECORD_VVR_Debug(3, "Drive_Stop - Start\n");
    QMRBB_SetSeamless(RECORD_VVR_Handle(), 1);
    int result = RECORD_VVR_Status("Drive_Stop", QMRBB_STATUS_HOLD);
    RECORD_VVR_Debug(3, "Drive_Stop - End(%d)\n", result);
    return result;
}

// Puts recording on hold and turns detection on, even if the status change failed. A failure of
// the detection call is only logged and does not show in the result.
int RECORD_VVR_Motion_Start()
{
    RECORD_VVR_Debug(3, "Motion_Start - Start\n");
    QMRBB_SetSeamless(RECORD_VVR_Handle(), 1);
    int result = RECORD_VVR_Status("Motion_Start", QMRBB_STATUS_HOLD);
    RECORD_VVR_MD_Start();
    RECORD_VVR_Debug(3, "Motion_Start - End(%d)\n", result);
    return result;
}

int RECORD_VVR_Motion_Stop()
{
    RECORD_VVR_Debug(3, "Motion_Stop - Start\n");
    QMRBB_SetSeamless(RECORD_VVR_Handle(), 1);
    // Detection goes off before the status is set, the reverse of the order in
    // RECORD_VVR_Motion_Start.
    RECORD_VVR_MD_Stop();
    int result = RECORD_VVR_Status("Motion_Stop", QMRBB_STATUS_HOLD);
    RECORD_VVR_Debug(3, "Motion_Stop - End(%d)\n", result);
    return result;
}

int RECORD_VVR_Timelapse_Start()
{
    RECORD_VVR_Debug(3, "Timelapse_Start - Start\n");
    QMRBB_SetSeamless(RECORD_VVR_Handle(), 1);
    int result = RECORD_VVR_Status("Timelapse_Start", QMRBB_STATUS_PARK);
    // Detection is switched on here, whereas RECORD_VVR_DriveToTimelapse does not touch it.
    RECORD_VVR_MD_Start();
    RECORD_VVR_Debug(3, "Timelapse_Start - End(%d)\n", result);
    return result;
}

int RECORD_VVR_Timelapse_Stop()
{
    RECORD_VVR_Debug(3, "Timelapse_Stop - Start\n");
    QMRBB_SetSeamless(RECORD_VVR_Handle(), 1);
    int result = RECORD_VVR_Status("Timelapse_Stop", QMRBB_STATUS_HOLD);
    RECORD_VVR_Debug(3, "Timelapse_Stop - End(%d)\n", result);
    return result;
}

// Byte 0 of the mode bytes is the night-vision flag, byte 2 the WDR flag.
static int RECORD_VVR_NightVision(int modeBytes)
{
    // With mode bytes 0x00010000 this gives 0 and RECORD_VVR_Wdr gives 1. Any nonzero byte counts
    // as set.
    return (modeBytes & 0xff) != 0;
}

static int RECORD_VVR_Wdr(int modeBytes)
{
    return ((modeBytes >> 16) & 0xff) != 0;
}

int RECORD_VVR_DriveToMotion(int modeBytes)
{
    RECORD_VVR_Debug(3, "DriveToMotion - Start\n");
    QMRBB_SetSeamless(RECORD_VVR_Handle(), 1);
    int result = RECORD_VVR_Status("DriveToMotion", QMRBB_STATUS_HOLD);
    RECORD_VVR_MD_Start();
    // 2 or 0, since motion parking is not a time-lapse: the same index RECORD_VVR_Start works out.
    RecordSelectIspData(RECORD_VVR_NightVision(modeBytes) ? 2 : 0, RECORD_VVR_Wdr(modeBytes));
    RECORD_VVR_Debug(3, "DriveToMotion - End(%d)\n", result);
    return result;
}

// Shared body of the two changes from drive to time-lapse, which differ only in the seamless
// value: 1 keeps it on, 0 turns it off.
static int RECORD_VVR_ToTimelapse(const char* operation, int modeBytes, int seamless)
{
    RECORD_VVR_Debug(3, "%s - Start\n", operation);
    QMRBB_SetSeamless(RECORD_VVR_Handle(), seamless);
    int result = RECORD_VVR_Status(operation, QMRBB_STATUS_PARK);
    // 3 or 1: the time-lapse bit is always part of the index here.
    RecordSelectIspData(RECORD_VVR_NightVision(modeBytes) ? 3 : 1, RECORD_VVR_Wdr(modeBytes));
    RECORD_VVR_Debug(3, "%s - End(%d)\n", operation, result);
    return result;
}

int RECORD_VVR_DriveToTimelapse(int modeBytes)
{
    return RECORD_VVR_ToTimelapse("DriveToTimelapse", modeBytes, 1);
}

int RECORD_VVR_DriveToTimelapseNoSave(int modeBytes)
{
    return RECORD_VVR_ToTimelapse("DriveToTimelapse", modeBytes, 0);
}

// Shared body of both returns to drive. Detection is turned off and the ISP data chosen before the
// status changes, so both are in place when drive recording is asked for.
static int RECORD_VVR_ToDrive(const char* operation, int modeBytes)
{
    RECORD_VVR_Debug(3, "%s - Start\n", operation);
    QMRBB_SetSeamless(RECORD_VVR_Handle(), 1);
    RECORD_VVR_MD_Stop();
    RecordSelectIspData(RECORD_VVR_NightVision(modeBytes) ? 2 : 0, RECORD_VVR_Wdr(modeBytes));
    int result = RECORD_VVR_Status(operation, QMRBB_STATUS_DRIVE);
    RECORD_VVR_Debug(3, "%s - End(%d)\n", operation, result);
    return result;
}

int RECORD_VVR_MotionToDrive(int modeBytes)
{
    return RECORD_VVR_ToDrive("MotionToDrive", modeBytes);
}

int RECORD_VVR_TimelapseToDrive(int modeBytes)
{
    return RECORD_VVR_ToDrive("TimelapseToDrive", modeBytes);
}

// Returns 1 whatever the framework answers, unlike RECORD_VVR_SetParkTimelapseLoopRecord, which
// passes the answer on.
int RECORD_VVR_TimelapseSaveStart()
{
    QMRBB_SetSeamless(RECORD_VVR_Handle(), 1);
    return 1;
}

int RECORD_VVR_SetParkTimelapseLoopRecord(int on)
{
    RECORD_VVR_Debug(0, "RECORD_VVR_SetParkTimelapseLoopRecord : %d\n", on);
    return QMRBB_SetSeamless(RECORD_VVR_Handle(), on);
}

// Takes an event still on request, without asking the eventjpeg settings that
// RECORD_VVR_EventStart looks at.
int RECORD_VVR_Jpeg_Capture()
{
    return QMRBB_CaptureJpeg(RECORD_VVR_Handle(), QMRBB_JPEG_EVENT, 0);
}

// ---- user data and analysis ----

static float RECORD_VVR_Float(const unsigned char* in, int offset)
{
    // Copied byte by byte because the fields are packed: offsets such as 14 or 29 are not aligned
    // for a float, and reading through a cast pointer would be undefined.
    float value;
    memcpy(&value, in + offset, sizeof(value));
    return value;
}

// Turns the packed user data block into the framework's record and sends it. Returns -1 without a
// handle, otherwise the framework's result.
int RECORD_VVR_PutUserData(const void* data, int size)
{
    if (RECORD_VVR_Handle() == nullptr) return -1;
    unsigned char in[RECORD_USER_DATA_SIZE];
    memset(in, 0, sizeof(in));
    // Short input is padded with zeros and long input is cut, so the fixed offsets below can be
    // read for any size. With 47 bytes given, for example, in[47] and so the speed is 0. The block
    // must be at least 48 bytes long for that last offset.
    if (data != nullptr && size > 0)
        memcpy(in, data, static_cast<size_t>(size) < sizeof(in) ? static_cast<size_t>(size) : sizeof(in));
    QMRBB_USERDATA record;
    memset(&record, 0, sizeof(record));
    record.accelX = RECORD_VVR_Float(in, 14);
    record.accelY = RECORD_VVR_Float(in, 18);
    record.accelZ = RECORD_VVR_Float(in, 22);
    // Packs two 2-bit values into one byte, that of in[45] in bits 0 and 1 and that of in[46] in
    // bits 2 and 3. Values 1 and 2 give 1 | 8 = 9.
    record.direction = static_cast<uint8_t>((in[45] & 3) | ((in[46] & 3) << 2));
    record.speed = in[47];
    record.latitude = RECORD_VVR_Float(in, 29);
    record.longitude = RECORD_VVR_Float(in, 33);
    uint32_t time;
    // The time sits at offset 6, which is not aligned for a 32-bit read either.
    memcpy(&time, in + 6, sizeof(time));
    record.time = static_cast<int32_t>(time);
    RECORD_VVR_Debug(4, "X:%1.2f, Y:%1.2f, Z:%1.2f, LAT:%f, LONG:%f, Speed:%d, Time:%lld\n", record.accelX,
                     record.accelY, record.accelZ, record.latitude, record.longitude, static_cast<int>(record.speed),
                     static_cast<long long>(time));
    return QMRBB_PutData(RECORD_VVR_Handle(), 0, &record, sizeof(record));
}

// Sends one analysis record in which at most one part is enabled. Type 1 therefore sends
// stop-and-go as off, type 3 sends the lane part as off, and both send motion detection as off. An
// unknown type returns -1 and sends nothing.
int RECORD_VVR_SetAdasStartStop(int type)
{
    const RECORD_VVR_ADAS* a = &RECORD_VVR_GetParam()->video[0].adas;
    QMRBB_ANALYSIS analysis;
    memset(&analysis, 0, sizeof(analysis));
    switch (type) {
    case 1: {
        QMRBB_LANE_PARAM* lane = &analysis.lane;
        lane->enable = 1;
        lane->debug = a->ldwsDebug;
        lane->fps = 15;
        lane->width = 800;
        lane->height = 480;
        lane->leftAngle = a->ldwsLeftAngle;
        lane->rightAngle = a->ldwsRightAngle;
        // Scales a centre given for a width of 800 to the lane width. Both are 800 now, so 400
        // stays 400; if the lane width changes, the 800 here must change with it. Multiplying
        // first keeps the integer division from losing the value.
        lane->centerX = 800 * a->centerX / RECORD_VVR_ANALYSIS_WIDTH;
        lane->horizon = 240;
        lane->heightOffset = a->heightOffset_init;
        lane->vgap = a->vertex_box_vgap;
        lane->hgap = a->vertex_box_hgap;
        lane->option48 = 10;
        break;
    }
    case 3: {
        QMRBB_STOPNGO_PARAM* s = &analysis.stopngo;
        s->enable = 1;
        // A string literal, so the pointer stays valid after this function returns.
        s->weightPath = RECORD_VVR_STOPNGO_WEIGHTS;
        s->debug = a->stopngoDebug;
        s->option276 = 6;
        s->width = 800;
        s->height = 480;
        s->bonnetY = a->bonnetY;
        s->centerX = a->centerX;
        s->option296 = 6;
        break;
    }
    // These types send the record still zeroed, which turns off whatever analysis was running.
    case 0:
    case 2:
    case 4: break;
    default:
        RECORD_VVR_Debug(-1, "RECORD_VVR_SetAdasStartStop type error. type:%d\n", type);
        return -1;
    }
    return QMRBB_AdasControl(RECORD_VVR_Handle(), &analysis);
}

// A path starts a dump and null ends it. At the end the finished function, if given, gets the path
// of the dump, which is empty when none was running.
int RECORD_VVR_AudioDump(const char* path, void (*finished)(const char* path))
{
    if (path != nullptr) {
        {
            std::lock_guard<std::mutex> hold(recordVVRControl.dumpLock);
            // Stored before the framework is told to deliver audio, so the first block already
            // finds its file.
            snprintf(recordVVRControl.dumpPath, sizeof(recordVVRControl.dumpPath), "%s", path);
        }
        return QMRBB_PeekAudio(RECORD_VVR_Handle(), 1);
    }
    char done[RECORD_VVR_AUDIO_DUMP_MAX];
    {
        std::lock_guard<std::mutex> hold(recordVVRControl.dumpLock);
        // Copying and clearing under one lock means RECORD_VVR_AudioDumpCallBack reads either the
        // whole path or an empty one, and drops blocks that arrive after the clearing.
        memcpy(done, recordVVRControl.dumpPath, sizeof(done));
        recordVVRControl.dumpPath[0] = '\0';
    }
    // Called outside the lock, so it may itself call RECORD_VVR_AudioDump without a deadlock. The
    // path is a local buffer, valid only during the call.
    if (finished != nullptr) finished(done);
    return QMRBB_PeekAudio(RECORD_VVR_Handle(), 0);
}

int RECORD_VVR_RecParkEvtTypeIsAI(int kind, int strength)
{
    // Replaces a classification that nobody has taken yet. Kind and strength keep only their low 8
    // bits, so neither can spill into the other or into the pending mark.
    recordVVRControl.parkEvtAI = RECORD_VVR_AI_PENDING | ((strength & 0xff) << 8) | (kind & 0xff);
    RECORD_VVR_Debug(0, "RECORD_VVR_RecParkEvtTypeIsAI. type:%d, kind:%d, strength:%d\n", 1, kind, strength);
    return 1;
}

int RECORD_VVR_TakeParkEvtAI(int* kind, int* strength)
{
    // Reading and emptying in one step means two callers cannot both get the same classification.
    int packed = recordVVRControl.parkEvtAI.exchange(0);
    // The mark tells a pending kind 0 with strength 0 from no classification at all. In the latter
    // case the outputs are left untouched.
    if (!(packed & RECORD_VVR_AI_PENDING)) return 0;
    *kind = packed & 0xff;
    *strength = (packed >> 8) & 0xff;
    return 1;
}

void RECORD_VVR_RestoreParkEvtAI(int kind, int strength)
{
    // A classification that arrived meanwhile is newer and stays.
    int expected = 0;
    // Stores only if the slot is still 0, in a single step; a separate test and store could
    // overwrite a newer value arriving in between.
    recordVVRControl.parkEvtAI.compare_exchange_strong(
        expected, RECORD_VVR_AI_PENDING | ((strength & 0xff) << 8) | (kind & 0xff));
}

void RECORD_VVR_ExtAdasWarmUp()
{
}

// ---- the framework's callbacks ----

int RECORD_VVR_Motion_Callback(void* context, int channel, int value)
{
    if (channel < 0 || channel >= KDCAPTURE_CHANNEL_MAX) return 0;
    // A threshold of 0 switches the channel's reports off. With 30, a value of 29 is dropped and
    // 30 is reported.
    int threshold = RECORD_VVR_GetParam()->video[channel].mdParam1;
    if (threshold == 0 || value < threshold) return 0;
    RecordMotionEventCheck(channel, value);
    return 0;
}

// Resets the capture pipeline through its node, when the board has one.
static void RECORD_VVR_PipelineReset(int value)
{
    if (!ExistsFile(RECORD_VVR_PIPELINE_RESET)) return;
    WriteValueToPath(RECORD_VVR_PIPELINE_RESET, value, false);
    RECORD_VVR_Debug(0, "\033[33mcmd: echo %d > %s\033[0m\n", value, RECORD_VVR_PIPELINE_RESET);
}

// Sorts the framework's stop errors into three groups: 67 is tolerated for a while, 0 and 1 reset
// the pipeline without a report, and the rest are reported at once.
int RECORD_VVR_StopCallback(void* context, int error, const char* text)
{
    RECORD_VVR_Debug(-1, "\033[33m%s(err:%d)\033[0m\n", "RECORD_VVR_StopCallback", error);
    if (error == RECORD_VVR_STOP_ERROR_RETRY) {
        // A passing error: reported from the fifth one on.
        if (++recordVVRControl.stopErrors > RECORD_VVR_STOP_ERROR_TOLERATED) RecordStopCallBack(error, text);
    } else if (static_cast<unsigned>(error) <= 1) {
        // The unsigned comparison above lets only 0 and 1 in here; a negative error becomes a
        // large number and is reported instead. The count returns to 0 only in this branch, not at
        // a new start.
        recordVVRControl.stopErrors = 0;
        RECORD_VVR_PipelineReset(0);
    } else {
        RecordStopCallBack(error, text);
    }
    return 0;
}

int RECORD_VVR_CapErrCallback(int channel, int error)
{
    RECORD_VVR_Debug(-1, "\033[33m%s(ch:%d, err:%d)\033[0m\n", "RECORD_VVR_CapErrCallback", channel, error);
    // The error number itself is the value written to the node, whereas RECORD_VVR_StopCallback
    // writes 0.
    RECORD_VVR_PipelineReset(error);
    return 0;
}

int RECORD_VVR_StopNGoCallback(void* context, int x, int value, int channel)
{
    // Reports count only while recording in drive; in parking they are dropped before any print.
    if (!RecordIsRecord() || !RecordIsDrive()) return 0;
    switch (value) {
    case 1:
        RECORD_VVR_Debug(0, "RECORD_VVR_StopNGoCallback. value:GO(%d), channel:%d\n", value, channel);
        // GO is the only value passed on, as report 1; WAIT and STOP are just logged.
        RecordAdasReport(1, channel);
        break;
    case 2: RECORD_VVR_Debug(0, "RECORD_VVR_StopNGoCallback. value:WAIT(%d), channel:%d\n", value, channel); break;
    case 0: RECORD_VVR_Debug(0, "RECORD_VVR_StopNGoCallback. value:STOP(%d), channel:%d\n", value, channel); break;
    default: break;
    }
    return 0;
}

int RECORD_VVR_RawCallback(void* context, int channel, int value)
{
    if (!RecordIsRecord() || !RecordIsDrive()) return 0;
    switch (value) {
    case 1:
        RECORD_VVR_Debug(0, "RECORD_VVR_RawCallback. value:LEFT(%d), channel:%d\n", value, channel);
        // LEFT is passed on as report 2 and RIGHT as 3, following on from the 1 that
        // RECORD_VVR_StopNGoCallback uses for GO.
        RecordAdasReport(2, channel);
        break;
    case 2:
        RECORD_VVR_Debug(0, "RECORD_VVR_RawCallback. value:RIGHT(%d), channel:%d\n", value, channel);
        RecordAdasReport(3, channel);
        break;
    default: RECORD_VVR_Debug(0, "RECORD_VVR_RawCallback. value:ETC(%d), channel:%d\n", value, channel); break;
    }
    return 0;
}

// Appends one block of audio to the dump file. The file is opened and closed for each block, so no
// open file has to be looked after between calls or when the dump ends.
int RECORD_VVR_AudioDumpCallBack(void* data, int size)
{
    char path[RECORD_VVR_AUDIO_DUMP_MAX];
    {
        std::lock_guard<std::mutex> hold(recordVVRControl.dumpLock);
        // Working on a copy keeps the lock free during the file access, so a slow card does not
        // hold up RECORD_VVR_AudioDump.
        memcpy(path, recordVVRControl.dumpPath, sizeof(path));
    }
    if (path[0] == '\0' || data == nullptr || size <= 0) return 0;
    // Append mode creates the file if needed and otherwise adds to its end, so a file already at
    // that path is extended and not replaced.
    FILE* file = fopen(BoardPath(path).c_str(), "ab");
    if (file == nullptr) {
        // Saved at once, before another call can change errno.
        int error = errno;
        RECORD_VVR_Debug(-1, "%s(): Failed to open '%s' (%d: %s)\n", "RECORD_VVR_AudioDumpCallBack", path, error,
                         strerror(error));
        return 0;
    }
    fwrite(data, 1, static_cast<size_t>(size), file);
    fclose(file);
    return 0;
}
