/*
 * Edits a working copy of option rows, where a file present on the card means on and the number in
 * it picks a value. Reload fills the copy from the defaults and the files and keeps a snapshot of
 * it. Presses change the copy in memory, and a save hands each row with its snapshot to the row's
 * writer, which changes the file if the two differ. DebugModeOn rebuilds the window after a load,
 * a save or a page change. Rows, snapshot and page index are file-wide, so all CDebugSetting
 * objects share them.
 */
#include "debug_setting.h"

#include <cstdio>
#include <cstring>

#include "board.h"
#include "gui_msg.h"
#include "platform_util.h"
#include "popup.h"
#include "screen_draw.h"

using namespace screen_draw;

// Trace lines of the rows, the pages and the files.
#define DEBUG_TRACE(format, ...) \
    printf("[%s][%s][%d] - " format "\n", "./application/CDebugSetting", __func__, __LINE__, ##__VA_ARGS__)

#define DEBUG_CONFIG "/mnt/mmc/.CONFIG/"
#define DEBUG_BOOT_COUNT "qwbootcount.txt"
#define DEBUG_BOOT_LOG "boot.log"

// Row n has the id DEBUG_MODE_ROW + n, so the tenth row is 3092 + 9 = 3101. DEBUG_MODE_ROW has to
// stay the highest id here, or a button could be taken for a row.
enum {
    DEBUG_MODE_REBOOT = 3088,
    DEBUG_MODE_SAVE = 3089,
    DEBUG_MODE_PREV = 3090,
    DEBUG_MODE_NEXT = 3091,
    DEBUG_MODE_ROW = 3092,
};

namespace {

std::vector<Debug_Component> MakeDefaults()
{
    const struct {
        const char* name;
        const char* file;
        std::vector<int> values;
        DEBUG_WRITE write;
    } kRows[] = {
        {"BOOT LOG", DEBUG_CONFIG "bootlog.txt", {}, WriteBootLogComponentFile},
        {"AUTO EVENT", DEBUG_CONFIG "autoevent.txt", {20, 30, 40, 50, 60, 120, 180}, WriteComponentFile},
        {"AUTO G EVENT", DEBUG_CONFIG "autogsensor.txt", {20, 30, 40, 50, 60, 120, 180}, WriteComponentFile},
        {"AUTO P CHANGE", DEBUG_CONFIG "autopark.txt", {30, 60, 120, 300, 600}, WriteComponentFile},
        {"VOLT LOG", DEBUG_CONFIG "voltagelog.txt", {}, WriteComponentFile},
        {"TEMP LOG", DEBUG_CONFIG "templog.txt", {}, WriteComponentFile},
        {"PARK ONLY", DEBUG_CONFIG "park.txt", {}, WriteComponentFile},
        {"VOLUME SET", DEBUG_CONFIG "volume.txt", {1, 20, 40, 60, 80, 100}, WriteComponentFile},
        {"LCD ALWAYS ON", DEBUG_CONFIG "lcdon.txt", {}, WriteComponentFile},
        {"BRIGHTNESS", DEBUG_CONFIG "brightness.txt", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, WriteComponentFile},
    };
    // An empty value list makes a plain on/off row; otherwise the file holds one of the listed
    // numbers. Rows start disabled with index -1, which is also the state a missing file leaves.
    std::vector<Debug_Component> rows;
    for (const auto& r : kRows) {
        Debug_Component row;
        row.strDebugName = r.name;
        row.strFile = r.file;
        row.values = r.values;
        row.read = ReadComponentFile;
        row.write = r.write;
        rows.push_back(row);
    }
    return rows;
}

const std::vector<Debug_Component> g_defaultVecDebugComponentList = MakeDefaults();
std::vector<Debug_Component> s_rows;
std::vector<Debug_Component> s_savedRows;
int g_pageIndex = 0;

void PrintRow(const char* what, const Debug_Component* row)
{
    DEBUG_TRACE("%s strDebugName(%s), index(%d), isEnable(%d), strFile(%s)", what, row->strDebugName.c_str(),
                row->index, row->isEnable, row->strFile.c_str());
}

// Colour-table fill with the two 2-pixel edge lines of the page's elements.
void DrawBox(void* surface, const QW_IMAGE* r, int colour)
{
    Fill(surface, colour, r->x, r->y, r->w, r->h);
    Fill(surface, 1, r->x, r->y + r->h - 2, r->w, 2);
    Fill(surface, 1, r->x + r->w - 2, r->y, 2, r->h);
}

void DrawUnicode(void* surface, void** fonts, const char* text, int x, int y, int w, int h)
{
    uint16_t wide[64];
    size_t i = 0;
    // At most 63 characters fit beside the closing zero; longer text is cut. The cast keeps bytes
    // above 127 from becoming large codes through sign extension.
    for (; i + 1 < sizeof(wide) / sizeof(wide[0]) && text[i] != '\0'; i++) wide[i] = static_cast<unsigned char>(text[i]);
    wide[i] = 0;
    UI_COLOR colour;
    GetGuiRGBColorByIndex(&colour, 1);
    TTF_Font* font = fonts ? static_cast<TTF_Font*>(fonts[3]) : nullptr;
    GuiDrawUnicodeStringAlign(S(surface), At(x, y, w, h), font, wide, colour, 1, 1);
}

int DrawButton(void* surface, void** fonts, void* record, int state, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    DrawBox(surface, r, state > 9 ? r->bgColor[2] : r->bgColor[0]);
    const char* label = r->id == DEBUG_MODE_SAVE     ? "SAVE"
                        : r->id == DEBUG_MODE_REBOOT ? "REBOOT"
                        : r->id == DEBUG_MODE_PREV   ? "P"
                        : r->id == DEBUG_MODE_NEXT   ? "N"
                                                     : nullptr;
    if (label != nullptr) Text(surface, fonts, GetFontSize(3), 1, label, r->x, r->y, r->w, r->h, 1, 1);
    FlushComponent(surface, record, flush);
    return 1;
}

int DrawRow(void* surface, void** fonts, void* record, int state, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    int position = r->event - DEBUG_MODE_ROW;
    // Slots past the last row carry the event -1, get a null row and draw as an empty box. The row
    // is looked up at each drawing, so a redraw shows the current setting.
    const Debug_Component* row =
        r->event >= DEBUG_MODE_ROW && position < static_cast<int>(s_rows.size()) ? &s_rows[position] : nullptr;
    int colour = row == nullptr ? r->bgColor[0] : state > 9 ? r->bgColor[2] : row->isEnable ? r->bgColor[1] : r->bgColor[0];
    DrawBox(surface, r, colour);
    if (row != nullptr) {
        // An enabled row can still have index -1, when its file exists but gave no number; then
        // just the name is drawn.
        bool shown = row->isEnable && !row->values.empty() && row->index >= 0 &&
                     row->index < static_cast<int>(row->values.size());
        DEBUG_TRACE("GetValue name(%s), isEnable(%d), size(%d), index(%d), value(%d)", row->strDebugName.c_str(),
                    row->isEnable, static_cast<int>(row->values.size()), row->index, shown ? row->values[row->index] : -1);
        DrawUnicode(surface, fonts, row->strDebugName.c_str(), r->x, r->y, r->w, r->h / 2);
        if (shown) {
            char value[16];
            snprintf(value, sizeof(value), "%d", row->values[row->index]);
            DrawUnicode(surface, fonts, value, r->x, r->y + r->h / 2, r->w, r->h / 2);
        }
    }
    FlushComponent(surface, record, flush);
    return 1;
}

int DrawBackground(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    Fill(surface, 1, r->x, r->y, r->w, r->h);
    FlushComponent(surface, record, flush);
    return 1;
}

void AddElement(CWindowBase* window, int event, int x, int y, int w, int h, int selected, int focus,
                GuiComDrawCallback callback)
{
    QW_IMAGE r;
    memset(&r, 0, sizeof(r));
    // DrawButton looks at id and DrawRow at event, so both get the same number.
    r.id = event;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.bgColor[0] = 11;
    r.bgColor[1] = selected;
    r.bgColor[2] = focus;
    r.imgX = x;
    r.imgY = y;
    r.image[0] = r.image[1] = r.image[2] = -1;
    r.event = event;
    r.callback = reinterpret_cast<intptr_t>(callback);
    window->AddComponent(QW_KIND_IMAGE, &r);
}

// One press on a row: off, first value, ..., last value, off; on/off rows toggle.
void RotationValue(Debug_Component* row)
{
    PrintRow("RotationValue", row);
    // AUTO P CHANGE, for example, goes off, 30, 60, 120, 300, 600, off, which takes six presses.
    if (!row->isEnable) {
        row->isEnable = true;
        if (!row->values.empty()) row->index = 0;
    } else if (row->values.empty()) {
        row->isEnable = false;
    } else if (row->index + 1 < static_cast<int>(row->values.size())) {
        row->index++;
    } else {
        // Index -1 matches a row whose file was missing at load, so a full round ends equal to its
        // snapshot and a save skips it.
        row->index = -1;
        row->isEnable = false;
    }
}

}  // namespace

// Expects a row fresh from the defaults: a missing file clears isEnable but leaves index as it
// was.
int ReadComponentFile(Debug_Component* row)
{
    PrintRow("", row);
    if (!ExistsFile(row->strFile.c_str())) {
        DEBUG_TRACE("disable.");
        row->isEnable = false;
        return EDEBUG_RETURN_DONE;
    }
    row->isEnable = true;
    DEBUG_TRACE("enable.");
    if (row->values.empty()) return EDEBUG_RETURN_DONE;
    int value = 0;
    // Without a readable number the row stays enabled at index -1, and the next press moves it to
    // the first value.
    if (!ReadValueFromPath(row->strFile.c_str(), &value)) return EDEBUG_RETURN_DONE;
    // A number not in the list counts as the first value: 45 in autoevent.txt shows as 20. The
    // snapshot gets the same index, so the file keeps its 45 until the row is changed and saved.
    row->index = 0;
    for (size_t i = 0; i < row->values.size(); i++)
        if (row->values[i] == value) {
            row->index = static_cast<int>(i);
            break;
        }
    DEBUG_TRACE("index(%d), value(%d)", row->index, value);
    return EDEBUG_RETURN_DONE;
}

// Brings the file in line with the row if it differs from its snapshot, which spares the card a
// write for unchanged rows. WriteBootLogComponentFile depends on the codes for touched and
// removed.
int WriteComponentFile(Debug_Component* row, const Debug_Component* saved)
{
    if (row == nullptr || saved == nullptr) {
        DEBUG_TRACE("ERROR!!");
        return EDEBUG_RETURN_ERROR;
    }
    PrintRow("", row);
    if (row->index == saved->index && row->isEnable == saved->isEnable) {
        DEBUG_TRACE("Component is not changed. so skip this.");
        return EDEBUG_RETURN_DONE;
    }
    if (!row->isEnable) {
        DEBUG_TRACE("remove file.(%s)", row->strFile.c_str());
        RemoveFile(row->strFile.c_str());
        return EDEBUG_RETURN_REMOVED;
    }
    // An on/off row has no number to store; the existence of the file is the whole setting. The
    // range check also guards the element access below.
    if (row->values.empty() || row->index < 0 || row->index >= static_cast<int>(row->values.size())) {
        DEBUG_TRACE("touch file.(%s)", row->strFile.c_str());
        TouchFile(row->strFile.c_str());
        return EDEBUG_RETURN_TOUCHED;
    }
    DEBUG_TRACE("save value(%d)", row->values[row->index]);
    return WriteValueToPath(row->strFile.c_str(), row->values[row->index], true);
}

// Lets the general writer decide first, then treats the companion files alike: switching on
// touches the boot count file, switching off removes it together with the boot log. For an
// unchanged row the result is EDEBUG_RETURN_DONE, so the companions stay as they are.
int WriteBootLogComponentFile(Debug_Component* row, const Debug_Component* saved)
{
    int result = WriteComponentFile(row, saved);
    if (result == EDEBUG_RETURN_TOUCHED) {
        DEBUG_TRACE("touch file.(%s)", DEBUG_BOOT_COUNT);
        TouchFile(DEBUG_CONFIG DEBUG_BOOT_COUNT);
    } else if (result == EDEBUG_RETURN_REMOVED) {
        DEBUG_TRACE("remove file.(%s)", DEBUG_BOOT_COUNT);
        RemoveFile(DEBUG_CONFIG DEBUG_BOOT_COUNT);
        DEBUG_TRACE("remove file.(%s)", DEBUG_BOOT_LOG);
        RemoveFile(DEBUG_CONFIG DEBUG_BOOT_LOG);
    }
    return result;
}

// Wraps the page number at both ends. With ten rows, -1 gives 10 / 4 = 2, page 2 is kept since 8 <
// 10, and page 3 becomes 0 since 12 is not below 10.
void SetPageIndex(int page)
{
    const int size = static_cast<int>(s_rows.size());
    DEBUG_TRACE("pageIndex(%d), g_pageIndex(%d), item size(%d)", page, g_pageIndex, size);
    if (page < 0)
        g_pageIndex = size / 4;
    else if (4 * page < size)
        g_pageIndex = page;
    else
        g_pageIndex = 0;
}

int GetPageIndex()
{
    return g_pageIndex;
}

const std::vector<Debug_Component>& GetDebugComponents()
{
    return s_rows;
}

CDebugSetting::CDebugSetting(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_DEBUGSETTING")
{
}

CDebugSetting::~CDebugSetting()
{
    CDebugSetting::Exit();
    // Cleared here but not in Exit, so GetDebugComponents still returns the rows after the screen
    // has been left.
    s_rows.clear();
}

void CDebugSetting::DrawWaitingPopup()
{
    AppDebug(3, "WaitingPopupOn\n");
    Fill(m_surface, 11, 0, 0, 800, 480);
    Text(m_surface, m_fonts, GetFontSize(5), 1, "Pease Wait...", 0, 0, 800, 480, 1, 1);
    Flush(m_surface, 1, 0, 0, 800, 480);
}

// The order matters: the defaults wipe unsaved changes of an earlier visit, the readers apply the
// files, and the snapshot is taken before a press can alter a row. The page index is not reset, so
// the page last shown comes up again.
int CDebugSetting::Reload()
{
    AppDebug(0, "Reload\n");
    DrawWaitingPopup();
    s_rows = g_defaultVecDebugComponentList;
    for (Debug_Component& row : s_rows) row.read(&row);
    s_savedRows = s_rows;
    GuiComSleep(2000);
    DebugModeOn();
    m_exited = 0;
    return 1;
}

int CDebugSetting::Exit()
{
    if (!m_exited) AppDebug(0, "Exit\n");
    m_window.reset();
    m_exited = 1;
    return 1;
}

void CDebugSetting::DebugModeOn()
{
    AppDebug(3, "DebugModeOn\n");
    // The old window is destroyed before its successor is built, so a pointer taken earlier from
    // GetWindow is invalid after a save or a page change.
    m_window.reset();
    auto window = std::make_shared<CWindowBase>(0, "Debug", 0, 0, 800, 480, m_surface, m_fonts);
    AddElement(window.get(), -1, 0, 0, 800, 480, 11, 11, DrawBackground);
    AddElement(window.get(), DEBUG_MODE_SAVE, 0, 0, 400, 80, 11, 0, DrawButton);
    AddElement(window.get(), DEBUG_MODE_REBOOT, 400, 0, 400, 80, 11, 0, DrawButton);
    AddElement(window.get(), DEBUG_MODE_PREV, 667, 80, 133, 200, 11, 0, DrawButton);
    AddElement(window.get(), DEBUG_MODE_NEXT, 667, 280, 133, 200, 11, 0, DrawButton);
    DEBUG_TRACE("g_pageIndex(%d)", g_pageIndex);
    const int size = static_cast<int>(s_rows.size());
    if (size == 0 || 4 * g_pageIndex >= size) {
        DEBUG_TRACE("ERROR!!");
    } else {
        static const int kSlots[4][2] = {{0, 80}, {333, 80}, {0, 280}, {333, 280}};
        for (int slot = 0; slot < 4; slot++) {
            // Slot 2 of page 1 is row 4 * 1 + 2 = 6, with id 3098, at (0, 280). With ten rows,
            // page 2 has no positions 10 and 11, and those slots get -1.
            int position = 4 * g_pageIndex + slot;
            AddElement(window.get(), position < size ? DEBUG_MODE_ROW + position : -1, kSlots[slot][0],
                       kSlots[slot][1], 333, 200, 3, 0, DrawRow);
        }
    }
    m_window = window;
    m_window->DrawAll(1);
}

int CDebugSetting::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    if (m_window == nullptr) return 0;
    // Rows react to the press and buttons to the release, so one touch steps a row's value once.
    // Rows and buttons have positive ids; the background has -1 and is ignored.
    switch (message.id) {
    case GUI_MSG_ID_UI_MOUSE_DOWN: {
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", message.x, message.y);
        int id = m_window->onMouseEvent(message);
        if (id <= 0) return 1;
        GuiComSleep(100);
        int position = id - DEBUG_MODE_ROW;
        if (position >= 0 && position < static_cast<int>(s_rows.size())) {
            AppDebug(1, "MOUSE event : DEBUG_MODE(%d)\n", id);
            RotationValue(&s_rows[position]);
        }
        return 1;
    }
    case GUI_MSG_ID_UI_MOUSE_UP: {
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", message.x, message.y);
        int id = m_window->onMouseEvent(message);
        if (id <= 0) return 1;
        GuiComSleep(100);
        switch (id) {
        case DEBUG_MODE_REBOOT:
            AppDebug(1, "MOUSE event : DEBUG_MODE_REBOOT\n");
            BoardReboot("debug setting");
        case DEBUG_MODE_SAVE:
            AppDebug(1, "MOUSE event : DEBUG_MODE_SAVE\n");
            DrawWaitingPopup();
            // Row and snapshot are paired by position, so both lists must keep the same order. A
            // row without a partner passes null, which the writers answer with
            // EDEBUG_RETURN_ERROR.
            for (size_t i = 0; i < s_rows.size(); i++)
                s_rows[i].write(&s_rows[i], i < s_savedRows.size() ? &s_savedRows[i] : nullptr);
            // A second save straight after this one finds no differences and leaves the files
            // alone.
            s_savedRows = s_rows;
            GuiComSleep(2000);
            DebugModeOn();
            break;
        case DEBUG_MODE_PREV:
        case DEBUG_MODE_NEXT:
            AppDebug(1, "MOUSE event : %s\n", id == DEBUG_MODE_PREV ? "DEBUG_MODE_PREV" : "DEBUG_MODE_NEXT");
            DEBUG_TRACE("g_pageIndex(%d)", g_pageIndex);
            SetPageIndex(g_pageIndex + (id == DEBUG_MODE_PREV ? -1 : 1));
            DebugModeOn();
            break;
        default:
            break;
        }
        return 1;
    }
    default:
        AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
}

int CDebugSetting::onKeyEvent(KEY_MESSAGE)
{
    return 0;
}

int CDebugSetting::onTimerEvent(TIMER_MESSAGE)
{
    return 0;
}

int CDebugSetting::onUserEvent(USER_MESSAGE)
{
    return 0;
}
