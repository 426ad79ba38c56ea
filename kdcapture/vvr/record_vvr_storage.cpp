// Recording files, folders and storage: the storage table, the card
// preparation through the card file manager (or the preallocated-file list),
// file names, My Folder, the removal notice and the teardown.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board.h"
#include "clock_service.h"
#include "ipc_catalogue.h"
#include "klv_fileman.h"
#include "klv_util.h"
#include "qmrbb.h"
#include "record.h"
#include "record_vvr.h"
#include "vflist.h"

#define RECORD_VVR_MARGIN 10000
// Serves two purposes: the file limit of the looping and event rows in the storage table, and the
// file count that FileMan_Init reports as long as no card manager has supplied a real one.
#define RECORD_VVR_FILE_NUM 9999
#define RECORD_VVR_IMAGE_MIN_FREE 5242880ULL   // 5 MiB beside the still images
#define RECORD_VVR_VIDEO_PER_FOLDER 10
#define RECORD_VVR_IMAGE_PER_FOLDER 50
// Each try moves the time in the name on by one second, so 3600 tries look at the requested second
// and the rest of the hour after it.
#define RECORD_VVR_MAKE_NAME_TRIES 3600

// Patterns and names the card file manager works with.
#define RECORD_VVR_FOLDER_PATTERN "^[0-9]{8}+_[0-9]{6}$"
// Shape of a name: eight digits, a dash, two digits before each of h, m and s, an underscore, one
// capital letter and a three-character extension in capitals whose last character may be a digit,
// as in YYYYMMDD-09h05m07s_N.TMP with digits for the date.
#define RECORD_VVR_FILE_PATTERN \
    "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$"
// Describes the same names as the reserve prefix, digit count and extension below, for example
// .TFF_RECRESERVED0001.SYS. A change to one of these has to be made in the others as well.
#define RECORD_VVR_RESERVE_PATTERN                                                                     \
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[D]{1}[0-9]{4}" \
    "\\.[S]{1}[Y]{1}[S]{1}$"
#define RECORD_VVR_RESERVE_EXT "SYS"
#define RECORD_VVR_RESERVE_PREFIX ".TFF_RECRESERVED"
// Length of the prefix text above without its terminator: 5 characters for ".TFF_" and 11 for
// "RECRESERVED". It is not computed, so it has to be edited together with the prefix.
#define RECORD_VVR_RESERVE_PREFIX_LEN 16
// Has to agree with the [0-9]{4} in the reserve pattern.
#define RECORD_VVR_RESERVE_DIGITS 4

// The date and time part is the same 18-character stamp that MakeFileName builds and that
// GetFileTime and IsCardRecording read back with strptime. Changing the layout here alone would
// separate the row names from those readers.
#define RECORD_VVR_NAME_FORMAT "%04d%02d%02d-%02dh%02dm%02ds_%s.%s"

// The single storage table of the module. Init clears and refills it in place, and GetParam gives
// out its address, so holders of that pointer see the change.
static RECORD_VR_PARAM recordVRParam;

// Module state: the card file managers, the media-framework handle.
static struct {
    // Indexed by card, 0 for SD1 and 1 for SD2. An entry is null until OpenCard has started that
    // card's manager, and FileMan_DeInit sets it back to null after releasing it.
    KLV_FILEMAN* fileMan[RECORD_VVR_STORAGE_MAX];
    // Whatever is stored here is released with QMRBB_Deinit by the next Init or by DeInit.
    QMRBB_HANDLE handle;
} recordVVRStorage;

// Folder, prefix and record type of each kind, by record-type bit.
typedef struct {
    // Compared for equality in KindOf, so each entry holds exactly one record type.
    int type;
    // Folder name relative to the card root, without slashes; IsCardRecording puts the root and
    // the separators around it.
    const char* folder;
    // Letter after the underscore in a file name. For the two still-image kinds NameRequest
    // replaces it with the letter of the matching video kind.
    const char* prefix;
    // Extension of the finished file. IsCardRecording also uses it to tell recordings from still
    // images.
    const char* extension;
} RECORD_VVR_KIND;

// Searched by type and never by position; the order differs from the rows of the storage table.
// Mind the names: PARK lives in "Motion" while PARK_EVENT lives in "Parking".
static const RECORD_VVR_KIND recordVVRKinds[] = {
    {INF, "Normal", "N", "avi"},        {EVENT, "Event", "E", "avi"},   {PARK, "Motion", "M", "avi"},
    {MANUAL, "Camcorder", "C", "avi"},  {EVENT_JPG, "Ejpg", "J", "jpg"}, {USER_JPG, "Jpg", "J", "jpg"},
    {PARK_EVENT, "Parking", "P", "avi"},
};

// Matches one type exactly, so an unknown value gives null, and callers have to check for that
// before they use the folder or prefix.
static const RECORD_VVR_KIND* RECORD_VVR_KindOf(int type)
{
    for (const RECORD_VVR_KIND& kind : recordVVRKinds)
        if (kind.type == type) return &kind;
    return nullptr;
}

// Gives out the live table, not a copy: writes through the pointer change what RowName and the
// other users of the table see.
RECORD_VR_PARAM* RECORD_VVR_GetParam()
{
    return &recordVRParam;
}

// Null before a successful Init, after an Init that stopped early, and after DeInit.
QMRBB_RECORDER* RECORD_VVR_GetHandle()
{
    return recordVVRStorage.handle;
}

// Only replaces the stored pointer. The handle that was there before is not released, so a caller
// who swaps handles has to deal with the old one first.
void RECORD_VVR_SetHandle(QMRBB_RECORDER* handle)
{
    recordVVRStorage.handle = handle;
}

// Null has two meanings here: the card index is out of range, or that card has no running manager.
KLV_FILEMAN* RECORD_VVR_GetFileMan(int card)
{
    if (card < 0 || card >= RECORD_VVR_STORAGE_MAX) return nullptr;
    return recordVVRStorage.fileMan[card];
}

// ---- storage table ----

static void RECORD_VVR_SetRow(RECORD_VVR_FILE_ROW* row, const char* folder, const char* prefix, const char* extension)
{
    // The root of the first card is written into each row, so this table describes SD1 only; the
    // second card is set up solely through the entries in FileMan_Init.
    snprintf(row->mountPath, sizeof(row->mountPath), "%s", RECORD_VVR_SD1_ROOT);
    snprintf(row->folderName, sizeof(row->folderName), "%s", folder);
    snprintf(row->extension, sizeof(row->extension), "%s", extension);
    snprintf(row->prefix, sizeof(row->prefix), "%s", prefix);
}

// Fills the settings half of a row, while SetRow fills the path and name half. StorageInit has to
// clear the table before both, because fields such as timelapseDuration are set by neither.
static void RECORD_VVR_FillRow(RECORD_VVR_FILE_ROW* row, int enable, uint32_t durationMs, uint32_t preDurationMs,
                               uint32_t ratio, uint32_t fileSize, int fileNum, RECORD_VVR_ROW_NAME_OP name)
{
    // The record carries milliseconds; the rows hold seconds.
    row->enable = enable ? 1 : 0;
    // Integer division drops the remainder: 60500 ms becomes 60 seconds, and anything below 1000
    // ms becomes 0.
    row->duration = static_cast<int>(durationMs / 1000);
    row->preDuration = static_cast<int>(preDurationMs / 1000);
    row->ratio = static_cast<int>(ratio);
    // Only the first element of the size array is filled; the others keep the zero from
    // StorageInit.
    row->fileSize[0] = static_cast<int>(fileSize);
    row->fileNum = fileNum;
    row->getFileName = name;
}

// Writes the whole table to the log at level 3. A field added to the row or storage type has to be
// added here by hand to show up.
static void RECORD_VVR_DumpStorage(int s)
{
    const RECORD_VVR_STORAGE* st = &recordVRParam.storage[s];
    RECORD_VVR_Debug(3, "recordVRParam.storage[%d].enable            = %d\n", s, st->enable);
    RECORD_VVR_Debug(3, "recordVRParam.storage[%d].margin            = %d\n", s, st->margin);
    for (int f = 0; f < RECORD_VVR_FILE_ROWS; f++) {
        const RECORD_VVR_FILE_ROW* row = &st->file[f];
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].enable            = %d\n", s, f, row->enable);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].duration          = %d\n", s, f, row->duration);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].preDuration       = %d\n", s, f, row->preDuration);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].timelapseDuration = %d\n", s, f,
                         row->timelapseDuration);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].ratio             = %d\n", s, f, row->ratio);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].fileSize          = %d\n", s, f, row->fileSize[0]);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].fileNum           = %d\n", s, f, row->fileNum);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].mountPath         = %s\n", s, f, row->mountPath);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].folderName        = %s\n", s, f, row->folderName);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].extension         = %s\n", s, f, row->extension);
        RECORD_VVR_Debug(3, "recordVRParam.storage[%d].file[%d].prefix            = %s\n", s, f, row->prefix);
    }
    RECORD_VVR_Debug(3, "recordVRParam.storage[%d].syncflush         = %d\n", s, st->syncflush);
}

// Builds the table for the first card from the current settings. The row positions are a contract:
// the name functions below pass fixed row numbers 0 to 5 to RowName, so moving a row here means
// changing the number there too.
void RECORD_VVR_StorageInit()
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    const SD_RATIO* ratio = &info->sdRatio[0];
    const VIDEO_DURATION* d = &info->duration;
    const VIDEO_FIXED_SIZE* size = &info->fixedSize;
    RECORD_VVR_STORAGE* st = &recordVRParam.storage[0];
    // Clearing first gives the fields not assigned below a defined value, among them the done
    // callback of row 6.
    memset(st, 0, sizeof(*st));
    st->enable = 1;
    st->margin = RECORD_VVR_MARGIN;
    RECORD_VVR_FILE_ROW* rows = st->file;
    // Names come first and settings follow in a second pass. Both passes and the done callbacks
    // have to keep the same row order, or a row would get the folder of one kind and the duration
    // or callback of another.
    RECORD_VVR_SetRow(&rows[0], "Normal", "N", "avi");
    RECORD_VVR_SetRow(&rows[1], "Event", "E", "avi");
    RECORD_VVR_SetRow(&rows[2], "Motion", "M", "avi");
    RECORD_VVR_SetRow(&rows[3], "Parking", "P", "avi");
    RECORD_VVR_SetRow(&rows[4], "Camcorder", "C", "avi");
    RECORD_VVR_SetRow(&rows[5], "Jpg", "J", "jpg");
    RECORD_VVR_SetRow(&rows[6], "Ejpg", "J", "jpg");
    RECORD_VVR_FillRow(&rows[0], ratio->infEnable, d->driveDuration, 0, ratio->ratioDrive, size->fixedDrv[0],
                       RECORD_VVR_FILE_NUM, RECORD_VVR_FileMan_InfGetFileName);
    RECORD_VVR_FillRow(&rows[1], ratio->evtEnable, d->eventDuration, d->eventPreDuration, ratio->ratioEvent,
                       size->fixedEvt[0], RECORD_VVR_FILE_NUM, RECORD_VVR_FileMan_EvtGetFileName);
    RECORD_VVR_FillRow(&rows[2], ratio->parkEnable, d->parkDuration, d->parkPreDuration, ratio->ratioPark,
                       size->fixedPark[0], RECORD_VVR_FILE_NUM, RECORD_VVR_FileMan_ParkGetFileName);
    RECORD_VVR_FillRow(&rows[3], ratio->parkEvtEnable, d->parkEventDuration, d->parkEventPreDuration,
                       ratio->ratioParkEvent, size->fixedParkEvt[0], RECORD_VVR_FILE_NUM,
                       RECORD_VVR_FileMan_ParkEvtGetFileName);
    // Manual recordings and user stills are limited by number instead of by a share of the card,
    // hence the ratio of 0 and a file count taken from the settings rather than the fixed limit.
    RECORD_VVR_FillRow(&rows[4], ratio->userEnable, d->userDuration, d->userPreDuration, 0, size->fixedUser[0],
                       static_cast<int>(ratio->numManual), RECORD_VVR_FileMan_UserGetFileName);
    RECORD_VVR_FillRow(&rows[5], ratio->ujpegEnable, 0, 0, 0, size->fixedJpeg[0], static_cast<int>(ratio->numUserJpeg),
                       RECORD_VVR_FileMan_UserJpgGetFileName);
    // Event still images have a folder but are never recorded in this table.
    RECORD_VVR_FillRow(&rows[6], 0, 0, 0, 0, 0, 0, nullptr);
    // Rows 0 to 5 get a completion callback. Row 6 keeps null for it, just as it has no name
    // function.
    rows[0].done = RECORD_VVR_FileMan_InfRecDone;
    rows[1].done = RECORD_VVR_FileMan_EvtRecDone;
    rows[2].done = RECORD_VVR_FileMan_ParkRecDone;
    rows[3].done = RECORD_VVR_FileMan_ParkEvtRecDone;
    rows[4].done = RECORD_VVR_FileMan_UserRecDone;
    rows[5].done = RECORD_VVR_FileMan_UserJpgRecDone;
    st->drive_timelapse = 0;
    st->drive_timelapse_fps[0] = 30;
    st->drive_timelapse_fps[1] = 30;
    st->park_timelapse = 0;
    st->park_timelapse_fps[0] = 15;
    st->park_timelapse_fps[1] = 15;
    st->syncflush = 1;
    // The same constant that Create_MyFolder returns, so the table and the reservation made when
    // the card is opened agree on the size.
    st->myFolderSize = RECORD_VVR_MYFOLDER_SIZE;
    RECORD_VVR_DumpStorage(0);
}

// Brings the module to a fresh state and then starts the framework. It opens no card; that is left
// to SDInit, which needs the file manager slots to be empty, as they are after this.
int RECORD_VVR_Init(const RECORD_REAR_STATUS* rearStatus)
{
    RECORD_VVR_Debug(3, "Init - Start\n");
    RECORD_VVR_ClearStarted();
    // A set-up after one whose card needed formatting lets the first one go.
    if (recordVVRStorage.handle != nullptr) QMRBB_Deinit(recordVVRStorage.handle);
    // Has to run before the memset below. FileMan_DeInit finds the managers through the stored
    // pointers, and clearing those first would leave the managers running with nothing able to
    // release them.
    RECORD_VVR_FileMan_DeInit();
    memset(&recordVVRStorage, 0, sizeof(recordVVRStorage));
    memset(&recordVRParam, 0, sizeof(recordVRParam));
    // The table is rebuilt only after the clearing above, and before the configuration and channel
    // steps that follow.
    RECORD_VVR_StorageInit();
    qmr_init(KLV_GetEnv("QMR_PLGCACHE_PATH"));
    RECORD_VVR_ConfigInit();
    // A failure here ends the set-up before QMRBB_Init, so the framework handle stays null.
    if (RECORD_VVR_ChReconfig(rearStatus) != 0) {
        RECORD_VVR_Debug(-1, "Init Error - End\n");
        return 1;
    }
    recordVVRStorage.handle = QMRBB_Init();
    if (recordVVRStorage.handle == nullptr) {
        RECORD_VVR_Debug(-1, "QMRBB_Init failed\n");
        RECORD_VVR_Debug(-1, "Init Error - End\n");
        return 1;
    }
    RECORD_VVR_Debug(3, "Init - End\n");
    return 1;
}

// ---- names ----

int RECORD_VVR_GetFileTime(const char* path, struct tm* time)
{
    // Cleared first because strptime writes only the fields it parses and leaves the rest of the
    // structure as it was.
    memset(time, 0, sizeof(*time));
    // The search starts at the last slash; a path without one is taken as a bare file name, and a
    // null path stays null and is caught by the check below.
    const char* name = path != nullptr ? strrchr(path, '/') : nullptr;
    name = name != nullptr ? name + 1 : path;
    // strptime stops after the "s" and the rest is ignored, so the letter and extension do not
    // matter: a stamp with 09h05m07s followed by _N.avi or _E.tmp gives hour 9, minute 5 and
    // second 7.
    if (name == nullptr || strptime(name, "%Y%m%d-%Hh%Mm%Ss", time) == nullptr) {
        // No time in the name: nothing of it is used.
        memset(time, 0, sizeof(*time));
        RECORD_VVR_Debug(-1, "RECORD_VVR_GetFileTime() %s holds no time\n", path != nullptr ? path : "(null)");
        return -1;
    }
    // The name does not say whether daylight saving time applied; -1 makes a later mktime work
    // that out from the date.
    time->tm_isdst = -1;
    RECORD_VVR_Debug(0, "RECORD_VVR_GetFileTime() %s %d:%d:%d %d:%d:%d\n", path, time->tm_year + 1900,
                     time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec);
    return 0;
}

// Returns 1 when a is not later than b, so equal times also give 1. OpenCard relies on this: a
// card whose latest file has the same time as the one found so far still takes its place.
int RECORD_VVR_FileMan_TMCompare(struct tm* a, struct tm* b)
{
    // mktime normalises the structure it is given, so it works on copies and the caller's times
    // stay unchanged.
    struct tm first = *a, second = *b;
    return difftime(mktime(&first), mktime(&second)) <= 0 ? 1 : 0;
}

// Recording paths are written as the board sees them; BoardPath turns them into the path to be
// used for the file system call.
static int RECORD_VVR_ExistsBoard(const char* path)
{
    return access(BoardPath(path).c_str(), F_OK) == 0;
}

// Builds a full path that is not in use yet, from the given time or, when time is null, from the
// system clock. It is called directly by SFAT_Name and handed to the card's file manager by
// NameRequest. dst needs room for RECORD_VVR_NAME_MAX bytes; on failure it is an empty string and
// the result is -1.
int RECORD_VVR_FileMan_MakeFileName(char* dst, const char* folder, struct tm* time, const char* prefix, int channel,
                                    const char* extension)
{
    struct tm base;
    if (time != nullptr) {
        base = *time;
    } else {
        time_t now = Clock_GetSystemTime();
        localtime_r(&now, &base);
    }
    // Stills are recognised by the requested extension "jpg" alone; any other extension, and null,
    // is treated as video.
    int still = extension != nullptr && strcmp(extension, "jpg") == 0;
    // A video is requested as .tmp but is known as .avi once finished. Both names are derived so
    // that a new .tmp is refused while an .avi of the same second and letter exists. For stills
    // the two names are the same.
    const char* finished = still ? "jpg" : "avi";
    const char* requested = extension != nullptr ? extension : finished;
    for (int k = 0; k < RECORD_VVR_MAKE_NAME_TRIES; k++) {
        // Each try starts again from the unchanged base, because the offset k is already the total
        // distance; adding to the previous result would skip seconds.
        struct tm when = base;
        when.tm_sec += k;
        // Within the minute the fields are already right. Beyond it mktime carries over: 10:20:58
        // with k = 3 gives second 61 and becomes 10:21:01, and 23:59:59 with k = 1 moves on to
        // midnight of the next day, so the date in the name changes too.
        if (when.tm_sec > 59) {
            when.tm_isdst = -1;
            mktime(&when);
        }
        char stamp[80];
        snprintf(stamp, sizeof(stamp), "%04d%02d%02d-%02dh%02dm%02ds", when.tm_year + 1900, when.tm_mon + 1,
                 when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
        char candidate[RECORD_VVR_NAME_MAX];
        snprintf(candidate, sizeof(candidate), "%s/%s_%s.%s", folder, stamp, prefix, finished);
        snprintf(dst, RECORD_VVR_NAME_MAX, "%s/%s_%s.%s", folder, stamp, prefix, requested);
        // Neither a finished recording nor a file still being written may get this name.
        if (RECORD_VVR_ExistsBoard(candidate) || RECORD_VVR_ExistsBoard(dst)) continue;
        RECORD_VVR_Debug(0, "\033[32mMAKE NAME: %s\033[0m\n", dst);
        return 0;
    }
    RECORD_VVR_Debug(-1, "MAKE NAME: no free name in %s\n", folder);
    // The last rejected name is still in dst at this point. It is wiped so that nobody opens the
    // existing file by mistake.
    dst[0] = '\0';
    return -1;
}

// Asks a card's file manager for a new name of `type`.
static int RECORD_VVR_NameRequest(KLV_FILEMAN* handle, int caller, int type, struct tm* time, int channel,
                                  const char* extension, char* dst)
{
    // The kind supplies the default prefix; a type outside the table is turned down before the
    // manager is asked.
    const RECORD_VVR_KIND* kind = RECORD_VVR_KindOf(type);
    if (handle == nullptr || handle->GetFileName == nullptr || kind == nullptr) {
        dst[0] = '\0';
        return -1;
    }
    // Stills do not use the "J" of the table. They get the letter of the video they belong to, E
    // for an event and C for a user picture, the same letters as in SFAT_JPGGetFileName.
    const char* prefix = type == EVENT_JPG ? "E" : type == USER_JPG ? "C" : kind->prefix;
    int result =
        handle->GetFileName(handle, type, time, prefix, channel, extension, dst, RECORD_VVR_FileMan_MakeFileName);
    // The manager found no file it may replace. The name is emptied and overwriting is reported as
    // stopped, while the error code still goes back to the caller.
    if (result == KLV_FILEMAN_ERR_NO_OVERWRITE) {
        RECORD_VVR_Debug(-1, "RECORD_VVR_GetFileName(%d) can not overwrite.\n", caller);
        dst[0] = '\0';
        RecordStopOverwrite();
    }
    return result;
}

// Translates the request numbers 1, 2, 4 and 8 into record types. Number 2 stands for an event in
// either state: while driving it becomes EVENT in folder "Event", otherwise PARK_EVENT in folder
// "Parking". Names are given out with the extension "tmp", which marks a file still being written.
int RECORD_VVR_GetFileName(KLV_FILEMAN* handle, int channel, int type, struct tm* time, char* dst)
{
    switch (type) {
    case 1: return RECORD_VVR_NameRequest(handle, type, INF, time, channel, "tmp", dst);
    case 2: return RECORD_VVR_NameRequest(handle, type, RecordIsDrive() > 0 ? EVENT : PARK_EVENT, time, channel, "tmp", dst);
    case 4: return RECORD_VVR_NameRequest(handle, type, PARK, time, channel, "tmp", dst);
    case 8: return RECORD_VVR_NameRequest(handle, type, MANUAL, time, channel, "tmp", dst);
    default: return 0;
    }
}

// Only events and manual recordings have stills, so just 2 and 8 are served. The picture gets its
// final extension at once, without a .tmp stage.
int RECORD_VVR_JPGGetFileName(KLV_FILEMAN* handle, int channel, int type, struct tm* time, char* dst)
{
    switch (type) {
    case 2: return RECORD_VVR_NameRequest(handle, type, EVENT_JPG, time, channel, "jpg", dst);
    case 8: return RECORD_VVR_NameRequest(handle, type, USER_JPG, time, channel, "jpg", dst);
    default: return 0;
    }
}

static int RECORD_VVR_SFAT_Name(const char* folderName, const char* prefix, struct tm* time, int channel,
                                const char* extension, char* dst)
{
    char folder[RECORD_VVR_NAME_MAX];
    // The folder is always on the first card; no name is made for the second one in this mode.
    snprintf(folder, sizeof(folder), "%s/%s", RECORD_VVR_SD1_ROOT, folderName);
    if (RECORD_VVR_IsLink(folder)) {
        // Nothing is recorded through a link: the framework gets no name.
        dst[0] = '\0';
        return -1;
    }
    return RECORD_VVR_FileMan_MakeFileName(dst, folder, time, prefix, channel, extension);
}

// Counterpart of GetFileName for the preallocated-file list, with the same parameters and request
// numbers. The handle is not used: the name comes straight from MakeFileName, without a file
// manager that could refuse to overwrite.
int RECORD_VVR_SFAT_GetFileName(KLV_FILEMAN* handle, int channel, int type, struct tm* time, char* dst)
{
    switch (type) {
    case 1: return RECORD_VVR_SFAT_Name("Normal", "N", time, channel, "tmp", dst);
    case 2:
        if (RecordIsDrive() > 0) return RECORD_VVR_SFAT_Name("Event", "E", time, channel, "tmp", dst);
        return RECORD_VVR_SFAT_Name("Parking", "P", time, channel, "tmp", dst);
    case 4: return RECORD_VVR_SFAT_Name("Motion", "M", time, channel, "tmp", dst);
    case 8: return RECORD_VVR_SFAT_Name("Camcorder", "C", time, channel, "tmp", dst);
    default: return 0;
    }
}

// Here stills of both kinds share My Folder instead of going to "Ejpg" and "Jpg"; only the letter
// E or C tells them apart.
int RECORD_VVR_SFAT_JPGGetFileName(KLV_FILEMAN* handle, int channel, int type, struct tm* time, char* dst)
{
    switch (type) {
    case 2: return RECORD_VVR_SFAT_Name(RECORD_VVR_MYFOLDER, "E", time, channel, "jpg", dst);
    case 8: return RECORD_VVR_SFAT_Name(RECORD_VVR_MYFOLDER, "C", time, channel, "jpg", dst);
    default: return 0;
    }
}

// A row's bare file name; the still-image row keeps its extension.
static int RECORD_VVR_RowName(const char* operation, int row, int channel, struct tm* time, char* dst, int temp)
{
    // Folder, clock offset and existence check of MakeFileName are absent here: the result is just
    // a name, and two calls in the same second for the same row give the same text.
    const RECORD_VVR_FILE_ROW* r = &recordVRParam.storage[0].file[row];
    int still = strcmp(r->extension, "jpg") == 0;
    // With temp at 1 or more a video row gives, for example, a name ending in 09h05m07s_N.TMP, and
    // with temp at 0 the same name ending in .avi. The still row ends in .jpg in both cases.
    const char* extension = temp < 1 || still ? r->extension : "TMP";
    struct tm when;
    if (time != nullptr) {
        when = *time;
    } else {
        time_t now = Clock_GetSystemTime();
        localtime_r(&now, &when);
    }
    snprintf(dst, RECORD_VVR_NAME_MAX, RECORD_VVR_NAME_FORMAT, when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
             when.tm_hour, when.tm_min, when.tm_sec, r->prefix, extension);
    RECORD_VVR_Debug(0, "%s. type:%d, channel:%d, temp:%d, %04d/%02d/%02d - %02d:%02d:%02d\n filename:%s\n", operation,
                     row, channel, temp, when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min,
                     when.tm_sec, dst);
    return 0;
}

// This and the five functions after it are the getFileName entries of the storage table. Each
// passes its own fixed row number to RowName and ignores the handle and row arguments, so the
// constant has to match the position the function is given in StorageInit.
int RECORD_VVR_FileMan_InfGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst, int temp)
{
    return RECORD_VVR_RowName("RECORD_VVR_FileMan_InfGetFileName", 0, channel, time, dst, temp);
}

int RECORD_VVR_FileMan_EvtGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst, int temp)
{
    return RECORD_VVR_RowName("RECORD_VVR_FileMan_EvtGetFileName", 1, channel, time, dst, temp);
}

int RECORD_VVR_FileMan_ParkGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst, int temp)
{
    return RECORD_VVR_RowName("RECORD_VVR_FileMan_ParkGetFileName", 2, channel, time, dst, temp);
}

// Row 3 is the "Parking" folder with the letter P, not the "Motion" row 2 that the function before
// it uses.
int RECORD_VVR_FileMan_ParkEvtGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst,
                                          int temp)
{
    return RECORD_VVR_RowName("RECORD_VVR_FileMan_ParkEvtGetFileName", 3, channel, time, dst, temp);
}

int RECORD_VVR_FileMan_UserGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst, int temp)
{
    return RECORD_VVR_RowName("RECORD_VVR_FileMan_UserGetFileName", 4, channel, time, dst, temp);
}

// Row 5 holds stills, so the temp argument changes the log line but not the name.
int RECORD_VVR_FileMan_UserJpgGetFileName(KLV_FILEMAN* handle, int channel, int row, struct tm* time, char* dst,
                                          int temp)
{
    return RECORD_VVR_RowName("RECORD_VVR_FileMan_UserJpgGetFileName", 5, channel, time, dst, temp);
}

// Installed by FileMan_Init as the notice for files the manager has removed. It does no work of
// its own and hands the same pointer back.
void* RECORD_VVR_RecRemovedCallback(void* path)
{
    return path;
}

void* RECORD_VVR_NewFileOpened(void* path)
{
    return path;
}

// ---- My Folder ----

unsigned long long RECORD_VVR_Create_MyFolder()
{
    char path[RECORD_VVR_NAME_MAX];
    snprintf(path, sizeof(path), "%s/%s", RECORD_VVR_SD1_ROOT, RECORD_VVR_MYFOLDER);
    std::string host = BoardPath(path);
    struct stat info;
    // mkdir is tried only when stat fails, so an existing folder is the normal case and not an
    // error. A failed mkdir is logged and does not stop the card preparation.
    if (stat(host.c_str(), &info) != 0 && mkdir(host.c_str(), 0755) != 0)
        RECORD_VVR_Debug(-1, "[MY FOLDER ERROR] can't make %s directory.\n", path);
    // The value logged as free is the configured size of the folder, not a measurement of the
    // card.
    RECORD_VVR_Debug(0, "%s free:%llu(%lluM)\n", path, RECORD_VVR_MYFOLDER_SIZE,
                     RECORD_VVR_MYFOLDER_SIZE / (1024ULL * 1024ULL));
    // FileMan_Init passes this on as the size of the reservation for the first card.
    return RECORD_VVR_MYFOLDER_SIZE;
}

// ---- card preparation ----

static void RECORD_VVR_FillFileManParam(RECORD_FILEMAN_PARAM* p, const KDCAPTURE_INFO* info)
{
    // Flattens the recorder settings into one plain structure: sdRatio[0] becomes the sd1_ fields
    // and sdRatio[1] the sd2_ fields. The file sizes exist once and apply to both cards.
    memset(p, 0, sizeof(*p));
    p->fixedEnable = info->fixedEnable;
    p->memoryManage = info->memoryManage;
    p->fixedDrv[0] = static_cast<int>(info->fixedSize.fixedDrv[0]);
    p->fixedEvt[0] = static_cast<int>(info->fixedSize.fixedEvt[0]);
    p->fixedPark[0] = static_cast<int>(info->fixedSize.fixedPark[0]);
    p->fixedUser[0] = static_cast<int>(info->fixedSize.fixedUser[0]);
    p->fixedJpeg[0] = static_cast<int>(info->fixedSize.fixedJpeg[0]);
    p->fixedParkEvt[0] = static_cast<int>(info->fixedSize.fixedParkEvt[0]);
    const SD_RATIO* r1 = &info->sdRatio[0];
    const SD_RATIO* r2 = &info->sdRatio[1];
    p->sd1_ratioDrive = static_cast<int>(r1->ratioDrive);
    p->sd1_ratioPark = static_cast<int>(r1->ratioPark);
    p->sd1_ratioEvent = static_cast<int>(r1->ratioEvent);
    p->sd1_ratioManual = static_cast<int>(r1->ratioManual);
    p->sd1_numManual = static_cast<int>(r1->numManual);
    p->sd1_numEventJpeg = static_cast<int>(r1->numEventJpeg);
    p->sd1_numUserJpeg = static_cast<int>(r1->numUserJpeg);
    p->sd1_infEnable = r1->infEnable;
    p->sd1_evtEnable = r1->evtEnable;
    p->sd1_parkEnable = r1->parkEnable;
    p->sd1_userEnable = r1->userEnable;
    p->sd1_ejpegEnable = r1->ejpegEnable;
    p->sd1_ujpegEnable = r1->ujpegEnable;
    p->sd2_ratioDrive = static_cast<int>(r2->ratioDrive);
    p->sd2_ratioPark = static_cast<int>(r2->ratioPark);
    p->sd2_ratioEvent = static_cast<int>(r2->ratioEvent);
    p->sd2_ratioManual = static_cast<int>(r2->ratioManual);
    p->sd2_numManual = static_cast<int>(r2->numManual);
    p->sd2_numEventJpeg = static_cast<int>(r2->numEventJpeg);
    p->sd2_numUserJpeg = static_cast<int>(r2->numUserJpeg);
    p->sd2_infEnable = r2->infEnable;
    p->sd2_evtEnable = r2->evtEnable;
    p->sd2_parkEnable = r2->parkEnable;
    p->sd2_userEnable = r2->userEnable;
    p->sd2_ejpegEnable = r2->ejpegEnable;
    p->sd2_ujpegEnable = r2->ujpegEnable;
    p->sd1_ratioParkEvt = static_cast<int>(r1->ratioParkEvent);
    p->sd1_parkEvtEnable = r1->parkEvtEnable;
    p->sd2_ratioParkEvt = static_cast<int>(r2->ratioParkEvent);
    p->sd2_parkEvtEnable = r2->parkEvtEnable;
}

static void RECORD_VVR_DumpFileManParam(const RECORD_FILEMAN_PARAM* p)
{
    // Name and value pairs let one loop print everything. The names are plain text, so a renamed
    // or added parameter has to be updated here as well.
    const struct {
        const char* name;
        int value;
    } fields[] = {
        {"fixedEnable", p->fixedEnable},         {"memoryManage", p->memoryManage},
        {"fixedDrv", p->fixedDrv[0]},            {"fixedEvt", p->fixedEvt[0]},
        {"fixedPark", p->fixedPark[0]},          {"fixedUser", p->fixedUser[0]},
        {"fixedJpeg", p->fixedJpeg[0]},          {"fixedParkEvt", p->fixedParkEvt[0]},
        {"sd1_ratioDrive", p->sd1_ratioDrive},   {"sd1_ratioPark", p->sd1_ratioPark},
        {"sd1_ratioEvent", p->sd1_ratioEvent},   {"sd1_ratioManual", p->sd1_ratioManual},
        {"sd1_numManual", p->sd1_numManual},     {"sd1_numEventJpeg", p->sd1_numEventJpeg},
        {"sd1_numUserJpeg", p->sd1_numUserJpeg}, {"sd1_infEnable", p->sd1_infEnable},
        {"sd1_evtEnable", p->sd1_evtEnable},     {"sd1_parkEnable", p->sd1_parkEnable},
        {"sd1_userEnable", p->sd1_userEnable},   {"sd1_ejpegEnable", p->sd1_ejpegEnable},
        {"sd1_ujpegEnable", p->sd1_ujpegEnable}, {"sd2_ratioDrive", p->sd2_ratioDrive},
        {"sd2_ratioPark", p->sd2_ratioPark},     {"sd2_ratioEvent", p->sd2_ratioEvent},
        {"sd2_ratioManual", p->sd2_ratioManual}, {"sd2_numManual", p->sd2_numManual},
        {"sd2_numEventJpeg", p->sd2_numEventJpeg}, {"sd2_numUserJpeg", p->sd2_numUserJpeg},
        {"sd2_infEnable", p->sd2_infEnable},     {"sd2_evtEnable", p->sd2_evtEnable},
        {"sd2_parkEnable", p->sd2_parkEnable},   {"sd2_userEnable", p->sd2_userEnable},
        {"sd2_ejpegEnable", p->sd2_ejpegEnable}, {"sd2_ujpegEnable", p->sd2_ujpegEnable},
        {"sd1_ratioParkEvt", p->sd1_ratioParkEvt}, {"sd1_parkEvtEnable", p->sd1_parkEvtEnable},
        {"sd2_ratioParkEvt", p->sd2_ratioParkEvt}, {"sd2_parkEvtEnable", p->sd2_parkEvtEnable},
    };
    for (const auto& f : fields) RECORD_VVR_Debug(3, "FileMan param.%-17s = %d\n", f.name, f.value);
}

// What one card's entries are made of.
typedef struct {
    // A kind gets an entry only if its switch is greater than 0.
    int infEnable, evtEnable, parkEnable, userEnable, ejpegEnable, ujpegEnable, parkEvtEnable;
    // Shares of the card for the looping and event kinds. A share of 0 leaves the kind out even
    // when it is enabled.
    int ratioDrive, ratioEvent, ratioPark, ratioParkEvt;
    // File counts for the kinds that are limited by number; unlike a share, a count of 0 does not
    // drop the entry.
    int numManual, numEventJpeg, numUserJpeg;
} RECORD_VVR_CARD;

// Writes one complete entry, so nothing of an earlier use of the same slot survives. The patterns
// and reserve names are the same for each kind; what differs comes in through the parameters.
static void RECORD_VVR_SetEntry(KLV_FILEMAN_INFO* e, const char* folder, int recMode, int allocType, int ratio,
                                uint64_t fileSize, uint64_t fileNum, uint64_t minFree, uint64_t kindSize,
                                int perFolder, int useRename, int (*recovery)(char*))
{
    memset(e, 0, sizeof(*e));
    snprintf(e->m_mainPath, sizeof(e->m_mainPath), "%s", folder);
    e->m_useNewfolder = 0;
    e->m_ratio = ratio;
    e->m_sizeAllocType = allocType;
    e->m_fileSize = fileSize;
    e->m_fileNum = fileNum;
    e->m_minFreeSize = minFree;
    e->m_fileNumPerFolder = perFolder;
    e->m_useRename = useRename;
    e->m_recMode = recMode;
    snprintf(e->m_folderPattern, sizeof(e->m_folderPattern), "%s", RECORD_VVR_FOLDER_PATTERN);
    snprintf(e->m_filePattern, sizeof(e->m_filePattern), "%s", RECORD_VVR_FILE_PATTERN);
    snprintf(e->m_reservePattern, sizeof(e->m_reservePattern), "%s", RECORD_VVR_RESERVE_PATTERN);
    snprintf(e->m_reserveExt, sizeof(e->m_reserveExt), "%s", RECORD_VVR_RESERVE_EXT);
    // Prefix length and digit count describe the reserve prefix copied below and the numbers that
    // follow it; the three belong together.
    e->m_reservePrefixLen = RECORD_VVR_RESERVE_PREFIX_LEN;
    e->m_reserveDigits = RECORD_VVR_RESERVE_DIGITS;
    snprintf(e->m_reservePrefix, sizeof(e->m_reservePrefix), "%s", RECORD_VVR_RESERVE_PREFIX);
    // The size of the kind is recorded here even where the file size above is passed as 0, as for
    // the shared kinds on the second card.
    e->m_reserveFileSize = kindSize;
    e->m_enableFileLoggin = 0;
    e->m_recovery = recovery;
}

// The entries of one card in their fixed order; a share kind without a
// share is overwritten by the next entry. Returns the count.
static int RECORD_VVR_BuildEntries(int card, const RECORD_FILEMAN_PARAM* p, const RECORD_VVR_CARD* c,
                                   KLV_FILEMAN_INFO* entries)
{
    // The first card differs in two ways: its Normal, Event and Motion entries carry a fixed file
    // size where the second card has 0, and its video entries have the recovery function where the
    // second card has null.
    int first = card == 0;
    int rename = p->fixedEnable > 0 ? 1 : 0;
    int (*recovery)(char*) = first ? RECORD_VVR_FileMan_Recovery : nullptr;
    // The sizes were unsigned before they were stored as int. Going through uint32_t restores
    // them: 3000000000 is held as -1294967296 and comes back as 3000000000, while a direct cast to
    // uint64_t would extend the sign into a huge number.
    uint64_t drv = static_cast<uint32_t>(p->fixedDrv[0]);
    uint64_t evt = static_cast<uint32_t>(p->fixedEvt[0]);
    uint64_t park = static_cast<uint32_t>(p->fixedPark[0]);
    uint64_t user = static_cast<uint32_t>(p->fixedUser[0]);
    uint64_t jpeg = static_cast<uint32_t>(p->fixedJpeg[0]);
    uint64_t parkEvt = static_cast<uint32_t>(p->fixedParkEvt[0]);
    int n = 0;
    if (c->infEnable > 0) {
        RECORD_VVR_SetEntry(&entries[n], "Normal", INF, KLV_FILEMAN_ALLOC_SHARE, c->ratioDrive, first ? drv : 0, 0,
                            drv, drv, RECORD_VVR_VIDEO_PER_FOLDER, rename, recovery);
        // The slot is kept only if there is a share. With Normal enabled at share 0 and Event at
        // 30, Normal is written to entries[0], n stays 0 and Event then replaces it. If nothing
        // follows, the leftover lies beyond the returned count.
        if (c->ratioDrive != 0) n++;
    }
    if (c->evtEnable > 0) {
        RECORD_VVR_SetEntry(&entries[n], "Event", EVENT, KLV_FILEMAN_ALLOC_SHARE, c->ratioEvent, first ? evt : 0, 0,
                            evt, evt, RECORD_VVR_VIDEO_PER_FOLDER, rename, recovery);
        if (c->ratioEvent != 0) n++;
    }
    if (c->parkEnable > 0) {
        RECORD_VVR_SetEntry(&entries[n], "Motion", PARK, KLV_FILEMAN_ALLOC_SHARE, c->ratioPark, first ? park : 0, 0,
                            park, park, RECORD_VVR_VIDEO_PER_FOLDER, rename, recovery);
        if (c->ratioPark != 0) n++;
    }
    // Limited by number, so the entry is kept whatever the share settings say. The count comes
    // from the settings and the ratio is 0.
    if (c->userEnable > 0) {
        RECORD_VVR_SetEntry(&entries[n], "Camcorder", MANUAL, KLV_FILEMAN_ALLOC_COUNT, 0, user,
                            static_cast<uint64_t>(c->numManual), user, user, RECORD_VVR_VIDEO_PER_FOLDER, rename,
                            recovery);
        n++;
    }
    // Stills ask for a fixed minimum of free space instead of one file size, hold more files per
    // folder than videos, and have no recovery function on either card.
    if (c->ejpegEnable > 0) {
        RECORD_VVR_SetEntry(&entries[n], "Ejpg", EVENT_JPG, KLV_FILEMAN_ALLOC_COUNT, 0, jpeg,
                            static_cast<uint64_t>(c->numEventJpeg), RECORD_VVR_IMAGE_MIN_FREE, jpeg,
                            RECORD_VVR_IMAGE_PER_FOLDER, rename, nullptr);
        n++;
    }
    if (c->ujpegEnable > 0) {
        RECORD_VVR_SetEntry(&entries[n], "Jpg", USER_JPG, KLV_FILEMAN_ALLOC_COUNT, 0, jpeg,
                            static_cast<uint64_t>(c->numUserJpeg), RECORD_VVR_IMAGE_MIN_FREE, jpeg,
                            RECORD_VVR_IMAGE_PER_FOLDER, rename, nullptr);
        n++;
    }
    // Comes last although it is a share kind, after the stills. With all seven kinds present it is
    // entries[6], so the caller's array needs at least seven elements, and entry positions do not
    // match the storage table rows.
    if (c->parkEvtEnable > 0) {
        RECORD_VVR_SetEntry(&entries[n], "Parking", PARK_EVENT, KLV_FILEMAN_ALLOC_SHARE, c->ratioParkEvt, 0, 0,
                            parkEvt, parkEvt, RECORD_VVR_VIDEO_PER_FOLDER, rename, recovery);
        if (c->ratioParkEvt != 0) n++;
    }
    return n;
}

static void RECORD_VVR_DumpEntries(const char* card, const KLV_FILEMAN_INFO* entries, int count)
{
    for (int i = 0; i < count; i++) {
        const KLV_FILEMAN_INFO* e = &entries[i];
        RECORD_VVR_Debug(3, "%s[%d].m_mainPath         - %s\n", card, i, e->m_mainPath);
        RECORD_VVR_Debug(3, "%s[%d].m_useNewfolder     - %d\n", card, i, e->m_useNewfolder);
        RECORD_VVR_Debug(3, "%s[%d].m_ratio            - %d\n", card, i, e->m_ratio);
        RECORD_VVR_Debug(3, "%s[%d].m_sizeAllocType    - %d\n", card, i, e->m_sizeAllocType);
        // The cast fits the %llu format on platforms where uint64_t is not unsigned long long.
        RECORD_VVR_Debug(3, "%s[%d].m_fileSize         - %llu\n", card, i,
                         static_cast<unsigned long long>(e->m_fileSize));
        RECORD_VVR_Debug(3, "%s[%d].m_fileNum          - %llu\n", card, i,
                         static_cast<unsigned long long>(e->m_fileNum));
        RECORD_VVR_Debug(3, "%s[%d].m_minFreeSize      - %llu\n", card, i,
                         static_cast<unsigned long long>(e->m_minFreeSize));
        RECORD_VVR_Debug(3, "%s[%d].m_fileNumPerFolder - %d\n", card, i, e->m_fileNumPerFolder);
        RECORD_VVR_Debug(3, "%s[%d].m_useRename        - %d\n", card, i, e->m_useRename);
        RECORD_VVR_Debug(3, "%s[%d].m_recMode          - %d\n", card, i, e->m_recMode);
    }
}

// Starts one card's file manager; 1 when the card needs formatting.
static int RECORD_VVR_FileMan_OpenCard(int card, const char* root, KLV_FILEMAN_INFO* entries, int count,
                                       KLV_FILEMAN_RESERVE* reservation, int* fileCount, int* answered,
                                       struct tm* newest, int* found)
{
    const char* name = card == 0 ? "SD1" : "SD2";
    // A card with no kind to record is skipped without an error: its slot stays null and the
    // result is 0, which lets a device run with a single configured card.
    if (count < 1) {
        RECORD_VVR_Debug(0, "KLV_FileMan_Init %s Skip. Total:%d\n", name, count);
        return 0;
    }
    RECORD_VVR_DumpEntries(card == 0 ? "filemanInfoSD1" : "filemanInfoSD2", entries, count);
    KLV_FILEMAN* handle = KLV_FileMan_Init(root, entries, count, 0, reservation);
    // Stored before the checks below, so that a manager whose card needs formatting is still held
    // and gets released by FileMan_DeInit.
    recordVVRStorage.fileMan[card] = handle;
    // A manager that did not start also gives 0 and leaves the slot null. The failure shows up
    // later, in SDInit, and only if neither card has a manager.
    if (handle == nullptr) {
        if (card == 0)
            RECORD_VVR_Debug(-1, "\033[33m\n\nKLV_FileMan_Init SD1 Fail!!. check SD card!\n\n\033[0m");
        else
            RECORD_VVR_Debug(-1, "KLV_FileMan_Init SD2 Fail!!. check SD2 is empty.\n");
        return 0;
    }
    // Leaves before the latest file and the file count are looked at, so such a card adds nothing
    // to either.
    if (KLV_FileMan_IsNeedFormat(handle) > 0) {
        RECORD_VVR_Debug(-1, "----------------------------------------\n");
        RECORD_VVR_Debug(-1, " FileMan Init - Error. %s need format. \n", name);
        RECORD_VVR_Debug(-1, "----------------------------------------\n");
        return 1;
    }
    // The latest file of the card feeds the time that SDInit sends out. A card without one changes
    // neither the newest time nor the found flag, but its file count is still taken below.
    const char* latest = KLV_FileMan_GetLatestFilePath(handle);
    if (latest != nullptr) {
        RECORD_VVR_Debug(0, "%s Filemanager last file:%s\n", name, latest);
        struct tm time;
        // A name without a time never becomes the newest time.
        if (RECORD_VVR_GetFileTime(latest, &time) == 0) {
            // The first time found is always accepted, because newest holds nothing useful until
            // then. After that a later or equal time replaces it: 10:00 from SD1 and 10:05 from
            // SD2 give 10:05, and the other way round 10:05 stays.
            if (!*found || RECORD_VVR_FileMan_TMCompare(newest, &time)) {
                RECORD_VVR_Debug(0, "RECORD_VVR_FileMan_Init() TMCompare not zero\n");
                *newest = time;
                *found = 1;
            } else {
                RECORD_VVR_Debug(0, "RECORD_VVR_FileMan_Init() TMCompare is zero\n");
            }
        }
    } else {
        RECORD_VVR_Debug(0, "%s Filemanager last file:NULL\n", name);
    }
    // The first card to answer replaces the preset limit and a second one adds to it. With 120
    // files on SD1 and 30 on SD2 the count goes from 9999 to 120 and then to 150.
    if (*answered)
        *fileCount += handle->m_totalFileCount;
    else
        *fileCount = handle->m_totalFileCount;
    *answered = 1;
    return 0;
}

// Opens both cards in turn and returns 1 if the first needs formatting, 2 if the second does, and
// 0 otherwise. 0 does not mean that a card is usable; SDInit checks the slots for that. The
// outputs newest and found have to be initialised by the caller, since they are only written when
// a dated file turns up. recordMode is only logged.
int RECORD_VVR_FileMan_Init(int recordMode, int* fileCount, struct tm* newest, int* found)
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    RECORD_FILEMAN_PARAM p;
    RECORD_VVR_FillFileManParam(&p, info);
    RECORD_VVR_Debug(0, "FileMan Init - Start(0x%x). Manage:%d, Fixed:%d\n", recordMode, p.memoryManage,
                     p.fixedEnable);
    RECORD_VVR_Debug(0, "SD1 ratio - Drive:%d, Event:%d, Park:%d, Manual:%d(%d), EJpeg:%d, UJpeg:%d\n",
                     p.sd1_ratioDrive, p.sd1_ratioEvent, p.sd1_ratioPark, p.sd1_ratioManual, p.sd1_numManual,
                     p.sd1_numEventJpeg, p.sd1_numUserJpeg);
    RECORD_VVR_Debug(0, "SD1 enable - Drive:%d, Event:%d, Park:%d, Manual:%d, EJpeg:%d, UJpeg:%d\n", p.sd1_infEnable,
                     p.sd1_evtEnable, p.sd1_parkEnable, p.sd1_userEnable, p.sd1_ejpegEnable, p.sd1_ujpegEnable);
    RECORD_VVR_Debug(0, "SD2 ratio - Drive:%d, Event:%d, Park:%d, Manual:%d(%d), EJpeg:%d, UJpeg:%d\n",
                     p.sd2_ratioDrive, p.sd2_ratioEvent, p.sd2_ratioPark, p.sd2_ratioManual, p.sd2_numManual,
                     p.sd2_numEventJpeg, p.sd2_numUserJpeg);
    RECORD_VVR_Debug(0, "SD2 enable - Drive:%d, Event:%d, Park:%d, Manual:%d, EJpeg:%d, UJpeg:%d\n", p.sd2_infEnable,
                     p.sd2_evtEnable, p.sd2_parkEnable, p.sd2_userEnable, p.sd2_ejpegEnable, p.sd2_ujpegEnable);
    const int mega = 1024 * 1024;
    RECORD_VVR_Debug(0, "size Drive:%d(%dM), Evt:%d(%dM), Park:%d(%dM), User:%d(%dM), Jpeg:%d(%dK)\n", p.fixedDrv[0],
                     p.fixedDrv[0] / mega, p.fixedEvt[0], p.fixedEvt[0] / mega, p.fixedPark[0], p.fixedPark[0] / mega,
                     p.fixedUser[0], p.fixedUser[0] / mega, p.fixedJpeg[0], p.fixedJpeg[0] / 1024);
    RECORD_VVR_Debug(0, "Park Event ratio - SD1:%d(%d), SD2:%d(%d), size:%d(%dM)\n", p.sd1_ratioParkEvt,
                     p.sd1_parkEvtEnable, p.sd2_ratioParkEvt, p.sd2_parkEvtEnable, p.fixedParkEvt[0],
                     p.fixedParkEvt[0] / mega);
    *fileCount = RECORD_VVR_FILE_NUM;
    // Tells OpenCard whether fileCount still holds the preset value or already the count of a
    // card.
    int answered = 0;

    KLV_FILEMAN_RESERVE reservation;
    // Space for My Folder is set aside on the first card only; the second card is opened with a
    // null reservation.
    memset(&reservation, 0, sizeof(reservation));
    snprintf(reservation.name, sizeof(reservation.name), "%s", RECORD_VVR_MYFOLDER);
    reservation.size = RECORD_VVR_Create_MyFolder();

    KLV_FILEMAN_INFO entries[RECORD_VVR_FILE_ROWS];
    // Filled by position, so the values have to follow the field order of RECORD_VVR_CARD exactly.
    // As the fields are all int, the compiler would not notice two that were swapped.
    RECORD_VVR_CARD sd1 = {p.sd1_infEnable,   p.sd1_evtEnable,   p.sd1_parkEnable, p.sd1_userEnable,
                           p.sd1_ejpegEnable, p.sd1_ujpegEnable, p.sd1_parkEvtEnable,
                           p.sd1_ratioDrive,  p.sd1_ratioEvent,  p.sd1_ratioPark,  p.sd1_ratioParkEvt,
                           p.sd1_numManual,   p.sd1_numEventJpeg, p.sd1_numUserJpeg};
    int count = RECORD_VVR_BuildEntries(0, &p, &sd1, entries);
    // When the first card needs formatting the function returns at once: the second card is not
    // opened and the removal callback is not installed.
    if (RECORD_VVR_FileMan_OpenCard(0, RECORD_VVR_SD1_ROOT, entries, count, &reservation, fileCount, &answered,
                                    newest, found) > 0)
        return 1;

    RECORD_VVR_CARD sd2 = {p.sd2_infEnable,   p.sd2_evtEnable,   p.sd2_parkEnable, p.sd2_userEnable,
                           p.sd2_ejpegEnable, p.sd2_ujpegEnable, p.sd2_parkEvtEnable,
                           p.sd2_ratioDrive,  p.sd2_ratioEvent,  p.sd2_ratioPark,  p.sd2_ratioParkEvt,
                           p.sd2_numManual,   p.sd2_numEventJpeg, p.sd2_numUserJpeg};
    count = RECORD_VVR_BuildEntries(1, &p, &sd2, entries);
    if (RECORD_VVR_FileMan_OpenCard(1, RECORD_VVR_SD2_ROOT, entries, count, nullptr, fileCount, &answered, newest,
                                    found) > 0)
        return 2;

    // The callback is set once for both cards, and only if at least one manager is running.
    if (recordVVRStorage.fileMan[0] != nullptr || recordVVRStorage.fileMan[1] != nullptr)
        KLV_FileMan_SetRecFileRemovedCB(RECORD_VVR_RecRemovedCallback);
    RECORD_VVR_Debug(0, "FileMan Init - End(fileCount:%d)\n", *fileCount);
    return 0;
}

// The preallocated-file list instead of the card file manager.
static int RECORD_VVR_SFAT_Open(const KDCAPTURE_INFO* info)
{
    VFLIST_STORAGE selection;
    memset(&selection, 0, sizeof(selection));
    snprintf(selection.mountPath[0], sizeof(selection.mountPath[0]), "%s", RECORD_VVR_SD1_ROOT);
    snprintf(selection.mountPath[1], sizeof(selection.mountPath[1]), "%s", RECORD_VVR_SD2_ROOT);
    VFLIST_FOLDER folders[5];
    memset(folders, 0, sizeof(folders));
    // The five video kinds with their file sizes. Stills are not part of the list; in this mode
    // SFAT_JPGGetFileName places them in My Folder.
    const struct {
        int type;
        const char* folder;
        uint32_t size;
    } list[5] = {{INF, "Normal", info->fixedSize.fixedDrv[0]},
                 {EVENT, "Event", info->fixedSize.fixedEvt[0]},
                 {PARK, "Motion", info->fixedSize.fixedPark[0]},
                 {MANUAL, "Camcorder", info->fixedSize.fixedUser[0]},
                 {PARK_EVENT, "Parking", info->fixedSize.fixedParkEvt[0]}};
    for (int i = 0; i < 5; i++) {
        folders[i].recType = list[i].type;
        snprintf(folders[i].folderName, sizeof(folders[i].folderName), "%s", list[i].folder);
        folders[i].fileSize = list[i].size;
    }
    vflist_open(&selection, 1, folders, 5, "avi");
    return 0;
}

// Picks one of two storage modes. If vflist_supported gives 0, the card file manager is started
// and the time of the newest file is sent out; any other value opens the preallocated-file list
// and returns before all of that. A positive result means that a card needs formatting, and -1
// that no card has a manager.
int RECORD_VVR_SDInit(int recordMode, BB_STRUCT_TM rtcTm, int* fileCount)
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    int mode = vflist_supported(0);
    // Recovery has to come before the list is opened, and it runs only for mode 2.
    if (mode == 2) RECORD_VVR_SFAT_Recovery(RECORD_VVR_SD1_ROOT);
    if (mode != 0) return RECORD_VVR_SFAT_Open(info);

    RECORD_VVR_Debug(3, "SD Init - Start(0x%x)\n", recordMode);
    // A repeated call changes nothing and reports success. To open the cards again, FileMan_DeInit
    // has to empty the slots first, which Init does.
    if (recordVVRStorage.fileMan[0] != nullptr || recordVVRStorage.fileMan[1] != nullptr) {
        RECORD_VVR_Debug(-1, "FileMan is already initialized.\n");
        return 0;
    }
    // This copy is for the log only; FileMan_Init fills its own from the same settings.
    RECORD_FILEMAN_PARAM p;
    RECORD_VVR_FillFileManParam(&p, info);
    RECORD_VVR_DumpFileManParam(&p);

    char cameras[KDCAPTURE_CHANNEL_MAX][32];
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        const char* size = RECORD_VVR_GetResolutionName(ch);
        snprintf(cameras[ch], sizeof(cameras[ch]), "%dth Cam %s", ch, size != nullptr ? size : "NON");
    }
    // Four names are printed by index, so KDCAPTURE_CHANNEL_MAX has to be at least 4.
    RECORD_VVR_Debug(0, "\033[1m\033[31m<< %s + %s + %s + %s Fixed >>\n\033[0m", cameras[0], cameras[1], cameras[2],
                     cameras[3]);

    struct tm newest;
    memset(&newest, 0, sizeof(newest));
    int found = 0;
    // The disk manager calls enclose the card opening, and the stop is reached whatever
    // FileMan_Init returns.
    RecordStartDiskManager();
    int result = RECORD_VVR_FileMan_Init(recordMode, fileCount, &newest, &found);
    RecordStopDiskManager();

    if (found)
        RECORD_VVR_Debug(0, "Last file time : %4d-%02d-%02d %02d:%02d:%02d\n", newest.tm_year + 1900,
                         newest.tm_mon + 1, newest.tm_mday, newest.tm_hour, newest.tm_min, newest.tm_sec);
    // Sent in both cases and before the result is examined, so the receiver also hears about it
    // when a card needs formatting. A null time says that no dated file was found.
    RecordAppIPCRtcCommand(IPC_MSG_ID_KDMAIN_ENCODING_RTC_UPDATE, found ? &newest : nullptr);

    if (result > 0) {
        RECORD_VVR_Debug(-1, "SD Init - Error. Need Format(%d)\n", result);
    } else if (result < 0) {
        RECORD_VVR_Debug(-1, "SD Init - Error. Check SD card(%d)\n", result);
    } else if (recordVVRStorage.fileMan[0] == nullptr && recordVVRStorage.fileMan[1] == nullptr) {
        // Reached when FileMan_Init gave 0 but both slots are empty, either because the managers
        // failed to start or because no card had a kind to record.
        RECORD_VVR_Debug(-1, "check out storage\n");
        RECORD_VVR_Debug(-1, "SD Error. Check or Format SD\n");
        return -1;
    } else {
        RECORD_VVR_Debug(3, "SD Init - End(fileCount:%d)\n", *fileCount);
    }
    return result;
}

// ---- removal notice ----

// A recording of `type` directly inside its own folder of the first card:
// "/mnt/mmc/<folder>/<time>_<letter>.avi", nothing climbing out of it.
static int RECORD_VVR_IsCardRecording(int type, const char* path)
{
    // The folder to compare with comes from the type, so a path in "Event" that is announced as
    // INF is refused.
    const RECORD_VVR_KIND* kind = RECORD_VVR_KindOf(type);
    if (kind == nullptr || strcmp(kind->extension, "avi") != 0) return 0;
    char folder[RECORD_VVR_NAME_MAX];
    // The closing slash is part of the comparison; without it a folder such as "Normal2" would
    // pass as "Normal".
    int length = snprintf(folder, sizeof(folder), "%s/%s/", RECORD_VVR_SD1_ROOT, kind->folder);
    if (strncmp(path, folder, length) != 0) return 0;
    const char* name = path + length;
    // With the prefix matched and no further slash allowed, the rest can be neither a subfolder
    // nor a step upwards through "..".
    if (strchr(name, '/') != nullptr) return 0;
    // The name as the recorder makes it: time, "_", one capital letter, ".avi".
    struct tm time;
    memset(&time, 0, sizeof(time));
    const char* rest = strptime(name, "%Y%m%d-%Hh%Mm%Ss", &time);
    // strptime also accepts numbers with fewer digits. Requiring 18 consumed characters, 9 for the
    // date with its dash and 3 each for hour, minute and second, rejects a stamp with 9h05m07s,
    // which would take only 17.
    if (rest == nullptr || rest != name + 18) return 0;
    // The tests run from left to right and stop at the first mismatch, so a name that ends early
    // is not read past its terminator. Comparing the remainder as a whole also rejects extra text
    // after .avi.
    return rest[0] == '_' && rest[1] >= 'A' && rest[1] <= 'Z' && strcmp(rest + 2, ".avi") == 0;
}

// Handles the notice that a recording has been deleted, by telling the first card's manager to
// close its record of the file. Returns 1 when the manager was told, and 0 when the notice was
// refused or no manager is running.
int RECORD_VVR_RecRemove(const REMOVE_FILE_INFO* info)
{
    // The path arrives in a fixed-size field that may be filled to its last byte. The copy is one
    // byte longer and always terminated, so the string functions below cannot run past the end.
    char path[sizeof(info->path) + 1];
    memcpy(path, info->path, sizeof(info->path));
    path[sizeof(info->path)] = '\0';
    RECORD_VVR_Debug(0, "RECORD_VVR_RecRemove(%d) type:%d, ch:%d, path:%s\n", RECORD_VVR_IsFastStop(), info->type,
                     info->ch, path);
    int type = info->type;
    int known = type == INF || type == EVENT || type == PARK || type == MANUAL || type == PARK_EVENT;
    // Only a recording of the card's recording folders is forgotten; the
    // screen cannot make the manager drop any other file.
    if (!known || !RECORD_VVR_IsCardRecording(type, path)) {
        RECORD_VVR_Debug(-1, "RECORD_VVR_RecRemove Err. type:%d, ch:%d, path:%s\n", type, info->ch, path);
        return 0;
    }
    // The first card is enough, because IsCardRecording accepts only paths below the root of that
    // card.
    KLV_FILEMAN* handle = recordVVRStorage.fileMan[0];
    if (handle == nullptr || handle->CloseFile == nullptr) return 0;
    handle->CloseFile(handle, type, path, "avi", info->ch, 1);
    return 1;
}

// ---- teardown ----

void RECORD_VVR_FileMan_DeInit()
{
    RECORD_VVR_Debug(3, "FileMan DeInit - Start\n");
    for (int card = 0; card < RECORD_VVR_STORAGE_MAX; card++) {
        // Empty slots are skipped and released ones set to null, so the function can be called
        // repeatedly. Init depends on this, as it calls it even when no card was ever opened.
        if (recordVVRStorage.fileMan[card] == nullptr) continue;
        KLV_FileMan_DeInit(recordVVRStorage.fileMan[card]);
        recordVVRStorage.fileMan[card] = nullptr;
    }
    RECORD_VVR_Debug(3, "FileMan DeInit - End\n");
}

// Shuts everything down in a fixed order: the recorder handle, the framework, and then the card
// managers. The storage table keeps its contents until the next Init.
void RECORD_VVR_DeInit()
{
    RECORD_VVR_Debug(3, "DeInit - Start\n");
    if (recordVVRStorage.handle != nullptr) {
        QMRBB_Deinit(recordVVRStorage.handle);
        // Without this a second DeInit, or an Init that follows, would release the same handle
        // again.
        recordVVRStorage.handle = nullptr;
    }
    qmr_deinit();
    sysenv_unload();
    RECORD_VVR_FileMan_DeInit();
    // Comes after the managers are closed, so that whatever they wrote while closing is flushed to
    // the card too.
    sync();
    RECORD_VVR_Debug(3, "DeInit - End\n");
}
