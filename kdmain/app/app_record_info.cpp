/*
 * Rebuilds and patches the shared record in appContext.recordInfo, which describes to the recorder
 * what to record and show. The full rebuild reads the card and rear cameras first, since later
 * values depend on the number of cameras found, then settings, driver-assistance values,
 * microphone and clock. Helpers whose names end in Locked expect recordInfoLock to be held, so the
 * rebuild can share them with the small public functions that take the lock themselves. The off
 * reason is the exception to plain patching: after storing it, the code also informs the recorder
 * and the driving history, with the lock already released.
 */
#include "app_record_info.h"

#include <pthread.h>

#include <cstring>
#include <ctime>

#include "app.h"
#include "app_adas.h"
#include "app_ipc.h"
#include "bb_tm.h"
#include "device_manager.h"
#include "ipc_catalogue.h"
#include "mic.h"
#include "platform_util.h"
#include "rearcam.h"
#include "rtc.h"
#include "sdcard.h"
#include "settings_getters.h"

// The rear table as if no rear camera were connected.
static void AppClearRearTable(KDCAPTURE_INFO* record, KDMAIN_INFO* info)
{
    // The two tables mark an absent camera differently: 0 in the main info table, -1 in the
    // recorder record. Code that tests for a missing resolution must use the value that belongs to
    // its table.
    record->rearTotal = 0;
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        info->rearResolution[k] = 0;
        record->rearConnect[k] = 0;
        record->rearIndex[k] = 0;
        record->rearResolution[k] = -1;
    }
}

// Clears the table first, so an input skipped by the loop keeps the cleared values. rearIndex
// numbers the connected cameras from 1 without gaps: with input 1 alone connected, rearTotal is 1,
// rearIndex[0] stays 0 and rearIndex[1] becomes 1. The caller must hold recordInfoLock.
static void AppCheckRearCamLocked(KDCAPTURE_INFO* record, KDMAIN_INFO* info)
{
    AppClearRearTable(record, info);
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        record->rearConnect[k] = static_cast<uint8_t>(DeviceDrvRearConnect(k) & 0xff);
        if (record->rearConnect[k] == 0) continue;
        // Without a rear-camera driver the resolution is -1 in both tables, yet the input still
        // counts in rearTotal because the connection test above has passed.
        int resolution = rearCamDrv != nullptr ? rearCamDrv->GetDetectRearResolution(k) : -1;
        record->rearResolution[k] = resolution;
        info->rearResolution[k] = resolution;
        record->rearTotal++;
        record->rearIndex[k] = record->rearTotal;
    }
}

static void AppPrintRearCamInfoLocked(const KDCAPTURE_INFO* record, int level)
{
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        AppDebug(level, "Total:%d,rearConnect[%d]:%d,rearIndex[%d]:%d,rearResolution[%d]:%d\n", record->rearTotal, k,
                 record->rearConnect[k], k, record->rearIndex[k], k, record->rearResolution[k]);
    }
}

// Takes the lock for callers outside a rebuild. AppRecordInfoInit holds the same lock already and
// therefore calls the Locked helper directly.
void AppCheckRearCam()
{
    pthread_mutex_lock(&recordInfoLock);
    AppCheckRearCamLocked(&appContext.recordInfo, &appContext.info);
    pthread_mutex_unlock(&recordInfoLock);
}

void AppPrintRearCamInfo(int level)
{
    pthread_mutex_lock(&recordInfoLock);
    AppPrintRearCamInfoLocked(&appContext.recordInfo, level);
    pthread_mutex_unlock(&recordInfoLock);
}

// The second front parameter keeps its value: only the first is a threshold.
static void AppInitMotionLocked(KDCAPTURE_INFO* record)
{
    KDCAPTURE_MOTION* motion = &record->motion;
    // Everything except the second front parameter is zeroed before the settings are asked, so no
    // threshold from an earlier rebuild survives when the next step is skipped.
    motion->frontMotionSense = 0;
    motion->frontMotionParam[0] = 0;
    motion->rearMotionEnable = 0;
    memset(motion->rearMotionSense, 0, sizeof(motion->rearMotionSense));
    memset(motion->rearMotionParam, 0, sizeof(motion->rearMotionParam));
    // Thresholds are fetched only for a park mode value of 0. With another value the zeros stand,
    // and the log below shows front and rear motion events as disabled.
    if (GetParkModeValue() == 0) GetMotionThresoldValue(motion);

    AppDebug(0, "++++++++++++++++++++++++++++++++++++++++\n");
    AppDebug(0, motion->frontMotionSense ? "Front(%d/%d) Motion Event Enable\n" : "Front(%d/%d) Motion Event Disable\n",
             motion->frontMotionParam[0], motion->frontMotionParam[1]);
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        AppDebug(0, motion->rearMotionSense[k] ? "Rear[%d](%d/%d) Motion Event Enable\n"
                                               : "Rear[%d](%d/%d) Motion Event Disable\n",
                 k, motion->rearMotionParam[k][0], motion->rearMotionParam[k][1]);
    }
    AppDebug(0, "++++++++++++++++++++++++++++++++++++++++\n");
}

void AppInitMotion()
{
    pthread_mutex_lock(&recordInfoLock);
    AppInitMotionLocked(&appContext.recordInfo);
    pthread_mutex_unlock(&recordInfoLock);
}

// Reads the record without locking, so it has to run inside the rebuild's locked section. The
// resolution and frame-rate lines print the fixed channel indexes 0 to 2 and do not follow
// KDCAPTURE_CHANNEL_MAX.
static void AppLogRecordSetup(const KDCAPTURE_INFO* record)
{
    const KDCAPTURE_RESOLUTION* r = &record->resolution;
    AppDebug(0, "resolution Cap(%dX%d)Drv(%dX%d)Prk(%dX%d) Cap(%dX%d)Drv(%dX%d)Prk(%dX%d) Cap(%dX%d)Drv(%dX%d)Prk(%dX%d)\n",
             r->captureWidth[0], r->captureHeight[0], r->driveEncWidth[0], r->driveEncHeight[0], r->parkEncWidth[0],
             r->parkEncHeight[0], r->captureWidth[1], r->captureHeight[1], r->driveEncWidth[1], r->driveEncHeight[1],
             r->parkEncWidth[1], r->parkEncHeight[1], r->captureWidth[2], r->captureHeight[2], r->driveEncWidth[2],
             r->driveEncHeight[2], r->parkEncWidth[2], r->parkEncHeight[2]);
    const KDCAPTURE_FPS* f = &record->fps;
    AppDebug(0, "fps Drive(%d/%d,%d/%d,%d/%d) Park(%d/%d,%d/%d,%d/%d)\n", f->driveCapFPS[0], f->driveEncFPS[0],
             f->driveCapFPS[1], f->driveEncFPS[1], f->driveCapFPS[2], f->driveEncFPS[2], f->parkCapFPS[0],
             f->parkEncFPS[0], f->parkCapFPS[1], f->parkEncFPS[1], f->parkCapFPS[2], f->parkEncFPS[2]);
    const VIDEO_DURATION* d = &record->duration;
    // These durations are held in milliseconds and cut to whole seconds for the log, so 1500
    // prints as 1. The time-lapse durations further down are printed undivided.
    AppDebug(0, "duration DRIVE(%dsec),EVENT(%dsec,%dsec),PARK(%dsec,%dsec),USER(%dsec,%dsec),PARKEVENT(%dsec,%dsec)\n",
             d->driveDuration / 1000, d->eventPreDuration / 1000, d->eventDuration / 1000, d->parkPreDuration / 1000,
             d->parkDuration / 1000, d->userPreDuration / 1000, d->userDuration / 1000, d->parkEventPreDuration / 1000,
             d->parkEventDuration / 1000);
    const KDCAPTURE_TIMELAPSE* t = &record->timelapse;
    AppDebug(0, "timelapse drive:%d(%dsec), capFPS:%d, encFPS:%d, playFPS:%d\n", t->timelapseDrive,
             t->timelapseDriveDuration, t->timelapseDriveCapFPS[0], t->timelapseDriveEncFPS[0],
             t->timelapseDrivePlayFPS[0]);
    AppDebug(0, "timelapse park:%d(%dsec), capFPS:%d, encFPS:%d, playFPS:%d\n", t->timelapsePark,
             t->timelapseParkDuration, t->timelapseParkCapFPS[0], t->timelapseParkEncFPS[0], t->timelapseParkPlayFPS[0]);
    for (int card = 0; card < KDCAPTURE_SD_MAX; card++) {
        const SD_RATIO* s = &record->sdRatio[card];
        AppDebug(0, "SD%d ratio - Drive:%d, Event:%d, Park:%d, Manual:%d/%d, EJpeg:%d, UJpeg:%d\n", card, s->ratioDrive,
                 s->ratioEvent, s->ratioPark, s->ratioManual, s->numManual, s->numEventJpeg, s->numUserJpeg);
        AppDebug(0, "SD%d enable - Drive:%d, Event:%d, Park:%d, Manual:%d, EJpeg:%d, UJpeg:%d\n", card, s->infEnable,
                 s->evtEnable, s->parkEnable, s->userEnable, s->ejpegEnable, s->ujpegEnable);
        AppDebug(0, "SD%d ratioParkEvent:%d, parkEvtEnable:%d\n", card, s->ratioParkEvent, s->parkEvtEnable);
    }
}

// Holds recordInfoLock from the first write to the last, so another holder of the lock never sees
// a half-built record. The record is not wiped beforehand: microphone values stay as they were
// without a microphone driver, and the clock stays unless `init` is set.
void AppRecordInfoInit(int init, int liveOnly)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;

    pthread_mutex_lock(&recordInfoLock);
    KDCAPTURE_INFO* record = &app->recordInfo;

    CSDcard::GetDiskSize(0, &record->sdInfo);
    record->recordMode = static_cast<uint32_t>(info->recordMode);

    // This has to come before the file size and picture-in-picture steps, which both work from
    // rearTotal.
    AppCheckRearCamLocked(record, info);
    // When parked with the rear cameras switched off, the detected cameras are logged and then
    // cleared from both tables. The rest of the rebuild then sees rearTotal 0 and sets up a
    // front-only recording.
    if (info->recordMode == 1 && GetParkRearCameraUseValue() == 0) {
        AppDebug(0, "Park Rear Cam Disable.\n");
        AppPrintRearCamInfoLocked(record, 0);
        AppClearRearTable(record, info);
    }

    KDCAPTURE_TIMELAPSE* timelapse = &record->timelapse;
    timelapse->timelapseDrive = static_cast<uint8_t>(GetDriveTypeValue());
    timelapse->timelapsePark = static_cast<uint8_t>(GetParkTypeValue());

    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        KDCAPTURE_RESOLUTION* r = &record->resolution;
        // The getter writes plain ints while the record holds unsigned fields, so the sizes pass
        // through this array as width and height pairs: 0 and 1 capture, 2 and 3 drive encoder, 4
        // and 5 park encoder.
        int size[6] = {0, 0, 0, 0, 0, 0};
        GetCameraResolution(ch, &size[0], &size[1], &size[2], &size[3], &size[4], &size[5]);
        r->captureWidth[ch] = static_cast<uint32_t>(size[0]);
        r->captureHeight[ch] = static_cast<uint32_t>(size[1]);
        r->driveEncWidth[ch] = static_cast<uint32_t>(size[2]);
        r->driveEncHeight[ch] = static_cast<uint32_t>(size[3]);
        r->parkEncWidth[ch] = static_cast<uint32_t>(size[4]);
        r->parkEncHeight[ch] = static_cast<uint32_t>(size[5]);

        // The same four variables serve driving and then parking, so the drive values must be
        // stored before the park getter is called.
        int cap = 0, enc = 0, timelapseCap = 0, timelapseEnc = 0;
        GetDriveFPSValue(ch, &cap, &enc, &timelapseCap, &timelapseEnc);
        record->fps.driveCapFPS[ch] = static_cast<uint8_t>(cap);
        record->fps.driveEncFPS[ch] = static_cast<uint8_t>(enc);
        timelapse->timelapseDriveCapFPS[ch] = static_cast<uint8_t>(timelapseCap);
        timelapse->timelapseDriveEncFPS[ch] = static_cast<uint8_t>(timelapseEnc);
        GetParkFPSValue(ch, &cap, &enc, &timelapseCap, &timelapseEnc);
        record->fps.parkCapFPS[ch] = static_cast<uint8_t>(cap);
        record->fps.parkEncFPS[ch] = static_cast<uint8_t>(enc);
        timelapse->timelapseParkCapFPS[ch] = static_cast<uint8_t>(timelapseCap);
        timelapse->timelapseParkEncFPS[ch] = static_cast<uint8_t>(timelapseEnc);

        timelapse->timelapseDrivePlayFPS[ch] = static_cast<uint8_t>(GetDriveTimelapsePlayFPSValue(ch));
        timelapse->timelapseParkPlayFPS[ch] = static_cast<uint8_t>(GetParkTimelapsePlayFPSValue(ch));
        int gop = 0, pCount = 0;
        GetDriveTimelapseGOP_P_Value(ch, &gop, &pCount);
        timelapse->timelapseDriveGOP[ch] = static_cast<uint8_t>(gop);
        timelapse->timelapseDrivePCnt[ch] = static_cast<uint8_t>(pCount);
        GetParkTimelapseGOP_P_Value(ch, &gop, &pCount);
        timelapse->timelapseParkGOP[ch] = static_cast<uint8_t>(gop);
        timelapse->timelapseParkPCnt[ch] = static_cast<uint8_t>(pCount);
    }

    AppInitMotionLocked(record);
    record->memoryManage = 0;
    GetRecordVideoBitrateValue(&record->bitrate);

    // The count passed includes the front camera: two rear cameras give 3. The call also receives
    // the duration block that the two time-lapse getters take afterwards, so keep it ahead of
    // them.
    GetRecordFixedSize(record->fixedSizeMode, record->rearTotal + 1, &record->fixedSize, &record->duration);
    GetMemorySpaceAssignRatio(info->sdReady, record->sdRatio);
    timelapse->timelapseDriveDuration = static_cast<uint32_t>(GetDriveTimelapseDurationValue(&record->duration));
    timelapse->timelapseParkDuration = static_cast<uint32_t>(GetParkTimelapseDurationValue(&record->duration));

    AppLogRecordSetup(record);

    record->fixedEnable = 1;

    KDCAPTURE_PIP* pip = &record->pip;
    pip->pipType = static_cast<uint8_t>(GetPIPTypeValue(record->rearTotal));
    pip->pipPosition = static_cast<uint8_t>(GetPIPPosValue());
    // Three layouts are possible. Recording with a rear camera takes the configured one, and a
    // positive liveOnly takes the live one. The default layout serves both recording without a
    // rear camera and a negative liveOnly, which still passes the real rearTotal.
    if (liveOnly == 0 && record->rearTotal > 0) {
        GetPipPositionValue(record->rearTotal, &pip->front, pip->rear);
    } else if (liveOnly > 0) {
        GetPipLiveOnlyPositionValue(0, &pip->front, pip->rear);
    } else {
        GetPipDefaultPositionValue(record->rearTotal, &pip->front, pip->rear);
    }

    record->tempOn = info->tempDisplay;
    // One of the two types is enough to turn the flag on. AppAdasSettingApply reads the same two
    // ids for ldwsEnable and stopngoEnable.
    record->adas = (GetAdasTypeValue(65) > 0 || GetAdasTypeValue(66) > 0) ? 1 : 0;

    // These values come from the driver-assistance info, not from the settings getters, so a
    // changed setting reaches the recorder only once that info reflects it.
    const ADAS_INFO* adas = AppGetAdasInfo();
    KDCAPTURE_ADAS_PARAM* param = &record->adasParam;
    param->ldwsLeftAngle = adas->leftAngle;
    param->ldwsRightAngle = adas->rightAngle;
    param->heightOffset_init = adas->ldwsHeightOffset;
    param->vertex_box_vgap = adas->ldwsVertexBoxVgap;
    param->vertex_box_hgap = adas->ldwsVertexBoxHgap;
    param->ldwsDebug = static_cast<uint8_t>(adas->ldwsDebug);
    param->bonnetY = adas->bonnet;
    param->centerX = adas->center;
    param->stopngoDebug = static_cast<uint8_t>(adas->stopngoDebug);
    AppDebug(0, "record adas Langle:%d, Rangle:%d, Bonnet:%d, Center:%d\n", param->ldwsLeftAngle, param->ldwsRightAngle,
             param->bonnetY, param->centerX);

    // A rebuild drops the reason stored by AppSetRecordOffReason, so a reason that must survive
    // has to be set after the rebuild.
    record->offReason = 0;
    if (micDrv != nullptr) {
        record->audioEncoder.micVolume = static_cast<uint8_t>(micDrv->GetVolume());
        record->audioEncoder.micMute = static_cast<uint8_t>(micDrv->GetMute());
    }
    record->speedUnit = static_cast<uint8_t>(GetGpsSpeedTypeValue());
    record->gpsSenseShow = info->gpsSenseShow;
    record->osdSpeed = static_cast<uint8_t>(GetOSDSpeed());
    record->frontWdr = static_cast<uint8_t>(GetFrontWDRValue());

    // The forced flag wins over the record mode. Otherwise driving turns night vision off, and
    // parking takes it from byte 3 of the sensor setting.
    if (app->forcedNightVision) {
        record->ispReserved = 0;
        record->nightVision = 1;
    } else if (info->recordMode == 0) {
        record->nightVision = 0;
        record->ispReserved = 0;
        AppDebug(0, GetDriveTypeValue() > 0 ? "[timelapse night vision off in driving!!]\n"
                                            : "[normal night vision off in driving!!]\n");
    } else {
        unsigned char sensor[4] = {0, 0, 0, 0};
        GetSensorSettingValue(0, sensor);
        record->nightVision = sensor[3];
        record->ispReserved = 0;
        int timelapsePark = GetParkTypeValue() > 0;
        if (record->nightVision) {
            AppDebug(0, timelapsePark ? "[timelapse night vision on in parking!!]\n"
                                      : "[normal night vision on in parking!!]\n");
        } else {
            AppDebug(0, timelapsePark ? "[timelapse night vision off in parking!!]\n"
                                      : "[normal night vision off in parking!!]\n");
        }
    }

    AppDebug(0, "init:%d,liveOnly:%d,pipType:%d,pipPosition:%d,tempOn:%d,adas:%d,offReason:%d,wdr:%d\n", init, liveOnly,
             pip->pipType, pip->pipPosition, record->tempOn, record->adas, record->offReason, record->frontWdr);
    AppPrintRearCamInfoLocked(record, 0);

    // With `init` 0 the record keeps the time of an earlier rebuild. The structure is zeroed first
    // so that no stack contents can reach the record.
    if (init != 0 && rtcDrv != nullptr) {
        struct tm now;
        memset(&now, 0, sizeof(now));
        rtcDrv->GetTime(&now);
        BbTmFromTm(&record->rtcTm, now);
    }
    pthread_mutex_unlock(&recordInfoLock);
}

// Stores the reason before sending the command, so the record is already up to date when the
// recorder is told. The record keeps the low byte only, while the history gets the full number:
// 300 is stored as 44. The lock is released first and is not held during the sending or the
// history call.
void AppSetRecordOffReason(int reason)
{
    pthread_mutex_lock(&recordInfoLock);
    appContext.recordInfo.offReason = static_cast<uint8_t>(reason & 0xff);
    pthread_mutex_unlock(&recordInfoLock);
    AppDebug(0, "SetRecordOffReason:%d\n", reason);
    AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_OFFREASON_UPDATE);
    history_set_off(reason);
}

int AppIsEventEnable()
{
    pthread_mutex_lock(&recordInfoLock);
    // Reduced to 0 or 1 while the lock is held, so the answer does not depend on the record
    // afterwards.
    int enabled = appContext.recordInfo.sdRatio[0].evtEnable != 0;
    pthread_mutex_unlock(&recordInfoLock);
    return enabled;
}
