// Service and debug options of the recorder: the option files read at start,
// the ISP tuning version, the recording script thread.
#include <dirent.h>
#include <fnmatch.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "platform_util.h"
#include "record.h"
#include "record_option.h"
#include "record_vvr.h"

// Keeps two pieces of static state, the start options and the script, behind plain functions.
// RecordStartOptionCheck fills the options from files in the configuration folder, and until it
// runs the getters report everything as off. The ISP debug mode then gates the tuning version
// lookup, which searches a card folder before a built-in one and stores the text it finds.
// Separately, a payload handed to RecordAutoRecChangeStart is copied into a buffer and played in a
// loop by one thread, which starts and stops recordings until it is told to end. The last part
// logs a snapshot of the shared capture information field by field.
#define RECORD_ISP_CARD_FOLDER "/mnt/mmc/isp_config/"
#define RECORD_ISP_WDR_FOLDER "/mnt/blackbox/bin/isp-ini/wdr"
#define RECORD_ISP_LINEAR_FOLDER "/mnt/blackbox/bin/isp-ini/linear"
#define RECORD_ISP_VERSION_PATTERN "*ver*.txt"
// Counts the folder levels entered below the starting folder. At depth 0 names are still matched,
// but no further folder is opened.
#define RECORD_ISP_SEARCH_DEPTH 8
#define RECORD_PATH_MAX 512

// Static storage starts as zero, so every option is off and no version is known before the first
// check. The ISP mode is atomic because it also has a setter that can change it after start; the
// AHD mode and the clocks are written only by RecordStartOptionCheck.
static struct {
    std::atomic<int> ispDebugMode;
    int ahdDebugMode;
    int customClockSet;
    // An entry of 0 means no usable clock was given for that position.
    int customClock[RECORD_CODEC_CLK_MAX];
    // An empty string means no version has been read yet. Callers receive a pointer to this array,
    // so a later successful reload changes the text they hold.
    char ispTuningVersion[RECORD_ISP_VERSION_MAX];
} recordOption;

// Builds the board path only; callers still pass it through BoardPath before touching the file
// system. A result longer than the buffer is cut to size - 1 characters.
static void RecordConfigPath(char* path, size_t size, const char* name)
{
    snprintf(path, size, "%s/%s/%s", RECORD_CONFIG_ROOT, RECORD_CONFIG_FOLDER, name);
}

// Only the presence of the file counts: an empty file switches the option on just as well, and its
// content is never read.
static int RecordConfigExists(const char* name)
{
    char path[RECORD_PATH_MAX];
    RecordConfigPath(path, sizeof(path), name);
    return access(BoardPath(path).c_str(), F_OK) == 0 ? 1 : 0;
}

// A clock from 101 to 9999 is rounded up to the next multiple of 24; any
// other value means none.
static int RecordCodecClock(long value)
{
    // Text that is not a number also ends up here, because strtol gives 0 for it.
    if (value < 101 || value > 9999) return 0;
    // Adding 23 before the integer division rounds up: 101 gives 124 / 24 = 5, so 120; 120 stays
    // 120; 121 gives 144. The result can pass the input limit, as 9999 becomes 10008.
    return static_cast<int>((value + 23) / 24 * 24);
}

// Sets all start options from the files, replacing an ISP mode set earlier through
// Record_set_isp_debug_mode. A missing clock file is normal and leaves the custom clocks unset.
void RecordStartOptionCheck()
{
    recordOption.ispDebugMode = RecordConfigExists("isp_debug.txt");
    RecordLog(0, ">>>>>>>record_isp_debug_mode:%d<<<<<<<<\n", recordOption.ispDebugMode.load());
    recordOption.ahdDebugMode = RecordConfigExists("ahd_debug.txt");
    RecordLog(0, ">>>>>>>record_ahd_debug_mode:%d<<<<<<<<\n", recordOption.ahdDebugMode);

    // Cleared before the file is opened, so a repeated call after the file has gone does not keep
    // the old clocks.
    recordOption.customClockSet = 0;
    memset(recordOption.customClock, 0, sizeof(recordOption.customClock));
    char path[RECORD_PATH_MAX];
    RecordConfigPath(path, sizeof(path), "codec-clk.txt");
    FILE* file = fopen(BoardPath(path).c_str(), "r");
    if (file == nullptr) return;
    char line[128];
    int lines = 0;
    // The line position selects the entry, so a blank or invalid line still uses up a slot as 0.
    // Lines "200", "" and "150" give 216, 0 and 168. A line over 127 characters is read in pieces,
    // each taking its own slot.
    while (lines < RECORD_CODEC_CLK_MAX && fgets(line, sizeof(line), file) != nullptr) {
        recordOption.customClock[lines] = RecordCodecClock(strtol(line, nullptr, 10));
        lines++;
    }
    fclose(file);
    // One line is enough to mark the clocks as set, even if its value was rejected, so a caller
    // must still expect 0 from RecordGetCustomCodecCLK. The log reads four entries, which requires
    // RECORD_CODEC_CLK_MAX to be at least 4.
    if (lines > 0) {
        recordOption.customClockSet = 1;
        RecordLog(0, "\033[33mCodec Clock Set: %d, %d, %d, %d\033[0m\n", recordOption.customClock[0],
                  recordOption.customClock[1], recordOption.customClock[2], recordOption.customClock[3]);
    }
}

int Record_get_isp_debug_mode()
{
    return recordOption.ispDebugMode;
}

void Record_set_isp_debug_mode(int value)
{
    // The value is stored as given, but Record_isp_tuning_ver_reload works only when it is exactly
    // 1.
    recordOption.ispDebugMode = value;
}

int Record_get_ahd_debug_mode()
{
    return recordOption.ahdDebugMode;
}

int RecordIsCustomClockSet()
{
    return recordOption.customClockSet;
}

int RecordGetCustomCodecCLK(int i)
{
    // An index outside the array falls back to the first clock instead of reporting an error.
    if (i < 0 || i >= RECORD_CODEC_CLK_MAX) return recordOption.customClock[0];
    return recordOption.customClock[i];
}

// Looks for version files under a folder the way "find DIR -name PATTERN"
// would, without a shell: the folder may lie on the card. Counts the matches
// and keeps the first one's board path.
static void RecordFindVersionFile(const char* folder, int depth, char* found, size_t size, int* count)
{
    // A folder that cannot be opened simply adds no matches, and the search goes on elsewhere.
    // BoardPath is applied only at the file system calls, so the paths built and passed down stay
    // board paths and are not mapped twice.
    DIR* dir = opendir(BoardPath(folder).c_str());
    if (dir == nullptr) return;
    while (struct dirent* entry = readdir(dir)) {
        // Following these two entries would search the same folder again and climb into its
        // parent.
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        char path[RECORD_PATH_MAX];
        size_t length = strlen(folder);
        // The slash is added only where the folder lacks one: the card folder ends with it, the
        // built-in folders and the subfolders do not.
        int written = snprintf(path, sizeof(path), "%s%s%s", folder,
                               length > 0 && folder[length - 1] == '/' ? "" : "/", entry->d_name);
        // A path that was cut short would name a different file, so the entry is skipped.
        if (written < 0 || written >= static_cast<int>(sizeof(path))) continue;
        // The match looks at the bare name and is case-sensitive: "isp_ver_2.txt" fits, "VER.txt"
        // does not. The type is not checked, so a folder with a fitting name counts too. Only the
        // first path is kept, since the caller uses it only when the count is 1.
        if (fnmatch(RECORD_ISP_VERSION_PATTERN, entry->d_name, 0) == 0) {
            if (*count == 0) snprintf(found, size, "%s", path);
            (*count)++;
        }
        struct stat info;
        // lstat does not follow symbolic links, so a link to a folder is not entered and cannot
        // lead the search in a circle. The depth limit also bounds the recursion, where each level
        // holds its own path buffer and open folder.
        if (depth > 0 && lstat(BoardPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            RecordFindVersionFile(path, depth - 1, found, size, count);
    }
    closedir(dir);
}

// Finds the single version file, stores its first line and returns the stored text. Every failure
// returns null but leaves an earlier version in place, so Record_isp_tuning_ver_get can still
// return one after a failed reload.
const char* Record_isp_tuning_ver_reload(int wdr)
{
    if (recordOption.ispDebugMode != 1) return nullptr;
    // The order sets the priority: the card folder comes first, and wdr only chooses which
    // built-in folder is the alternative.
    const char* folders[2] = {RECORD_ISP_CARD_FOLDER, wdr ? RECORD_ISP_WDR_FOLDER : RECORD_ISP_LINEAR_FOLDER};
    for (const char* folder : folders) {
        if (access(BoardPath(folder).c_str(), F_OK) != 0) continue;
        // RecordFindVersionFile cannot tell an unreadable folder from an empty one, so this is
        // tested here. Only a missing or unreadable folder leads on to the next; once one opens,
        // each path below returns. A card folder without a version file therefore hides the
        // built-in one.
        DIR* probe = opendir(BoardPath(folder).c_str());
        if (probe == nullptr) continue;
        closedir(probe);
        char found[RECORD_PATH_MAX] = "";
        int count = 0;
        RecordFindVersionFile(folder, RECORD_ISP_SEARCH_DEPTH, found, sizeof(found), &count);
        // Only one version file names the tuning; none or several name nothing.
        if (count != 1) {
            RecordLog(3, "ISP tuning version: %d files match in %s\n", count, folder);
            return nullptr;
        }
        FILE* file = fopen(BoardPath(found).c_str(), "r");
        if (file == nullptr) return nullptr;
        // The line is read into a local array first, so a failed read does not damage the stored
        // version. fgets takes at most RECORD_ISP_VERSION_MAX - 1 characters and keeps a newline
        // if it reaches one.
        char text[RECORD_ISP_VERSION_MAX];
        char* line = fgets(text, sizeof(text), file);
        fclose(file);
        if (line == nullptr) return nullptr;
        // Copies the whole array, so both arrays must keep the same size.
        memcpy(recordOption.ispTuningVersion, text, sizeof(text));
        printf("\033[32mISP Tuning Version: %s\033[0m\n", recordOption.ispTuningVersion);
        return recordOption.ispTuningVersion;
    }
    return nullptr;
}

const char* Record_isp_tuning_ver_get()
{
    // Does not look at the debug mode: a version loaded earlier is still returned after the mode
    // is switched off.
    return recordOption.ispTuningVersion[0] != '\0' ? recordOption.ispTuningVersion : nullptr;
}

// No test regions are defined.
int RecordTestROIGetNum()
{
    return 0;
}

int RecordTestROIGetNth(int n, int* a, int* b, int* c)
{
    // The output values are left unwritten, so a caller must check the result before using them.
    return -1;
}

// ---- recording script ----

#define RECORD_SCRIPT_BUFFER_SIZE IPC_MESSAGE_DATA_MAX
// The payload starts with two 32-bit words, the step count and the index of the first step to run.
// Steps of 12 bytes follow, each an 8-byte name and a 32-bit number of seconds. Step 2 thus starts
// at 8 + 12 * 2 = 32, with its seconds at 40.
#define RECORD_SCRIPT_HEADER 8
#define RECORD_SCRIPT_STEP 12
#define RECORD_SCRIPT_NAME 8
// A tenth of a second; the wait of a step is cut into pieces of this length so that a stop request
// is noticed soon.
#define RECORD_SCRIPT_TICK_US 100000

// The buffer and the step count change only while no script thread exists, which is why the thread
// reads them without a lock. The run flag is atomic because it is cleared while the thread is
// testing it. The started flag means there is a thread to join; it has no protection of its own,
// so start and stop calls must not overlap.
static struct {
    unsigned char* buffer;   // allocated once, room for a whole payload
    int steps;               // steps the payload holds
    std::atomic<int> run;
    int started;
    pthread_t thread;
} recordScript;

static int32_t RecordScriptWord(int offset)
{
    int32_t value;
    // Copying the bytes avoids any alignment demand on the buffer. The word is taken in the byte
    // order of the processor, and the offset must leave four bytes inside the buffer.
    memcpy(&value, recordScript.buffer + offset, sizeof(value));
    return value;
}

// The name buffer needs RECORD_SCRIPT_NAME + 1 bytes, because a name filling all 8 bytes carries
// no terminator in the payload. The index must be below the number of steps held.
static void RecordScriptStep(int index, char* name, int* seconds)
{
    int offset = RECORD_SCRIPT_HEADER + RECORD_SCRIPT_STEP * index;
    memcpy(name, recordScript.buffer + offset, RECORD_SCRIPT_NAME);
    name[RECORD_SCRIPT_NAME] = '\0';
    *seconds = RecordScriptWord(offset + RECORD_SCRIPT_NAME);
}

// Plays the steps in order from the requested one and wraps round until either run flag drops. It
// relies on RecordAutoRecChangeStart having made sure that there is at least one step.
static void* RecordAutoRecChangeThread(void* arg)
{
    int count = RecordScriptWord(0);
    // The count is whatever the sender wrote, so it is limited to the steps that really arrived: a
    // count of 5 in a 32-byte payload becomes (32 - 8) / 12 = 2.
    if (count > recordScript.steps) count = recordScript.steps;
    int index = RecordScriptWord(4);
    // A start index outside the script begins at the first step.
    if (index < 0 || index >= count) index = 0;
    while (recordContext.threadRun && recordScript.run) {
        char name[RECORD_SCRIPT_NAME + 1];
        int seconds = 0;
        RecordScriptStep(index, name, &seconds);
        RecordLog(0, "AUTO-REC-CHANGE --------------\n");
        RecordLog(0, "AUTO-REC-CHANGE  %s : %d sec\n", name, seconds);
        RecordLog(0, "AUTO-REC-CHANGE --------------\n");
        // Names must match exactly, including case. An unknown name triggers nothing but still
        // waits its time, so it acts as a pause.
        if (strcmp(name, "INF") == 0)
            RECORD_VVR_Drive_Start();
        else if (strcmp(name, "EVT") == 0)
            RECORD_VVR_EventStart(1);
        else if (strcmp(name, "MAN") == 0)
            RECORD_VVR_EventStart(3);
        else if (strcmp(name, "PRK") == 0)
            RECORD_VVR_Drive_Stop();
        else if (strcmp(name, "MOT") == 0)
            RECORD_VVR_EventStart(2);
        // At least one tick per step, so a script of zero-second steps
        // cannot spin; the flags are seen within a tick.
        long ticks = seconds > 0 ? static_cast<long>(seconds) * (1000000 / RECORD_SCRIPT_TICK_US) : 1;
        // Three seconds make 3 * 10 = 30 ticks. Both flags are tested before every tick, so a long
        // step ends early when the recorder or the script stops.
        for (long t = 0; t < ticks && recordContext.threadRun && recordScript.run; t++) usleep(RECORD_SCRIPT_TICK_US);
        index++;
        if (index >= count) index = 0;
    }
    return nullptr;
}

// Returns only once the thread has ended, which can take a tick plus the time of a recording call
// in progress. It must not be called from the script thread, which would then wait for itself. If
// the thread already left because the recorder stopped, started is still set and the join releases
// it.
void RecordAutoRecChangeStop()
{
    if (!recordScript.started) return;
    recordScript.run = 0;
    pthread_join(recordScript.thread, nullptr);
    recordScript.started = 0;
}

// Replaces any running script with the given payload. Since the old one is stopped first, an empty
// or unusable payload works as a plain stop.
void RecordAutoRecChangeStart(const void* data, int size)
{
    // Must come before any change to the buffer, because the old thread reads its steps straight
    // from it.
    RecordAutoRecChangeStop();
    if (recordScript.buffer == nullptr)
        recordScript.buffer = static_cast<unsigned char*>(bbMemAlloc(RECORD_SCRIPT_BUFFER_SIZE));
    // Without memory no thread is started; the pointer stays null, so the next call tries the
    // allocation again.
    if (recordScript.buffer == nullptr) return;
    if (size < 0) size = 0;
    if (size > RECORD_SCRIPT_BUFFER_SIZE) size = RECORD_SCRIPT_BUFFER_SIZE;
    // Bytes beyond the new payload read as zero, so nothing of an earlier, longer script remains
    // and a payload with no data yields a count of 0.
    memset(recordScript.buffer, 0, RECORD_SCRIPT_BUFFER_SIZE);
    if (data != nullptr && size > 0) memcpy(recordScript.buffer, data, size);
    // Only complete steps count: 45 bytes give 37 / 12 = 3 steps, and the last byte is ignored.
    recordScript.steps = size > RECORD_SCRIPT_HEADER ? (size - RECORD_SCRIPT_HEADER) / RECORD_SCRIPT_STEP : 0;
    int count = RecordScriptWord(0);
    if (count < 1 || recordScript.steps < 1) {
        RecordLog(-1, "AUTO-REC-CHANGE no step to run(count:%d, size:%d)\n", count, size);
        return;
    }
    // Set before the thread is created, since the thread tests the flag at once and would
    // otherwise leave without running a step.
    recordScript.run = 1;
    int result = pthread_create(&recordScript.thread, nullptr, RecordAutoRecChangeThread, nullptr);
    if (result != 0) {
        recordScript.run = 0;
        RecordLog(-1, "AUTO-REC-CHANGE - create error:%d(%s)\n", result, strerror(result));
        return;
    }
    // Set only after the creation succeeded, so that RecordAutoRecChangeStop never joins a thread
    // that does not exist.
    recordScript.started = 1;
}

// ---- record dump ----

static void RecordDumpValue(const char* field, long long value)
{
    // The name is padded to 20 characters to line up the values; a longer name is not cut and
    // pushes its value to the right.
    RecordLog(3, "kdCaptureInfo.%-20s= %lld\n", field, value);
}

// The width is the element size in bytes and must fit the real type of the array: 1 reads unsigned
// bytes, anything else is read as 32-bit integers.
static void RecordDumpArray(const char* field, const void* values, int width, int count)
{
    for (int i = 0; i < count; i++) {
        char name[128];
        // Limiting the name to 96 characters leaves room for the index and its brackets, so the
        // index is never cut off.
        snprintf(name, sizeof(name), "%.96s[%d]", field, i);
        long long value = 0;
        if (width == 1) value = static_cast<const uint8_t*>(values)[i];
        else value = static_cast<const int32_t*>(values)[i];
        RecordDumpValue(name, value);
    }
}

static void RecordDumpWindow(const char* field, const PIP_WINDOW* w)
{
    // Pairs each label with its value so that one loop can print them; a new window field needs
    // only another entry here.
    const struct {
        const char* name;
        int value;
    } fields[] = {{"startx", w->startx}, {"starty", w->starty}, {"width", w->width},
                  {"height", w->height}, {"enable", w->enable}, {"flip", w->flip},
                  {"top", w->top},       {"lr", w->lr},         {"zoom", w->zoom}};
    for (const auto& f : fields) {
        char name[128];
        snprintf(name, sizeof(name), "%.96s.%s", field, f.name);
        RecordDumpValue(name, f.value);
    }
}

// Logs at level 3 without testing the level first; RecordPrintInfo is the variant that does.
void RecordDumpInfo()
{
    // A copy taken under the recorder lock: the IPC thread writes some words meanwhile.
    KDCAPTURE_INFO copy;
    RecordLock();
    memcpy(&copy, GetRecordInfo(), sizeof(copy));
    // Released before the logging starts, so the lock is held only for the copy and not for the
    // long run of output.
    RecordUnlock();
    const KDCAPTURE_INFO* info = &copy;
    const KDCAPTURE_TIMELAPSE* t = &info->timelapse;
    char name[96];
    RecordLog(3, "kdCaptureInfo.version             = %s\n", info->version);
    RecordDumpValue("recordMode", info->recordMode);
    RecordDumpValue("realParkMode", info->realParkMode);
    RecordDumpValue("recordStatus", info->recordStatus);
    RecordDumpValue("eventStatus", info->eventStatus);
    RecordDumpValue("snapshotStatus", info->snapshotStatus);
    // The label differs from the field: the logged rearCount is the value of rearTotal.
    RecordDumpValue("rearCount", info->rearTotal);
    RecordDumpArray("rearConnect", info->rearConnect, 1, KDCAPTURE_REAR_MAX);
    RecordDumpArray("rearIndex", info->rearIndex, 1, KDCAPTURE_REAR_MAX);
    RecordDumpArray("rearResolution", info->rearResolution, 4, KDCAPTURE_REAR_MAX);
    RecordDumpValue("timelapse.timelapseDrive", t->timelapseDrive);
    RecordDumpValue("timelapse.timelapsePark", t->timelapsePark);
    RecordDumpArray("timelapse.timelapseDriveCapFPS", t->timelapseDriveCapFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("timelapse.timelapseParkCapFPS", t->timelapseParkCapFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("timelapse.timelapseDriveEncFPS", t->timelapseDriveEncFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("timelapse.timelapseParkEncFPS", t->timelapseParkEncFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("timelapse.timelapseDrivePlayFPS", t->timelapseDrivePlayFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("timelapse.timelapseParkPlayFPS", t->timelapseParkPlayFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("timelapse.timelapseDriveGOP", t->timelapseDriveGOP, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("timelapse.timelapseParkGOP", t->timelapseParkGOP, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("timelapse.timelapseDrivePCnt", t->timelapseDrivePCnt, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("timelapse.timelapseParkPCnt", t->timelapseParkPCnt, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpValue("timelapse.timelapseDriveDuration", t->timelapseDriveDuration);
    RecordDumpValue("timelapse.timelapseParkDuration", t->timelapseParkDuration);
    RecordDumpValue("motion.frontMotionSense", info->motion.frontMotionSense);
    RecordDumpArray("motion.frontMotionParam", info->motion.frontMotionParam, 4, 2);
    RecordDumpValue("motion.rearMotionEnable", info->motion.rearMotionEnable);
    RecordDumpArray("motion.rearMotionSense", info->motion.rearMotionSense, 1, KDCAPTURE_REAR_MAX);
    // RecordDumpArray appends the second index to the name built here, giving for example
    // motion.rearMotionParam[1][0].
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        snprintf(name, sizeof(name), "motion.rearMotionParam[%d]", k);
        RecordDumpArray(name, info->motion.rearMotionParam[k], 4, 2);
    }
    RecordDumpValue("memoryManage", info->memoryManage);
    RecordDumpValue("bitrate.driveFrontBitrate", info->bitrate.driveFrontBitrate);
    RecordDumpValue("bitrate.driveRearBitrate", info->bitrate.driveRearBitrate);
    RecordDumpValue("bitrate.parkFrontBitrate", info->bitrate.parkFrontBitrate);
    RecordDumpValue("bitrate.parkRearBitrate", info->bitrate.parkRearBitrate);
    RecordDumpArray("fps.driveCapFPS", info->fps.driveCapFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("fps.parkCapFPS", info->fps.parkCapFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("fps.driveEncFPS", info->fps.driveEncFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("fps.parkEncFPS", info->fps.parkEncFPS, 1, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("resolution.captureWidth", info->resolution.captureWidth, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("resolution.captureHeight", info->resolution.captureHeight, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("resolution.driveEncWidth", info->resolution.driveEncWidth, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("resolution.driveEncHeight", info->resolution.driveEncHeight, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("resolution.parkEncWidth", info->resolution.parkEncWidth, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("resolution.parkEncHeight", info->resolution.parkEncHeight, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("fixedSize.fixedDrv", info->fixedSize.fixedDrv, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("fixedSize.fixedEvt", info->fixedSize.fixedEvt, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("fixedSize.fixedPark", info->fixedSize.fixedPark, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("fixedSize.fixedUser", info->fixedSize.fixedUser, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("fixedSize.fixedJpeg", info->fixedSize.fixedJpeg, 4, KDCAPTURE_CHANNEL_MAX);
    RecordDumpArray("fixedSize.fixedParkEvt", info->fixedSize.fixedParkEvt, 4, KDCAPTURE_CHANNEL_MAX);
    const VIDEO_DURATION* d = &info->duration;
    RecordDumpValue("duration.driveDuration", d->driveDuration);
    RecordDumpValue("duration.driveTimelapseDuration", d->driveTimelapseDuration);
    RecordDumpValue("duration.eventPreDuration", d->eventPreDuration);
    RecordDumpValue("duration.eventDuration", d->eventDuration);
    RecordDumpValue("duration.parkTimelapseDuration", d->parkTimelapseDuration);
    RecordDumpValue("duration.parkPreDuration", d->parkPreDuration);
    RecordDumpValue("duration.parkDuration", d->parkDuration);
    RecordDumpValue("duration.userPreDuration", d->userPreDuration);
    RecordDumpValue("duration.userDuration", d->userDuration);
    RecordDumpValue("duration.parkEventPreDuration", d->parkEventPreDuration);
    RecordDumpValue("duration.parkEventDuration", d->parkEventDuration);
    RecordDumpValue("userDataRate", info->userDataRate);
    RecordDumpValue("userDataEnable", info->userDataEnable);
    RecordDumpValue("speedUnit", info->speedUnit);
    RecordDumpValue("fixedEnable", info->fixedEnable);
    for (int s = 0; s < KDCAPTURE_SD_MAX; s++) {
        const SD_RATIO* r = &info->sdRatio[s];
        // Brace initialisation rejects implicit narrowing, so a new entry whose type does not fit
        // an int needs a cast like the ratio fields.
        const struct {
            const char* name;
            int value;
        } fields[] = {{"ratioDrive", static_cast<int>(r->ratioDrive)},
                      {"ratioPark", static_cast<int>(r->ratioPark)},
                      {"ratioEvent", static_cast<int>(r->ratioEvent)},
                      {"ratioManual", static_cast<int>(r->ratioManual)},
                      {"numManual", static_cast<int>(r->numManual)},
                      {"numEventJpeg", static_cast<int>(r->numEventJpeg)},
                      {"numUserJpeg", static_cast<int>(r->numUserJpeg)},
                      {"ratioParkEvent", static_cast<int>(r->ratioParkEvent)},
                      {"infEnable", r->infEnable},
                      {"evtEnable", r->evtEnable},
                      {"parkEnable", r->parkEnable},
                      {"userEnable", r->userEnable},
                      {"ejpegEnable", r->ejpegEnable},
                      {"ujpegEnable", r->ujpegEnable},
                      {"parkEvtEnable", r->parkEvtEnable}};
        for (const auto& f : fields) {
            snprintf(name, sizeof(name), "sdRatio[%d].%s", s, f.name);
            RecordDumpValue(name, f.value);
        }
    }
    RecordDumpValue("tempOn", info->tempOn);
    RecordDumpValue("adas", info->adas);
    RecordDumpValue("offReason", info->offReason);
    RecordDumpValue("pip.pipType", info->pip.pipType);
    RecordDumpValue("pip.pipPosition", info->pip.pipPosition);
    RecordDumpWindow("pip.front", &info->pip.front);
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        snprintf(name, sizeof(name), "pip.rear[%d]", k);
        RecordDumpWindow(name, &info->pip.rear[k]);
    }
    const KDCAPTURE_ADAS_PARAM* a = &info->adasParam;
    RecordDumpValue("adasParam.ldwsLeftAngle", a->ldwsLeftAngle);
    RecordDumpValue("adasParam.ldwsRightAngle", a->ldwsRightAngle);
    RecordDumpValue("adasParam.heightOffset_init", a->heightOffset_init);
    RecordDumpValue("adasParam.vertex_box_vgap", a->vertex_box_vgap);
    RecordDumpValue("adasParam.vertex_box_hgap", a->vertex_box_hgap);
    RecordDumpValue("adasParam.ldwsDebug", a->ldwsDebug);
    RecordDumpValue("adasParam.bonnetY", a->bonnetY);
    RecordDumpValue("adasParam.centerX", a->centerX);
    RecordDumpValue("adasParam.stopngoDebug", a->stopngoDebug);
    // Two settings share one logged number: the volume sits in the low 8 bits and the mute flag
    // starts at bit 8. Volume 5 with mute 1 shows as 5 + 256 = 261.
    RecordDumpValue("audioEncoder", info->audioEncoder.micVolume | (info->audioEncoder.micMute << 8));
    RecordDumpValue("returnMute", info->returnMute);
    RecordDumpValue("nightVision", info->nightVision);
    RecordDumpValue("frontWdr", info->frontWdr);
    RecordDumpValue("osdSpeed", info->osdSpeed);
    // The tm structure counts years from 1900 and months from 0, so a tm_year of 100 with a tm_mon
    // of 0 prints as 2000/01.
    RecordLog(3, "kdCaptureInfo.rtcTm               = %04d/%02d/%02d - %02d:%02d:%02d\n", info->rtcTm.tm_year + 1900,
              info->rtcTm.tm_mon + 1, info->rtcTm.tm_mday, info->rtcTm.tm_hour, info->rtcTm.tm_min,
              info->rtcTm.tm_sec);
}

void RecordPrintInfo()
{
    // Testing the level here saves taking the recorder lock and copying the structure when the
    // output is not wanted.
    if (recordContext.logLevel >= 3) RecordDumpInfo();
}
