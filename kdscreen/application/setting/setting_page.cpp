// The settings screen's pages: opening them (with the caches loaded from the
// store), stepping their rows and writing the rows back into the store.
#include <cstring>

#include "gui_ipc.h"
#include "gui_msg.h"
#include "popup.h"
#include "setting.h"
#include "settings_store.h"
#include "timer_service.h"

namespace {

// Store id of a row whose value is the store's value as it stands.
struct RowStore {
    // The row's id is also the key of its value in the row cache, so one entry serves both loading
    // and saving.
    int row;
    int store;
};

// Read in both directions: CameraOn fills the row cache from it and CameraValueSave looks up the
// store id in it. Zoom has no entry because its single row is made of two store values.
const RowStore kCameraStores[] = {
    {SETTING_CAMERA_ID_NIGHT_VISION, STORE_NIGHT_VISION}, {SETTING_CAMERA_ID_BITRATE, STORE_VIDEO_QUALITY},
    {SETTING_CAMERA_ID_REAR_ALARM, STORE_REAR_ALARM},     {SETTING_CAMERA_ID_REAR_FLIP, STORE_REAR_FLIP},
    {SETTING_CAMERA_ID_HDR, STORE_FRONT_HDR},             {SETTING_ANGLE_VALUE_ID_VEHICLE, STORE_CAR_TYPE},
    {SETTING_CAMERA_ID_SPEED, STORE_SPEED_UNIT},          {SETTING_CAMERA_ID_OSD_SPEED, STORE_OSD_SPEED},
};

// SensitivityOn and RecordValueSave look rows up here. The park type has no entry, since it is
// spread over two store ids and is dealt with before the lookup.
const RowStore kRecordStores[] = {
    {SETTING_RECORD_ID_BAT_CUT_VOLT, STORE_PARK_CUTOFF_VOLTAGE},
    {SETTING_RECORD_ID_BAT_CUT_TIME, STORE_PARK_CUTOFF_TIME},
    {SETTING_RECORD_ID_AUTOPARK, STORE_AUTO_PARK},
    {SETTING_RECORD_ID_REAR_USE, STORE_PARK_REAR_CAMERA},
    {SETTING_RECORD_ID_DRIVEMODE, STORE_DRIVE_RECORD_TYPE},
    {SETTING_EVENT_ID_DRIVE_SENSE, STORE_DRIVE_IMPACT_SENSE},
    {SETTING_EVENT_ID_PARK_SENSE, STORE_PARK_IMPACT_SENSE},
    {SETTING_EVENT_ID_FRONT_MOTION_SENSE, STORE_FRONT_MOTION_SENSE},
    {SETTING_EVENT_ID_REAR_MOTION_SENSE, STORE_REAR_MOTION_SENSE},
};

// SystemOn loads through this table and SystemValueSave writes through it. The two time rows are
// here for the save, as TimeOn does their loading. The passcode row is left out because its code
// has to be stored along with it.
const RowStore kSystemStores[] = {
    {SETTING_DISPLAY_ID_LCD_OFF_TIME, STORE_LCD_OFF_MODE},
    {SETTING_DISPLAY_ID_LCD_BRIGHT, STORE_LCD_BRIGHTNESS},
    {SETTING_DISPLAY_ID_MENU_ALWAYSON, STORE_MENU_ALWAYS_ON},
    {SETTING_DISPLAY_ID_DRIVE_SECURITY_LED, STORE_DRIVE_SECURITY_LED},
    {SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME, STORE_SUMMER_TIME},
    {SETTING_TIME_VALUE_ID_TIME_ZONE, STORE_TIME_ZONE_INDEX},
};

// Serves the save only; WarningValueInit loads these rows one by one. The sound and lane-departure
// rows are absent because each of them writes more than one store id.
const RowStore kWarningStores[] = {
    {SETTING_WARNING_ID_SPEEDCAM, STORE_SPEEDCAM_ALERT}, {SETTING_WARNING_ID_STOP_GO, STORE_ADAS_STOP_GO},
    {SETTING_WARNING_ID_DRIVE, STORE_DRIVE_TIME_NOTICE}, {SETTING_WARNING_ID_MOBILE_CAM, STORE_MOBILE_CAM_ALERT},
    {SETTING_TIME_VALUE_ID_TIME_ALARM, STORE_CLOCK_NOTICE},
};

// N is deduced from the array, so a table can gain entries without a count to keep in step. The
// first match wins, and -1 means the row has no entry; the save methods test for that before they
// write.
template <size_t N>
int StoreOf(const RowStore (&table)[N], int row)
{
    for (const RowStore& r : table)
        if (r.row == row) return r.store;
    return -1;
}

// The park-type row: low power when its store flag is on, else the park type.
int ParkTypeFromStore()
{
    // Low power takes value 2 of the row and hides the stored type: with the flag on, the result
    // is 2 whether the type is 0 or 1. RecordValueSave splits the value again.
    return GetSettingValue(STORE_PARK_LOW_POWER) != 0 ? 2 : GetSettingValue(STORE_PARK_RECORD_TYPE);
}

}  // namespace

// Compares with the store first, so saving a row that was stepped all the way round to its old
// value neither writes nor marks the settings as changed.
void CSetting::SaveIfChanged(int store, int value)
{
    // An equal value must leave m_settingChanged as it is rather than clear it, because an earlier
    // row may already have set it.
    if (GetSettingValue(store) == value) return;
    m_settingChanged = 1;
    SaveSettingValue(store, value);
}

// Repaints one picture of the open page. The row caches are written before this is called, so
// without a window the new value is kept and only the painting is skipped.
void CSetting::Redraw(int id)
{
    if (m_window != nullptr) m_window->Update(QW_KIND_IMAGE, id, 1);
}

// ---- openers -------------------------------------------------------------------

void CSetting::CameraOn(int reload)
{
    // The sign of reload picks the mode, here and in most other openers. Negative loads the cache
    // from the store, positive keeps the cache and marks the settings as changed, and zero just
    // shows the page with the cached values.
    if (reload < 0) {
        // Two on/off values are packed into one row: front counts 1 and rear counts 2. Front off
        // with rear on gives 2, both on give 3. CameraValueSave unpacks them the same way.
        int zoom = (GetSettingValue(STORE_REAR_ZOOM) >= 1 ? 2 : 0) + (GetSettingValue(STORE_FRONT_ZOOM) >= 1 ? 1 : 0);
        SetQ27CameraSetting(SETTING_CAMERA_ID_ZOOM, zoom);
        for (const RowStore& r : kCameraStores) SetQ27CameraSetting(r.row, GetSettingValue(r.store));
    } else if (reload > 0) {
        m_settingChanged = 1;
    }
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    m_setupHelperMode = 0;
    Show(GuiComCreateSettingCameraWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, 0));
    m_pageState = SETTING_PAGE_ROWS;
}

void CSetting::CameraSubOn(int reload)
{
    // Only the HDR row is read again here; the other camera rows keep what the cache holds.
    if (reload < 0)
        SetQ27CameraSetting(SETTING_CAMERA_ID_HDR, GetSettingValue(STORE_FRONT_HDR));
    else if (reload > 0)
        m_settingChanged = 1;
    Show(GuiComCreateSettingCameraSubWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_CAMERA_SUB;
}

void CSetting::RecordOn(int reload)
{
    if (reload < 0) {
        SetQ27RecordSetting(SETTING_RECORD_ID_DRIVEMODE, GetSettingValue(STORE_DRIVE_RECORD_TYPE));
        SetQ27RecordSetting(SETTING_RECORD_ID_AUTOPARK, GetSettingValue(STORE_AUTO_PARK));
        // Goes through the helper because this row merges the low-power flag and the park type;
        // reading the type alone would lose low power.
        SetQ27RecordSetting(SETTING_EVENT_ID_PARK_TYPE, ParkTypeFromStore());
        SetQ27RecordSetting(SETTING_RECORD_ID_REAR_USE, GetSettingValue(STORE_PARK_REAR_CAMERA));
        SetQ27RecordSetting(SETTING_RECORD_ID_BAT_CUT_VOLT, GetSettingValue(STORE_PARK_CUTOFF_VOLTAGE));
        SetQ27RecordSetting(SETTING_RECORD_ID_BAT_CUT_TIME, GetSettingValue(STORE_PARK_CUTOFF_TIME));
    } else if (reload > 0) {
        m_settingChanged = 1;
    }
    m_confirmOrigin = 0;
    Show(GuiComCreateSettingRecordWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, 0));
    m_pageState = SETTING_PAGE_ROWS;
}

void CSetting::SensitivityOn(int reload)
{
    if (reload < 0) {
        // Walks the ids as a range, so the sense rows must stay consecutive and each id between
        // the two ends needs an entry in kRecordStores. One without an entry would pass -1 to
        // GetSettingValue.
        for (int row = SETTING_EVENT_ID_DRIVE_SENSE; row <= SETTING_EVENT_ID_REAR_MOTION_SENSE; row++)
            SetQ27RecordSetting(row, GetSettingValue(StoreOf(kRecordStores, row)));
    } else if (reload > 0) {
        m_settingChanged = 1;
    }
    m_confirmOrigin = 0;
    Show(GuiComCreateSettingEventWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_ROWS;
}

void CSetting::ParkOn(int reload)
{
    // These rows share their cache with the record page, so a negative reload here also replaces
    // steps made there that have not been saved.
    if (reload < 0) {
        SetQ27RecordSetting(SETTING_EVENT_ID_PARK_TYPE, ParkTypeFromStore());
        SetQ27RecordSetting(SETTING_RECORD_ID_REAR_USE, GetSettingValue(STORE_PARK_REAR_CAMERA));
        SetQ27RecordSetting(SETTING_RECORD_ID_BAT_CUT_VOLT, GetSettingValue(STORE_PARK_CUTOFF_VOLTAGE));
        SetQ27RecordSetting(SETTING_RECORD_ID_BAT_CUT_TIME, GetSettingValue(STORE_PARK_CUTOFF_TIME));
    } else if (reload > 0) {
        m_settingChanged = 1;
    }
    m_confirmOrigin = 0;
    Show(GuiComCreateSettingParkWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_ROWS;
}

void CSetting::MemoryOn(int reload)
{
    if (reload < 0)
        SetQ27MemorySetting(SETTING_MEMORY_ID_ASSIGN_MEMMORY, GetSettingValue(STORE_MEMORY_ASSIGN));
    else if (reload > 0)
        m_settingChanged = 1;
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    Show(GuiComCreateSettingMemoryWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_MEMORY;
}

void CSetting::SystemOn(int reload)
{
    if (reload < 0) {
        for (const RowStore& r : kSystemStores) {
            // The zone and summer time belong to the time page, and TimeOn loads them. Loading
            // them here too would overwrite steps made there but not yet saved.
            if (r.row == SETTING_TIME_VALUE_ID_TIME_ZONE || r.row == SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME) continue;
            SetQ27SystemSetting(r.row, GetSettingValue(r.store));
        }
        // Only off and on are shown; anything else is the default.
        if (GetQ27SystemSetting(SETTING_DISPLAY_ID_DRIVE_SECURITY_LED) > 1)
            SetQ27SystemSetting(SETTING_DISPLAY_ID_DRIVE_SECURITY_LED, GetSettingDefaultValue(STORE_DRIVE_SECURITY_LED));
        SetQ27SystemSetting(SETTING_SYSTEM_ID_SECRET, GetSettingValue(STORE_SECRET_MODE));
        // Brings the stored code into the passcode state. SystemValueSave writes the code from
        // there, so saving the passcode row without this step would store whatever code was left
        // in it.
        SecretPrime();
    } else if (reload > 0) {
        m_settingChanged = 1;
    }
    // The keypad runs on this timer, and a finished or cancelled entry comes back through here.
    // Stopping it keeps a leftover timeout from firing on the system page.
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    Show(GuiComCreateSettingSystemWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_SYSTEM;
}

void CSetting::WarningOn(int reload)
{
    if (reload < 0)
        WarningValueInit();
    else if (reload > 0)
        m_settingChanged = 1;
    Show(GuiComCreateSettingWarningWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_WARNING;
}

// The reload argument is ignored: the three rows are read from the store at each opening, whatever
// the cache held.
void CSetting::WarningSpeakerOn(int)
{
    SetQ27ADASSetting(SETTING_WARNING_ID_AUDIO, GetSettingValue(STORE_ADAS_SOUND_1));
    SetQ27ADASSetting(SETTING_TIME_VALUE_ID_TIME_ALARM, GetSettingValue(STORE_CLOCK_NOTICE));
    SetQ27ADASSetting(SETTING_WARNING_ID_DRIVE, GetSettingValue(STORE_DRIVE_TIME_NOTICE));
    Show(GuiComCreateSettingWarningSpeakerWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_WARNING;
}

void CSetting::WarningValueInit()
{
    // The lane-departure row folds the on/off and the speed into one value.
    m_ldwsValue = GetSettingValue(STORE_ADAS_LDWS);
    // The result is 0 for off, 1 for 60, 2 for 80 and 3 for any other speed. It stays in
    // m_ldwsValue as the reference that WarningValueSave compares with, so this has to run before
    // that row is saved.
    if (m_ldwsValue != 0) {
        int speed = GetSettingValue(STORE_LDWS_SPEED);
        m_ldwsValue = speed == 60 ? 1 : speed == 80 ? 2 : 3;
    }
    SetQ27ADASSetting(SETTING_WARNING_ID_LDWS, m_ldwsValue);
    // Any non-zero store value becomes 1, which keeps the row within the two values that
    // WarningValueOn steps through.
    SetQ27ADASSetting(SETTING_WARNING_ID_SPEEDCAM, GetSettingValue(STORE_SPEEDCAM_ALERT) != 0 ? 1 : 0);
    SetQ27ADASSetting(SETTING_WARNING_ID_STOP_GO, GetSettingValue(STORE_ADAS_STOP_GO));
    WarningLinesLoad();
    SetQ27ADASSetting(SETTING_WARNING_ID_AUDIO, GetSettingValue(STORE_ADAS_SOUND_1));
    SetQ27ADASSetting(SETTING_WARNING_ID_DRIVE, GetSettingValue(STORE_DRIVE_TIME_NOTICE));
    SetQ27ADASSetting(SETTING_TIME_VALUE_ID_TIME_ALARM, GetSettingValue(STORE_CLOCK_NOTICE));
    SetQ27ADASSetting(SETTING_WARNING_ID_MOBILE_CAM, GetSettingValue(STORE_MOBILE_CAM_ALERT));
}

// ---- row steps -----------------------------------------------------------------

void CSetting::CameraValueOn(int id)
{
    // Stepping changes the cache and the picture only; the store is written later by
    // CameraValueSave.
    int value = GetQ27CameraSetting(id);
    AppDebug(0, "CameraValueOn. prev value:%d\n", value);
    switch (id) {
    case SETTING_CAMERA_ID_ZOOM:
        // Runs through the four front and rear combinations, 0, 1, 2, 3 and back to 0. The notice
        // below appears whenever at least one of the two zooms is on.
        value = (value + 1) % 4;
        SetQ27CameraSetting(id, value);
        Redraw(id);
        if (value >= 1) OpenNotice(SETTING_POPUP_ZOOM, GuiComCreateZoomPopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
        break;
    case SETTING_CAMERA_ID_REAR_FLIP:
        value = (value + 1) % 2;
        SetQ27CameraSetting(id, value);
        Redraw(id);
        // The notice comes with switching on only; the step back to 0 passes silently.
        if (value == 1)
            OpenNotice(SETTING_POPUP_REAR_MIRROR, GuiComCreateRearMirrorPopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
        break;
    case SETTING_ANGLE_VALUE_ID_VEHICLE:
        SetQ27CameraSetting(id, (value + 1) % 3);
        Redraw(id);
        // The guide picture is repainted together with the vehicle row, so the two change in the
        // same step.
        Redraw(SETTING_ANGLE_VALUE_ID_GUIDE);
        break;
    case SETTING_CAMERA_ID_BITRATE:
    case SETTING_CAMERA_ID_REAR_ALARM:
    case SETTING_CAMERA_ID_HDR:
    case SETTING_CAMERA_ID_SPEED:
    case SETTING_CAMERA_ID_OSD_SPEED:
        SetQ27CameraSetting(id, (value + 1) % 2);
        Redraw(id);
        break;
    default:
        break;
    }
    m_pageState = SETTING_PAGE_ROWS;
}

void CSetting::RecordValueOn(int id)
{
    int value = GetQ27RecordSetting(id);
    AppDebug(0, "RecordValueOn. prev value:%d\n", value);
    // Number of values the row cycles through. Zero marks an id that is not stepped here, and the
    // test below then also keeps the remainder from dividing by zero.
    int steps = 0;
    switch (id) {
    case SETTING_RECORD_ID_DRIVEMODE:
    case SETTING_RECORD_ID_AUTOPARK:
    case SETTING_RECORD_ID_REAR_USE:
        steps = 2;
        break;
    // The park type runs 0, 1, 2, where 2 is low power, as in ParkTypeFromStore.
    case SETTING_EVENT_ID_PARK_TYPE:
    case SETTING_EVENT_ID_PARK_SENSE:
        steps = 3;
        break;
    case SETTING_EVENT_ID_DRIVE_SENSE:
    case SETTING_EVENT_ID_FRONT_MOTION_SENSE:
    case SETTING_EVENT_ID_REAR_MOTION_SENSE:
        steps = 4;
        break;
    case SETTING_RECORD_ID_BAT_CUT_TIME:
        steps = 7;
        break;
    case SETTING_RECORD_ID_BAT_CUT_VOLT:
        steps = 10;
        break;
    default:
        break;
    }
    if (steps > 0) {
        // The last value wraps to 0: with 10 steps, 8 becomes 9 and 9 becomes 0.
        SetQ27RecordSetting(id, (value + 1) % steps);
        Redraw(id);
        // The cut-off time shows no limit while parking sleeps.
        if (id == SETTING_EVENT_ID_PARK_TYPE) Redraw(SETTING_RECORD_ID_BAT_CUT_TIME);
        if (id == SETTING_RECORD_ID_AUTOPARK) Redraw(SETTING_RECORD_ID_PARK);
    }
    m_pageState = SETTING_PAGE_ROWS;
}

void CSetting::SystemValueOn(int id)
{
    int value = GetQ27SystemSetting(id);
    switch (id) {
    case SETTING_DISPLAY_ID_LCD_OFF_TIME:
        // Each step forward from "off" or "clock" is confirmed with OK.
        if (value == 0 || value == 1) {
            // The cache is left alone here, so the row keeps its old value while the notice is
            // open. The last argument tells the popup which step is being confirmed: 1 when
            // leaving value 0, and 0 when leaving value 1.
            OpenNotice(SETTING_POPUP_LCD_OFF,
                       GuiComCreateLCDOffPopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, value == 0 ? 1 : 0));
        } else {
            // From any other value the row returns to 0 at once, with no notice.
            SetQ27SystemSetting(id, 0);
            Redraw(id);
        }
        break;
    case SETTING_DISPLAY_ID_LCD_BRIGHT:
        value = (value + 1) % 4;
        SetQ27SystemSetting(id, value);
        Redraw(id);
        // Sends the new level out straight away, so the brightness can be judged before it is
        // saved.
        GuiParamCommand(GUI_MSG_ID_UI_LIVE_BRIGHTNESS_TEST, value);
        break;
    case SETTING_DISPLAY_ID_MENU_ALWAYSON:
    case SETTING_DISPLAY_ID_DRIVE_SECURITY_LED:
    case SETTING_SYSTEM_ID_SECRET:
    case SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME:
        SetQ27SystemSetting(id, (value + 1) % 2);
        Redraw(id);
        break;
    default:
        break;
    }
    m_pageState = SETTING_PAGE_SYSTEM;
}

void CSetting::MemoryValueOn(int id)
{
    if (id != SETTING_MEMORY_ID_ASSIGN_MEMMORY) return;
    SetQ27MemorySetting(id, (GetQ27MemorySetting(id) + 1) % 4);
    Redraw(SETTING_MEMORY_ID_ASSIGN_MEMMORY);
    // The share picture is repainted along with the assignment, which has four choices, 0 to 3.
    Redraw(SETTING_MEMORY_ID_SHARE);
}

void CSetting::WarningValueOn(int id)
{
    int value = GetQ27ADASSetting(id);
    // Lane departure has four values, off and three speeds; every other id that reaches this
    // method is treated as an on/off row.
    int steps = id == SETTING_WARNING_ID_LDWS ? 4 : 2;
    SetQ27ADASSetting(id, (value + 1) % steps);
    Redraw(id);
}

// ---- writing rows into the store -------------------------------------------------

void CSetting::CameraValueSave(int id)
{
    int value = GetQ27CameraSetting(id);
    if (id == SETTING_CAMERA_ID_ZOOM) {
        // Takes the packed zoom apart: 1 stores front 1 and rear 0, 2 stores front 0 and rear 1,
        // and 3 stores 1 for both. Each half is compared and written separately.
        SaveIfChanged(STORE_FRONT_ZOOM, value % 2);
        SaveIfChanged(STORE_REAR_ZOOM, value >= 2 ? 1 : 0);
        return;
    }
    int store = StoreOf(kCameraStores, id);
    // A row without an entry in the table is skipped without a write.
    if (store >= 0) SaveIfChanged(store, value);
}

void CSetting::RecordValueSave(int id)
{
    int value = GetQ27RecordSetting(id);
    if (id == SETTING_EVENT_ID_PARK_TYPE) {
        // Written whole every time: the park type and the low-power flag.
        SaveSettingValue(STORE_PARK_RECORD_TYPE, value == 2 ? 0 : value);
        // The flag has to be cleared for values 0 and 1, because ParkTypeFromStore would otherwise
        // go on returning 2 and hide the new type. Value 2 is stored as type 0 with the flag at 1.
        SaveSettingValue(STORE_PARK_LOW_POWER, value == 2 ? 1 : 0);
        m_settingChanged = 1;
        return;
    }
    int store = StoreOf(kRecordStores, id);
    if (store >= 0) SaveIfChanged(store, value);
}

void CSetting::SystemValueSave(int id)
{
    if (id == SETTING_SYSTEM_ID_SECRET) {
        m_settingChanged = 1;
        SaveSettingValue(STORE_SECRET_MODE, GetQ27SystemSetting(id));
        // Mode and code are written as a pair. When the lock is switched off, SecretStart has
        // already set the code to 0, so the old one does not stay in the store.
        SaveSettingValue(STORE_SECRET_PASSWORD, SecretCode());
        return;
    }
    int store = StoreOf(kSystemStores, id);
    if (store >= 0) SaveIfChanged(store, GetQ27SystemSetting(id));
}

void CSetting::MemoryValueSave(int id)
{
    m_settingChanged = 1;
    // The store id is fixed while the cache is read by id, so the caller must pass the assignment
    // row.
    SaveSettingValue(STORE_MEMORY_ASSIGN, GetQ27MemorySetting(id));
}

void CSetting::WarningValueSave(int id)
{
    int value = GetQ27ADASSetting(id);
    if (id == SETTING_WARNING_ID_AUDIO) {
        // The first sound id stands for all three, which are written together below and so hold
        // the same value after a save.
        if (GetSettingValue(STORE_ADAS_SOUND_1) == value) return;
        m_settingChanged = 1;
        SaveSettingValue(STORE_ADAS_SOUND_1, value);
        SaveSettingValue(STORE_ADAS_SOUND_2, value);
        SaveSettingValue(STORE_ADAS_SOUND_3, value);
        return;
    }
    if (id == SETTING_WARNING_ID_LDWS) {
        // Compared with the value noted at loading, not with the store, since one row covers two
        // store ids. A stored speed of 90 shows as 3 and stays 90 as long as the row is not
        // changed.
        if (value == m_ldwsValue) return;
        m_ldwsValue = value;
        m_settingChanged = 1;
        // Indexed by the row value, undoing the folding in WarningValueInit: 1 gives 60, 2 gives
        // 80 and 3 gives 100. Off also writes 60, and so does an index out of range.
        static const int kSpeeds[] = {60, 60, 80, 100};
        SaveSettingValue(STORE_ADAS_LDWS, value > 0 ? 1 : 0);
        SaveSettingValue(STORE_LDWS_SPEED, kSpeeds[value >= 0 && value <= 3 ? value : 0]);
        return;
    }
    int store = StoreOf(kWarningStores, id);
    if (store >= 0) SaveIfChanged(store, value);
}
