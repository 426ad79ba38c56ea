// Draw callbacks of the popup windows: single pictures, clears, the centred
// message, the system information page, the parking-event notice and the
// firmware upgrade window.
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board.h"
#include "clock_service.h"
#include "gui_ipc.h"
#include "gui_resource.h"
#include "popup.h"
#include "settings_store.h"

// Frame counter of the parking-event notice: each drawn frame adds one, so it runs from 0 to 15
// and then rests. The draw callbacks here never set it back, so the animation plays again only
// after it has been reset to 0.
int park_event_bg_index = 0;
int g_guiUpgradeProgress = 0;
// Zero point of the upgrade percentage. It has to be set before the first progress draw, because
// the percentage is worked out from the time passed since then.
struct timeval g_guiUpgradeStart = {0, 0};

namespace {

inline SDL_Surface* S(void* surface)
{
    return static_cast<SDL_Surface*>(surface);
}

inline const QW_IMAGE* R(void* record)
{
    return static_cast<const QW_IMAGE*>(record);
}

// The casts narrow to 16 bits, and width and height become unsigned: a width of -1 would turn into
// 65535, so sizes must not be negative.
UI_RECT At(int x, int y, int w = 0, int h = 0)
{
    return UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                   static_cast<uint16_t>(h)};
}

// Loads a picture of the table, draws it and frees it.
void Plain(void* surface, int index, int x, int y)
{
    // A negative index means "no picture"; records may carry -1 in a picture slot.
    if (index < 0) return;
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(index));
    GuiDrawImage(S(surface), At(x, y), image);
    if (image != nullptr) GuiFreeSurface(image);
}

// Draws through the indirect call, for pictures laid over a ground that is already there. Unlike
// Plain it does not filter negative indices, so the index must be a real one.
void Blended(void* surface, int index, int x, int y)
{
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(index));
    GuiIndirectDrawImage(S(surface), At(x, y), image);
    if (image != nullptr) GuiFreeSurface(image);
}

void FlushArea(void* surface, int flush, int x, int y, int w, int h)
{
    if (flush) GuiUpdateRect(S(surface), At(x, y, w, h));
}

void FlushComponent(void* surface, void* record, int flush)
{
    FlushArea(surface, flush, R(record)->x, R(record)->y, R(record)->w, R(record)->h);
}

// States below 10 take the picture in slot 0, states from 10 on the one in slot 2.
int PictureByState(void* record, int state)
{
    return state < 10 ? R(record)->image[0] : R(record)->image[2];
}

// The upgrade digits, loaded on the first draw and kept for the process.
SDL_Surface* s_upgradeDigits[10] = {nullptr};
// Set after the first loading pass, so the digits come from the first record drawn and are not
// loaded again for a later one.
bool s_upgradeDigitsLoaded = false;

// Draws a version text from x: digits step by the component width, dots by `dotStep`.
void DrawVersion(void* surface, void* record, const char* text, int dotImage, int dotStep, int flush)
{
    const QW_IMAGE* r = R(record);
    int x = r->x;
    for (const char* c = text; *c; c++) {
        if (*c >= '0' && *c <= '9') {
            // Slot 2 holds the picture of digit 0 and the other digits follow it, so '7' draws
            // image[2] + 7. Characters that are neither digit nor dot are skipped and take no
            // space.
            Plain(surface, r->image[2] + (*c - '0'), x, r->y);
            x += r->w;
        } else if (*c == '.') {
            Plain(surface, dotImage, x, r->y);
            x += dotStep;
        }
    }
    // The area is eight digit steps wide, which covers a text such as "1.00.000" as long as a dot
    // step is no wider than a digit step.
    FlushArea(surface, flush, r->x, r->y, 8 * r->w, r->h);
}

// The line end of a version line is dropped (a last character that is no digit).
void DropLineEnd(char* text)
{
    size_t n = strlen(text);
    // Removes one character at most: "1.00.001\n" becomes "1.00.001". The length test keeps an
    // empty text from being indexed at -1.
    if (n > 0 && (text[n - 1] < '0' || text[n - 1] > '9')) text[n - 1] = '\0';
}

const char* CurrentVersion(char* buffer, size_t size)
{
    snprintf(buffer, size, "%01d.%01d%01d.%01d%01d%01d", 1, 0, 0, 0, 0, 0);
    return buffer;
}

}  // namespace

// The value moves on only when GuiComUpgradeProgressUpdate draws, so a caller polling it must keep
// redrawing the progress component.
int GuiComGetUpgradeProgress()
{
    return g_guiUpgradeProgress;
}

int GuiComPopupDirectUpdate(void* surface, void**, void* record, int, int flush)
{
    Plain(surface, R(record)->image[2], R(record)->x, R(record)->y);
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComPowerOnUpdate(void* surface, void**, void* record, int, int flush)
{
    Plain(surface, R(record)->image[2], R(record)->x, R(record)->y);
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComButtonUpdate(void* surface, void**, void* record, int state, int flush)
{
    QW_IMAGE* r = static_cast<QW_IMAGE*>(record);
    // Drawing also writes to the record: the event id is set to the component id, whatever the
    // builder had put there.
    r->event = r->id;
    Plain(surface, PictureByState(record, state), r->x, r->y);
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComPopupBGClear(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = R(record);
    GuiDirectDrawClear(S(surface), At(r->x, r->y, r->w, r->h), 1);
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComLiveMenuEmpty(void* surface, void** fonts, void* record, int state, int flush)
{
    return GuiComPopupBGClear(surface, fonts, record, state, flush);
}

int GuiComPopupUpdate(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = R(record);
    SDL_Surface* image = nullptr;
    UI_RECT size = {0, 0, 0, 0};
    GuiLoadImageSize(&image, GetGuiImgPathByIndex(r->image[2]), &size);
    int x = r->x, y = r->y;
    // A picture that fills the box exactly needs no ground. Otherwise the box is filled first, so
    // that nothing of an earlier message stays visible around the new one.
    if (image != nullptr && (size.w != r->w || size.h != r->h)) {
        GuiDrawFillRect(S(surface), At(r->x, r->y, r->w, r->h), GetGuiColorByIndex(surface, r->bgColor[0]));
        // A 300 wide picture in a 500 wide box at x 50 goes to 50 + 200 / 2 = 150. A picture
        // larger than the box keeps the box's corner.
        if (size.w < r->w) x = r->x + (r->w - size.w) / 2;
        if (size.h < r->h) y = r->y + (r->h - size.h) / 2;
    }
    GuiDrawImage(S(surface), At(x, y), image);
    if (image != nullptr) GuiFreeSurface(image);
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComSysInfoUpdate(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = R(record);
    Plain(surface, r->image[0], r->x, r->y);
    // Software version 1.00.000.
    const int version[] = {362, 371, 361, 361, 371, 361, 361, 361};
    // Picture 361 is digit 0 and 371 the dot. A digit takes 15 pixels and a dot 7: the first digit
    // stands at 411, the dot at 426, the next digit at 433.
    const int versionX[] = {411, 426, 433, 448, 463, 470, 485, 500};
    for (int i = 0; i < 8; i++) Plain(surface, version[i], versionX[i], 287);
    // The speed-camera database version: its first five digits.
    char db[13] = {0};
    // Copying 12 bytes into a zeroed buffer of 13 leaves a terminator even when the field is full.
    memcpy(db, GetBlackBoxAppInfo()->peloraDbVersion, 12);
    const int dbX[] = {411, 426, 441, 456, 471};
    for (int i = 0; i < 5; i++) {
        int digit = db[i] >= '0' && db[i] <= '9' ? db[i] - '0' : 0;
        // An empty version shows five zeros. In any other text a character that is no digit leaves
        // its place blank: "12.45" draws 1, 2, a gap, 4 and 5.
        if (db[0] == '\0' || (db[i] >= '0' && db[i] <= '9')) Plain(surface, 361 + digit, dbX[i], 339);
    }
    // Each setting value is added to the picture of its first choice, so it must stay within that
    // setting's run of pictures: 375 + 2 would already be 377, the first picture of setting 46.
    Plain(surface, 375 + GetSettingValue(20), 370, 33);
    Plain(surface, 392 + GetSettingValue(34), 680, 33);
    Plain(surface, 377 + GetSettingValue(46), 477, 85);
    // The order of the tests matters: setting 131 at 3 or setting 3 at 0 wins over setting 55, and
    // setting 44 counts only when neither test holds.
    int parking = GetSettingValue(131) == 3 || GetSettingValue(3) == 0 ? 381
                  : GetSettingValue(55) != 0                            ? 382
                                                                        : 379 + GetSettingValue(44);
    Plain(surface, parking, 493, 126);
    Plain(surface, 383 + GetSettingValue(131), 548, 180);
    Plain(surface, 387 + GetSettingValue(137), 455, 233);
    Plain(surface, 392 + GetSettingValue(113), 673, 233);
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComAiParkEventNotiUpdate(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = R(record);
    // The animation is over: returning without drawing leaves the last frame and its counts on the
    // surface.
    if (park_event_bg_index > 14) return 1;
    Plain(surface, r->image[0] + park_event_bg_index, r->x, r->y);
    if (park_event_bg_index == 14) {
        uint8_t counts[PARK_AI_EVENT_SIZE];
        // The buffer is read as nine groups of three bytes, so PARK_AI_EVENT_SIZE must be at least
        // 27.
        GetParkAI2EventInfo(reinterpret_cast<char*>(counts));
        printf("[1]%d %d %d %d %d %d %d %d %d [2]%d %d %d %d %d %d %d %d %d [3]%d %d %d %d %d %d %d %d %d\n",
               counts[0], counts[3], counts[6], counts[9], counts[12], counts[15], counts[18], counts[21], counts[24],
               counts[1], counts[4], counts[7], counts[10], counts[13], counts[16], counts[19], counts[22],
               counts[25], counts[2], counts[5], counts[8], counts[11], counts[14], counts[17], counts[20],
               counts[23], counts[26]);
        // The highest level with a count decides, not the largest count: a group of 4, 0, 1 gives
        // level 3, and an empty group gives 0.
        auto level = [&](int group) {
            const uint8_t* g = counts + 3 * group;
            return g[2] ? 3 : g[1] ? 2 : g[0] ? 1 : 0;
        };
        const int placeX[8] = {146, 146, 146, 331, 502, 571, 502, 331};
        const int placeY[8] = {354, 237, 157, 157, 157, 233, 354, 354};
        bool anyDirection = false;
        int highest = 0, total = 0;
        for (int k = 0; k < 8; k++) {
            int l = level(k + 1);
            if (l == 0) continue;
            anyDirection = true;
            // Each place has three pictures in a row, one per level: k = 2 at level 3 draws 995 +
            // 6 + 2 = 1003.
            Blended(surface, 995 + 3 * k + l - 1, placeX[k], placeY[k]);
        }
        // Group 0 has no place of its own in the tables, so it is shown only when none of the
        // other eight groups has a count.
        if (!anyDirection && level(0) > 0) Blended(surface, 1028 + level(0), 146, 157);
        for (int group = 0; group < 9; group++)
            if (level(group) > highest) highest = level(group);
        for (uint8_t c : counts) total += c;
        if (highest > 0) Blended(surface, 1018 + highest, 607, 41);
        // Only two digits fit. A total of 37 draws pictures 988 and 992, and anything above 99
        // shows as 99.
        if (total > 99) total = 99;
        Blended(surface, 985 + total / 10, 668, 93);
        Blended(surface, 985 + total % 10, 710, 93);
    }
    park_event_bg_index++;
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComAiParkEventNotiCloseUpdate(void* surface, void**, void* record, int state, int flush)
{
    printf("GuiComAiParkEventNotiCloseUpdate. park_event_bg_index:%d\n", park_event_bg_index);
    // Keeps the close key off the screen while the animation is still running.
    if (park_event_bg_index < 14) return 1;
    const QW_IMAGE* r = R(record);
    // The ground is laid again first, because the key picture is blended and would otherwise mix
    // with the one from the previous draw.
    Plain(surface, 983, r->x, r->y);
    Blended(surface, PictureByState(record, state), r->x, r->y);
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComUpgradeProgressUpdate(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = R(record);
    if (!s_upgradeDigitsLoaded) {
        for (int d = 0; d < 10; d++) GuiLoadImage(&s_upgradeDigits[d], GetGuiImgPathByIndex(r->image[2] + d));
        s_upgradeDigitsLoaded = true;
    }
    struct timeval now;
    Clock_GetTimeVal(&now);
    long seconds = now.tv_sec - g_guiUpgradeStart.tv_sec;
    long micros = now.tv_usec - g_guiUpgradeStart.tv_usec;
    // Borrows a second when the microseconds run below zero: from 3.9 s to 5.2 s gives 2 s and
    // -700000, which becomes 1 s and 300000, so 1300 ms.
    if (micros < 0) {
        seconds--;
        micros += 1000000;
    }
    long elapsed = seconds * 1000 + micros / 1000;
    if (g_guiUpgradeProgress < 100) {
        // The percentage follows the clock, not the work done: one step every 380 ms, starting at
        // 1 and reaching 100 after 99 * 380 = 37620 ms. Once at 100 it is no longer recomputed.
        long progress = elapsed / 380 + 1;
        g_guiUpgradeProgress = progress >= 100 ? 100 : static_cast<int>(progress);
    }
    if (g_guiUpgradeProgress == 100)
        printf("GuiComUpgradeProgressUpdate. run time:%ld.%03ldsec, progress:%d\n", elapsed / 1000, elapsed % 1000,
               g_guiUpgradeProgress);
    // Three digits are drawn every time, with leading zeros: 7 appears as 007.
    int digits[3] = {g_guiUpgradeProgress / 100, g_guiUpgradeProgress / 10 % 10, g_guiUpgradeProgress % 10};
    for (int i = 0; i < 3; i++) GuiDrawImage(S(surface), At(r->x + i * r->w, r->y), s_upgradeDigits[digits[i]]);
    FlushArea(surface, flush, r->x, r->y, 3 * r->w, r->h);
    return 1;
}

// The new version: the first line of the unpacked firmware's version file,
// or the 16 bytes at offset 16 of the firmware image on the card.
static void NewVersion(bool image, char* text, size_t size)
{
    char path[64];
    if (image)
        snprintf(path, sizeof(path), "%s/%s", "/mnt/mmc", "firmware.bin");
    else
        snprintf(path, sizeof(path), "%s/%s/version.txt", "/mnt/ramdisk", "firmware");
    FILE* file = fopen(BoardPath(path).c_str(), image ? "rb" : "r");
    if (file == nullptr) {
        snprintf(text, size, "0.00.000");
        return;
    }
    // The initialiser zeroes the whole buffer, so the 16 raw bytes read from an image are
    // terminated.
    char line[128] = "";
    bool read = image ? fseek(file, 16, SEEK_SET) == 0 && fread(line, 1, 16, file) > 0
                      : fgets(line, sizeof(line), file) != nullptr;
    // When nothing could be read the caller's text stays as it was, here empty, and no digits are
    // drawn.
    if (read) snprintf(text, size, "%s", line);
    fclose(file);
    DropLineEnd(text);
}

// Both version rows of the upgrade window; `image`: the variant of the upgrade mode.
static int VersionUpdate(void* surface, void* record, int flush, bool image)
{
    char text[32] = "";
    // Component 3005 is the row of the running version; any other id shows the new one.
    if (R(record)->id == 3005) {
        CurrentVersion(text, sizeof(text));
        printf("GuiComUpgradeModeUpgradeVersionUpdate. curr version:%s\n", text);
    } else {
        NewVersion(image, text, sizeof(text));
        printf("%s. new version:%s\n", image ? "GuiComUpgradeModeUpgradeVersionUpdate" : "GuiComUpgradeVersionUpdate",
               text);
    }
    DrawVersion(surface, record, text, image ? 1125 : 866, image ? 8 : 9, flush);
    return 1;
}

int GuiComUpgradeVersionUpdate(void* surface, void**, void* record, int, int flush)
{
    return VersionUpdate(surface, record, flush, false);
}

int GuiComUpgradeModeUpgradeVersionUpdate(void* surface, void**, void* record, int, int flush)
{
    return VersionUpdate(surface, record, flush, true);
}
