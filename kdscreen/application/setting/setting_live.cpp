// The pages over the front camera's live picture: the driver-assistance
// guide lines (bonnet and centre) and the mounting angle for the vehicle
// type, which is also the live screen's setup helper. kdmain starts and
// stops the preview; the pages open when it reports the preview running.
#include <algorithm>
#include <cstdio>

#include "app_list.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "gui_resource.h"
#include "live_overlay.h"
#include "popup.h"
#include "setting.h"
#include "settings_store.h"
#include "timer_service.h"

namespace {


// Pictures of the two pages.
enum {
    // Button pictures come in pairs: the value here is the normal one and the next number its
    // other state, such as 326 and 327 for the return button. Titles and line pictures have no
    // second one and are passed twice.
    IMG_ANGLE_TITLE = 258,
    IMG_SEDAN = 265,
    IMG_SUV = 267,
    IMG_TRUCK = 269,
    IMG_ANGLE_GUIDE = 271,
    IMG_ANGLE_GUIDE_SUV = 272,
    IMG_ANGLE_GUIDE_TRUCK = 273,
    IMG_ANGLE_TEXT = 274,
    IMG_CAMERA = 321,
    IMG_WARNING_TITLE = 323,
    IMG_DEFAULT = 324,
    IMG_RETURN = 326,
    IMG_ARROW_BOTTOM = 328,
    IMG_ARROW_TOP = 330,
    IMG_ARROW_LEFT = 332,
    IMG_ARROW_RIGHT = 334,
    IMG_BONNET_LINE = 336,
    IMG_MIDDLE_LINE = 338,
};

const int kLineColour = 36;   // red

// Positions shared between CSetting and the draw functions, which get no screen object. The old
// values say where to erase and the new ones where to draw, so they must be set before the redraw.
struct {
    int horizon;
    int bonnetOld, bonnetNew;
    int centerOld, centerNew;
} s_lines = {0, 0, 0, 0, 0};

inline SDL_Surface* S(void* surface)
{
    return static_cast<SDL_Surface*>(surface);
}

void Clear(void* surface, int x, int y, int w, int h)
{
    GuiDirectDrawClear(S(surface), GuiComRect(x, y, w, h), 1);
}

void Fill(void* surface, int x, int y, int w, int h, int colour)
{
    GuiDrawFillRect(S(surface), GuiComRect(x, y, w, h), GetGuiColorByIndex(surface, colour));
}

// The horizon guide, blended over the live picture.
void MiddleLine(void* surface)
{
    // Loaded and freed again at every draw; the pointer starts as null so that a failed load
    // leaves nothing to free. The picture sits at a fixed height and does not follow
    // s_lines.horizon.
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(IMG_MIDDLE_LINE));
    GuiIndirectOverrapDrawImage(S(surface), GuiComRect(0, 198, 0, 0), image);
    if (image != nullptr) GuiFreeSurface(image);
}

// Types other than 1 and 2 count as a sedan. A state above 9 picks the second picture of the pair:
// type 1 with state 10 gives 268.
int VehiclePicture(int type, int state)
{
    int base = type == 1 ? IMG_SUV : type == 2 ? IMG_TRUCK : IMG_SEDAN;
    return state > 9 ? base + 1 : base;
}

}  // namespace

// The old value is ignored: nothing is erased for the horizon, whose picture has a fixed place.
void SetWarningHorizonLine(int, int newValue)
{
    s_lines.horizon = newValue;
}

// Passing the same value twice means that the line has not moved. When that holds for the centre
// line too, the bonnet draw skips its erasing.
void SetWarningBonnetLine(int oldValue, int newValue)
{
    s_lines.bonnetOld = oldValue;
    s_lines.bonnetNew = newValue;
}

void SetWarningCenterLine(int oldValue, int newValue)
{
    s_lines.centerOld = oldValue;
    s_lines.centerNew = newValue;
}

// Gives the new positions; a null pointer skips that value.
void GetWarningLine(int* horizon, int* bonnet, int* center)
{
    if (horizon) *horizon = s_lines.horizon;
    if (bonnet) *bonnet = s_lines.bonnetNew;
    if (center) *center = s_lines.centerNew;
}

int GuiComSettingWarningLive(void* surface, void**, void* record, int, int flush)
{
    const QW_RECT* r = static_cast<const QW_RECT*>(record);
    Clear(surface, r->x, r->y, r->w, r->h);
    // The line is two pixels wide around the position, so a centre of 400 fills columns 399 and
    // 400. It runs from below the title bar at 74 down to 480.
    Fill(surface, s_lines.centerNew - 1, 74, 2, 406, kLineColour);
    MiddleLine(surface);
    GuiComFlushSettingArea(surface, flush, r->x, r->y, r->w, r->h);
    return 1;
}

// Redraws both movable lines, not just the bonnet, so one redraw of this component serves every
// change of either line.
int GuiComSettingWarningBonnet(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    printf("x:%d,y:%d,w:%d,h:%d\n", r->x, s_lines.bonnetOld, r->w, r->h);
    // Erasing the old bonnet strip also cuts a piece out of the centre line, so that line is drawn
    // again in full even when only the bonnet moved.
    if (s_lines.bonnetOld != s_lines.bonnetNew || s_lines.centerOld != s_lines.centerNew) {
        Clear(surface, r->x, s_lines.bonnetOld, r->w, r->h);
        Clear(surface, s_lines.centerOld - 1, 74, 2, 406);
        Fill(surface, s_lines.centerNew - 1, 74, 2, 406, kLineColour);
    }
    printf("x:%d,y:%d,w:%d,h:%d\n", r->x, s_lines.bonnetNew, r->w, r->h);
    // The height comes from s_lines, because the record's own y is the fixed one given when the
    // window was built.
    GuiComDrawSettingImage(surface, r->image[2], r->x, s_lines.bonnetNew);
    MiddleLine(surface);
    // The bonnet strip is 800 wide and can cross the lower arrows, which cover rows 270 to 363.
    // Erasing it at 300 would leave a gap in them, so the arrows are drawn again after it.
    GuiComDrawSettingImage(surface, IMG_ARROW_TOP, 706, 137);
    GuiComDrawSettingImage(surface, IMG_ARROW_BOTTOM, 706, 270);
    GuiComDrawSettingImage(surface, IMG_ARROW_LEFT, 0, 137);
    GuiComDrawSettingImage(surface, IMG_ARROW_RIGHT, 0, 270);
    // The bonnet picture has covered the centre line, so the part inside the strip is painted once
    // more, starting three rows below the strip's top. With the bonnet at 300 and a height of 53
    // that is rows 303 to 352.
    Fill(surface, s_lines.centerNew - 1, s_lines.bonnetNew + 3, 2, r->h - 3, kLineColour);
    // Old and new areas are both flushed: the old ones to make the moved line vanish from the
    // screen, the new ones to make it appear.
    GuiComFlushSettingArea(surface, flush, s_lines.centerOld - 1, 74, 2, 406);
    GuiComFlushSettingArea(surface, flush, s_lines.centerNew - 1, 74, 2, 406);
    GuiComFlushSettingArea(surface, flush, r->x, s_lines.bonnetOld, r->w, r->h);
    GuiComFlushSettingArea(surface, flush, r->x, s_lines.bonnetNew, r->w, r->h);
    return 1;
}

int GuiComSettingAngleLive(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    // The vehicle type is read from the row's cache, not from the store, so a newly picked type
    // shows before it is saved. SetupHelperOn fills that cache before the window is drawn.
    int car = GetQ27CameraSetting(SETTING_ANGLE_VALUE_ID_VEHICLE);
    printf("GuiComSettingAngleLive car:%d\n", car);
    Clear(surface, r->x, r->y, r->w, r->h);
    if (car == 1)
        GuiComDrawSettingImage(surface, IMG_ANGLE_GUIDE_SUV, 0, 156);
    else if (car == 2)
        GuiComDrawSettingImage(surface, IMG_ANGLE_GUIDE_TRUCK, 0, 117);
    else
        GuiComDrawSettingImage(surface, IMG_ANGLE_GUIDE, 0, 198);
    GuiComFlushSettingArea(surface, flush, r->x, r->y, r->w, r->h);
    return 1;
}

int GuiComSettingAngleLiveBtn(void* surface, void**, void* record, int state, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    printf("GuiComSettingAngleLiveBtn\n");
    // The whole bottom band is erased, not only the button's rectangle, so the text beside the
    // button has to be drawn again and the flush covers the band as well.
    Clear(surface, 0, 383, 800, 97);
    GuiComDrawSettingImage(surface, IMG_ANGLE_TEXT, 43, 383);
    GuiComDrawSettingImage(surface, VehiclePicture(GetQ27CameraSetting(SETTING_ANGLE_VALUE_ID_VEHICLE), state), r->x,
                           r->y);
    GuiComFlushSettingArea(surface, flush, 0, 383, 800, 97);
    return 1;
}

CWindowBase* GuiComCreateSettingWarningCalibrationWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    CWindowBase* window = new CWindowBase(0, "warning live", x, y, w, h, surface, fonts);
    // The live area starts right under the title bar, which is 74 high, and takes the rest of the
    // window. Its draw function casts the record to QW_RECT, so it has to be added as that kind.
    QW_RECT live = {0, x, 74, w, h - 74, 0, {-1, -1, -1}, -1, reinterpret_cast<intptr_t>(GuiComSettingWarningLive)};
    window->AddComponent(QW_KIND_RECT, &live);
    // The four title pieces fill the 800 pixels without a gap: they start at 0, 110, 566 and 690.
    // A change of one width moves the others.
    GuiComAddImage(window, SETTING_WARNING_VALUE_ID_BACK, 0, 0, 110, 74, -1, IMG_RETURN, IMG_RETURN + 1,
                          SETTING_WARNING_VALUE_ID_BACK, nullptr);
    GuiComAddImage(window, 0, 110, 0, 456, 74, -1, IMG_WARNING_TITLE, IMG_WARNING_TITLE, -1, nullptr);
    GuiComAddImage(window, SETTING_WARNING_VALUE_ID_INIT, 566, 0, 124, 74, -1, IMG_DEFAULT, IMG_DEFAULT + 1,
                          SETTING_WARNING_VALUE_ID_INIT, nullptr);
    GuiComAddImage(window, SETTING_WARNING_VALUE_ID_SAVE, 690, 0, 110, 74, -1, IMG_CAMERA, IMG_CAMERA + 1,
                          SETTING_WARNING_VALUE_ID_SAVE, nullptr);
    const struct {
        int id, x, y, image;
    } arrows[] = {
        {SETTING_WARNING_VALUE_ID_BONNET_UP, 706, 137, IMG_ARROW_TOP},
        {SETTING_WARNING_VALUE_ID_BONNET_DOWN, 706, 270, IMG_ARROW_BOTTOM},
        {SETTING_WARNING_VALUE_ID_CENTER_LEFT, 0, 137, IMG_ARROW_LEFT},
        {SETTING_WARNING_VALUE_ID_CENTER_RIGHT, 0, 270, IMG_ARROW_RIGHT},
    };
    // The arrow places must match those in GuiComSettingWarningBonnet, which draws the arrows
    // again at its own fixed coordinates.
    for (const auto& a : arrows) GuiComAddImage(window, a.id, a.x, a.y, 94, 94, -1, a.image, a.image + 1, a.id, nullptr);
    // The y here is only the record's starting value; the draw function places the strip at the
    // current bonnet position.
    GuiComAddImage(window, SETTING_WARNING_VALUE_ID_BONNET, 0, h * 3 / 4, 800, 53, -1, IMG_BONNET_LINE,
                          IMG_BONNET_LINE, -1, GuiComSettingWarningBonnet);
    return window;
}

CWindowBase* GuiComCreateSettingAngleWnd(void* surface, void** fonts, int x, int y, int w, int h, int mode)
{
    CWindowBase* window = new CWindowBase(0, "angle live", x, y, w, h, surface, fonts);
    // The mode changes only the ids of the back and camera buttons, so that a press in the setup
    // helper can be told from one on the settings page.
    int back = mode == 1 ? SETTING_ANGLE_VALUE_ID_GOTO_LIVE_BACK : SETTING_ANGLE_VALUE_ID_BACK;
    int live = mode == 1 ? SETTING_ANGLE_VALUE_ID_GOTO_LIVE : SETTING_ANGLE_VALUE_ID_LIVE;
    GuiComAddImage(window, back, 0, 0, 110, 74, -1, IMG_RETURN, IMG_RETURN + 1, back, nullptr);
    GuiComAddImage(window, 0, 110, 0, 580, 74, -1, IMG_ANGLE_TITLE, IMG_ANGLE_TITLE, -1, nullptr);
    GuiComAddImage(window, live, 690, 0, 110, 74, -1, IMG_CAMERA, IMG_CAMERA + 1, live, nullptr);
    // The guide has no picture of its own in the record, since its draw function picks one by
    // vehicle type. It ends at 74 + 309 = 383, where the button's band begins, so neither erases
    // the other.
    GuiComAddImage(window, SETTING_ANGLE_VALUE_ID_GUIDE, x, 74, w, 309, -1, -1, -1, -1, GuiComSettingAngleLive);
    // The sedan pictures are only what the record holds; the draw function chooses by the vehicle
    // type.
    GuiComAddImage(window, SETTING_ANGLE_VALUE_ID_VEHICLE, 620, 394, 162, 76, -1, IMG_SEDAN, IMG_SEDAN + 1,
                          SETTING_ANGLE_VALUE_ID_VEHICLE, GuiComSettingAngleLiveBtn);
    return window;
}

// ---- the screen's side ----------------------------------------------------------

void CSetting::GetGuideLines(int* horizon, int* bonnet, int* center) const
{
    if (horizon) *horizon = m_horizon;
    if (bonnet) *bonnet = m_bonnet;
    if (center) *center = m_center;
}

void CSetting::WarningLinesLoad()
{
    // The bonnet may lie from 240 to the window height less 53, the height of its strip; a height
    // of 480 gives 427 as the lowest place. WarningCalibrationMove keeps to the same limits.
    m_horizon = GetSettingValue(STORE_ADAS_HORIZON);
    m_bonnet = GetSettingValue(STORE_ADAS_BONNET);
    m_center = GetSettingValue(STORE_ADAS_CENTER);
    // Lines the page could not have placed are put back to their defaults.
    if (m_bonnet < 240 || m_bonnet > m_h - 53) {
        // A bad bonnet resets the horizon with it, while the centre is checked by itself. The
        // members are then read back from the store so that both agree.
        SaveSettingValue(STORE_ADAS_HORIZON, GetSettingDefaultValue(STORE_ADAS_HORIZON));
        SaveSettingValue(STORE_ADAS_BONNET, GetSettingDefaultValue(STORE_ADAS_BONNET));
        m_settingChanged = 1;
        m_horizon = GetSettingValue(STORE_ADAS_HORIZON);
        m_bonnet = GetSettingValue(STORE_ADAS_BONNET);
    }
    // The centre may be up to 200 pixels from the middle, so a width of 800 allows 200 to 600.
    if (m_center < m_w / 2 - 200 || m_center > m_w / 2 + 200) {
        SaveSettingValue(STORE_ADAS_CENTER, GetSettingDefaultValue(STORE_ADAS_CENTER));
        m_settingChanged = 1;
        m_center = GetSettingValue(STORE_ADAS_CENTER);
    }
    // Old and new are given the same value, as no line is on the screen yet that would have to be
    // erased.
    SetWarningHorizonLine(m_horizon, m_horizon);
    SetWarningBonnetLine(m_bonnet, m_bonnet);
    SetWarningCenterLine(m_center, m_center);
}

// Marks the settings changed without comparing, so saving lines that were not moved counts as a
// change too.
void CSetting::WarningLinesSave()
{
    SaveSettingValue(STORE_ADAS_HORIZON, m_horizon);
    SaveSettingValue(STORE_ADAS_BONNET, m_bonnet);
    SaveSettingValue(STORE_ADAS_CENTER, m_center);
    m_settingChanged = 1;
}

// First half of opening the page: it asks for the preview and shows a wait window.
// WarningCalibrationOn follows when the preview runs, and m_liveKind tells by then which page was
// wanted.
void CSetting::WarningCalibrationLiveOn()
{
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    m_liveKind = 1;
    AppDebug(0, "%s ------> Live On Request.\n", m_name);
    AppDebug(0, "check Horizon:%d, Bonnet:%d, Center:%d\n", m_horizon, m_bonnet, m_center);
    GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_ON);
    Show(GuiComCreatePrepareWaitWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_WARNING;
}

void CSetting::WarningCalibrationOn()
{
    // The window draws from s_lines, so WarningLinesLoad must have set the positions before.
    Show(GuiComCreateSettingWarningCalibrationWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_WARNING;
}

void CSetting::WarningCalibrationMove(int id)
{
    AppDebug(0, "Warning Live Move Before. Horizon:%d, Bonnet:%d, Center:%d\n", m_horizon, m_bonnet, m_center);
    int w = m_w, h = m_h;
    int before;
    switch (id) {
    case SETTING_WARNING_VALUE_ID_BONNET_UP:
        // Each step moves five pixels and stops at the limit: from 243 the bonnet goes to 240, not
        // 238. At the limit nothing is redrawn.
        if (m_bonnet > 240) {
            before = m_bonnet;
            m_bonnet = std::max(m_bonnet - 5, 240);
            SetWarningBonnetLine(before, m_bonnet);
            Redraw(SETTING_WARNING_VALUE_ID_BONNET);
        }
        break;
    case SETTING_WARNING_VALUE_ID_BONNET_DOWN:
        if (m_bonnet < h - 53) {
            before = m_bonnet;
            // With a height of 480 the limit is 427: from 422 the step lands on 427, and from 424
            // the sum 429 is cut back to 427.
            m_bonnet = m_bonnet + 5 < h - 52 ? m_bonnet + 5 : h - 53;
            SetWarningBonnetLine(before, m_bonnet);
            Redraw(SETTING_WARNING_VALUE_ID_BONNET);
        }
        break;
    case SETTING_WARNING_VALUE_ID_CENTER_LEFT:
        if (m_center >= w / 2 - 199) {
            before = m_center;
            m_center = std::max(m_center - 5, w / 2 - 200);
            SetWarningCenterLine(before, m_center);
            // The centre line has no component of its own; the bonnet's draw function erases and
            // paints it.
            Redraw(SETTING_WARNING_VALUE_ID_BONNET);
        }
        break;
    case SETTING_WARNING_VALUE_ID_CENTER_RIGHT:
        if (m_center <= w / 2 + 199) {
            before = m_center;
            m_center = std::min(m_center + 5, w / 2 + 200);
            SetWarningCenterLine(before, m_center);
            Redraw(SETTING_WARNING_VALUE_ID_BONNET);
        }
        break;
    case SETTING_WARNING_VALUE_ID_HORIZON_UP:
        if (m_horizon > h / 4) {
            m_horizon = std::max(m_horizon - 5, h / 4);
            SetWarningHorizonLine(m_horizon, m_horizon);
            Redraw(SETTING_WARNING_VALUE_ID_HORIZON);
        }
        break;
    case SETTING_WARNING_VALUE_ID_HORIZON_DOWN:
        if (m_horizon < h * 3 / 4) {
            m_horizon = std::min(m_horizon + 5, h * 3 / 4);
            // The bonnet must stay below the horizon, so a horizon that reaches it pushes it down.
            // A horizon going from 240 to 245 with the bonnet at 242 moves the bonnet to 246.
            if (m_bonnet <= m_horizon) {
                before = m_bonnet;
                m_bonnet = m_horizon + 1;
                SetWarningBonnetLine(before, m_bonnet);
                Redraw(SETTING_WARNING_VALUE_ID_BONNET);
            }
            SetWarningHorizonLine(m_horizon, m_horizon);
            Redraw(SETTING_WARNING_VALUE_ID_HORIZON);
        }
        break;
    case SETTING_WARNING_VALUE_ID_INIT: {
        // The defaults are shown; nothing is written until SAVE or BACK.
        int horizon = m_horizon, bonnet = m_bonnet, center = m_center;
        // The positions before the change were kept above, since the redraw needs them to erase
        // the lines where they still stand.
        m_horizon = GetSettingDefaultValue(STORE_ADAS_HORIZON);
        m_bonnet = GetSettingDefaultValue(STORE_ADAS_BONNET);
        m_center = GetSettingDefaultValue(STORE_ADAS_CENTER);
        SetWarningHorizonLine(horizon, m_horizon);
        SetWarningBonnetLine(bonnet, m_bonnet);
        SetWarningCenterLine(center, m_center);
        Redraw(SETTING_WARNING_VALUE_ID_BONNET);
        break;
    }
    default:
        break;
    }
    AppDebug(0, "Warning Live Move After. Horizon:%d, Bonnet:%d, Center:%d\n", m_horizon, m_bonnet, m_center);
}

void CSetting::WarningCalibrationOnOff(int action)
{
    if (action == 0) {
        WarningCalibrationLiveOn();
        return;
    }
    // The action goes through unchanged, so 2 continues to the live screen and other values stay
    // on the warning page.
    StopPreview(action, &CSetting::WarningOn);
}

void CSetting::StopPreview(int action, void (CSetting::*pageOn)(int))
{
    // Without a preview no stop has to be waited for, so the pending action is cleared and the
    // page's exit timer starts at once.
    if (m_liveKind == 0) {
        m_liveStopAction = 0;
        StartTimer(GUI_TIMER_ID_SETTING_EXIT, SETTING_EXIT_TIMEOUT_MS);
        (this->*pageOn)(0);
        return;
    }
    AppDebug(0, "%s ------> Live Off Request.\n", m_name);
    // The page is drawn without waiting for the preview to stop. The action is stored after that
    // and is acted on once the stop is reported; the exit timer is not started on this path.
    GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_OFF);
    (this->*pageOn)(0);
    m_liveStopAction = action;
}

void CSetting::SetupHelperLiveOn(int mode)
{
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    // Kept in a member because the window is built only later, in SetupHelperOn, which needs the
    // mode for its button ids and for the exit timer.
    m_setupHelperMode = mode;
    m_liveKind = 2;
    AppDebug(0, "%s ------> Live On Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_ON);
    Show(GuiComCreatePrepareWaitWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_ANGLE;
}

void CSetting::SetupHelperOn()
{
    // Has to come before the window is shown, as both of its draw functions read the vehicle type
    // from this row.
    SetQ27CameraSetting(SETTING_ANGLE_VALUE_ID_VEHICLE, GetSettingValue(STORE_CAR_TYPE));
    Show(GuiComCreateSettingAngleWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, m_setupHelperMode));
    m_pageState = SETTING_PAGE_ANGLE;
    KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
    // As the live screen's setup helper the page leaves by itself after a minute.
    if (m_setupHelperMode) StartTimer(GUI_TIMER_ID_SETTING_EXIT, SETTING_EXIT_TIMEOUT_MS);
    AppDebug(0, "%s ------> Setup Helper Init Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_SETUPHELPER_INIT);
}

void CSetting::SetupHelperOnOff(int mode, int action)
{
    m_exited = 0;
    if (action == 0) {
        SetupHelperLiveOn(mode);
        return;
    }
    KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
    StopPreview(action, &CSetting::CameraOn);
}

// Entry from the live screen: the settings screen is made the active one before the page opens.
// Mode 1 gives the page its setup-helper buttons and action 0 starts the preview.
void GotoSetuphelperFromRecordingApp()
{
    GuiAppLogChange(GUI_APP_SETTING);
    appList.activeId = GUI_APP_SETTING;
    CSetting* setting = GuiAppOf<CSetting>(GUI_APP_SETTING);
    if (setting != nullptr) setting->SetupHelperOnOff(1, 0);
}

void CSetting::SetupHelperGotoLive()
{
    m_exited = 0;
    KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
    // There is no settings page to return to, so this does not use StopPreview: the recording
    // notice stays up while the preview stops.
    Show(GuiComCreateRecordingStartWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    AppDebug(0, "%s ------> Live Off Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_OFF);
    // The live screen is not opened here; action 2 leaves that to the moment when the preview has
    // stopped.
    m_liveStopAction = 2;
}
