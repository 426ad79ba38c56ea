// The line of text burnt into the front video, the ISP debug overlay, and
// the image-sensor tuning files handed to the media framework.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "app_font.h"
#include "board.h"
#include "clock_service.h"
#include "klv_util.h"
#include "platform_util.h"
#include "qmrbb.h"
#include "record.h"
#include "record_option.h"
#include "record_vvr.h"

// Composes the status line for the front video from the recorder's settings, the user data bytes
// and the system clock, and chooses the sensor tuning file passed to QMRBB_SetISP. The framework
// gets its text through two callbacks, which share the temperature switch set by
// RECORD_VVR_TextOverlay_TempOn. RecordSelectIspData first loads the index of tuning paths, then
// prefers a .bin file on the card, next a fixed override file, and last the path for the requested
// index. A .bin file on the card also switches on ISP debug mode and changes the shared media
// record.
#define RECORD_OSD_MODEL "Lumora KP4410 "
#define RECORD_OSD_LINE_MAX 256
#define RECORD_OSD_AHD_GAIN "/sys/devices/platform/nvp6124b/acc_gain"
#define RECORD_OSD_HTS_REASON 5
#define RECORD_ISP_LINEAR_INI "/mnt/blackbox/bin/isp-ini/linear/isp-config.ini"
#define RECORD_ISP_WDR_INI "/mnt/blackbox/bin/isp-ini/wdr/isp-config.ini"
#define RECORD_ISP_DEVELOPER_FOLDER "/mnt/mmc/apifile"
#define RECORD_ISP_DEVELOPER_PATH_MAX 96
#define RECORD_ISP_CARD_OVERRIDE "/mnt/mmc/isp_config/v5_ov_normal_isp_data.ini"
#define RECORD_ISP_INDEX_MAX 4
#define RECORD_ISP_PATH_MAX KLVUTIL_INI_TEXT_MAX
#define RECORD_ISP_SEARCH_DEPTH 8
#define RECORD_ISP_DEBUG_DEVELOPER 8

// Atomic, so the overlay callbacks can read it without a lock while another thread changes it.
static std::atomic<int> recordOsdTempOn;

// State of the tuning file choice. It is static because the paths in it are handed out as pointers
// and must outlive the call that chose them; `developer` has one byte more than the longest
// accepted path, for the terminator.
static struct {
    std::mutex lock;
    int indexRead;
    char path[RECORD_ISP_INDEX_MAX][RECORD_ISP_PATH_MAX];
    char developer[RECORD_ISP_DEVELOPER_PATH_MAX + 1];
} recordIsp;

// Position is meaning: a key's place here is the index callers pass, and the names below follow
// the same order. Index 2 is NORMAL_NV, logged as "night".
static const char* const recordIspKeys[RECORD_ISP_INDEX_MAX] = {"NORMAL", "TIMELAPSE", "NORMAL_NV", "TIMELAPSE_NV"};
static const char* const recordIspNames[RECORD_ISP_INDEX_MAX] = {"normal", "timelapse", "night", "night timelapse"};

void RECORD_VVR_TextOverlay_TempOn(int on)
{
    recordOsdTempOn = on;
}

// ---- the overlay line ----

int RECORD_OSD_MakeString(char* buffer, int size, int shortForm, int x, int tempOn, int offReason)
{
    // With no buffer or no room even for a terminator, nothing is written and the length is 0.
    if (buffer == nullptr || size < 1) return 0;
    const KDCAPTURE_INFO* info = GetRecordInfo();
    // One consistent copy: the IPC thread replaces the user data as a whole.
    unsigned char user[RECORD_USER_DATA_SIZE];
    RecordUserDataCopy(user);

    int mph = info->speedUnit != 0;
    char speed[16];
    // A speed is shown only when bit 0x04 of byte 5 is set and the setting allows it. Otherwise
    // dashes of the same width take its place, so the line keeps the length it was centred for.
    if ((user[5] & 0x04) && info->osdSpeed) {
        int kmh = user[47];
        // 100 km/h gives 62.1371, cut to 62 and printed as "062mph". The source is a single byte,
        // so the result is at most 158 and the mask changes nothing.
        if (mph)
            snprintf(speed, sizeof(speed), "%03dmph", static_cast<int>(kmh * 0.621371) & 0xff);
        else
            snprintf(speed, sizeof(speed), "%03dkm/h", kmh);
    } else {
        snprintf(speed, sizeof(speed), "%s", mph ? "---mph" : "---km/h");
    }

    struct tm now;
    memset(&now, 0, sizeof(now));
    Clock_GetSystemTimeTM(&now);
    char line[RECORD_OSD_LINE_MAX];
    int used;
    if (!shortForm) {
        uint16_t tenths;
        // Copied bytewise because the value may not be aligned in the byte array. It is in tenths
        // of a volt: 124 prints as "12.40V".
        memcpy(&tenths, user + 26, sizeof(tenths));
        double volts = tenths / 10.0;
        // The byte is signed, so 0xF6 reads as -10 degrees.
        int temperature = static_cast<signed char>(user[28]);
        // "ON " is padded to the width of "OFF", again to keep the line's length steady.
        const char* mic = user[61] ? "OFF" : "ON ";
        int cameras = 1;
        for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) cameras += info->rearConnect[k] != 0;
        if (tempOn > 0)
            used = snprintf(line, sizeof(line),
                            RECORD_OSD_MODEL
                            "V%01d.%01d%01d.%01d%01d%01d %04d%02d%02d-%02dh%02dm%02ds %s %02.2fV %d'C MIC %s %01dCH",
                            1, 0, 0, 0, 0, 0, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour,
                            now.tm_min, now.tm_sec, speed, volts, temperature, mic, cameras);
        else
            used = snprintf(line, sizeof(line),
                            RECORD_OSD_MODEL
                            "V%01d.%01d%01d.%01d%01d%01d %04d%02d%02d-%02dh%02dm%02ds %s %02.2fV MIC %s %01dCH",
                            1, 0, 0, 0, 0, 0, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour,
                            now.tm_min, now.tm_sec, speed, volts, mic, cameras);
        // The suffix is added only if the line above fitted whole; otherwise the remaining size
        // passed to snprintf would be wrong.
        if (used > 0 && used < static_cast<int>(sizeof(line))) {
            if (offReason == RECORD_OSD_HTS_REASON)
                snprintf(line + used, sizeof(line) - used, " HTS");
            else
                snprintf(line + used, sizeof(line) - used, " %s", user[62] ? "ANV" : "STD");
        }
    } else {
        snprintf(line, sizeof(line), RECORD_OSD_MODEL "V%01d.%01d%01d.%01d%01d%01d %04d%02d%02d-%02dh%02dm%02ds", 1,
                 0, 0, 0, 0, 0, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    }
    // Applies to the short and the long form alike. If the node cannot be opened, the line goes
    // out without the gain.
    if (Record_get_ahd_debug_mode()) {
        FILE* node = fopen(BoardPath(RECORD_OSD_AHD_GAIN).c_str(), "r");
        if (node != nullptr) {
            char gain[5] = {0};
            size_t got = fread(gain, 1, 4, node);
            fclose(node);
            // Ends the text after the bytes really read, at most 4 of the 5 in the buffer.
            gain[got] = '\0';
            size_t length = strlen(line);
            snprintf(line + length, sizeof(line) - length, " %s", gain);
        }
    }
    // At most size - 2 characters reach the caller.
    size_t room = size >= 2 ? static_cast<size_t>(size) - 2 : 0;
    // A caller's size of 64 lets through 62 characters; sizes 1 and 2 give an empty text.
    size_t length = std::min(strlen(line), room);
    memcpy(buffer, line, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

// Uses the live temperature switch, whereas RECORD_VVR_MediaInit measures the line with the stored
// tempOn setting.
int RECORD_VVR_FontOverlayCallBack(char* buffer, int size, int shortForm)
{
    return RECORD_OSD_MakeString(buffer, size, shortForm, 0, recordOsdTempOn, RecordGetOffReason());
}

// Works on a copy of the text, so the caller's string is not changed when the temperature is
// added. A null frame or text gives -1.
int RECORD_OSD_DrawISPDebug(unsigned char* frame, const char* text, int width, int height, int tempOn)
{
    if (frame == nullptr || text == nullptr) return -1;
    char line[RECORD_OSD_LINE_MAX];
    if (tempOn >= 1) {
        unsigned char user[RECORD_USER_DATA_SIZE];
        RecordUserDataCopy(user);
        snprintf(line, sizeof(line), "%s %d'C", text, static_cast<signed char>(user[28]));
    } else {
        snprintf(line, sizeof(line), "%s", text);
    }
    APP_FONT_LAYOUT layout = {10, height - 40, 65535, 0, width, height};
    return AppFontDraw_YUV_Double(frame, line, &layout);
}

int RECORD_VVR_TextISPDebugCallBack(const char* text, unsigned char* frame, int x, int width, int height)
{
    return RECORD_OSD_DrawISPDebug(frame, text, width, height, recordOsdTempOn);
}

// ---- image-sensor tuning files ----

int RecordSelectIspIni(int wdr)
{
    std::lock_guard<std::mutex> hold(recordIsp.lock);
    // The index is read once per run. The flag is set before the file is opened, so the first
    // call's `wdr` decides which index counts, and later calls return 0 without reading.
    if (recordIsp.indexRead) return 0;
    recordIsp.indexRead = 1;
    KLVUTIL_INI* ini = KLVUtil_INIOpen(wdr ? RECORD_ISP_WDR_INI : RECORD_ISP_LINEAR_INI);
    if (ini == nullptr) {
        RECORD_VVR_Debug(0, "ISP index %s not found\n", wdr ? RECORD_ISP_WDR_INI : RECORD_ISP_LINEAR_INI);
        return -1;
    }
    char key[KLVUTIL_INI_TEXT_MAX];
    char value[KLVUTIL_INI_TEXT_MAX];
    int result;
    // A negative result ends the file and 1 marks a key with its value; other results are skipped.
    // If a key occurs twice, the last value stays.
    while ((result = KLVUtil_INIParseLine(ini, key, value)) >= 0) {
        if (result != 1) continue;
        for (int i = 0; i < RECORD_ISP_INDEX_MAX; i++)
            if (strcmp(key, recordIspKeys[i]) == 0)
                snprintf(recordIsp.path[i], sizeof(recordIsp.path[i]), "%s", value);
    }
    KLVUtil_INIClose(ini);
    return 0;
}

// An index outside the table gives an empty string, never null. A valid one also gives an empty
// string while no path has been loaded for it.
const char* RecordIspDataPath(int index)
{
    if (index < 0 || index >= RECORD_ISP_INDEX_MAX) return "";
    return recordIsp.path[index];
}

// The first "*.bin" file under a card folder, searched the way "find" would
// (in directory order, depth first), without a shell: the names come from
// the card.
static int RecordFindIspBin(const char* folder, int depth, std::string* found)
{
    KLV_DIR* dir = KLV_FileOpenDir(folder);
    if (dir == nullptr) return 0;
    std::vector<std::string> below;
    int hit = 0;
    while (const char* entry = KLV_FileReadDir(dir)) {
        if (strcmp(entry, ".") == 0 || strcmp(entry, "..") == 0) continue;
        std::string path = std::string(folder) + "/" + entry;
        KLV_FILE_ATTR attr;
        if (KLV_GetFileAttr(path.c_str(), &attr) < 0) continue;
        size_t length = strlen(entry);
        // The length test keeps the suffix pointer from landing before the name. Paths over the
        // limit are passed over, so that an accepted one fits whole into the `developer` buffer.
        if (attr.type == KLV_FILE_TYPE_FILE && length >= 4 && strcmp(entry + length - 4, ".bin") == 0 &&
            path.size() <= RECORD_ISP_DEVELOPER_PATH_MAX) {
            *found = path;
            hit = 1;
            break;
        }
        if (attr.type == KLV_FILE_TYPE_DIR) below.push_back(path);
    }
    // The folder is closed before its subfolders are searched, so only one is open at a time. A
    // match directly in a folder thus wins over one further down.
    KLV_FileCloseDir(dir);
    if (hit || depth <= 0) return hit;
    // Each level lowers the depth, so from 8 the search reaches at most eight levels below the
    // start folder.
    for (const std::string& folderBelow : below)
        if (RecordFindIspBin(folderBelow.c_str(), depth - 1, found)) return 1;
    return 0;
}

// Loading the index takes and releases the lock by itself. It must stay outside the locked part
// below, because std::mutex cannot be locked twice by one thread.
int RecordSelectIspData(int index, int wdr)
{
    RecordSelectIspIni(wdr);
    std::string developer;
    const char* path = nullptr;
    if (RecordFindIspBin(RECORD_ISP_DEVELOPER_FOLDER, RECORD_ISP_SEARCH_DEPTH, &developer)) {
        Record_set_isp_debug_mode(RECORD_ISP_DEBUG_DEVELOPER);
        // A record that is already filled does not notice the new debug mode, so its front channel
        // is changed directly and sent again.
        QMRBB_MEDIA_PARAM* media = RECORD_VVR_GetMediaParam();
        media->vparam[0].ispDebug = RECORD_ISP_DEBUG_DEVELOPER;
        media->vparam[0].textCallback = RECORD_VVR_TextISPDebugCallBack;
        // Only a record that was filled goes to the framework again.
        if (media->totalvideo > 0) QMRBB_SetMedia(RECORD_VVR_GetHandle(), media);
        std::lock_guard<std::mutex> hold(recordIsp.lock);
        // Copied into static storage because the local string is gone after the return, while the
        // path is passed on as a bare pointer.
        snprintf(recordIsp.developer, sizeof(recordIsp.developer), "%s", developer.c_str());
        path = recordIsp.developer;
    } else if (ExistsFile(RECORD_ISP_CARD_OVERRIDE)) {
        path = RECORD_ISP_CARD_OVERRIDE;
    } else if (index >= 0 && index < RECORD_ISP_INDEX_MAX) {
        path = recordIsp.path[index];
    } else {
        RECORD_VVR_Debug(-1, "\033[33mISP Data: Unknown Type (%d)\033[0m\n", index);
    }
    const char* name = index >= 0 && index < RECORD_ISP_INDEX_MAX ? recordIspNames[index] : "unknown";
    RECORD_VVR_Debug(0, "\033[32mISP[%d] Data : %s (%s)\n\033[0m", 0, path != nullptr && path[0] ? path : "NONE", name);
    QMRBB_ISP_PARAM isp;
    memset(&isp, 0, sizeof(isp));
    isp.dataPath = path;
    isp.opdPath = nullptr;
    return QMRBB_SetISP(RECORD_VVR_GetHandle(), &isp);
}
