/*
 * Holds the record size that goes with each listed message id and refuses messages of another
 * size. The table has one entry per accepted form, so an id may appear more than once; Forms finds
 * an id's run of entries and FormFits tests a size against one of them. IpcRecordSizeFits combines
 * the two, IpcRecordSizeOk first looks at the message itself, and IpcRecordSizeRefused turns the
 * verdict round and words it for a log. The table is constant, so the calls need no set order.
 */
#include "ipc_record_size.h"

#include <algorithm>
#include <cstdio>

#include "bb_tm.h"
#include "ipc_catalogue.h"
#include "kdcapture_info.h"
#include "kdmain_info.h"
#include "kdreplay_info.h"

namespace {

// These sizes come from the structs as compiled here, so a field added to one of them changes the
// size expected for every entry that uses it. A sender built with another layout is then refused.
constexpr int32_t kRecorder = sizeof(KDCAPTURE_INFO);
constexpr int32_t kController = sizeof(KDMAIN_INFO);
constexpr int32_t kPlayer = sizeof(KDREPLAY_INFO);
constexpr int32_t kInteger = sizeof(int32_t);

// Sorted by id and then by size; the tests walk it against the catalogue and
// the receivers.
const IPC_RECORD_SIZE_ENTRY table[] = {
    // kdmain: the recorder's status replies and reports, and the clock fix.
    {IPC_MSG_ID_KDMAIN_ENCODING_STARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_STOPPED, IPC_RECORD_STOP_VALUE_SIZE},   // after the power-off stop
    {IPC_MSG_ID_KDMAIN_ENCODING_STOPPED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_DRIVE_STARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_PARK_STARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_RESTARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_PARK_TO_DRIVE_DONE, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_DRIVE_TO_PARK_DONE, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_DRIVE_RESTARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_PARK_RESTARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_LIVE_STARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_LIVE_STOPPED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_GSENSOR_STARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_MANUAL_STARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_MOTION_REQUEST, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_MOTION_STARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, IPC_RECORD_TEXT},   // the picture's file name
    {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, kRecorder},        // the snapshot failed
    {IPC_MSG_ID_KDMAIN_ENCODING_RTC_UPDATE, sizeof(BB_STRUCT_TM)},
    {IPC_MSG_ID_KDMAIN_ENCODING_SD1_NEED_FORMAT, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_SD2_NEED_FORMAT, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_SD_ALL_NEED_FORMAT, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_ERROR_RESTARTED, kRecorder},
    {IPC_MSG_ID_KDMAIN_ENCODING_UPDATE, kRecorder},

    // kdscreen: the controller's status with its plain commands, the
    // player's status with its replies, and the GPS and speed-camera pages.
    {IPC_MSG_ID_KDSCREEN_CALIBRATION, kController},
    {IPC_MSG_ID_KDSCREEN_CALIBRATION_FIRST, kController},
    {IPC_MSG_ID_KDSCREEN_FACTORY, kController},
    {IPC_MSG_ID_KDSCREEN_SIMPLE_FACTORY, kController},
    {IPC_MSG_ID_KDSCREEN_DRIVE_START, kController},
    {IPC_MSG_ID_KDSCREEN_DRIVE_STOP, kController},
    {IPC_MSG_ID_KDSCREEN_PARK_START, kController},
    {IPC_MSG_ID_KDSCREEN_PARK_START_SLEEP, kController},
    {IPC_MSG_ID_KDSCREEN_PARK_STOP, kController},
    {IPC_MSG_ID_KDSCREEN_LIVE_START, kController},
    {IPC_MSG_ID_KDSCREEN_LIVE_STOP, kController},
    {IPC_MSG_ID_KDSCREEN_GSENSOR_START, kController},
    {IPC_MSG_ID_KDSCREEN_GSENSOR_STOP, kController},
    {IPC_MSG_ID_KDSCREEN_MOTION_START, kController},
    {IPC_MSG_ID_KDSCREEN_MOTION_STOP, kController},
    {IPC_MSG_ID_KDSCREEN_MANUAL_START, kController},
    {IPC_MSG_ID_KDSCREEN_MANUAL_STOP, kController},
    {IPC_MSG_ID_KDSCREEN_SNAPSHOT_START, kController},
    {IPC_MSG_ID_KDSCREEN_SNAPSHOT_STOP, kController},
    {IPC_MSG_ID_KDSCREEN_LDWS_LEFT, kController},
    {IPC_MSG_ID_KDSCREEN_LDWS_RIGHT, kController},
    {IPC_MSG_ID_KDSCREEN_LDWS_END, kController},
    {IPC_MSG_ID_KDSCREEN_FCWS, kController},
    {IPC_MSG_ID_KDSCREEN_FCWS_END, kController},
    {IPC_MSG_ID_KDSCREEN_STOP_GO, kController},
    {IPC_MSG_ID_KDSCREEN_STOP_GO_END, kController},
    {IPC_MSG_ID_KDSCREEN_RCWS, kController},
    {IPC_MSG_ID_KDSCREEN_RCWS_END, kController},
    {IPC_MSG_ID_KDSCREEN_PD_FRONT, kController},
    {IPC_MSG_ID_KDSCREEN_PD_END, kController},
    {IPC_MSG_ID_KDSCREEN_PD_REAR, kController},
    {IPC_MSG_ID_KDSCREEN_PD_REAR_END, kController},
    {2054, kController},   // 2054 to 2056: unnamed, handled as the pedestrian warnings
    {2055, kController},
    {2056, kController},
    {IPC_MSG_ID_KDSCREEN_RECORD_MENU_ON, kController},
    {IPC_MSG_ID_KDSCREEN_MODE_CHANGE, kController},
    {IPC_MSG_ID_KDSCREEN_GPS_CONNECT, kController},
    {IPC_MSG_ID_KDSCREEN_GPS_DISCONNECT, kController},
    {IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK, kController},
    {IPC_MSG_ID_KDSCREEN_GPS_TIME_SYNC, kController},
    {IPC_MSG_ID_KDSCREEN_GPS_ACTIVATE, kController},
    {IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_SHOW, IPC_RECORD_SPEEDCAM_INFO_SIZE},
    {IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_UPDATE, IPC_RECORD_SPEEDCAM_INFO_SIZE},
    {IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_BLINK, IPC_RECORD_SPEEDCAM_INFO_SIZE},
    {IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_PAUSED, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_RESUME, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_END_OF_FILE, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_BEGINING_OF_FILE, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_THUMB_OK, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_THUMB_ERROR, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_CH_CHANGE, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_SUCCESS, kPlayer},
    {IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_FAIL, kPlayer},
    {IPC_MSG_ID_KDSCREEN_APPUPDATE, kController},
    {IPC_MSG_ID_KDSCREEN_GPS_SENSE_UPDATE, IPC_RECORD_GPS_SENSITIVITY_SIZE},

    // kdreplay: kdscreen's play, zoom, thumbnail and capture requests, and
    // the commands whose one integer the player cannot do without (a speed,
    // a position, a layout, a timer or a stream count).
    {IPC_MSG_ID_KDREPLAY_TIMER, kInteger},
    {IPC_MSG_ID_KDREPLAY_PLAY, kPlayer},
    {IPC_MSG_ID_KDREPLAY_FF, kInteger},
    {IPC_MSG_ID_KDREPLAY_REW, kInteger},
    {IPC_MSG_ID_KDREPLAY_SEEK, kInteger},
    {IPC_MSG_ID_KDREPLAY_ZOOM, sizeof(KDREPLAY_ZOOM)},
    {IPC_MSG_ID_KDREPLAY_ZOOM_EXIT, sizeof(KDREPLAY_ZOOM)},
    {IPC_MSG_ID_KDREPLAY_PIP_TYPE, kInteger},
    {IPC_MSG_ID_KDREPLAY_THUMB, IPC_RECORD_THUMB_REQUEST_SIZE},
    {IPC_MSG_ID_KDREPLAY_CAPTURE, sizeof(KDREPLAY_CAPTURE)},
    {IPC_MSG_ID_KDREPLAY_CB_VTRACK, kInteger},

    // kdcapture: the controller's commands whose record the recorder takes,
    // the parking-impact result, the user data and kdscreen's removal notice.
    {IPC_MSG_ID_KDCAPTURE_ENCODING_START, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_START, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_START, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RESTART, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_RESTART, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_NO_ENCODING_LIVE_START, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI, IPC_RECORD_PARK_RESULT_SIZE},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_PIP_TYPE_CHANGE, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_PIP_POSITION_CHANGE, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_AUDIO_ENCODER_SET, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_USERDATA_UPDATE, IPC_RECORD_USER_DATA_SIZE},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_OFFREASON_UPDATE, kRecorder},
    {IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE, sizeof(REMOVE_FILE_INFO)},
};

// Derived from the table, so a new row needs no count to be updated, only its place in the id
// order.
constexpr int tableSize = static_cast<int>(sizeof(table) / sizeof(table[0]));

// The forms of `id`: `count` entries from the one returned.
const IPC_RECORD_SIZE_ENTRY* Forms(int id, int* count)
{
    const IPC_RECORD_SIZE_ENTRY* end = table + tableSize;
    // The binary search relies on the table being sorted by id; a row out of order could hide its
    // id. For an unlisted id the result points at the next larger id, or at the end of the table,
    // and the count stays 0. Callers must therefore go by the count and not by the pointer.
    const IPC_RECORD_SIZE_ENTRY* found =
        std::lower_bound(table, end, id, [](const IPC_RECORD_SIZE_ENTRY& e, int key) { return e.id < key; });
    *count = 0;
    while (found + *count != end && found[*count].id == id) (*count)++;
    return found;
}

// IPC_RECORD_TEXT marks a form of variable length and is not a byte count: any size from 0 to
// IPC_RECORD_TEXT_MAX fits it, and a negative size does not. Other forms need the exact size.
bool FormFits(const IPC_RECORD_SIZE_ENTRY& form, int size)
{
    if (form.size == IPC_RECORD_TEXT) return size >= 0 && size <= IPC_RECORD_TEXT_MAX;
    return size == form.size;
}

}  // namespace

int IpcRecordSize(int id)
{
    int count;
    const IPC_RECORD_SIZE_ENTRY* forms = Forms(id, &count);
    // An unlisted id leaves this at -1. With forms of 4 and 772 bytes the result is 772. A text
    // form takes part with its marker value, not with the length its text may reach.
    int size = -1;
    for (int i = 0; i < count; i++) size = std::max(size, static_cast<int>(forms[i].size));
    return size;
}

int IpcRecordSizeFits(int id, int size)
{
    int count;
    const IPC_RECORD_SIZE_ENTRY* forms = Forms(id, &count);
    // An id without an entry has no size rule, so any size passes.
    if (count == 0) return 1;
    for (int i = 0; i < count; i++) {
        // One matching form is enough: with forms of 4 and 772 bytes, 4 and 772 pass and 8 does
        // not.
        if (FormFits(forms[i], size)) return 1;
    }
    return 0;
}

int IpcRecordSizeOk(const IPC_MESSAGE* message)
{
    // A null message counts as not fitting, which leads IpcRecordSizeRefused to its own branch for
    // it.
    if (message == nullptr) return 0;
    // Division by 1000 leaves the process number of both values. Id 4043 with type 4000 gives 4
    // and 4 and goes on to the size rule; with type 1000 it gives 4 and 1, and the rule is not
    // applied.
    if (message->id / 1000 != message->type / 1000) return 1;
    return IpcRecordSizeFits(message->id, message->size);
}

// Returns 1 when the message is refused and 0 when it is accepted, the reverse of IpcRecordSizeOk.
// The line is written only on a refusal, so the caller must not read it after a 0.
int IpcRecordSizeRefused(const IPC_MESSAGE* message, char* line, int size)
{
    if (IpcRecordSizeOk(message)) return 0;
    // The verdict does not depend on having room for the text.
    if (line == nullptr || size <= 0) return 1;
    if (message == nullptr) {
        snprintf(line, size, "a missing message refused");
        return 1;
    }
    // The byte sizes first ("4 or 772 bytes"), then the text ("772 bytes or a name of up to 799").
    int count;
    // The count is at least 1 here, because an id without entries was accepted above.
    const IPC_RECORD_SIZE_ENTRY* forms = Forms(message->id, &count);
    char text[IPC_RECORD_REFUSAL_MAX] = "";
    // snprintf reports the length it wanted, so this can pass the end of the buffer after a cut.
    // Each further append tests it first, since sizeof(text) - used would otherwise wrap to a huge
    // size.
    size_t used = 0;
    int sizes = 0;
    int named = 0;
    for (int i = 0; i < count && used < sizeof(text); i++) {
        if (forms[i].size == IPC_RECORD_TEXT) {
            // Only remembered for now: the table may list the text form before a byte size, but
            // the wording puts it last.
            named = 1;
            continue;
        }
        // For forms 4 and 772 the first pass writes "4" and the second " or 772", which makes used
        // 1 and then 8; " bytes" follows after the loop.
        used += snprintf(text + used, sizeof(text) - used, "%s%d", sizes == 0 ? "" : " or ", forms[i].size);
        sizes++;
    }
    if (sizes > 0 && used < sizeof(text)) used += snprintf(text + used, sizeof(text) - used, " bytes");
    // The joining " or " appears only when a byte size came before, so an id with just a text form
    // reads "a name of up to" and the limit.
    if (named && used < sizeof(text))
        snprintf(text + used, sizeof(text) - used, "%sa name of up to %d", sizes > 0 ? " or " : "",
                 IPC_RECORD_TEXT_MAX);
    // A listed id without a name, such as 2054, appears as its decimal number. A line longer than
    // the caller's buffer is cut and still terminated.
    snprintf(line, size, "%s refused: size %d, its record is %s", IpcMsgName(message->id), message->size, text);
    return 1;
}

// With IpcRecordSizeEntry this lets a caller walk the table from index 0 to one below the count.
int IpcRecordSizeCount()
{
    return tableSize;
}

// An index outside the table gives null, so a walk may also stop at the first null.
const IPC_RECORD_SIZE_ENTRY* IpcRecordSizeEntry(int index)
{
    return index >= 0 && index < tableSize ? &table[index] : nullptr;
}
