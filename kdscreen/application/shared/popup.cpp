// The popup template and the popup builders shared by the screens.
#include "popup.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "clock_service.h"
#include "gui_resource.h"
#include "live_overlay.h"
#include "settings_getters.h"

// The upgrade window's progress and start time (read by its callbacks).
extern int g_guiUpgradeProgress;
extern struct timeval g_guiUpgradeStart;

// Builds the record behind the image components of the popups here. Slot 0 of the colour and image
// arrays is the normal state and slot 2 the focused one; slot 1 stays 0. An event of -1 is passed
// for pictures that are not keys.
void GuiComAddImage(CWindowBase* window, int id, int x, int y, int w, int h, int colour, int normal, int focus,
                    int event, GuiComDrawCallback callback)
{
    QW_IMAGE r;
    // Fields not assigned below would otherwise hold whatever was on the stack.
    memset(&r, 0, sizeof(r));
    r.id = id;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.bgColor[0] = colour;
    r.bgColor[1] = 0;
    r.bgColor[2] = colour;
    // The picture starts at the component's own corner, with no inner offset.
    r.imgX = x;
    r.imgY = y;
    r.image[0] = normal;
    r.image[1] = 0;
    r.image[2] = focus;
    r.event = event;
    // The record stores the callback as an integer, so the cast is needed; passing no callback
    // leaves 0 there.
    r.callback = reinterpret_cast<intptr_t>(callback);
    window->AddComponent(QW_KIND_IMAGE, &r);
}

namespace {

// Image indexes of the popup pictures.
enum {
    // The key pictures come in pairs, normal then pressed: 834 and 835, 836 and 837, and so on.
    // The template adds 1 to reach the pressed one, so a replacement must keep its pair together.
    // MSG_LEAVE_RECORDING is a message picture, named because the template treats it specially.
    IMG_POPUP_BG = 831,
    IMG_CANCEL = 834,
    IMG_CONFIRM = 836,
    IMG_RECORD = 838,
    IMG_CONFIRM_LEFT = 840,
    IMG_CONFIRM_RIGHT = 842,
    IMG_REBOOT = 844,
    IMG_CLOSE = 936,
    MSG_LEAVE_RECORDING = 901,
};

// Milliseconds become microseconds for usleep. The cast is to an unsigned type, so a negative
// value would turn into a very long wait; GuiComSleep filters those out first.
void DefaultSleep(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

// Never null: it starts with the default, and GuiComSetSleeper puts the default back when given
// null. GuiComSleep can therefore call it unchecked.
void (*s_sleeper)(int) = DefaultSleep;

constexpr auto AddImage = GuiComAddImage;

// A key: event id = component id, pressed picture = the next index.
void AddButton(CWindowBase* window, int id, int x, int y, int w, int h, int normal, int pressed)
{
    AddImage(window, id, x, y, w, h, -1, normal, pressed, id, nullptr);
}

void AddRect(CWindowBase* window, int id, int x, int y, int w, int h, int colour)
{
    // The values follow the field order of QW_RECT, so a change to that struct must be matched
    // here. The colour is given for the same two states as in GuiComAddImage.
    QW_RECT r = {id, x, y, w, h, 0, {colour, 0, colour}, -1, 0};
    window->AddComponent(QW_KIND_RECT, &r);
}

// One picture over the whole window.
CWindowBase* PictureWnd(void* surface, void** fonts, const char* name, int x, int y, int w, int h, int image)
{
    CWindowBase* window = new CWindowBase(0, name, x, y, w, h, surface, fonts);
    // Component id 0 and event -1: the picture only shows and reports nothing. Callers may add
    // keys on top, as the firmware check popup does.
    AddImage(window, 0, x, y, w, h, -1, image, image, -1, GuiComPopupDirectUpdate);
    return window;
}

// A question with NO on the left and YES on the right.
CWindowBase* YesNo(void* surface, void** fonts, int x, int y, int w, int h, int background, int message, int yes,
                   int no)
{
    // The parameters arrive as yes, no but the template takes the left key first, so the ids are
    // swapped here. With yes 1206 and no 1207, the left key sends 1207 and the right one 1206.
    return GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, background, message, 2, 0, IMG_CANCEL, no,
                                    IMG_CONFIRM, yes);
}

// One key across the whole width, sending the given id.
CWindowBase* Ok(void* surface, void** fonts, int x, int y, int w, int h, int background, int message, int id)
{
    return GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, background, message, 1, 0, IMG_CONFIRM, id, 0, 0);
}

// No keys, so the user cannot dismiss it; the code that opened it has to replace or delete it.
CWindowBase* Notice(void* surface, void** fonts, int x, int y, int w, int h, int background, int message)
{
    return GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, background, message, 0, 0, 0, 0, 0, 0);
}

// The formatting notice for a second, then the restart notice, drawn.
CWindowBase* FormatWait(void* surface, void** fonts, int x, int y, int w, int h, int background)
{
    // Blocks the calling thread for one second while the first notice is visible. That notice is
    // drawn here because the caller never sees it, and it is deleted before the second one is
    // built.
    CWindowBase* first = Notice(surface, fonts, x, y, w, h, background, 898);
    first->DrawAll(0);
    first->Update();
    GuiComSleep(1000);
    delete first;
    CWindowBase* last = Notice(surface, fonts, x, y, w, h, background, 877);
    // The returned window is already on the screen; the caller only has to own it and delete it
    // later.
    last->DrawAll(0);
    last->Update();
    return last;
}

}  // namespace

// Zero and negative times return at once without calling the sleeper.
void GuiComSleep(int ms)
{
    if (ms > 0) s_sleeper(ms);
}

// Replaces the wait behind GuiComSleep, including the pause in FormatWait; null restores usleep.
void GuiComSetSleeper(void (*sleeper)(int ms))
{
    s_sleeper = sleeper ? sleeper : DefaultSleep;
}

// Adds components from back to front: background, title and message, then the keys. The content
// spans x 58 to 742 and y 53 to 428. The first key is the left one, and with fewer than two keys
// the unused image and id arguments are ignored. The caller owns the returned window.
CWindowBase* GuiComCreatePopupBaseWnd(void* surface, void** fonts, int x, int y, int w, int h, int background,
                                      int message, int buttons, int title, int firstImage, int firstId,
                                      int secondImage, int secondId)
{
    CWindowBase* window = new CWindowBase(0, "Popup Base", x, y, w, h, surface, fonts);
    // A background below 1 normally adds no backdrop. Message 901 is the exception: it gets the
    // popup picture as a band from y 60 to 364, with its own callback, whatever rectangle the
    // window has.
    if (background >= 1)
        AddImage(window, 0, x, y, w, h, -1, IMG_POPUP_BG, IMG_POPUP_BG, -1, GuiComPopupDirectUpdate);
    else if (message == MSG_LEAVE_RECORDING)
        AddImage(window, 0, 0, 60, 800, 304, -1, IMG_POPUP_BG, IMG_POPUP_BG, -1, GuiComPopupBGClear);

    // With a title the area is split at y 126, and the message runs down to 428. These pictures
    // carry no fill colour and no callback, unlike the untitled messages.
    if (title >= 1) {
        AddImage(window, 0, 58, 53, 684, 73, -1, title, title, -1, nullptr);
        AddImage(window, 0, 58, 126, 684, 302, -1, message, message, -1, nullptr);
    } else if (buttons >= 1) {
        // The message stops at 53 + 262 = 315, exactly where the key row starts.
        AddImage(window, 0, 58, 53, 684, 262, 41, message, message, -1, GuiComPopupUpdate);
    } else {
        // Without keys the message takes over the key row as well: 262 + 113 = 375. Message 0
        // means no message at all, which leaves just the background.
        if (message >= 1) AddImage(window, 0, 58, 53, 684, 375, 41, message, message, -1, GuiComPopupUpdate);
        return window;
    }

    // The single key is 684 wide, the same as two keys of 342 side by side, and its pressed
    // picture is the next index.
    if (buttons == 1) {
        AddButton(window, firstId, 58, 315, 684, 113, firstImage, firstImage + 1);
    } else if (buttons == 2) {
        // Picks the pictures for half-width keys. The plain confirm picture belongs to the wide
        // key, so it is swapped for a left or right version. YesNo passes 834 and 836: the left
        // stays 834 and the right becomes 842, with 843 when pressed. A record key on the right
        // leaves both pictures as given, and a close key on the left forces the right confirm
        // picture.
        int left = firstImage, right = secondImage;
        if (secondImage == IMG_RECORD) {
            // the left key keeps its own picture
        } else if (firstImage == IMG_CLOSE) {
            right = IMG_CONFIRM_RIGHT;
        } else {
            if (firstImage == IMG_CONFIRM) left = IMG_CONFIRM_LEFT;
            if (secondImage == IMG_CONFIRM) right = IMG_CONFIRM_RIGHT;
        }
        AddButton(window, firstId, 58, 315, 342, 113, left, left + 1);
        // Starts at 58 + 342 = 400, so the two keys touch without a gap.
        AddButton(window, secondId, 400, 315, 342, 113, right, right + 1);
    }
    return window;
}

// Same question as the settings version below, but with the popup background added.
CWindowBase* GuiComCreateSDFormatConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int yes, int no)
{
    return YesNo(surface, fonts, x, y, w, h, 1, 887, yes, no);
}

CWindowBase* GuiComCreateSettingSDFormatConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int yes,
                                                   int no)
{
    return YesNo(surface, fonts, x, y, w, h, 0, 887, yes, no);
}

// The ids are fixed here instead of passed in, so the screen that opens it must handle 1206 for
// yes and 1207 for no.
CWindowBase* GuiComCreateSettingSystemInitConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return YesNo(surface, fonts, x, y, w, h, 0, 884, 1206, 1207);
}

CWindowBase* GuiComCreateSettingSystemInitWaitWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Notice(surface, fonts, x, y, w, h, 0, 877);
}

CWindowBase* GuiComCreateAssignMemoryConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int yes,
                                                int no)
{
    return YesNo(surface, fonts, x, y, w, h, 0, 878, yes, no);
}

CWindowBase* GuiComCreateAssignMemoryTypeENotiWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Notice(surface, fonts, x, y, w, h, 0, 896);
}

// The unnamed number before the ids is ignored; the question is the same for any value.
CWindowBase* GuiComCreateBitrateFormatConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int,
                                                 int yes, int no)
{
    return YesNo(surface, fonts, x, y, w, h, 0, 910, yes, no);
}

CWindowBase* GuiComCreateSettingChangeFormatCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h,
                                                          int yes, int no)
{
    return YesNo(surface, fonts, x, y, w, h, 0, 886, yes, no);
}

// Message numbers do not follow the variant order: 2 gives 920 and 3 gives 919. Any other value, 0
// included, gets 917.
CWindowBase* GuiComCreateTimelapseConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant,
                                             int yes, int no)
{
    int message = variant == 1 ? 918 : variant == 3 ? 919 : variant == 2 ? 920 : 917;
    return YesNo(surface, fonts, x, y, w, h, 0, message, yes, no);
}

CWindowBase* GuiComCreateSleepConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int yes, int no)
{
    return YesNo(surface, fonts, x, y, w, h, 0, 938, yes, no);
}

// Message 0 leaves only the background picture. The battery, power-off and reset windows below
// forward to this one, so a change here shows in those too.
CWindowBase* GuiComCreateTempCutSystemPowerOffWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Notice(surface, fonts, x, y, w, h, 1, 0);
}

CWindowBase* GuiComCreateBatCutSystemPowerOffWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return GuiComCreateTempCutSystemPowerOffWnd(surface, fonts, x, y, w, h);
}

CWindowBase* GuiComCreateSystemPowerOffWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return GuiComCreateTempCutSystemPowerOffWnd(surface, fonts, x, y, w, h);
}

CWindowBase* GuiComCreateSystemResetWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return GuiComCreateTempCutSystemPowerOffWnd(surface, fonts, x, y, w, h);
}

// The reboot key is on the left with id 412 and the record key on the right with 413. Since the
// right one is IMG_RECORD, the template uses both pictures unchanged.
CWindowBase* GuiComCreate1CHCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, 1, 879, 2, 0, IMG_REBOOT, 412, IMG_RECORD, 413);
}

// Both forms report 416, so the handler need not know the variant. Only the look differs: variant
// 0 uses the template, the others a whole-window picture with the key laid on top.
CWindowBase* GuiComCreateFirmupCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant)
{
    if (variant == 0) return Ok(surface, fonts, x, y, w, h, 1, 885, 416);
    CWindowBase* window = PictureWnd(surface, fonts, "Popup Base", x, y, w, h, 1111);
    AddButton(window, 416, 58, 315, 684, 113, 1112, 1113);
    return window;
}

// Yes is 415 and no is 414, so the left key carries the lower number.
CWindowBase* GuiComCreateFormatFreeFormatCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return YesNo(surface, fonts, x, y, w, h, 1, 886, 415, 414);
}

// Background 0 together with this message selects the band in the template. The playback version
// below asks the same question but answers with 421 and 422, which lets one handler tell the two
// apart.
CWindowBase* GuiComCreateSettingCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return YesNo(surface, fonts, x, y, w, h, 0, MSG_LEAVE_RECORDING, 419, 420);
}

CWindowBase* GuiComCreatePlayCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return YesNo(surface, fonts, x, y, w, h, 0, MSG_LEAVE_RECORDING, 421, 422);
}

CWindowBase* GuiComCreateFormatSuccessCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Ok(surface, fonts, x, y, w, h, 0, 899, 417);
}

CWindowBase* GuiComCreateFormatFailCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Ok(surface, fonts, x, y, w, h, 0, 900, 418);
}

// Message and key id change together: variant 0 gives 921 and 440, any other gives 922 and 441.
CWindowBase* GuiComCreateLCDOffPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant)
{
    return Ok(surface, fonts, x, y, w, h, 0, variant == 0 ? 921 : 922, variant == 0 ? 440 : 441);
}

CWindowBase* GuiComCreateAutoNightvisionPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Ok(surface, fonts, x, y, w, h, 0, 923, 442);
}

CWindowBase* GuiComCreateZoomPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Ok(surface, fonts, x, y, w, h, 0, 924, 443);
}

CWindowBase* GuiComCreateRearMirrorPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Ok(surface, fonts, x, y, w, h, 0, 925, 444);
}

// Close is on the left with 460 and confirm on the right with 459; the template turns the right
// picture into 842.
CWindowBase* GuiComCreateAngleCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, 0, 935, 2, 0, IMG_CLOSE, 460, IMG_CONFIRM, 459);
}

CWindowBase* GuiComCreateRecordingStopWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Notice(surface, fonts, x, y, w, h, 1, 911);
}

CWindowBase* GuiComCreateRecordingStartWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Notice(surface, fonts, x, y, w, h, 1, 913);
}

CWindowBase* GuiComCreatePrepareWaitWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Notice(surface, fonts, x, y, w, h, 1, 912);
}

// The kind decides the layout as well as the message: kinds 0 to 2 have one key, 4 and 6 ask a
// question, 3 and 5 only inform.
CWindowBase* GuiComCreateMyFolderPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int kind)
{
    switch (kind) {
    case 0:
        return Ok(surface, fonts, x, y, w, h, 0, 888, 437);
    case 1:
        return Ok(surface, fonts, x, y, w, h, 0, 889, 438);
    case 2:
        return Ok(surface, fonts, x, y, w, h, 0, 890, 439);
    case 3:
        return Notice(surface, fonts, x, y, w, h, 0, 892);
    case 4:
        return YesNo(surface, fonts, x, y, w, h, 0, 893, 435, 436);
    case 5:
        // The one kind here with a title: 906 goes on top and 894 below it, with no keys.
        return GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, 0, 894, 0, 906, 0, 0, 0, 0);
    case 6:
        return YesNo(surface, fonts, x, y, w, h, 0, 895, 433, 434);
    default:
        // An unknown kind yields no window, so the caller must check the result before using it.
        return nullptr;
    }
}

CWindowBase* GuiComCreateWaitPlayListWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Notice(surface, fonts, x, y, w, h, 0, 902);
}

// The last argument is ignored. Front-in and front-out forward here, so those events show the same
// waiting notice.
CWindowBase* GuiComCreateRearInPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int)
{
    return Notice(surface, fonts, x, y, w, h, 1, 877);
}

CWindowBase* GuiComCreateFrontInPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant)
{
    return GuiComCreateRearInPopupWnd(surface, fonts, x, y, w, h, variant);
}

CWindowBase* GuiComCreateFrontOutPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant)
{
    return GuiComCreateRearInPopupWnd(surface, fonts, x, y, w, h, variant);
}

// A variant above 0 shows the waiting notice; 0 or less shows picture 880, the same as the rear
// check popup.
CWindowBase* GuiComCreateRearOutPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant)
{
    if (variant > 0) return Notice(surface, fonts, x, y, w, h, 1, 877);
    return PictureWnd(surface, fonts, "Rear Out", x, y, w, h, 880);
}

CWindowBase* GuiComCreateSettingSaveWaitWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return Notice(surface, fonts, x, y, w, h, 0, 897);
}

// Reduces any background value to 1 or 0. The call returns only after FormatWait's pause, so it
// must not be made where a one-second stall matters.
CWindowBase* GuiComCreateSDFormatWaitWnd(void* surface, void** fonts, int x, int y, int w, int h, int background)
{
    return FormatWait(surface, fonts, x, y, w, h, background >= 1 ? 1 : 0);
}

CWindowBase* GuiComCreateBitrateFormatWaitWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return FormatWait(surface, fonts, x, y, w, h, 0);
}

// Shows the same two notices as the bitrate change and takes the same second to return.
CWindowBase* GuiComCreateAssignMemoryResetWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return GuiComCreateBitrateFormatWaitWnd(surface, fonts, x, y, w, h);
}

// The four card windows from here on share picture 826 and differ only in window name, so the name
// is what tells them apart.
CWindowBase* GuiComCreateNoSDWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return PictureWnd(surface, fonts, "No SD", x, y, w, h, 826);
}

CWindowBase* GuiComCreateSDErrorWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return PictureWnd(surface, fonts, "SD Error", x, y, w, h, 826);
}

CWindowBase* GuiComCreateSDMountErrorWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return PictureWnd(surface, fonts, "Mount Error", x, y, w, h, 826);
}

CWindowBase* GuiComCreateNotSupportSDErrorWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return PictureWnd(surface, fonts, "Not Support", x, y, w, h, 826);
}

CWindowBase* GuiComCreateSettingTimeoutWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return PictureWnd(surface, fonts, "Timeout", x, y, w, h, 829);
}

CWindowBase* GuiComCreateRearCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    return PictureWnd(surface, fonts, "Rear Out", x, y, w, h, 880);
}

// A single filled rectangle in colour 1, with no text; the last argument has no effect.
CWindowBase* GuiComCreateSDPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int)
{
    CWindowBase* window = new CWindowBase(0, "SD", x, y, w, h, surface, fonts);
    AddRect(window, 0, x, y, w, h, 1);
    return window;
}

// The given rectangle is ignored: the window and its fill cover 800 by 480.
CWindowBase* GuiComCreateParkToDrivePopupWnd(void* surface, void** fonts, int, int, int, int)
{
    CWindowBase* window = new CWindowBase(0, "NoinputPark", 0, 0, 800, 480, surface, fonts);
    AddRect(window, 0, 0, 0, 800, 480, 1);
    return window;
}

// Builds nothing itself; it hands over to the live overlay's builder with 1 and drops the
// rectangle.
CWindowBase* GuiComCreateDriveToParkPopupWnd(void* surface, void** fonts, int, int, int, int)
{
    return GuiComLiveNoinputParkInfo(surface, fonts, 1);
}

CWindowBase* GuiComCreateDriveTimeNotiWnd(void* surface, void** fonts, int x, int y, int w, int h, int hours)
{
    CWindowBase* window = new CWindowBase(0, "Drive Time", x, y, w, h, surface, fonts);
    // Has no pictures of its own; the component exists so that its callback runs over the full
    // screen before the strip is drawn.
    AddImage(window, 0, 0, 0, 800, 480, -1, -1, -1, -1, GuiComLiveMenuEmpty);
    // Only 6 and 4 have pictures of their own; any other number of hours, such as 2, uses 932.
    int image = hours == 6 ? 934 : hours == 4 ? 933 : 932;
    // A strip along the bottom edge: 333 + 147 = 480.
    AddImage(window, 0, 0, 333, 800, 147, -1, image, image, -1, nullptr);
    return window;
}

CWindowBase* GuiComCreateSystemPowerOnWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant)
{
    CWindowBase* window = new CWindowBase(0, "Power On", x, y, w, h, surface, fonts);
    // The variant changes only the normal picture; the focused one is 1110 either way.
    AddImage(window, 3003, x, y, w, h, -1, variant != 0 ? 1110 : 1109, 1110, -1, GuiComPowerOnUpdate);
    return window;
}

CWindowBase* GuiComCreateUpgradeWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant)
{
    // Both values are reset before the window exists, so its callbacks cannot start from an older
    // run, such as the 100 left by the completion window.
    g_guiUpgradeProgress = 0;
    Clock_GetTimeVal(&g_guiUpgradeStart);
    CWindowBase* window = variant == 0
                              ? GuiComCreatePopupBaseWnd(surface, fonts, x, y, w, h, 1, 905, 0, 907, 0, 0, 0, 0)
                              : PictureWnd(surface, fonts, "Firm Up", x, y, w, h, 1114);
    // The two designs have their own digit and version pictures, so these bases must change
    // together with the background chosen above.
    int digits = variant == 0 ? 867 : 1126;
    int version = variant == 0 ? 856 : 1115;
    GuiComDrawCallback versionUpdate = variant == 0 ? GuiComUpgradeVersionUpdate : GuiComUpgradeModeUpgradeVersionUpdate;
    // Ids 3004 to 3006 are the progress digits and two version fields. The version fields share a
    // picture base and callback and differ only in id and height on the screen.
    AddImage(window, 3004, 323, 156, 39, 56, -1, digits, digits, -1, GuiComUpgradeProgressUpdate);
    AddImage(window, 3005, 472, 235, 23, 32, -1, version, version, -1, versionUpdate);
    AddImage(window, 3006, 472, 289, 23, 32, -1, version, version, -1, versionUpdate);
    return window;
}

// Sets the progress to 100 before the digits component is added. The window holds nothing else,
// and the digits have the same id and position as in the upgrade window, so the picture around
// them is not part of this window.
CWindowBase* GuiComCreateUpgradeCompleteWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant)
{
    g_guiUpgradeProgress = 100;
    CWindowBase* window = new CWindowBase(0, "Firm Up", x, y, w, h, surface, fonts);
    int digits = variant != 0 ? 1126 : 867;
    AddImage(window, 3004, 323, 156, 39, 56, -1, digits, digits, -1, GuiComUpgradeProgressUpdate);
    return window;
}

CWindowBase* GuiComLiveEventInfo(void* surface, void** fonts, int impactCount, int, const char*, const char*)
{
    // In sleep mode a plain popup with the impact count is used; otherwise the parking-event
    // screen is built and the count is not used here.
    if (GetSleepMode() != 0) {
        CWindowBase* window = Ok(surface, fonts, 0, 0, 800, 480, 0, 883, 428);
        // The remainder is taken first and keeps the sign, so the negation below cannot overflow:
        // -1234 gives -234, then 234.
        int count = impactCount % 1000;
        if (count < 0) count = -count;
        // Leading zeros are kept: 1007 becomes 7 and is shown as 007, with pictures 856, 856 and
        // 863 at x 542, 565 and 588.
        int digits[3] = {count / 100, count / 10 % 10, count % 10};
        for (int i = 0; i < 3; i++)
            AddImage(window, 0, 542 + 23 * i, 202, 23, 32, -1, 856 + digits[i], 856 + digits[i], -1, nullptr);
        return window;
    }
    // Shared with code outside this function, and put back to the first background before the new
    // window can be drawn.
    park_event_bg_index = 0;
    CWindowBase* window = new CWindowBase(0, "ParkEvtNoti", 0, 0, 800, 480, surface, fonts);
    AddImage(window, 424, 0, 195, 114, 202, -1, 981, 982, 424, GuiComAiParkEventNotiCloseUpdate);
    // Covers the whole screen, including the area of the close key, and reports 430 where the
    // close key reports 424.
    AddImage(window, 430, 0, 0, 800, 480, -1, 966, 966, 430, GuiComAiParkEventNotiUpdate);
    return window;
}

CWindowBase* GuiComCreateSettingSystemInfoWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    CWindowBase* window = new CWindowBase(0, "Sys Info", x, y, w, h, surface, fonts);
    // The left column of the settings pages: its background, the page
    // title and the LIVE and BACK keys.
    AddImage(window, 0, 0, 0, 152, 480, -1, 186, 186, -1, nullptr);
    AddImage(window, 0, 0, 0, 152, 149, -1, 216, 216, -1, nullptr);
    AddButton(window, 1202, 13, 203, 106, 106, 192, 193);
    AddButton(window, 1203, 13, 334, 106, 106, 194, 195);
    // Fills the rest of the screen beside the column, 152 + 648 = 800, and its callback draws the
    // details. The key added next lies inside this area, so it comes after it.
    AddImage(window, 1201, 152, 0, 648, 480, -1, 355, 355, -1, GuiComSysInfoUpdate);
    AddButton(window, 1200, 264, 384, 425, 67, 357, 358);
    return window;
}

CWindowBase* GuiComCreateImageListWnd(void* surface, void** fonts, UI_RECT rect, const char* name,
                                      const QW_IMAGE* list, int count)
{
    CWindowBase* window = new CWindowBase(0, name, rect.x, rect.y, rect.w, rect.h, surface, fonts);
    // A null list or a count of zero or less gives an empty window, not an error. With a valid
    // list, count must not exceed its length, since there is no end marker.
    for (int i = 0; list != nullptr && i < count; i++) {
        // The list is const, so a local copy is handed to AddComponent and the caller's table
        // stays unchanged.
        QW_IMAGE copy = list[i];
        window->AddComponent(QW_KIND_IMAGE, &copy);
    }
    return window;
}

CWindowBase* GuiComCreateLiveOnWnd(void* surface, void**, int x, int y, int w, int h)
{
    // The casts are required because braces forbid narrowing from int. Values must fit 16 bits,
    // and a negative width or height would wrap to a large one.
    UI_RECT rect = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                    static_cast<uint16_t>(h)};
    // Clears the area and shows the result right away; the null returned means there is no window
    // to draw or delete.
    GuiDirectDrawClear(static_cast<SDL_Surface*>(surface), rect, 1);
    GuiUpdateRect(static_cast<SDL_Surface*>(surface), rect);
    return nullptr;
}
