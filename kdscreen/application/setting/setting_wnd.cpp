// The settings pages: the row value caches, the page builders and the row
// draw callbacks.
#include <cstdio>
#include <cstring>

#include "gui_resource.h"
#include "live_overlay.h"
#include "popup.h"
#include "setting_wnd.h"
#include "settings_getters.h"
#include "settings_store.h"

namespace {

// A cache of one int per component id of a fixed list.
template <int N>
struct RowCache {
    // The ids of a cache, each paired by index with an entry of values. An id given twice would
    // only ever reach its first entry, and an initialiser shorter than N would leave zeros that
    // match id 0.
    int ids[N];
    int values[N];
    // Linear search for the id's value, handing back a pointer into values so that one lookup
    // serves both reading and writing. The accessors below test it for null before use.
    int* Slot(int id)
    {
        for (int i = 0; i < N; i++)
            if (ids[i] == id) return &values[i];
        // An id outside the list is an ordinary case: the setters then drop the value and the
        // getters answer 0.
        return nullptr;
    }
};

// The numbers are the SETTING_COMPONENT_ID values of setting_wnd.h written out, here
// SETTING_CAMERA_ID_NIGHT_VISION to SETTING_CAMERA_ID_OSD_SPEED. A new row needs its id added here
// and the count raised, or its value is silently lost. The values start at 0.
RowCache<9> s_camera = {{1465, 1466, 1467, 1468, 1473, 1481, 1494, 1495, 1497}, {0}};
// Serves the record, event and park pages alike, so a row shown on two of them, such as
// SETTING_EVENT_ID_PARK_TYPE (635), has the same value on both.
RowCache<10> s_record = {{502, 503, 504, 508, 517, 630, 631, 632, 633, 635}, {0}};
// Holds the time zone (951) and summer time (974) beside the rows of the system page.
RowCache<7> s_system = {{700, 704, 707, 717, 951, 974, 1461}, {0}};
// The first id, 1002, is SETTING_TIME_VALUE_ID_TIME_ALARM. It is kept here because its row sits on
// the warning speaker page, whose callback reads this cache.
RowCache<7> s_adas = {{1002, 1050, 1054, 1058, 1067, 1071, 1083}, {0}};
int s_memory = 0;

// Page frame and tile pictures.
enum {
    // Indexes into the picture table. INFO, LIVE and BACK are keys whose pressed picture is the
    // next index, for example 192 normal and 193 pressed for LIVE.
    IMG_LEFT_BG = 186,
    IMG_MODEL = 187,
    IMG_INFO = 190,
    IMG_LIVE = 192,
    IMG_BACK = 194,
    IMG_EMPTY_TILE = 226,
};

// Three tiles of 216 beside the 152 wide left column make 800, and two rows of 240 make 480, the
// height of that column.
const int kTileW = 216;
const int kTileH = 240;

int TileX(int column)
{
    // Columns 0, 1 and 2 start at 152, 368 and 584.
    return 152 + kTileW * column;
}

// A value row in a tile: its picture is its cached value added to the bases.
void Row(CWindowBase* w, int id, int column, int row, int columns, int normal, int pressed, GuiComDrawCallback cb)
{
    // The id is passed a second time as the event, so a touched row reports its own id. With
    // columns at 2 the tile is 432 wide, and the next free column is column + 2.
    GuiComAddImage(w, id, TileX(column), kTileH * row, kTileW * columns, kTileH, -1, normal, pressed, id, cb);
}

// A key in a tile (no value) and an empty tile.
void Key(CWindowBase* w, int id, int column, int row, int normal, int pressed)
{
    // Without a draw callback no cached value takes part, so normal and pressed are final picture
    // indexes and not bases.
    GuiComAddImage(w, id, TileX(column), kTileH * row, kTileW, kTileH, -1, normal, pressed, id, nullptr);
}

// Id 0 with event -1 marks a picture that is only shown. The same picture is given for both
// states, so a touch changes nothing.
void Empty(CWindowBase* w, int column, int row)
{
    GuiComAddImage(w, 0, TileX(column), kTileH * row, kTileW, kTileH, -1, IMG_EMPTY_TILE, IMG_EMPTY_TILE, -1,
                          nullptr);
}

// Fills a component record for the pages built as lists. Passing -1 as event makes it a plain
// picture, and a null callback leaves it with its fixed pictures.
QW_IMAGE Record(int id, int x, int y, int w, int h, int normal, int pressed, int event, GuiComDrawCallback cb)
{
    QW_IMAGE r;
    // The fields not set below must read as zero, since the record is a local variable with
    // undefined contents.
    memset(&r, 0, sizeof(r));
    r.id = id;
    r.x = r.imgX = x;
    r.y = r.imgY = y;
    r.w = w;
    r.h = h;
    r.bgColor[0] = r.bgColor[1] = r.bgColor[2] = -1;
    // Entries 0 and 1 both take the normal picture and entry 2 the pressed one; DrawRow reads
    // entries 0 and 2.
    r.image[0] = r.image[1] = normal;
    r.image[2] = pressed;
    r.event = event;
    // The record stores its callback as an integer, hence the cast.
    r.callback = reinterpret_cast<intptr_t>(cb);
    return r;
}

// The picture of a row: the value added to the normal or the pressed base.
int DrawRow(void* surface, void* record, int state, int flush, int value)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    // States above 9 count as pressed. The bases of a row lie as far apart as it has values: the
    // zoom row has 244 and 248, so value 1 draws 245 or 249. A value of 4 would already run into
    // the pressed pictures, so values must stay in 0 to 3 there.
    int base = state > 9 ? r->image[2] : r->image[0];
    GuiComDrawSettingImage(surface, base + value, r->x, r->y);
    GuiComFlushSettingArea(surface, flush, r->x, r->y, r->w, r->h);
    return 1;
}

// The left column of a page: its ground, the page title, LIVE and BACK.
int FrameRecords(QW_IMAGE* out, int title, int liveId, int backId)
{
    // Writes the four records from out[0] on, so the array must have room for them. The result is
    // the index at which the caller goes on adding its tiles.
    out[0] = Record(0, 0, 0, 152, 480, IMG_LEFT_BG, IMG_LEFT_BG, -1, nullptr);
    out[1] = Record(0, 0, 0, 152, 149, title, title, -1, nullptr);
    out[2] = Record(liveId, 13, 203, 106, 106, IMG_LIVE, IMG_LIVE + 1, liveId, nullptr);
    out[3] = Record(backId, 13, 334, 106, 106, IMG_BACK, IMG_BACK + 1, backId, nullptr);
    return 4;
}

}  // namespace

// The frame for pages that are built component by component. It takes the same four records as the
// list pages, so both kinds of page share one left column.
void GuiComAddSettingFrame(CWindowBase* window, int title, int liveId, int backId)
{
    QW_IMAGE frame[4];
    int n = FrameRecords(frame, title, liveId, backId);
    for (int i = 0; i < n; i++) window->AddComponent(QW_KIND_IMAGE, &frame[i]);
}

// Loads the picture, draws it and releases it within one call, so a caller has no surface to keep
// or free.
void GuiComDrawSettingImage(void* surface, int index, int x, int y)
{
    // A negative index means no picture, and the surface is left as it is.
    if (index < 0) return;
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(index));
    GuiDrawImage(static_cast<SDL_Surface*>(surface), GuiComRect(x, y, 0, 0), image);
    if (image != nullptr) GuiFreeSurface(image);
}

// Drawing only changes the surface; the rectangle reaches the display when flush is nonzero. A
// caller drawing several parts can pass 0 and push them together later.
void GuiComFlushSettingArea(void* surface, int flush, int x, int y, int w, int h)
{
    if (flush) GuiUpdateRect(static_cast<SDL_Surface*>(surface), GuiComRect(x, y, w, h));
}

void SetQ27CameraSetting(int id, int value)
{
    // Logged before the lookup, so ids that the cache does not keep show up in the output too.
    printf("index:%d, value:%d\n", id, value);
    if (int* slot = s_camera.Slot(id)) *slot = value;
}

int GetQ27CameraSetting(int id)
{
    int* slot = s_camera.Slot(id);
    return slot ? *slot : 0;
}

void SetQ27RecordSetting(int id, int value)
{
    printf("index:%d, value:%d\n", id, value);
    if (int* slot = s_record.Slot(id)) *slot = value;
}

int GetQ27RecordSetting(int id)
{
    int* slot = s_record.Slot(id);
    return slot ? *slot : 0;
}

// The id is ignored: the share picture and the assignment row of the memory page have different
// ids but must show the same choice.
void SetQ27MemorySetting(int, int value)
{
    s_memory = value;
}

int GetQ27MemorySetting(int)
{
    return s_memory;
}

void SetQ27SystemSetting(int id, int value)
{
    if (int* slot = s_system.Slot(id)) *slot = value;
}

int GetQ27SystemSetting(int id)
{
    int* slot = s_system.Slot(id);
    return slot ? *slot : 0;
}

void SetQ27ADASSetting(int id, int value)
{
    if (int* slot = s_adas.Slot(id)) *slot = value;
}

int GetQ27ADASSetting(int id)
{
    int* slot = s_adas.Slot(id);
    return slot ? *slot : 0;
}

int GuiComListSettingCameraUpdate(void* surface, void**, void* record, int state, int flush)
{
    // The value is read at each draw, so after a setter call the row shows the new value once it
    // is drawn again; the page need not be rebuilt.
    return DrawRow(surface, record, state, flush, GetQ27CameraSetting(static_cast<QW_IMAGE*>(record)->id));
}

int GuiComListSettingRecordUpdate(void* surface, void**, void* record, int state, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    // The cut-off time row depends on another row's value. While the parking type is 2 it shows
    // one fixed picture, whatever its own value or the pressed state, so a change of parking type
    // calls for redrawing this row as well.
    if (r->id == SETTING_RECORD_ID_BAT_CUT_TIME && GetQ27RecordSetting(SETTING_EVENT_ID_PARK_TYPE) == 2) {
        // No time limit applies to low-power parking.
        GuiComDrawSettingImage(surface, 663, r->x, r->y);
        GuiComFlushSettingArea(surface, flush, r->x, r->y, r->w, r->h);
        return 1;
    }
    return DrawRow(surface, record, state, flush, GetQ27RecordSetting(r->id));
}

int GuiComListSettingSystemUpdate(void* surface, void**, void* record, int state, int flush)
{
    // Looks the value up by the record's event, where the camera, record and warning callbacks use
    // the id. Row gives both the same number; a record with event -1 would show value 0 here.
    return DrawRow(surface, record, state, flush, GetQ27SystemSetting(static_cast<QW_IMAGE*>(record)->event));
}

int GuiComListSettingWarningUpdate(void* surface, void**, void* record, int state, int flush)
{
    return DrawRow(surface, record, state, flush, GetQ27ADASSetting(static_cast<QW_IMAGE*>(record)->id));
}

int GuiComListSettingMemoryUpdate(void* surface, void**, void* record, int state, int flush)
{
    return DrawRow(surface, record, state, flush, GetQ27MemorySetting(static_cast<QW_IMAGE*>(record)->id));
}

int GuiComListSettingAutoParkUpdate(void* surface, void**, void* record, int state, int flush)
{
    QW_IMAGE* r = static_cast<QW_IMAGE*>(record);
    if (GetSettingValue(STORE_MEMORY_ASSIGN) == 3) {
        // Writes to the record itself: with event -1 the row no longer reports touches, though it
        // still shows its value from the dimmed pictures at 561. The change happens at draw time,
        // so the row must be redrawn after the memory assignment changes.
        r->event = -1;
        GuiComDrawSettingImage(surface, 561 + GetQ27RecordSetting(r->id), r->x, r->y);
        GuiComFlushSettingArea(surface, flush, r->x, r->y, r->w, r->h);
        return 1;
    }
    // Puts the event back, because an earlier draw may have set it to -1.
    r->event = r->id;
    return DrawRow(surface, record, state, flush, GetQ27RecordSetting(r->id));
}

int GuiComListSettingParkUpdate(void* surface, void**, void* record, int state, int flush)
{
    QW_IMAGE* r = static_cast<QW_IMAGE*>(record);
    // Dimmed in either of two cases: the store's memory assignment is 3, or the cached auto park
    // value is 0 or less. The first comes from the settings store and the second from the row
    // cache, so the cache has to be filled before this is drawn.
    if (GetSettingValue(STORE_MEMORY_ASSIGN) == 3 || GetQ27RecordSetting(SETTING_RECORD_ID_AUTOPARK) <= 0) {
        r->event = -1;
        GuiComDrawSettingImage(surface, 567, r->x, r->y);
        GuiComFlushSettingArea(surface, flush, r->x, r->y, r->w, r->h);
        return 1;
    }
    r->event = r->id;
    // The value is fixed at 0, which makes the two bases the final pictures; this tile acts as a
    // key that can be dimmed.
    return DrawRow(surface, record, state, flush, 0);
}

CWindowBase* GuiComCreateSettingMainWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    CWindowBase* window = new CWindowBase(0, "Setting Main", x, y, w, h, surface, fonts);
    // The left column is laid out by hand, because this page has a model picture and an info key
    // where the other pages have a title, and its lower key shows the LIVE pictures under the
    // RETURN id.
    GuiComAddImage(window, 0, 0, 0, 152, 480, -1, IMG_LEFT_BG, IMG_LEFT_BG, -1, nullptr);
    GuiComAddImage(window, 0, 13, 12, 125, 106, -1, IMG_MODEL, IMG_MODEL, -1, nullptr);
    GuiComAddImage(window, SETTINGMAIN_ID_INFO, 13, 120, 106, 106, -1, IMG_INFO, IMG_INFO + 1, SETTINGMAIN_ID_INFO,
                          nullptr);
    GuiComAddImage(window, SETTINGMAIN_ID_RETURN, 13, 334, 106, 106, -1, IMG_LIVE, IMG_LIVE + 1,
                          SETTINGMAIN_ID_RETURN, nullptr);
    // The six tiles are plain keys, so this page reads no cache and looks the same whatever the
    // settings are.
    Key(window, SETTINGMAIN_ID_CAMERA, 0, 0, 212, 213);
    Key(window, SETTINGMAIN_ID_WARNING, 1, 0, 200, 201);
    Key(window, SETTINGMAIN_ID_MEMORY, 2, 0, 202, 203);
    Key(window, SETTINGMAIN_ID_RECORD, 0, 1, 204, 205);
    Key(window, SETTINGMAIN_ID_PLAY, 1, 1, 206, 207);
    Key(window, SETTINGMAIN_ID_SETTING, 2, 1, 208, 209);
    return window;
}

CWindowBase* GuiComCreateSettingCameraWnd(void* surface, void** fonts, int x, int y, int w, int h, int)
{
    CWindowBase* window = new CWindowBase(0, "Camera", x, y, w, h, surface, fonts);
    GuiComAddSettingFrame(window, 215, SETTING_CAMERA_ID_LIVE, SETTING_CAMERA_ID_BACK);
    GuiComDrawCallback cb = GuiComListSettingCameraUpdate;
    Row(window, SETTING_CAMERA_ID_ZOOM, 0, 0, 1, 244, 248, cb);
    Row(window, SETTING_CAMERA_ID_REAR_FLIP, 1, 0, 1, 252, 254, cb);
    Row(window, SETTING_CAMERA_ID_HDR, 2, 0, 1, 275, 277, cb);
    // The angle tile is a key without a value, so its pictures 256 and 257 are used as they are.
    Key(window, SETTING_CAMERA_ID_ANGLE, 0, 1, 256, 257);
    Row(window, SETTING_CAMERA_ID_SPEED, 1, 1, 1, 279, 281, cb);
    Row(window, SETTING_CAMERA_ID_OSD_SPEED, 2, 1, 1, 283, 285, cb);
    return window;
}

CWindowBase* GuiComCreateSettingCameraSubWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    CWindowBase* window = new CWindowBase(0, "Camera", x, y, w, h, surface, fonts);
    GuiComAddSettingFrame(window, 215, SETTING_CAMERA_ID_SUB_LIVE, SETTING_CAMERA_ID_SUB_BACK);
    // Uses the same id as the HDR row of the camera page and therefore the same cached value; only
    // the position differs.
    Row(window, SETTING_CAMERA_ID_HDR, 0, 0, 1, 275, 277, GuiComListSettingCameraUpdate);
    // Fills the other five places of the grid in reading order: tile 4, for instance, gives column
    // 1, row 1.
    for (int tile = 1; tile < 6; tile++) Empty(window, tile % 3, tile / 3);
    return window;
}

// The record and event pages are lists of image components made here and
// handed to the list builder.
CWindowBase* GuiComCreateSettingRecordWnd(void* surface, void** fonts, int x, int y, int w, int h, int)
{
    // Four frame records and five tiles make nine entries in either branch. Check this size when
    // adding tiles, as n is not tested against it.
    QW_IMAGE list[12];
    int n = FrameRecords(list, 219, SETTING_RECORD_ID_LIVE, SETTING_RECORD_ID_BACK);
    GuiComDrawCallback cb = GuiComListSettingRecordUpdate;
    // Recording only while driving: the parking tiles are dimmed and dead.
    bool driveOnly = GetSettingValue(STORE_MEMORY_ASSIGN) == 3;
    list[n++] = Record(SETTING_RECORD_ID_DRIVEMODE, TileX(0), 0, kTileW, kTileH, 555, 557, SETTING_RECORD_ID_DRIVEMODE,
                       cb);
    if (driveOnly)
        list[n++] = Record(SETTING_EVENT_ID_PARK_TYPE, TileX(1), 0, kTileW, kTileH, 606, 606, -1, cb);
    else
        list[n++] = Record(SETTING_EVENT_ID_PARK_TYPE, TileX(1), 0, kTileW, kTileH, 600, 603,
                           SETTING_EVENT_ID_PARK_TYPE, cb);
    list[n++] = Record(SETTING_RECORD_ID_SENSE, TileX(2), 0, kTileW, kTileH, 559, 560, SETTING_RECORD_ID_SENSE, nullptr);
    if (driveOnly) {
        // The dimmed rows keep their callback and so still show the stored choice: voltage value 3
        // draws 636. Both bases are equal and the event is -1, so a touch has no effect. The
        // choice is made when the page is built, so a new memory assignment needs a new page.
        list[n++] = Record(SETTING_RECORD_ID_BAT_CUT_VOLT, TileX(0), kTileH, 2 * kTileW, kTileH, 633, 633, -1, cb);
        list[n++] = Record(SETTING_RECORD_ID_BAT_CUT_TIME, TileX(2), kTileH, kTileW, kTileH, 657, 657, -1, cb);
    } else {
        list[n++] = Record(SETTING_RECORD_ID_BAT_CUT_VOLT, TileX(0), kTileH, 2 * kTileW, kTileH, 613, 623,
                           SETTING_RECORD_ID_BAT_CUT_VOLT, cb);
        list[n++] = Record(SETTING_RECORD_ID_BAT_CUT_TIME, TileX(2), kTileH, kTileW, kTileH, 643, 650,
                           SETTING_RECORD_ID_BAT_CUT_TIME, cb);
    }
    return GuiComCreateImageListWnd(surface, fonts, GuiComRect(x, y, w, h), "", list, n);
}

CWindowBase* GuiComCreateSettingEventWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    QW_IMAGE list[12];
    int n = FrameRecords(list, 221, SETTING_EVENT_ID_LIVE, SETTING_EVENT_ID_BACK);
    GuiComDrawCallback cb = GuiComListSettingRecordUpdate;
    const struct {
        int id, column, row, normal, pressed;
    } rows[] = {
        {SETTING_EVENT_ID_DRIVE_SENSE, 0, 0, 570, 574},
        {SETTING_EVENT_ID_PARK_SENSE, 1, 0, 578, 581},
        {SETTING_EVENT_ID_FRONT_MOTION_SENSE, 2, 0, 584, 588},
        {SETTING_EVENT_ID_REAR_MOTION_SENSE, 0, 1, 592, 596},
    };
    // The four rows report their own ids and read the record cache. Together with the frame and
    // the two empty tiles they make ten of the twelve entries.
    for (const auto& r : rows)
        list[n++] = Record(r.id, TileX(r.column), kTileH * r.row, kTileW, kTileH, r.normal, r.pressed, r.id, cb);
    for (int column = 1; column < 3; column++)
        list[n++] = Record(0, TileX(column), kTileH, kTileW, kTileH, IMG_EMPTY_TILE, IMG_EMPTY_TILE, -1, nullptr);
    return GuiComCreateImageListWnd(surface, fonts, GuiComRect(x, y, w, h), "", list, n);
}

CWindowBase* GuiComCreateSettingParkWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    CWindowBase* window = new CWindowBase(0, "Record", x, y, w, h, surface, fonts);
    GuiComAddSettingFrame(window, 222, SETTING_RECORD_ID_PARK_LIVE, SETTING_RECORD_ID_PARK_BACK);
    GuiComDrawCallback cb = GuiComListSettingRecordUpdate;
    // These rows share ids, pictures and cached values with the record page, but are not dimmed
    // here when the memory is assigned to driving only.
    Row(window, SETTING_EVENT_ID_PARK_TYPE, 0, 0, 2, 600, 603, cb);
    Row(window, SETTING_RECORD_ID_REAR_USE, 2, 0, 1, 609, 611, cb);
    Row(window, SETTING_RECORD_ID_BAT_CUT_VOLT, 0, 1, 2, 613, 623, cb);
    Row(window, SETTING_RECORD_ID_BAT_CUT_TIME, 2, 1, 1, 643, 650, cb);
    return window;
}

CWindowBase* GuiComCreateSettingMemoryWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    CWindowBase* window = new CWindowBase(0, "Memory", x, y, w, h, surface, fonts);
    GuiComAddSettingFrame(window, 217, SETTING_MEMORY_ID_LIVE, SETTING_MEMORY_ID_BACK);
    // Spans all three columns and only displays, with event -1 and one base for both states. It
    // follows the assignment row through the shared slot: value 2 draws 553 here and 545 below.
    GuiComAddImage(window, SETTING_MEMORY_ID_SHARE, TileX(0), 0, 3 * kTileW, kTileH, -1, 551, 551, -1,
                          GuiComListSettingMemoryUpdate);
    Row(window, SETTING_MEMORY_ID_ASSIGN_MEMMORY, 0, 1, 2, 543, 547, GuiComListSettingMemoryUpdate);
    Key(window, SETTING_MEMORY_ID_FORMAT, 2, 1, 541, 542);
    return window;
}

CWindowBase* GuiComCreateSettingSystemWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    CWindowBase* window = new CWindowBase(0, "System", x, y, w, h, surface, fonts);
    GuiComAddSettingFrame(window, 220, SETTING_SYSTEM_ID_LIVE, SETTING_SYSTEM_ID_BACK);
    GuiComDrawCallback cb = GuiComListSettingSystemUpdate;
    Row(window, SETTING_DISPLAY_ID_LCD_OFF_TIME, 0, 0, 1, 394, 397, cb);
    Row(window, SETTING_DISPLAY_ID_LCD_BRIGHT, 1, 0, 1, 400, 404, cb);
    Row(window, SETTING_DISPLAY_ID_MENU_ALWAYSON, 2, 0, 1, 418, 420, cb);
    Row(window, SETTING_DISPLAY_ID_DRIVE_SECURITY_LED, 0, 1, 1, 408, 410, cb);
    // Opens no cached value: the time tile is a key between two rows, so the system callback is
    // not attached to it.
    Key(window, SETTING_TIME_ID_TIME_SET, 1, 1, 416, 417);
    Row(window, SETTING_SYSTEM_ID_SECRET, 2, 1, 1, 412, 414, cb);
    return window;
}

CWindowBase* GuiComCreateSettingWarningWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    CWindowBase* window = new CWindowBase(0, "ADAS", x, y, w, h, surface, fonts);
    GuiComAddSettingFrame(window, 214, SETTING_WARNING_ID_LIVE, SETTING_WARNING_ID_BACK);
    GuiComDrawCallback cb = GuiComListSettingWarningUpdate;
    bool mph = GetGpsSpeedTypeValue() > 0;
    // The speed unit selects one of two picture sets when the page is built: value 2 draws 295 in
    // one unit and 303 in the other. After a unit change the page must be built again.
    Row(window, SETTING_WARNING_ID_LDWS, 0, 0, 1, mph ? 301 : 293, mph ? 305 : 297, cb);
    Row(window, SETTING_WARNING_ID_STOP_GO, 1, 0, 1, 309, 311, cb);
    Row(window, SETTING_WARNING_ID_SPEEDCAM, 2, 0, 1, 313, 315, cb);
    Key(window, SETTING_WARNING_ID_CALIBRATION, 0, 1, 291, 292);
    Key(window, SETTING_WARNING_ID_SPEAKER, 1, 1, 340, 341);
    Row(window, SETTING_WARNING_ID_MOBILE_CAM, 2, 1, 1, 287, 289, cb);
    return window;
}

CWindowBase* GuiComCreateSettingWarningSpeakerWnd(void* surface, void** fonts, int x, int y, int w, int h)
{
    CWindowBase* window = new CWindowBase(0, "ADAS", x, y, w, h, surface, fonts);
    GuiComAddSettingFrame(window, 339, SETTING_WARNING_ID_SPEAKER_LIVE, SETTING_WARNING_ID_SPEAKER_BACK);
    GuiComDrawCallback cb = GuiComListSettingWarningUpdate;
    Row(window, SETTING_WARNING_ID_AUDIO, 0, 0, 1, 342, 344, cb);
    // This id carries a time prefix, yet the warning callback finds it, as 1002 is in the ADAS
    // cache.
    Row(window, SETTING_TIME_VALUE_ID_TIME_ALARM, 1, 0, 1, 350, 352, cb);
    Row(window, SETTING_WARNING_ID_DRIVE, 2, 0, 1, 346, 348, cb);
    for (int column = 0; column < 3; column++) Empty(window, column, 1);
    return window;
}
