// The video layer: every call of the media framework's player interface, the
// layout table and the order the display windows are handed over in.
#include "player_vp.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debug_print.h"
#include "ipc_catalogue.h"
#include "klv_util.h"
#include "player.h"
#include "qmrplayer.h"

namespace {

// Drives the media framework for the player and decides where each stream appears on the screen.
// PLAYER_VP_Init creates the handle in s_vp that the other calls pass on; PLAYER_VP_SetParam hands
// over the files, and PLAYER_VP_Play can lay out the windows before it starts. Framework events
// return through PlayerVpCallback, which posts messages to the player's IPC thread instead of
// acting on them. PLAYER_VP_DeInit drops the handle, so call it once no other thread uses this
// layer.
struct PLAYER_VP_STATE {
    QMRPLAYER_HANDLE handle;   // null while none
    int fileCount;             // of the last hand-over
    // Set by PLAYER_VP_SetParam: 1 when its mode argument is 1, otherwise 0.
    int imageMode;
    int logLevel;
    // Null switches this layer's trace off, as with the buffer in playerContext.
    char* logBuffer;
};

PLAYER_VP_STATE s_vp = {nullptr, 0, 0, 0, nullptr};

// Only place and size are used from these two shapes, since GetPlayPipPositionValue copies them
// through Window(), which sets layer and show anew.
const VIDEO_WINDOW kFull = {0, 0, PLAYER_VP_DISPLAY_WIDTH, PLAYER_VP_DISPLAY_HEIGHT, 1, 0};
const VIDEO_WINDOW kInset = {PLAYER_VP_INSET_X, 0, PLAYER_VP_INSET_WIDTH, PLAYER_VP_INSET_HEIGHT, 1, 0};

// The separate declaration carries the format attribute, which lets the compiler check each call's
// arguments against its format string.
void PlayerVpDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PlayerVpDebug(int level, const char* format, ...)
{
    if (s_vp.logBuffer == nullptr) return;
    if (level != -1 && level > s_vp.logLevel) return;
    va_list args;
    va_start(args, format);
    DebugVPrint("[PLAYER VP] ", format, args);
    va_end(args);
}

VIDEO_WINDOW Window(const VIDEO_WINDOW& shape, int layer, int show)
{
    VIDEO_WINDOW w = shape;
    w.layer = layer;
    w.show = show;
    return w;
}

// The all-full layouts: the layer of each stream by stream count, and
// whether it is shown (0 where the table hides a full window).
struct FULL_LAYOUT {
    int pipType;
    // The row is the stream count minus 2. For pipType 3 with three streams, row 1 reads {1, 3,
    // 2}, so stream 1 lies on top. Entries past the stream count are zero and are not read.
    int layer[3][PLAYER_VP_WINDOWS];   // 2, 3 and 4 streams
    // Uses the same row and column as layer. In that example {1, 1, 0} hides stream 2, though it
    // keeps a full-size window.
    int show[3][PLAYER_VP_WINDOWS];
};

// A pipType listed here is settled by this table; the others go on to the picture-in-picture
// switch.
const FULL_LAYOUT kFullLayouts[] = {
    {2, {{2, 1}, {3, 1, 2}, {4, 1, 3, 2}}, {{1, 1}, {1, 1, 1}, {1, 1, 1, 1}}},
    {3, {{1, 2}, {1, 3, 2}, {1, 4, 2, 3}}, {{1, 1}, {1, 1, 0}, {1, 1, 0, 0}}},
    {7, {{1, 2}, {1, 2, 3}, {1, 2, 4, 3}}, {{1, 1}, {1, 1, 1}, {1, 1, 1, 0}}},
    {10, {{1, 3}, {1, 3, 2}, {1, 3, 2, 4}}, {{1, 1}, {1, 1, 1}, {1, 1, 1, 1}}},
};

}  // namespace

void GetPlayPipPositionValue(int count, int pipType, VIDEO_SETTING* setting)
{
    // Windows that are not filled in below stay hidden because of this, and a count of 0 or less
    // leaves all of them so.
    memset(setting, 0, sizeof(*setting));
    if (count <= 0) return;
    VIDEO_WINDOW* w = setting->window;
    // One stream fills the screen whatever the pipType. It has to leave before the table, where
    // count - 2 would be -1.
    if (count == 1) {
        w[0] = Window(kFull, 2, 1);
        return;
    }
    // Keeps the row index at 2 or below: five streams are laid out as four.
    if (count > PLAYER_VP_WINDOWS) count = PLAYER_VP_WINDOWS;
    for (const FULL_LAYOUT& layout : kFullLayouts) {
        if (layout.pipType != pipType) continue;
        for (int i = 0; i < count; i++) w[i] = Window(kFull, layout.layer[count - 2][i], layout.show[count - 2][i]);
        return;
    }
    // Picture in picture: two streams, the others hidden.
    switch (pipType) {
    case 1:
    case 5:
    case 6:
        w[0] = Window(kInset, 2, 1);
        w[1] = Window(kFull, 1, 1);
        break;
    // The same shapes with the layers exchanged, so PLAYER_VP_SetDisplay takes the full window as
    // the top one.
    case 8:
    case 11:
    case 13:
        w[0] = Window(kInset, 1, 1);
        w[1] = Window(kFull, 2, 1);
        break;
    default:   // 0, 4, 9, 12 and any value outside 1..13
        w[0] = Window(kFull, 1, 1);
        w[1] = Window(kInset, 2, 1);
        break;
    }
}

// Called by the framework with the null user pointer given at PLAYER_VP_Init. It traces and posts
// messages but calls no player function, so the reaction happens later on the IPC thread.
int PlayerVpCallback(void* user, void* data, int argument, int event)
{
    switch (event) {
    case QMR_EVT_NONE:
        PlayerVpDebug(3, "CB - QMR_EVT_NONE\n");
        break;
    case QMR_EVT_START:
        PlayerVpDebug(0, "CB - QMR_EVT_START\n");
        PlayerSendSelf(IPC_MSG_ID_KDREPLAY_CB_START);
        break;
    case QMR_EVT_STOP:
        PlayerVpDebug(0, "CB - QMR_EVT_STOP\n");
        break;
    case QMR_EVT_EOS:
        // The end of the stream is handled when the IPC thread reaches this message and calls
        // PlayerEndOfStream.
        PlayerVpDebug(0, "CB - QMR_EVT_EOS\n");
        PlayerSendSelf(IPC_MSG_ID_KDREPLAY_CB_EOS);
        break;
    case QMR_EVT_POS:
        PlayerVpDebug(0, "CB - QMR_EVT_POS\n");
        PlayerSendSelf(IPC_MSG_ID_KDREPLAY_PLAYUPDATE);
        break;
    case QMR_EVT_DFLOW:
        PlayerVpDebug(0, "CB - QMR_EVT_DFLOW\n");
        break;
    case QMR_EVT_ERR:
        PlayerVpDebug(0, "CB - QMR_EVT_ERR\n");
        PlayerSendSelf(IPC_MSG_ID_KDREPLAY_PLAYUPDATE);
        break;
    default:
        PlayerVpDebug(-1, "CB - Unknown event : %x\n", event);
        break;
    }
    return 0;
}

// Returns 1 once the handle exists and 0 if it could not be created. After a failure the trace and
// the framework stay initialised until PLAYER_VP_DeInit.
int PLAYER_VP_Init()
{
    s_vp.logLevel = DebugLevelFromEnv("BB_DEBUG_PLAYER_VP");
    // Allocated before the first trace line, as PlayerVpDebug prints nothing without it.
    s_vp.logBuffer = static_cast<char*>(KLV_Malloc(PLAYER_LOG_BUFFER_SIZE, 0, -1, "player_vp", 79, "PLAYER_VP_Init"));
    PlayerVpDebug(0, "Init - Start\n");
    KLV_TraceInit(0);
    KLV_TraceSet(KLV_GetEnv("KLV_TRACE"));
    qmr_init(KLV_GetEnv("QMR_PLGCACHE_PATH"));
    s_vp.handle = QMRPLAYER_Init(PlayerVpCallback, nullptr);
    if (s_vp.handle == nullptr) {
        PlayerVpDebug(-1, "Player create failed, will be destroy\n");
        PlayerVpDebug(-1, "Init Error - End\n");
        return 0;
    }
    PlayerVpDebug(0, "Init - End\n");
    return 1;
}

void PLAYER_VP_DeInit()
{
    PlayerVpDebug(0, "DeInit - Start\n");
    // The player goes before the framework it was created on, the reverse of the order in
    // PLAYER_VP_Init.
    QMRPLAYER_Deinit(s_vp.handle);
    // With the handle null, later calls of PLAYER_VP_SetParam and PLAYER_VP_GetInfo return their
    // error value.
    s_vp.handle = nullptr;
    KLV_TraceDeinit();
    qmr_deinit();
    if (s_vp.logBuffer != nullptr) KLV_Free(s_vp.logBuffer, 0);
    // Released last so that the start line above still prints; from here on the layer is silent.
    s_vp.logBuffer = nullptr;
}

// Returns -1 without a handle and otherwise the framework's own result, where 0 means success.
int PLAYER_VP_SetParam(const char* path0, const char* path1, const char* path2, const char* path3, int count, int mode)
{
    if (s_vp.handle == nullptr) {
        PlayerVpDebug(-1, "No player handle!\n");
        return -1;
    }
    if (count > QMRPLAYER_MAX_TRACK) {
        PlayerVpDebug(-1, "filenum(%d) is over than QMRPLAYER_MAX_TRACK(%d)", count, QMRPLAYER_MAX_TRACK);
        // The cap keeps the loop below inside both the given and the media path arrays.
        count = QMRPLAYER_MAX_TRACK;
    }
    const char* given[QMRPLAYER_MAX_TRACK] = {path0, path1, path2, path3};
    QMRPLAYER_MEDIA media;
    memset(&media, 0, sizeof(media));
    int files = 0;
    for (int i = 0; i < count; i++) {
        // An empty path counts as none; the caller's slots are already bounded.
        if (given[i] == nullptr || given[i][0] == '\0') continue;
        // The index advances only for real paths, which closes gaps: "a", "" and "b" with count 3
        // end up in slots 0 and 1, with files at 2.
        snprintf(media.path[files++], QMRPLAYER_PATH_MAX, "%s", given[i]);
    }
    // A single file is repeated in the remaining track slots, while media.count stays 1.
    if (files == 1)
        for (int i = 1; i < QMRPLAYER_MAX_TRACK; i++) memcpy(media.path[i], media.path[0], QMRPLAYER_PATH_MAX);
    media.count = files;
    // Depends on the paths actually kept, not on the caller's count: three slots with one path
    // filled give 0.
    media.multidec = files > 1 ? 1 : 0;
    media.image = mode == 1 ? 1 : 0;
    media.reusedec = 0;
    media.zoom = 1;
    media.option278 = 1;
    s_vp.fileCount = files;
    s_vp.imageMode = media.image;
    PlayerVpDebug(0, "playerParam.media - multidec: %d, reusedec: %d, zoom-support: %d\n", media.multidec,
                  media.reusedec, media.zoom);
    int result = QMRPLAYER_SetMedia(s_vp.handle, &media);
    if (result != 0) PlayerVpDebug(-1, "SetParam - QMRPLAYER_SetMedia error(%d)\n", result);
    return result;
}

// Hands each window to the framework in a fixed order: the top layer first, then with more than
// two windows the largest, then the rest by index. Four streams with pipType 0 put the full window
// at 0 on layer 1 and the inset at 1 on layer 2, so the order is 1, 0, 2, 3.
int PLAYER_VP_SetDisplay(int count, int pipType)
{
    VIDEO_SETTING setting;
    GetPlayPipPositionValue(count, pipType, &setting);
    int top = 0;
    int largest = 0;
    // This and the -1 for the area lie below any real value, so the first shown window replaces
    // both.
    int topLayer = INT_MIN;
    long largestArea = -1;
    for (int i = 0; i < PLAYER_VP_WINDOWS; i++) {
        const VIDEO_WINDOW& w = setting.window[i];
        // Hidden windows cannot become top or largest, yet they are handed over further down with
        // shown at 0.
        if (!w.show) continue;
        if (w.layer > topLayer) {
            topLayer = w.layer;
            top = i;
        }
        long area = static_cast<long>(w.width) * w.height;
        // On equal areas the earlier window stays, so in an all-full layout the largest is the
        // first one shown.
        if (area > largestArea) {
            largestArea = area;
            largest = i;
        }
    }
    QMRPLAYER_DISPLAY display[PLAYER_VP_WINDOWS];
    memset(display, 0, sizeof(display));
    // Four windows at most, matching the display array; a smaller count leaves the unused ones
    // out.
    int windows = count < PLAYER_VP_WINDOWS ? count : PLAYER_VP_WINDOWS;
    for (int i = 0; i < windows; i++) {
        const VIDEO_WINDOW& w = setting.window[i];
        QMRPLAYER_DISPLAY& d = display[i];
        d.screenWidth = PLAYER_VP_DISPLAY_WIDTH;
        d.screenHeight = PLAYER_VP_DISPLAY_HEIGHT;
        d.x = w.x;
        d.y = w.y;
        d.width = w.width;
        d.height = w.height;
        d.layer = w.layer;
        d.shown = w.show;
        d.rotate = PLAYER_VP_ROTATE;
        d.index = i;
    }
    // The top window first, starting the layout; then the others.
    QMRPLAYER_SetDisplayDev(s_vp.handle, top, &display[top], 1);
    if (windows > 2) {
        // When one window is both top and largest, it has already been handed over and is not sent
        // twice.
        if (largest != top) QMRPLAYER_SetDisplayDev(s_vp.handle, largest, &display[largest], 0);
        for (int i = 0; i < windows; i++)
            if (i != top && i != largest) QMRPLAYER_SetDisplayDev(s_vp.handle, i, &display[i], 0);
    } else {
        for (int i = 0; i < windows; i++)
            if (i != top) QMRPLAYER_SetDisplayDev(s_vp.handle, i, &display[i], 0);
    }
    return 1;
}

int PLAYER_VP_Play(int count, int pipType, int display)
{
    PlayerVpDebug(0, "Play - Start(chnum:%d,pip:%d,display:%d)\n", count, pipType, display);
    // The layout is set before playback starts. With display at 0 or below, no window is handed
    // over.
    if (display > 0) PLAYER_VP_SetDisplay(count, pipType);
    int result = QMRPLAYER_Play(s_vp.handle);
    if (result != 0) PlayerVpDebug(-1, "Play - QMRPLAYER_Play error\n");
    PlayerVpDebug(0, "Play - End(%d)\n", result);
    return result;
}

int PLAYER_VP_Stop()
{
    PlayerVpDebug(0, "Stop - Start\n");
    int result = QMRPLAYER_Stop(s_vp.handle, 0);
    if (result != 0) PlayerVpDebug(-1, "Play - QMRPLAYER_Stop error\n");
    PlayerVpDebug(0, "Stop - End(%d)\n", result);
    return result;
}

int PLAYER_VP_Reset()
{
    return QMRPLAYER_Reset(s_vp.handle);
}

int PLAYER_VP_Pause()
{
    PlayerVpDebug(0, "Pause - Start\n");
    int result = QMRPLAYER_Pause(s_vp.handle);
    if (result != 0) PlayerVpDebug(-1, "Play - QMRPLAYER_Pause error\n");
    PlayerVpDebug(0, "Pause - End(%d)\n", result);
    return result;
}

int PLAYER_VP_Resume()
{
    PlayerVpDebug(0, "Resume - Start\n");
    int result = QMRPLAYER_Resume(s_vp.handle);
    if (result != 0) PlayerVpDebug(-1, "Play - QMRPLAYER_Resume error\n");
    PlayerVpDebug(0, "Resume - End(%d)\n", result);
    return result;
}

int PLAYER_VP_Seek(int ms)
{
    PlayerVpDebug(0, "Seek ++ (type:%d, pos:%d)\n", 1, ms);
    // The position is widened to the 64-bit type before the call; the mode argument is fixed at 1,
    // as the trace line shows.
    int result = QMRPLAYER_Seek(s_vp.handle, 1, static_cast<int64_t>(ms));
    if (result != 0) PlayerVpDebug(-1, "Play - QMRPLAYER_Seek error\n");
    PlayerVpDebug(0, "Seek --\n");
    return result;
}

int PLAYER_VP_FF(int type, int ms, int sync)
{
    PlayerVpDebug(0, "FF ++ (type:%d, duration:%d, sync:%d)\n", type, ms, sync);
    // The sign is dropped: -5000 moves forward by 5000. Widening comes before the negation because
    // the smallest int has no positive counterpart in 32 bits. Type and sync are only traced.
    int result = QMRPLAYER_Forward(s_vp.handle, ms < 0 ? -static_cast<int64_t>(ms) : ms);
    if (result != 0) PlayerVpDebug(-1, "Play - QMRPLAYER_FF error\n");
    PlayerVpDebug(0, "FF --\n");
    return result;
}

int PLAYER_VP_Rewind(int type, int ms, int sync)
{
    PlayerVpDebug(0, "Rewind ++ (type:%d, duration:%d, sync:%d)\n", type, ms, sync);
    // As in PLAYER_VP_FF, the length alone is passed on; the direction comes from the function
    // called, so 3000 and -3000 rewind equally far.
    int result = QMRPLAYER_Rewind(s_vp.handle, ms < 0 ? -static_cast<int64_t>(ms) : ms);
    if (result != 0) PlayerVpDebug(-1, "Play - QMRPLAYER_Rewind error\n");
    PlayerVpDebug(0, "Rewind --\n");
    return result;
}

// Returns 1 on success and 0 on failure, when *ms keeps its old value. The low 32 bits of the
// duration are stored.
int PLAYER_VP_GetLen(int* ms)
{
    uint64_t duration = 0;
    if (QMRPLAYER_GetDuration(s_vp.handle, &duration) != 0) {
        PlayerVpDebug(-1, "GetLen Error - End\n");
        return 0;
    }
    PlayerVpDebug(1, "GetLen - %llu\n", static_cast<unsigned long long>(duration));
    *ms = static_cast<int>(duration & 0xFFFFFFFFu);
    return 1;
}

// Its return value is the reverse of PLAYER_VP_GetLen: 0 is success and 1 is failure. On failure
// *ms is left as it was.
int PLAYER_VP_GetPos(int* ms)
{
    uint64_t position = 0;
    if (QMRPLAYER_GetPlayPos(s_vp.handle, &position) != 0) {
        PlayerVpDebug(-1, "GetPos Error - End\n");
        return 1;
    }
    *ms = static_cast<int>(position & 0xFFFFFFFFu);
    PlayerVpDebug(4, "GetPos : %d End\n", *ms);
    return 0;
}

int PLAYER_VP_Zoom(const KDREPLAY_ZOOM* zoom)
{
    PlayerVpDebug(0, "PLAYER_VP_Zoom. step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d,lw:%d,lh:%d\n", zoom->step,
                  zoom->pip, zoom->x, zoom->y, zoom->sw, zoom->sh, zoom->dw, zoom->dh, zoom->lw, zoom->lh);
    QMRPLAYER_RECT rect = {0, 0, 0, 0};
    // A step of 0 or less passes the all-zero rectangle. The defaults of PlayerSetDefaultRequest
    // have step 0, so they take that path.
    if (zoom->step > 0) rect = QMRPLAYER_RECT{zoom->x, zoom->y, zoom->lw, zoom->lh};
    QMRPLAYER_Zoom(s_vp.handle, &rect);
    return 1;
}

int PLAYER_VP_Capture(const char* path, int quality)
{
    return QMRPLAYER_Capture(s_vp.handle, path, quality);
}

// Returns 1 when the framework reports 0, and 0 for a null request, a wrong size or a failed
// extraction.
int PLAYER_VP_GetThumbnail(const void* request, int size)
{
    if (request == nullptr || size != PLAYER_VP_THUMB_SIZE) {
        PlayerVpDebug(-1, "PLAYER_VP_GetThumbnail: Invalid argsize (%d)\n", size);
        return 0;
    }
    QMRPLAYER_FRAME copy;
    // Ties the size tested above to the structure, so the copy reads exactly the bytes that were
    // checked. A change to the structure alone stops the build.
    static_assert(sizeof(copy) == PLAYER_VP_THUMB_SIZE, "a frame request is 184 bytes");
    memcpy(&copy, request, sizeof(copy));
    // Changed in the local copy, since the caller's request is const.
    copy.option172 = 0;
    return QMRPLAYER_ExtractFrame(s_vp.handle, &copy) == 0 ? 1 : 0;
}

// With fewer than two files, it reports the video tracks inside the one file; with more, the first
// video track of each file. Returns 0 without a handle or when a query fails.
int PLAYER_VP_GetInfo(int count, int* chNum, int width[], int height[], int* totalTime)
{
    if (s_vp.handle == nullptr) {
        PlayerVpDebug(-1, "No player handle!\n");
        return 0;
    }
    QMRPLAYER_MEDIA_INFO info;
    if (count < 2) {
        if (QMRPLAYER_GetMediaInfo(s_vp.handle, 0, &info) != 0) {
            PlayerVpDebug(-1, "GetInfo - QMRPLAYER_GetMediaInfo(0) error\n");
            return 0;
        }
        *chNum = info.videoCount;
        // Sizes are stored for at most KDREPLAY_STREAM_MAX tracks, while *chNum receives the full
        // number the file reports.
        for (int i = 0; i < info.videoCount && i < KDREPLAY_STREAM_MAX; i++) {
            width[i] = info.video[i].width;
            height[i] = info.video[i].height;
        }
        *totalTime = info.duration;
        return 1;
    }
    // Starts at the highest int so that the first real duration replaces it.
    int shortest = INT_MAX;
    int files = count < KDREPLAY_STREAM_MAX ? count : KDREPLAY_STREAM_MAX;
    for (int i = 0; i < files; i++) {
        // A failure part way leaves the sizes of earlier files written, but *chNum and *totalTime
        // unchanged.
        if (QMRPLAYER_GetMediaInfo(s_vp.handle, i, &info) != 0) {
            PlayerVpDebug(-1, "GetInfo - QMRPLAYER_GetMediaInfo(%d) error\n", i);
            return 0;
        }
        width[i] = info.video[0].width;
        height[i] = info.video[0].height;
        if (info.video[0].duration < shortest) shortest = info.video[0].duration;
        // Audio counts only where the file has it. Videos of 60000 and 59000 with one audio track
        // of 58500 give a total of 58500, the shortest of them.
        if (info.hasAudio && info.audioDuration < shortest) shortest = info.audioDuration;
    }
    *totalTime = shortest;
    *chNum = count;
    return 1;
}
