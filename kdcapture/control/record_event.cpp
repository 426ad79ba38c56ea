// Events, still pictures and the reports of the media framework: the event
// starts of the command thread, and the file-closed handler, motion check,
// stop callback and error report that the framework's threads call. Both
// sides check and write the event state under the recorder lock, and never
// hold it across a call into the framework.
#include <cstdio>
#include <cstring>

#include "clock_service.h"
#include "ipc_catalogue.h"
#include "record.h"
#include "record_vvr.h"

// The value of snapshotStatus from the request in RecordSnapshot until the front picture's file is
// closed or the capture fails.
#define RECORD_SNAPSHOT_RUNNING 4
// Compared with the low byte of the error number only: 105 is 0x69, so 0x169 matches as well.
#define RECORD_STOP_ERROR_NO_REBUILD 105
#define RECORD_OFF_REASON_ENCODER 11

// ---- events on the command thread ----

int RecordEventStart(int kind, int priority)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    // The lock is held from the first check until eventStatus is written, so that two threads
    // cannot both find the state free. Every early return below therefore has to unlock first.
    RecordLock();
    if (info->recordStatus != 1) {
        RecordLog(-1, "Event %d Start Error. Recording status is not record.(status:%d)\n", kind, info->recordStatus);
        RecordUnlock();
        return 0;
    }
    int operation;
    int started, stopped;
    const char* failure;
    switch (kind) {
    case 1:
        // Priority lifts just this busy check. With motion (2) running, an impact of priority 0 is
        // refused, while one of priority 1 overwrites the status with 1. The recording status is
        // checked in both cases.
        if (!priority && info->eventStatus != 0) {
            RecordLog(-1, "Event Gsensor Start Error.(status:%d)\n", info->eventStatus);
            RecordUnlock();
            return 0;
        }
        RecordLog(0, "Event Start - Gsensor\n");
        // The framework's operation number is not the event kind: an impact is 8 while parked and
        // 1 otherwise, though kdmain gets the same started and stopped ids for both.
        operation = info->recordMode == 1 ? 8 : 1;
        started = IPC_MSG_ID_KDMAIN_ENCODING_GSENSOR_STARTED;
        stopped = IPC_MSG_ID_KDMAIN_ENCODING_GSENSOR_STOPPED;
        failure = info->recordMode == 1 ? "Event End - (PARK_GSENSOR) Fail\n" : "Event End - (GSENSOR) Fail\n";
        break;
    case 2:
        if (info->recordMode != 1) {
            RecordLog(-1, "Event Motion Start Error. Recording status is not park. (mode:%d)\n", info->recordMode);
            RecordUnlock();
            return 0;
        }
        // Operation 2 has another use in a parking time-lapse, where RecordTimelapseNextFile sends
        // it, and a closed file of kind 4 is then reported as a time-lapse file. A motion event
        // could not be told apart from it.
        if (info->timelapse.timelapsePark != 0) {
            RecordLog(-1, "Event Motion Start Error. Timelapse don't support motion(%d).\n",
                      info->timelapse.timelapsePark);
            RecordUnlock();
            return 0;
        }
        if (!priority && info->eventStatus != 0) {
            RecordLog(-1, "Event Motion Start Error.(status:%d)\n", info->eventStatus);
            RecordUnlock();
            return 0;
        }
        RecordLog(0, "Event Start - Motion\n");
        operation = 2;
        started = IPC_MSG_ID_KDMAIN_ENCODING_MOTION_STARTED;
        stopped = IPC_MSG_ID_KDMAIN_ENCODING_MOTION_STOPPED;
        failure = "Event End - (MOTION) Fail\n";
        break;
    case 3:
        if (!priority && info->eventStatus != 0) {
            RecordLog(-1, "Event Manual Start Error.(status:%d)\n", info->eventStatus);
            RecordUnlock();
            return 0;
        }
        RecordLog(0, "Event Start - Manual\n");
        operation = 3;
        started = IPC_MSG_ID_KDMAIN_ENCODING_MANUAL_STARTED;
        stopped = IPC_MSG_ID_KDMAIN_ENCODING_MANUAL_STOPPED;
        failure = "Event End - (MANUAL) Fail\n";
        break;
    // Has to return, because operation, the two ids and the failure text have no value on this
    // path.
    default:
        RecordLog(-1, "Event Start Error - %d\n", kind);
        RecordUnlock();
        return 0;
    }
    // Set before the framework is asked: the event's file may close at once.
    info->eventStatus = static_cast<uint32_t>(kind);
    // Released before the call because the framework's threads take the same lock in their
    // reports; holding it could leave both sides waiting for each other.
    RecordUnlock();

    if (RECORD_VVR_EventStart(operation) != 0) {
        RecordLock();
        // The lock was free during the call, so the status may have changed meanwhile. If a manual
        // event (3) fails after an impact has set 1, the 1 stays.
        if (info->eventStatus == static_cast<uint32_t>(kind)) info->eventStatus = 0;
        RecordUnlock();
        RecordLog(-1, "%s", failure);
        // A failed start is reported as a stop without a file name, and the started message is not
        // sent.
        RecordAppIPCRecDoneCommand(stopped, nullptr);
        return 0;
    }
    RecordAppIPCCommand(started);
    RecordLog(0, "Event End\n");
    return 1;
}

// 230 and 231: an impact or manual event that ends any other running event.
void RecordHighPriorityEvent(int kind)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    RecordLock();
    uint32_t running = info->eventStatus;
    RecordUnlock();
    // An event of the same kind is left to run on; it is neither restarted nor extended here.
    if (running == static_cast<uint32_t>(kind)) {
        RecordLog(0, kind == 1 ? "Gsensor Event Skip. Event status is Gsensor.\n"
                               : "Manual Event Skip. Event status is Manual.\n");
        return;
    }
    // A parking time-lapse does not show in eventStatus, so the chain below would not stop it. It
    // is recognised by the mode instead.
    if (info->recordMode == 1 && info->timelapse.timelapsePark != 0) RECORD_VVR_EventStop();
    RecordLock();
    // Read again because the event may have ended by itself since the first look. Clearing it
    // before the stop means that the close of the pre-empted file finds 0 or the new kind, so
    // RecordEventStop logs it and sends no stopped report.
    running = info->eventStatus;
    info->eventStatus = 0;
    RecordUnlock();
    // Motion gives way to both kinds, while impact and manual give way to each other. With 0
    // nothing was running and no stop is needed.
    if (running == 2) {
        RecordLog(0, "Stop - Motion Event is not finished. Motion Event is Stopped.\n");
        RECORD_VVR_EventStop();
    } else if (running == 3 && kind == 1) {
        RecordLog(0, "Stop - Manual Event is not finished. Manual Event is Stopped.\n");
        RECORD_VVR_EventStop();
    } else if (running == 1 && kind == 3) {
        RecordLog(0, "Stop - Gsensor Event is not finished. Gsensor Event is Stopped.\n");
        RECORD_VVR_EventStop();
    }
    // Priority 1 gets past the busy check even if another event was set after the clear above.
    RecordEventStart(kind, 1);
}

void RecordSnapshot()
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    RecordLock();
    if (info->recordStatus != 1) {
        RecordLog(-1, "Snapshot Start Error. Recording status is not record.(status:%d)\n", info->recordStatus);
        RecordUnlock();
        return;
    }
    RecordLog(0, "Snapshot - Start\n");
    // Set before the capture is asked for, because the file-closed handler reports the picture
    // only while this value stands. Set afterwards, a picture closed quickly would go unreported.
    info->snapshotStatus = RECORD_SNAPSHOT_RUNNING;
    RecordUnlock();
    if (RECORD_VVR_Jpeg_Capture() != 0) {
        RecordLock();
        // The picture will not come, so the pending mark is taken back and kdmain gets the end of
        // the snapshot without a file name.
        info->snapshotStatus = 0;
        RecordUnlock();
        RecordLog(-1, "Snapshot - Start Error\n");
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED);
    } else {
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STARTED);
    }
    RecordLog(0, "Snapshot - End\n");
}

void RecordTimelapseNextFile()
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    if (info->recordStatus != 1) {
        RecordLog(-1, "Timelapse Next File Error. Recording status is not record.(status:%d)\n", info->recordStatus);
    } else if (info->recordMode != 1) {
        RecordLog(-1, "Timelapse Next File Error. Recording status is not park. (mode:%d)\n", info->recordMode);
    } else if (info->timelapse.timelapsePark == 0) {
        RecordLog(-1, "Timelapse Next File Error. Recording mote is not timelapse. (timelapsePark:%d)\n",
                  info->timelapse.timelapsePark);
    } else {
        RecordLog(0, "Timelapse Next File\n");
        // Here operation 2 asks for the next time-lapse file, not a motion event, so eventStatus
        // is left alone. The closed file comes back to RecordEventStop as kind 4, which goes by
        // timelapsePark there too.
        RECORD_VVR_EventStart(2);
    }
}

// ---- the framework's reports ----

// A closed file's report and the state update after it.
static void RecordReportFile(int id, const char* fileName)
{
    RecordAppIPCRecDoneCommand(id, fileName);
    RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_UPDATE);
}

// Ends the event `expected` when it is the one running; 1 when it was.
static int RecordEndEvent(uint32_t expected)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    RecordLock();
    // Test and clear happen under one lock, so one event is ended once. If two channels each close
    // a file of it, the first caller gets 1 and reports, and the second gets 0 and logs the
    // mismatch.
    int running = info->eventStatus == expected;
    if (running) info->eventStatus = 0;
    RecordUnlock();
    return running;
}

// Kind is the framework's file kind, not the event kind of RecordEventStart: files 2 and 32 end
// event 1, file 4 ends event 2 and file 8 ends event 3. Event files are reported only when that
// event is the running one, so a late or repeated close does not end a different event.
void RecordEventStop(int kind, int channel, const char* fileName)
{
    KDCAPTURE_INFO* info = GetRecordInfo();
    switch (kind) {
    case 0:
        RecordLog(-1, "Invalid File Close(%d)\n", channel);
        break;
    case 1:
        RecordLog(3, "Infinite File Close(%d)\n", channel);
        // Continuous recording has no event state, so each closed file is reported, whatever its
        // channel.
        RecordReportFile(IPC_MSG_ID_KDMAIN_ENCODING_INF_REC_DONE, fileName);
        break;
    case 2:
    case 32: {
        const char* what = kind == 2 ? "GSensor" : "Park GSensor";
        RecordLog(0, "%s Event File Close(%d, status:%d)\n", what, channel, info->eventStatus);
        if (RecordEndEvent(1))
            RecordReportFile(IPC_MSG_ID_KDMAIN_ENCODING_GSENSOR_STOPPED, fileName);
        else
            RecordLog(-1, ">>>>> %s Event is finished. but event status is not gsensor. What?(status:%d) <<<<<\n", what,
                      info->eventStatus);
        break;
    }
    case 4:
        // Must come before the motion check: a time-lapse file has no event status to match and
        // would be logged as a mismatch there.
        if (info->timelapse.timelapsePark != 0) {
            RecordLog(0, "TimeLapse File Close(%d)\n", channel);
            RecordReportFile(IPC_MSG_ID_KDMAIN_ENCODING_PARK_TIMELAPSE_STOPPED, fileName);
            break;
        }
        RecordLog(0, "Motion Event File Close(%d, status:%d)\n", channel, info->eventStatus);
        if (RecordEndEvent(2))
            RecordReportFile(IPC_MSG_ID_KDMAIN_ENCODING_MOTION_STOPPED, fileName);
        else
            RecordLog(-1, ">>>>> Motion Event is finished. but event status is not motion. What?(status:%d) <<<<<\n",
                      info->eventStatus);
        break;
    case 8:
        RecordLog(0, "User Event File Close(%d, status:%d)\n", channel, info->eventStatus);
        if (RecordEndEvent(3))
            RecordReportFile(IPC_MSG_ID_KDMAIN_ENCODING_MANUAL_STOPPED, fileName);
        else
            RecordLog(-1, ">>>>> User Event is finished. but event status is not user. What?(status:%d) <<<<<\n",
                      info->eventStatus);
        break;
    case 16: {
        RecordLock();
        uint32_t snapshot = info->snapshotStatus;
        // Only the front channel ends a snapshot. A rear picture that closes first leaves the mark
        // standing, so the front one is still reported.
        int mine = snapshot == RECORD_SNAPSHOT_RUNNING && channel == 0;
        if (mine) info->snapshotStatus = 0;
        RecordUnlock();
        RecordLog(0, "User Jpeg File Close(%d, channel:%d, status:%d, snap:%d)\n", kind, channel, info->eventStatus,
                  snapshot);
        if (mine)
            RecordReportFile(IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, fileName);
        else if (channel != 0)
            RecordLog(-1, ">>>>> Rear Cam[%d] User Jpeg is finished\n", channel);
        else
            RecordLog(-1, ">>>>> User Jpeg is finished. but jpeg status is not jpeg. What?(status:%d). Check 2Ch. <<<<<\n",
                      snapshot);
        break;
    }
    default: break;
    }
}

void RecordAIEventStop(int kind, int channel, const char* fileName)
{
    // Reported without looking at the event state, and without the update message that
    // RecordReportFile adds.
    RecordAppIPCRecDoneCommand(IPC_MSG_ID_KDMAIN_ENCODING_AI_GSENSOR_STOPPED, fileName);
}

void RecordMotionEventCheck(int channel, int state)
{
    if (state == 0) return;
    const KDCAPTURE_INFO* info = GetRecordInfo();
    RecordLock();
    // Motion matters only while parked, recording and with no event running. A time-lapse is not
    // looked at here; RecordEventStart refuses the motion event in that case.
    if (info->recordStatus != 1 || info->recordMode != 1 || info->eventStatus != 0) {
        RecordUnlock();
        RecordLog(4, "Some event is not finished. Motion Event Skip - channel:%d, stat:%d\n", channel, state);
        return;
    }
    // At most one request a calendar second.
    long now = static_cast<long>(Clock_GetSystemTime());
    // With 100 stored, motion at second 100 is skipped and at 101 it is requested. If the clock
    // was set back to 40, the 40 is stored without a request and the next one can go out at 41;
    // keeping 100 would silence motion until 101.
    long last = recordContext.motionTime;
    if (now > last) {
        recordContext.motionTime = now;
        RecordUnlock();
        RecordLog(0, "\033[1m\033[33mMotion Detected - channel:%d, stat:%d(gen:%ld, curr:%ld)\n\033[0m", channel, state,
                  last, now);
        // This only asks kdmain. The event status stays 0, so requests go on, at most one a
        // second, until an event has started.
        RecordAppIPCCommand(IPC_MSG_ID_KDMAIN_ENCODING_MOTION_REQUEST);
    } else if (now == last) {
        RecordUnlock();
        RecordLog(4, "Motion Detected. Skip.(gen:%ld, curr:%ld)\n", last, now);
    } else {
        recordContext.motionTime = now;
        RecordUnlock();
        RecordLog(-1, "Motion detect interval time is reversed. reset detect time.\n");
    }
}

void RecordStopCallBack(int errorNumber, const char* text)
{
    RecordLog(-1, "=======================================\n");
    RecordLog(-1, "StopCallBack errno(%x) str(%s)\n", errorNumber, text != nullptr ? text : "");
    RecordLog(-1, "=======================================\n\n");
    // The reason is stored before kdmain is told. An error whose low byte is 105 clears it to 0,
    // and the others set the encoder reason; kdmain gets the full number either way.
    RecordSetOffReason((errorNumber & 0xff) == RECORD_STOP_ERROR_NO_REBUILD ? 0 : RECORD_OFF_REASON_ENCODER);
    RecordAppIPCParamCommand(IPC_MSG_ID_KDMAIN_ENCODING_CALLBACK_ERROR, errorNumber);
}

int RecordErrorReport(int type)
{
    RecordLog(-1, "ErrorReport. type:%d\n", type);
    RecordAppIPCParamCommand(IPC_MSG_ID_KDMAIN_ENCODING_ERROR_REPORT, type);
    // Asks the main thread to exit by a message, with the stopped id as its parameter, and then
    // drops the command thread's run flag. Nothing is joined here, so the framework's thread that
    // reports the error is not held up.
    RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, IPC_MSG_ID_KDMAIN_ENCODING_STOPPED);
    recordContext.threadRun = 0;
    return 0;
}

// ---- display, sound and analysis ----

void RecordSetDisplay()
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    // Status 0 alone is refused, unlike the event starts, which need exactly 1.
    if (info->recordStatus == 0) {
        RecordLog(-1, "SetDisplay Error. Recording status is not record.(status:%d)\n", info->recordStatus);
        return;
    }
    RecordLog(0, "SetDisplay\n");
    RECORD_VVR_SetDisplay(1);
}

void RecordLiveDisplayStop(int on)
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    if (info->recordStatus == 0) {
        RecordLog(-1, "LiveDisplayStop Error. Recording status is not record.(status:%d)\n", info->recordStatus);
        return;
    }
    RECORD_VVR_Live_Display_Stop(on);
}

void RecordSetAudioEncoder(int value)
{
    // Volume is the low byte and mute the one above it: 0x0105 is volume 5 with mute 1. The split
    // is for the log; the framework gets the packed value.
    RecordLog(0, "SetAudioEncoder. volume:%d, mute:%d\n", value & 0xff, (value >> 8) & 0xff);
    RECORD_VVR_SetAudioEncoder(value);
}

void RecordSetAdasScale(int id)
{
    if (RecordIsRecord() && RecordIsDrive())
        RecordLog(0, id == RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_SCALE ? "RecordSetAdasScale : LDWS\n"
                                                                       : "RecordSetAdasScale : Stop&Go\n");
    else
        RecordLog(-1, "RecordSetAdasScale : To change ADAS scaler size is possible in DRIVE mode.\n");
}

void RecordSetAdasStartStop(int id)
{
    if (!RecordIsRecord() || !RecordIsDrive()) {
        RecordLog(-1, "RecordSetAdasStartStop : To change ADAS start/stop is possible in DRIVE mode. type:%d\n", id);
        // Outside a drive recording even a start request turns the analysis off: 0 is the same
        // code that the adas stop below sends.
        RECORD_VVR_SetAdasStartStop(0);
        return;
    }
    // Each function has its own pair of codes, 1 and 2 for LDWS and 3 and 4 for Stop&Go, so one
    // can be switched without naming the other. An unknown id is logged and does not reach the
    // framework.
    switch (id) {
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_START:
        RecordLog(0, "RecordSetAdasStartStop : LDWS start\n");
        RECORD_VVR_SetAdasStartStop(1);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_LDWS_STOP:
        RecordLog(0, "RecordSetAdasStartStop : LDWS stop\n");
        RECORD_VVR_SetAdasStartStop(2);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_START:
        RecordLog(0, "RecordSetAdasStartStop : Stop&Go start\n");
        RECORD_VVR_SetAdasStartStop(3);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_STOP:
        RecordLog(0, "RecordSetAdasStartStop : Stop&Go stop\n");
        RECORD_VVR_SetAdasStartStop(4);
        break;
    case RECORD_MSG_ID_KDCAPTURE_ENCODING_ADAS_STOP:
        RecordLog(0, "RecordSetAdasStartStop : adas stop\n");
        RECORD_VVR_SetAdasStartStop(0);
        break;
    default:
        RecordLog(-1, "RecordSetAdasStartStop : type error:%d\n", id);
        break;
    }
}
