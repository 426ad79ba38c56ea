/*
 * Writes screenshots of the display surface and shows pictures and popup windows one after another
 * for checking by eye. GuiDisplayPopupTest walks kPopupSteps, where each entry builds or draws one
 * popup; in capture mode it first creates the screenshot folder, because SaveSreenToBMPFile gives
 * up without one. The single-window demonstrations go through ShowDemo and share s_demoWindow, so
 * a new window replaces the one before. The drawing uses the surface and fonts of the display
 * set-up, which must have run first.
 */
#include "gui_dev.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/stat.h>

#include "board.h"
#include "calibration.h"
#include "live_overlay.h"
#include "placeholder_wnd.h"
#include "popup.h"
#include "gui.h"
#include "gui_resource.h"
#include "guiapi.h"
#include "platform_util.h"

namespace {

#pragma pack(push, 1)
// One-byte packing matters: with normal alignment two bytes of padding would follow bfType, the
// struct would grow to 16 bytes and the later fields would land at wrong file offsets. The fields
// go to disk as they lie in memory, which matches BMP on a little-endian machine.
typedef struct {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
} BITMAPFILEHEADER;

typedef struct {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;
#pragma pack(pop)

// Both structs are written raw, so a wrong size has to stop the build. Together they make up the
// 54 used below as the pixel offset.
static_assert(sizeof(BITMAPFILEHEADER) == 14, "file header is 14 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "info header is 40 bytes");

// Repeats write() until everything is out, since one call may accept just part of the data: if 600
// of 1000 bytes are taken, the next call starts at byte 600 with 400 left. An error or a result of
// 0 gives false; size 0 gives true without a call.
bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void SaveSreenToBMPFile()
{
    char folder[64];
    snprintf(folder, sizeof(folder), "%s/%s", GUI_SCREENSHOT_ROOT, GUI_SCREENSHOT_FOLDER);
    // Checked before any memory is taken or the screen is held, so a card without the folder costs
    // nothing but a log line.
    if (access(BoardPath(folder).c_str(), F_OK) != 0) {
        printf("[ScreenShot] %s folder is not found.\n", folder);
        return;
    }
    // The clock is read once, so the date, time and milliseconds in the file name belong to the
    // same moment.
    struct timeval now;
    BoardWallTimeOfDay(&now);
    time_t seconds = now.tv_sec;
    struct tm local;
    localtime_r(&seconds, &local);

    // The frame buffer as the display set-up maps it: SDL's screen surface
    // lies over /dev/fb0 on the board.
    SDL_Surface* fb = GuiGetOriginSurface();
    // A missing surface yields zeros here, so the info line can still be printed before the check
    // below refuses it.
    int width = fb ? fb->w : 0;
    int height = fb ? fb->h : 0;
    int bytes = fb ? fb->format->BytesPerPixel : 0;
    // BMP rows fill a multiple of four bytes. A width of 800 gives 2400 bytes and no padding; 801
    // gives 2403, remainder 3, so 1 byte is added.
    int remainder = (3 * width) % 4;
    int padding = remainder != 0 ? 4 - remainder : 0;
    printf("[ScreenShot] Screen Info - width:%d, height:%d, bpp:%d bytes, padding:%d\n", width, height, bytes,
           padding);
    // The pixel loop reads three bytes per pixel, so surfaces with one or two bytes are turned
    // away as well, under the same message.
    if (fb == nullptr || fb->pixels == nullptr || bytes < 3) {
        GuiDebug(-1, "[ScreenShot] Surface buffer is NULL. Can't save.\n");
        return;
    }
    size_t rowBytes = static_cast<size_t>(width) * 3 + padding;
    size_t imageSize = rowBytes * height;
    uint8_t* buffer = static_cast<uint8_t*>(bbMemAlloc(imageSize));
    if (buffer == nullptr) {
        GuiDebug(-1, "[ScreenShot] Buffer allocate error.\n");
        return;
    }
    // The loop below writes colour bytes only, so this is what makes the padding at the row ends
    // zero.
    memset(buffer, 0, imageSize);
    // The screen held still: no push or new video picture lands half in the shot.
    GuiScreenLock(1);
    // The early returns all lie above the two locks, and the file is written after both are
    // released, so a slow card does not hold up drawing.
    SDL_LockSurface(fb);
    for (int y = 0; y < height; y++) {
        // The row start comes from pitch, because a surface row may be longer than width times
        // bytes per pixel.
        const uint8_t* src = static_cast<const uint8_t*>(fb->pixels) + y * fb->pitch;
        // The picture is flipped, as BMP keeps the bottom row first: with 480 rows, screen row 0
        // goes to buffer row 479 and screen row 479 to buffer row 0.
        uint8_t* dst = buffer + (height - 1 - y) * rowBytes;
        for (int x = 0; x < width; x++, src += bytes, dst += 3) {
            // Only four-byte pixels have a fourth byte to test; reading src[3] with three-byte
            // pixels would look into the next pixel.
            if (bytes == 4 && src[3] == 0) {
                dst[0] = 0xff;
                dst[1] = 0x00;
                dst[2] = 0xff;
            } else {
                // The bytes are copied without reordering, so the colours are right only while the
                // surface keeps blue, green, red in memory, the order BMP uses.
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
    }
    SDL_UnlockSurface(fb);
    GuiScreenLock(0);

    // 0x4d42 stored low byte first reads as the letters BM. At 800x480 the image takes 2400 * 480
    // = 1152000 bytes, so the file size is 1152054.
    BITMAPFILEHEADER file = {0x4d42, static_cast<uint32_t>(54 + imageSize), 0, 0, 54};
    // The positive height tells readers that the rows run bottom-up, matching the flip above.
    // Compression 0 means plain pixels.
    BITMAPINFOHEADER info = {40, width, height, 1, 24, 0, static_cast<uint32_t>(imageSize), 0, 0, 0, 0};
    GuiDebug(3, "sizeof BITMAPFILEHEADER- %d\n", static_cast<int>(sizeof(file)));
    GuiDebug(3, "bmpFileHdr.bfType      - 0x%x\n", file.bfType);
    GuiDebug(3, "bmpFileHdr.bfSize      - %u\n", file.bfSize);
    GuiDebug(3, "bmpFileHdr.bfReserved1 - %u\n", file.bfReserved1);
    GuiDebug(3, "bmpFileHdr.bfReserved2 - %u\n", file.bfReserved2);
    GuiDebug(3, "bmpFileHdr.bfOffBits   - %u\n", file.bfOffBits);
    GuiDebug(3, "sizeof(BITMAPINFOHEADER)   - %d\n", static_cast<int>(sizeof(info)));
    GuiDebug(3, "bmpInfoHdr.biSize          - %u\n", info.biSize);
    GuiDebug(3, "bmpInfoHdr.biWidth         - %d\n", info.biWidth);
    GuiDebug(3, "bmpInfoHdr.biHeight        - %d\n", info.biHeight);
    GuiDebug(3, "bmpInfoHdr.biPlanes        - %u\n", info.biPlanes);
    GuiDebug(3, "bmpInfoHdr.biBitCount      - %u\n", info.biBitCount);
    GuiDebug(3, "bmpInfoHdr.biCompression   - %u\n", info.biCompression);
    GuiDebug(3, "bmpInfoHdr.biSizeImage     - %u\n", info.biSizeImage);
    GuiDebug(3, "bmpInfoHdr.biXPelsPerMeter - %d\n", info.biXPelsPerMeter);
    GuiDebug(3, "bmpInfoHdr.biYPelsPerMeter - %d\n", info.biYPelsPerMeter);
    GuiDebug(3, "bmpInfoHdr.biClrUsed       - %u\n", info.biClrUsed);
    GuiDebug(3, "bmpInfoHdr.biClrImportant  - %u\n", info.biClrImportant);

    char name[128];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The last part runs from 000
    // to 999, so shots taken within the same second still get different names unless they share
    // the millisecond.
    snprintf(name, sizeof(name), "%s/%s/%04d%02d%02d-%02d%02d%02d-%03d.bmp", GUI_SCREENSHOT_ROOT,
             GUI_SCREENSHOT_FOLDER, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
             local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    // O_SYNC makes each write wait for the device, so success is logged after the data has been
    // handed to the card.
    int fd = open(BoardPath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_SYNC, 0666);
    if (fd < 0) {
        GuiDebug(-1, "[ScreenShot] Can't create bmp file - %s. Error:%d(%s)\n", name, errno, strerror(errno));
    } else {
        // The order is fixed by the format: file header, info header, pixels. The first failure
        // ends the chain, so errno still belongs to the part named in the log.
        if (!WriteAll(fd, &file, sizeof(file)))
            GuiDebug(-1, "[ScreenShot] BITMAPFILEHEADER write error:%d(%s)\n", errno, strerror(errno));
        else if (!WriteAll(fd, &info, sizeof(info)))
            GuiDebug(-1, "[ScreenShot] BITMAPINFOHEADER write error:%d(%s)\n", errno, strerror(errno));
        else if (!WriteAll(fd, buffer, imageSize))
            GuiDebug(-1, "[ScreenShot] image data write error:%d(%s)\n", errno, strerror(errno));
        else
            GuiDebug(0, "[ScreenShot] Screenshot save ok. filename - %s\n", name);
        close(fd);
    }
    bbMemFree(buffer);
}

void GuiResourceImgTest()
{
    puts("Img Test Start");
    SDL_Surface* surface = GuiGetSurface();
    UI_RECT screen = {0, 0, GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT};
    // The table may end before GUI_IMAGE_COUNT: an entry with all pointer bits set marks the end
    // and must not be used as a path.
    for (int i = 0; i < GUI_IMAGE_COUNT && guiImgTable[i] != reinterpret_cast<const char*>(~static_cast<uintptr_t>(0));
         i++) {
        GuiDrawFillRect(surface, screen, GetGuiColorByIndex(surface, 1));
        GuiUpdateRect(surface, screen);
        printf("Img path:%s\n", guiImgTable[i]);
        // Null again for each picture, so a load that stores nothing cannot leave the previous,
        // already freed image here.
        SDL_Surface* image = nullptr;
        GuiLoadImage(&image, guiImgTable[i]);
        GuiDrawImage(surface, screen, image);
        if (image != nullptr) GuiFreeSurface(image);
        GuiUpdateRect(surface, screen);
    }
    puts("Img Test End");
    fflush(stdout);
}

namespace {

// One step of the popup walk: builds its window over the whole screen (or
// draws straight onto the surface and gives none).
struct POPUP_STEP {
    int cleared;   // 1: the screen is cleared to the colour key first
    // The builders capture nothing, which lets them convert to a plain function pointer. A window
    // they return belongs to the walk, which deletes it.
    CWindowBase* (*build)(void* s, void** f);
};

// W hands back the window its call creates. D runs its call just for the drawing and gives null,
// so the walk has nothing to draw, update or delete. Both rely on the parameter names s and f in
// the table's calls.
#define W(call) [](void* s, void** f) -> CWindowBase* { return call; }
#define D(call) [](void* s, void** f) -> CWindowBase* { call; return nullptr; }

const POPUP_STEP kPopupSteps[] = {
    {0, W(GuiComCreateNoSDWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSDErrorWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSDMountErrorWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateNotSupportSDErrorWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSDReverseWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSDFormatConfirmWnd(s, f, 0, 0, 800, 480, 400, 401))},
    {0, W(GuiComCreateSDFormatWaitWnd(s, f, 0, 0, 800, 480, 1))},
    {0, W(GuiComCreateSDSelectWnd(s, f, 0, 0, 800, 480, 406, 407, 408, 409))},
    {0, W(GuiComCreateFileDeleteConfirmWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateFileDeleteWaitWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateFolderEmptyConfirmWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateFolderEmptyConfirmWnd(s, f, 0, 0, 800, 480, 1))},
    {0, W(GuiComCreateFolderEmptyConfirmWnd(s, f, 0, 0, 800, 480, 2))},
    {0, W(GuiComCreateFolderEmptyConfirmWnd(s, f, 0, 0, 800, 480, 3))},
    {0, W(GuiComCreateFolderEmptyConfirmWnd(s, f, 0, 0, 800, 480, 4))},
    {0, W(GuiComCreateFolderEmptyWaitWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSettingSystemInitConfirmWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSettingSystemInitWaitWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSystemResetWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateAssignMemoryConfirmWnd(s, f, 0, 0, 800, 480, 856, 857))},
    {0, W(GuiComCreateAssignMemoryResetWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateBitrateFormatConfirmWnd(s, f, 0, 0, 800, 480, 0, 547, 548))},
    {0, W(GuiComCreateBitrateFormatWaitWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSystemPowerOffWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateBatCutSystemPowerOffWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateTempCutSystemPowerOffWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateUpgradeWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateUpgradeCompleteWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateSystemPowerOnWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateRecordingStopWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateRecordingStartWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreatePrepareWaitWnd(s, f, 0, 0, 800, 480))},
    {2, W(GuiComCreateKSIntegrityPrepareWnd(s, f, 0, 0, 800, 480, 1))},
    {0, W(GuiComCreateKSIntegrityReportWnd(s, f, 0, 0, 800, 480, 1, 1000, 1000))},
    {0, W(GuiComLiveEventInfo(s, f, 1234, 4567, "2015/05/01 16:30:20", "2015/05/01 20:50:20"))},
    {0, W(GuiComCreateSDPopupWnd(s, f, 0, 0, 800, 480, 1))},
    {0, W(GuiComCreateSDPopupWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateFrontInPopupWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateFrontOutPopupWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateRearInPopupWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateRearOutPopupWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateWIFIMessageWnd(s, f, 0, 0, 800, 480, 0))},
    {0, W(GuiComCreateWIFIMessageWnd(s, f, 0, 0, 800, 480, 1))},
    {0, W(GuiComCreateWIFIMessageWnd(s, f, 0, 0, 800, 480, 2))},
    {0, D(GuiComCalibrationWnd(s, f, 0, 0, 800, 480))},
    {0, D(GuiComCalibrationCross(s, f, 50, 50, 0))},
    {0, D(GuiComCalibrationCross(s, f, 50, 50, 1))},
    {0, W(GuiComCalibrationEnterWnd(s, f, 0, 0, 800, 480))},
    {0, D(GuiComCalibrationSuccessWnd(s, f, 0, 0, 800, 480))},
    {0, D(GuiComCalibrationFailWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSpeedCamWnd(s, f, 0, 1, 100, 110, 0, 300, 0, 271, 0))},
    {0, W(GuiComCreateSpeedCamUpdatePopupWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateSpeedCamUpdateCompletePopupWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateDriveToParkPopupWnd(s, f, 0, 0, 800, 480))},
    {0, W(GuiComCreateParkToDrivePopupWnd(s, f, 0, 0, 800, 480))},
    {1, D(GuiComLiveWarningInfo(s, f, 271))},
    {1, D(GuiComLiveWarningInfo(s, f, 272))},
    {1, D(GuiComLiveWarningInfo(s, f, 274))},
    {1, D(GuiComLiveWarningInfo(s, f, 276))},
    {1, D(GuiComLiveWarningInfo(s, f, 278))},
    {1, D(GuiComLiveWarningInfo(s, f, 291))},
    {1, D(GuiComLiveWarningInfo(s, f, 292))},
    {1, D(GuiComLiveWarningInfo(s, f, 294))},
    {1, W(GuiComCreateFrontSensorErrorWnd(s, f, 0, 0, 800, 480))},
    {1, W(GuiComCreateRearSensorErrorWnd(s, f, 0, 0, 800, 480))},
    {1, W(GuiComCreateNoRearCameraWnd(s, f, 0, 0, 800, 480))},
    {1, W(GuiComCreateSDErrorFormatRequestWnd(s, f, 0, 0, 800, 480))},
    {1, W(GuiComCreateParkOffPopupWnd(s, f, 0, 0, 800, 480))},
    {1, W(GuiComCreateParkOnPopupWnd(s, f, 0, 0, 800, 480))},
};

#undef W
#undef D

// The windows the single-window demonstrations leave on the screen.
CWindowBase* s_demoWindow = nullptr;

// Takes ownership of the window. The new one is already built when the old one is deleted, and
// null leaves the old one in place. The last window shown is kept, as no caller deletes it.
void ShowDemo(CWindowBase* window)
{
    if (window == nullptr) return;
    delete s_demoWindow;
    s_demoWindow = window;
    window->DrawAll(0);
    window->Update();
}

const UI_RECT kScreen = {0, 0, GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT};

}  // namespace

int GuiPopupStepCount()
{
    // Follows the table by itself; with the present entries it gives 69.
    return static_cast<int>(sizeof(kPopupSteps) / sizeof(kPopupSteps[0]));
}

void GuiDisplayPopupTest(int capture)
{
    puts("Popup Display Start");
    fflush(stdout);
    SDL_Surface* surface = GuiGetSurface();
    void** fonts = GuiGetFont();
    if (capture) {
        char folder[64];
        snprintf(folder, sizeof(folder), "%s/%s", GUI_SCREENSHOT_ROOT, GUI_SCREENSHOT_FOLDER);
        // A folder left from an earlier run is fine. After another error the walk still goes on,
        // but SaveSreenToBMPFile then finds no folder and saves nothing.
        if (mkdir(BoardPath(folder).c_str(), 0777) != 0 && errno != EEXIST)
            GuiDebug(-1, "[ScreenShot] mkdir %s error:%d(%s)\n", folder, errno, strerror(errno));
        GuiComSleep(1000);
    }
    for (const POPUP_STEP& step : kPopupSteps) {
        // Level 1 fills with 0 and refreshes, then also takes the colour key fill below; level 2
        // gets the key fill alone; level 0 draws over what the step before left.
        if (step.cleared == 1) {
            GuiDrawFillRect(surface, kScreen, 0);
            GuiRefreshRect(surface, kScreen);
        }
        if (step.cleared >= 1) {
            GuiDrawFillRect(surface, kScreen, GetGuiColorByIndex(surface, GUI_COLOR_KEY_INDEX));
            GuiUpdateRect(surface, kScreen);
        }
        CWindowBase* window = step.build(surface, fonts);
        if (window != nullptr) {
            window->DrawAll(0);
            window->Update();
        }
        // Some level 1 steps draw straight onto the surface and return no window, so no Update()
        // ran for them above.
        if (step.cleared == 1) GuiUpdateRect(surface, kScreen);
        GuiComSleep(1000);
        // Taken between the two pauses, while the window still exists and its drawing has had time
        // to appear.
        if (capture) SaveSreenToBMPFile();
        GuiComSleep(1000);
        delete window;
    }
    puts("Popup Display End");
    fflush(stdout);
}

void GuiEventInfoTest()
{
    ShowDemo(GuiComLiveEventInfo(GuiGetSurface(), GuiGetFont(), 1234, 4567, "2015/05/01 16:30:20",
                                 "2015/05/01 20:50:20"));
}

void GuiKSIntegrityTest()
{
    ShowDemo(GuiComCreateKSIntegrityReportWnd(GuiGetSurface(), GuiGetFont(), 0, 0, 800, 480, 1, 1000, 1000));
}

void GuiSpeedCamTest()
{
    // Each row holds the last nine arguments of GuiComCreateSpeedCamWnd in order. The second runs
    // from 0 to 6, and the eighth switches between a number such as 271 and -1.
    const int calls[7][9] = {
        {0, 0, 80, 90, 0, 300, 0, 271, 0}, {0, 1, 80, 90, 0, 300, 0, -1, 0}, {0, 2, 80, 90, 0, 300, 0, 272, 0},
        {0, 3, 80, 90, 0, 300, 0, -1, 0},  {0, 4, 80, 90, 0, 300, 0, 276, 0}, {0, 5, 80, 90, 0, 300, 0, -1, 0},
        {3, 6, 80, 90, 0, 300, 0, -1, 0},
    };
    for (int i = 0; i < 7; i++) {
        const int* a = calls[i];
        ShowDemo(GuiComCreateSpeedCamWnd(GuiGetSurface(), GuiGetFont(), a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                         a[7], a[8]));
        // No pause after the seventh window: it stays on the screen and the function returns at
        // once.
        if (i < 6) GuiComSleep(2000);
    }
}

void GuiFBTest() {}

void GuiOnGpsImgTest() {}
