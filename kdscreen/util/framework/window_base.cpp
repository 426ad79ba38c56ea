/*
 * Keeps a window's drawable components, paints them, and maps touches and keys to their event
 * codes. AddComponent copies each record into a table by kind; every record begins with the same
 * five words, id, x, y, w and h, which drawing, searching and hit tests read without knowing the
 * kind. All drawing ends in DrawRecord. A press is remembered in the focus kind and index until
 * its release, while the key cursor lives apart from it in m_key, as a 1-based position in a grid
 * of cells that name a kind and an index.
 */
#include "window_base.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug_print.h"
#include "gui_msg.h"
#include "gui_resource.h"
#include "guiapi.h"
#include "platform_util.h"

namespace {

// Indexed by kind, so the order must follow the QW_KIND values; AddComponent copies exactly this
// many bytes from the caller's record.
const size_t kRecordSize[QW_KIND_COUNT] = {sizeof(QW_RECT), sizeof(QW_STRING), sizeof(QW_IMAGE), sizeof(QW_BUTTON),
                                           sizeof(QW_BG_BUTTON)};
const char* const kAddName[QW_KIND_COUNT] = {"Rect", "String", "Image", "Button", "BGButton"};
const char* const kHitName[QW_KIND_COUNT] = {"rect", "str", "img", "btn", "bgbtn"};

// Slot of a draw state: 0 normal, 1 selected, 2 focus.
int SlotOf(int state)
{
    // States below 10 use slot 0, 10 and 11 use slot 2, and 12 and above use slot 1.
    if (state < 10) return 0;
    if (state <= 11) return 2;
    return 1;
}

inline SDL_Surface* Surface(void* surface)
{
    return static_cast<SDL_Surface*>(surface);
}

UI_RECT RectOf(int x, int y, int w, int h)
{
    // Positions become signed and sizes unsigned 16-bit values, so a component may start left of
    // or above the surface, but a negative size would turn into a large one.
    return UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                   static_cast<uint16_t>(h)};
}

void FillWithColour(void* surface, int x, int y, int w, int h, int colour)
{
    GuiDrawFillRect(Surface(surface), RectOf(x, y, w, h), GetGuiColorByIndex(surface, colour));
}

// Loads an image of the table, draws it opaque at (x, y) and frees it.
void DrawTableImage(void* surface, int index, int x, int y)
{
    // A negative index means that the record has no picture for this state.
    if (index < 0) return;
    SDL_Surface* image = nullptr;
    UI_RECT size;
    // The picture is loaded anew for each draw and not kept. The rectangle for drawing gives the
    // position alone, with width and height 0.
    GuiLoadImageSize(&image, GetGuiImgPathByIndex(index), &size);
    GuiDrawImage(Surface(surface), RectOf(x, y, 0, 0), image);
    if (image != nullptr) GuiFreeSurface(image);
}

void DrawText(void* surface, void** fonts, int x, int y, int w, int h, int fontSize, int textColour, int text,
              int vAlign, int hAlign)
{
    if (text < 0) return;
    UI_COLOR colour;
    GetGuiRGBColorByIndex(&colour, textColour);
    // The record's font size is mapped to a slot of the font table; without a table the font
    // passed on is null.
    TTF_Font* font = fonts ? static_cast<TTF_Font*>(fonts[GetFontIndex(fontSize)]) : nullptr;
    GuiDrawUnicodeStringAlign(Surface(surface), RectOf(x, y, w, h), font, GetGuiStringByIndex(text), colour, vAlign,
                              hAlign);
}

bool Inside(int px, int py, int x, int y, int w, int h)
{
    // The right and lower borders are outside: with x 100 and w 50, points 100 to 149 hit and 150
    // does not, so neighbours that touch do not share a point.
    return px >= x && py >= y && px < x + w && py < y + h;
}

}  // namespace

// The surface and the font table are kept as plain pointers and are not freed by the destructor,
// so their owner must keep them valid as long as the window is used.
CWindowBase::CWindowBase(int id, const char* name, int x, int y, int w, int h, void* surface, void** fonts)
{
    m_id = id;
    m_name = nullptr;
    m_debugLevel = 0;
    m_debugBuffer = nullptr;
    m_spare = 0;
    m_surface = nullptr;
    m_fonts = nullptr;
    m_focusKind = -1;
    m_focusIndex = -1;
    memset(m_component, 0, sizeof(m_component));
    m_x = m_y = m_w = m_h = 0;
    memset(m_count, 0, sizeof(m_count));
    memset(&m_key, 0, sizeof(m_key));

    const char* level = getenv("BB_DEBUG_DRAW");
    m_debugLevel = level ? atoi(level) : 0;
    // Allocated before the first message, since WinDebug stays silent, even for errors, while this
    // pointer is null. The text itself is formatted in a local array.
    m_debugBuffer = static_cast<char*>(bbMemAlloc(1024));
    if (m_debugBuffer) memset(m_debugBuffer, 0, 1024);
    m_name = static_cast<char*>(bbMemAlloc(128));
    if (m_name) {
        memset(m_name, 0, 128);
        snprintf(m_name, 128, "%s", name ? name : "");
    }
    WinDebug(0, "%s, ID:%d, Dbg:%d, x:%d, y:%d, width:%d, height:%d\n", m_name ? m_name : "", id, m_debugLevel, x, y,
             w, h);
    m_x = x;
    m_y = y;
    m_w = w;
    m_h = h;
    m_surface = surface;
    m_fonts = fonts;
    Init();
}

CWindowBase::~CWindowBase()
{
    WinDebug(0, "~%s\n", m_name ? m_name : "");
    // Exit logs the name, so it has to run before the name and the debug buffer are freed.
    Exit();
    if (m_name) bbMemFree(m_name);
    m_name = nullptr;
    if (m_debugBuffer) bbMemFree(m_debugBuffer);
    m_debugBuffer = nullptr;
}

// Forgets the records without freeing them, so a window that already holds some needs Exit first.
// The key layout and the pressed component are reset as well, and KeyAttribute has to be called
// again.
int CWindowBase::Init()
{
    WinDebug(0, "%s Init\n", m_name ? m_name : "");
    memset(m_component, 0, sizeof(m_component));
    memset(m_count, 0, sizeof(m_count));
    memset(&m_key, 0, sizeof(m_key));
    m_focusKind = -1;
    m_focusIndex = -1;
    return 1;
}

int CWindowBase::Exit()
{
    WinDebug(0, "%s Exit\n", m_name ? m_name : "");
    // Walks the whole table instead of the counts. The counts stay as they are, but the slots are
    // null then, which drawing and the mouse hit test pass over.
    for (int kind = 0; kind < QW_KIND_COUNT; kind++) {
        for (int i = 0; i < QW_COMPONENT_MAX; i++) {
            if (m_component[kind][i] != nullptr) bbMemFree(m_component[kind][i]);
            m_component[kind][i] = nullptr;
        }
    }
    return 1;
}

int CWindowBase::GetId()
{
    return m_id;
}

char* CWindowBase::GetName()
{
    return m_name;
}

// Hands out the window's own copy, not another one: a change made through the pointer shows in the
// next draw, and the pointer is dead after Exit.
void* CWindowBase::GetRecord(int kind, int index) const
{
    if (kind < 0 || kind >= QW_KIND_COUNT || index < 0 || index >= m_count[kind]) return nullptr;
    return m_component[kind][index];
}

void CWindowBase::WinDebug(int level, const char* format, ...)
{
    if (m_debugBuffer == nullptr) return;
    // Level -1 is printed whatever the setting; other levels are printed up to the value of
    // BB_DEBUG_DRAW.
    if (level != -1 && level > m_debugLevel) return;
    char line[1024];
    int used = snprintf(line, sizeof(line), "[CWindowBase] ");
    va_list args;
    va_start(args, format);
    vsnprintf(line + used, sizeof(line) - used, format, args);
    va_end(args);
    DebugPrint("", "%s", line);
}

int CWindowBase::AddComponent(int kind, void* record)
{
    if (kind < 0 || kind >= QW_KIND_COUNT) {
        WinDebug(-1, "%s : Component type error %d\n", m_name, kind);
        return 0;
    }
    if (m_count[kind] >= QW_COMPONENT_MAX) {
        WinDebug(-1, "%s : Component overflow %d\n", m_name, m_count[kind]);
        return 0;
    }
    // The window owns this copy until Exit, so the caller's record may be a temporary. Pointers
    // inside the record are copied as they are, and what they point at must stay valid.
    void* copy = bbMemAlloc(kRecordSize[kind]);
    if (copy == nullptr) return 0;
    memcpy(copy, record, kRecordSize[kind]);
    int index = m_count[kind];
    // Records of a kind are packed in the order of adding. That order decides which is painted
    // over which within the kind, and which one a touch finds first.
    m_component[kind][index] = copy;
    m_count[kind]++;
    WinDebug(3, "%s add - %d\n", kAddName[kind], index);
    const int32_t* w = static_cast<const int32_t*>(copy);
    WinDebug(3, "  id:%d, x:%d, y:%d, w:%d, h:%d\n", w[0], w[1], w[2], w[3], w[4]);
    WinDebug(3, "  event:%d\n", EventOf(kind, copy));
    return index;
}

int CWindowBase::KeyAttribute(KEY_ATTRIBUTE* attribute)
{
    if (attribute == nullptr) return 0;
    // The whole layout is taken over, including the cursor and the handler, so the caller's struct
    // may go and later changes to it have no effect here.
    m_key = *attribute;
    WinDebug(3, "arrayType        : %x\n", m_key.arrayType);
    WinDebug(3, "arrayVSize       : %x\n", m_key.arrayVSize);
    WinDebug(3, "arrayHSize       : %x\n", m_key.arrayHSize);
    WinDebug(3, "enableKeys       : %x\n", m_key.enableKeys);
    return 0;
}

int CWindowBase::EventOf(int kind, const void* record) const
{
    switch (kind) {
    case QW_KIND_RECT:
        return static_cast<const QW_RECT*>(record)->event;
    case QW_KIND_STRING:
        return static_cast<const QW_STRING*>(record)->event;
    case QW_KIND_IMAGE:
        return static_cast<const QW_IMAGE*>(record)->event;
    case QW_KIND_BUTTON:
    // Both button kinds are read through QW_BUTTON, so QW_BG_BUTTON must keep event at the same
    // offset. DrawRecord relies on the same for callback.
    case QW_KIND_BG_BUTTON:
        return static_cast<const QW_BUTTON*>(record)->event;
    default:
        return 0;
    }
}

int CWindowBase::DrawRecord(int kind, void* record, int state, int flush)
{
    if (record == nullptr) return 0;
    const int32_t* w = static_cast<const int32_t*>(record);
    intptr_t callback = 0;
    switch (kind) {
    case QW_KIND_RECT:
        callback = static_cast<QW_RECT*>(record)->callback;
        break;
    case QW_KIND_STRING:
        callback = static_cast<QW_STRING*>(record)->callback;
        break;
    case QW_KIND_IMAGE:
        callback = static_cast<QW_IMAGE*>(record)->callback;
        break;
    default:
        callback = static_cast<QW_BUTTON*>(record)->callback;
        break;
    }
    // A callback replaces the built-in drawing completely: flush is passed on to it, nothing below
    // runs, and its result becomes the result of the draw.
    if (callback != 0)
        return reinterpret_cast<GuiComDrawCallback>(callback)(m_surface, m_fonts, record, state, flush);

    int slot = SlotOf(state);
    int x = w[1], y = w[2], cw = w[3], ch = w[4];
    switch (kind) {
    case QW_KIND_RECT: {
        const QW_RECT* r = static_cast<const QW_RECT*>(record);
        FillWithColour(m_surface, x, y, cw, ch, r->color[slot]);
        break;
    }
    case QW_KIND_STRING: {
        const QW_STRING* s = static_cast<const QW_STRING*>(record);
        // A negative colour means no background, so the text is laid over what is already there.
        if (s->bgColor[slot] >= 0) FillWithColour(m_surface, x, y, cw, ch, s->bgColor[slot]);
        DrawText(m_surface, m_fonts, x, y, cw, ch, s->fontSize, s->textColor[slot], s->text[slot], s->vAlign,
                 s->hAlign);
        break;
    }
    case QW_KIND_IMAGE: {
        const QW_IMAGE* im = static_cast<const QW_IMAGE*>(record);
        // Loaded first, then the background, then the picture at the corner.
        SDL_Surface* image = nullptr;
        UI_RECT size;
        if (im->image[slot] >= 0) GuiLoadImageSize(&image, GetGuiImgPathByIndex(im->image[slot]), &size);
        if (im->bgColor[slot] >= 0) FillWithColour(m_surface, x, y, cw, ch, im->bgColor[slot]);
        if (im->image[slot] >= 0) {
            GuiDrawImage(Surface(m_surface), RectOf(x, y, 0, 0), image);
            if (image != nullptr) GuiFreeSurface(image);
        }
        break;
    }
    case QW_KIND_BUTTON: {
        const QW_BUTTON* b = static_cast<const QW_BUTTON*>(record);
        // Here bg is a colour index. Picture and text positions are surface coordinates of their
        // own and are not counted from the button's corner.
        if (b->bg[slot] >= 0) FillWithColour(m_surface, x, y, cw, ch, b->bg[slot]);
        DrawTableImage(m_surface, b->image[slot], b->imgX, b->imgY);
        DrawText(m_surface, m_fonts, b->textX, b->textY, b->textW, b->textH, b->fontSize, b->textColor[slot],
                 b->text[slot], b->vAlign, b->hAlign);
        break;
    }
    case QW_KIND_BG_BUTTON: {
        const QW_BG_BUTTON* b = static_cast<const QW_BG_BUTTON*>(record);
        // For this kind bg is an image index, drawn at the button's corner; the picture and the
        // text then go on top of it.
        DrawTableImage(m_surface, b->bg[slot], x, y);
        DrawTableImage(m_surface, b->image[slot], b->imgX, b->imgY);
        DrawText(m_surface, m_fonts, b->textX, b->textY, b->textW, b->textH, b->fontSize, b->textColor[slot],
                 b->text[slot], b->vAlign, b->hAlign);
        break;
    }
    default:
        return 0;
    }
    // Only the record's own rectangle is updated. Button parts placed outside it need an update of
    // the window.
    if (flush) GuiUpdateRect(Surface(m_surface), RectOf(x, y, cw, ch));
    return 1;
}

// The index is not checked here or in the four methods that follow; it has to lie within the
// component table. A slot that was not filled is null and draws nothing. DrawComponent is the
// checked way in.
int CWindowBase::DrawRect(int index, int state, int flush)
{
    return DrawRecord(QW_KIND_RECT, m_component[QW_KIND_RECT][index], state, flush);
}

int CWindowBase::DrawString(int index, int state, int flush)
{
    return DrawRecord(QW_KIND_STRING, m_component[QW_KIND_STRING][index], state, flush);
}

int CWindowBase::DrawImage(int index, int state, int flush)
{
    return DrawRecord(QW_KIND_IMAGE, m_component[QW_KIND_IMAGE][index], state, flush);
}

int CWindowBase::DrawButton(int index, int state, int flush)
{
    return DrawRecord(QW_KIND_BUTTON, m_component[QW_KIND_BUTTON][index], state, flush);
}

int CWindowBase::DrawBGButton(int index, int state, int flush)
{
    return DrawRecord(QW_KIND_BG_BUTTON, m_component[QW_KIND_BG_BUTTON][index], state, flush);
}

int CWindowBase::DrawComponent(int kind, int index, int state, int flush)
{
    static const char* const kOverflowName[QW_KIND_COUNT] = {"rect", "str", "img", "btn", "bgbtn"};
    if (kind < 0 || kind >= QW_KIND_COUNT) {
        WinDebug(-1, "%s : DrawComponent type error %d\n", m_name, kind);
        return 0;
    }
    // Compared with the number added and not with the table size, so an unused slot is reported
    // too.
    if (index < 0 || index >= m_count[kind]) {
        WinDebug(-1, "%s : %s DrawComponent id overflow - %d/%d\n", m_name, kOverflowName[kind], index,
                 m_count[kind]);
        return 0;
    }
    return DrawRecord(kind, m_component[kind][index], state, flush);
}

int CWindowBase::DrawType(int kind, int flush)
{
    if (kind < 0 || kind >= QW_KIND_COUNT) {
        WinDebug(-1, "%s : DrawComponent type error %d\n", m_name, kind);
        return 0;
    }
    // Each record is drawn unflushed and the window is updated once afterwards, which spares one
    // screen update per component.
    for (int i = 0; i < m_count[kind]; i++) DrawRecord(kind, m_component[kind][i], QW_STATE_REDRAW, 0);
    if (flush > 0) Update();
    return 1;
}

// Tells whether the key cursor stands on this component, so that DrawAll can paint it highlighted.
int CWindowBase::CurrentCellIs(int kind, int index) const
{
    int row = -1, col = -1;
    switch (m_key.arrayType) {
    case 1:
        // Type 1 is a single column, so the column is fixed at 1; type 2 is a single row. With
        // type 1 and currentVComponent 3 the cell is grid[2][0].
        row = m_key.currentVComponent;
        col = 1;
        break;
    case 2:
        row = 1;
        col = m_key.currentHComponent;
        break;
    case 3:
    case 4:
        row = m_key.currentVComponent;
        col = m_key.currentHComponent;
        break;
    default:
        return 0;
    }
    // A cursor of 0 means that no cell is current yet, and the check also keeps the subtraction
    // below within the grid.
    if (row < 1 || col < 1 || row > QW_COMPONENT_MAX || col > QW_COMPONENT_MAX) return 0;
    const KEY_CELL& cell = m_key.grid[row - 1][col - 1];
    return cell.kind == kind && cell.index == index;
}

int CWindowBase::DrawAll(int flush)
{
    // Texts last, so that they lie on top of the pictures.
    static const int kOrder[QW_KIND_COUNT] = {QW_KIND_RECT, QW_KIND_IMAGE, QW_KIND_BUTTON, QW_KIND_BG_BUTTON,
                                              QW_KIND_STRING};
    for (int kind : kOrder) {
        for (int i = 0; i < m_count[kind]; i++) {
            // Without this a full repaint would wipe the highlight of the key cursor.
            int state = CurrentCellIs(kind, i) ? QW_STATE_CURRENT : QW_STATE_REDRAW;
            DrawRecord(kind, m_component[kind][i], state, 0);
        }
    }
    if (flush >= 1) Update();
    return 1;
}

int CWindowBase::Update()
{
    if (m_w <= 0 || m_h <= 0) {
        WinDebug(-1, "%s : There is no update area\n", m_name);
        return 0;
    }
    GuiUpdateArea(Surface(m_surface), m_x, m_y, m_w, m_h);
    return 1;
}

// Looks for the id stored in the record, not for its index. The first match in the order of adding
// is redrawn; a later record with the same id is not reached. Returns 0 when nothing matches.
int CWindowBase::Update(int kind, int id, int flush)
{
    if (kind < 0 || kind >= QW_KIND_COUNT) {
        WinDebug(-1, "%s : Update type error %d\n", m_name, kind);
        return 0;
    }
    for (int i = 0; i < m_count[kind]; i++) {
        const int32_t* w = static_cast<const int32_t*>(m_component[kind][i]);
        if (w != nullptr && w[0] == id) {
            DrawRecord(kind, m_component[kind][i], QW_STATE_REDRAW, flush);
            return 1;
        }
    }
    return 0;
}

int CWindowBase::CheckID(int kind, int id)
{
    if (kind < 0 || kind >= QW_KIND_COUNT) {
        WinDebug(-1, "%s : CheckID type error %d\n", m_name, kind);
        return 0;
    }
    for (int i = 0; i < m_count[kind]; i++) {
        const int32_t* w = static_cast<const int32_t*>(m_component[kind][i]);
        if (w != nullptr && w[0] == id) return 1;
    }
    return 0;
}

int CWindowBase::Highlight(int, int)
{
    return 0;
}

// Ends a press whose release did not come on the pressed component: draws it in the out-of-focus
// state and returns its event code. The result is 0 when no component is held or when its id is
// not positive. The focus is cleared in each case.
int CWindowBase::OutOfFocus()
{
    int result = 0;
    if (m_focusKind >= 0 && m_focusKind < QW_KIND_COUNT) {
        if (m_focusIndex >= 0 && m_focusIndex < m_count[m_focusKind]) {
            void* record = m_component[m_focusKind][m_focusIndex];
            if (record != nullptr && static_cast<const int32_t*>(record)[0] > 0) {
                DrawRecord(m_focusKind, record, QW_STATE_OUT_OF_FOCUS, 1);
                result = EventOf(m_focusKind, record);
            }
        }
    } else {
        WinDebug(-1, "%s : OutOfFocus type error %d %d\n", m_name, m_focusKind, m_focusIndex);
    }
    m_focusKind = -1;
    m_focusIndex = -1;
    return result;
}

int CWindowBase::onMouseEvent(MOUSE_MESSAGE message)
{
    int px = message.x, py = message.y;
    if (Inside(px, py, m_x, m_y, m_w, m_h)) {
        // Kinds are searched in the order of their numbers, not in the drawing order of DrawAll,
        // so where components of different kinds overlap the lower kind number wins the press.
        for (int kind = 0; kind < QW_KIND_COUNT; kind++) {
            for (int i = 0; i < m_count[kind]; i++) {
                void* record = m_component[kind][i];
                if (record == nullptr) continue;
                int event = EventOf(kind, record);
                // A component without a positive event is decoration; the search passes over it to
                // what lies beneath.
                if (event <= 0) continue;
                const int32_t* w = static_cast<const int32_t*>(record);
                WinDebug(3, "%d %s - event:%d,x:%d,y:%d,w:%d,h:%d(%d,%d)\n", i, kHitName[kind], event, w[1], w[2],
                         w[3], w[4], px, py);
                // Component positions are surface coordinates like the window's own, so no window
                // offset is added.
                if (!Inside(px, py, w[1], w[2], w[3], w[4])) continue;
                WinDebug(3, "%d found object\n", i);
                if (message.id == GUI_MSG_ID_UI_MOUSE_DOWN) {
                    // Remembered so that the release can be matched. A press on button 2 followed
                    // by a release on button 3 finds no match below and ends in OutOfFocus for
                    // button 2.
                    m_focusKind = kind;
                    m_focusIndex = i;
                    WinDebug(3, "%d hit - %d\n", i, event);
                    DrawRecord(kind, record, QW_STATE_PRESS, 1);
                    return EventOf(kind, record);   // a callback may have rewritten it
                }
                if (kind == m_focusKind && i == m_focusIndex) {
                    m_focusKind = -1;
                    m_focusIndex = -1;
                    DrawRecord(kind, record, QW_STATE_RELEASE, 1);
                    return EventOf(kind, record);
                }
            }
        }
    }
    // Also reached when the finger was lifted outside the window, so the pressed look does not
    // stay on the screen.
    if (message.id == GUI_MSG_ID_UI_MOUSE_UP && m_focusKind != -1 && m_focusIndex >= 0) return OutOfFocus();
    return 0;
}

int CWindowBase::onKeyEvent(KEY_MESSAGE message)
{
    int key = message.key;
    WinDebug(3, "onKeyEvent key:%x\n", key);
    // A handler takes over key handling entirely; none of the checks below apply to it.
    if (m_key.handler != nullptr) return m_key.handler(&message);
    bool ok = false;
    switch (m_key.arrayType) {
    case 1:
        // The size that the layout type uses must not be 0, since it is the limit of the wrapping
        // further down.
        ok = m_key.arrayVSize != 0;
        break;
    case 2:
        ok = m_key.arrayHSize != 0;
        break;
    case 3:
    case 4:
        ok = m_key.arrayVSize != 0 && m_key.arrayHSize != 0;
        break;
    default:
        ok = false;
        break;
    }
    if (!ok) {
        WinDebug(-1, "onKeyEvent array error. type:%d, hsize:%d, vsize:%d\n", m_key.arrayType, m_key.arrayHSize,
                 m_key.arrayVSize);
        return 0;
    }
    if ((key & m_key.enableKeys) == 0) {
        WinDebug(3, "disable key:%x/%x\n", key, m_key.enableKeys);
        return 0;
    }
    int vStep = 0, hStep = 0;
    // One direction is taken per key event: up goes before down, left and right, and a direction
    // goes before enter.
    if (key & m_key.upKeys)
        vStep = -1;
    else if (key & m_key.downKeys)
        vStep = 1;
    else if (key & m_key.leftKeys)
        hStep = -1;
    else if (key & m_key.rightKeys)
        hStep = 1;
    // Finds the component under the cursor. It gives false for a cursor outside the grid, an empty
    // cell of kind -1 and an index that was not added, so the table is not indexed with any of
    // these.
    auto current = [&](int* kind, int* index) {
        int row = m_key.arrayType == 2 ? 1 : m_key.currentVComponent;
        int col = m_key.arrayType == 1 ? 1 : m_key.currentHComponent;
        if (row < 1 || col < 1 || row > QW_COMPONENT_MAX || col > QW_COMPONENT_MAX) return false;
        *kind = m_key.grid[row - 1][col - 1].kind;
        *index = m_key.grid[row - 1][col - 1].index;
        return *kind >= 0 && *kind < QW_KIND_COUNT && *index >= 0 && *index < m_count[*kind];
    };
    int kind = 0, index = 0;
    if (vStep == 0 && hStep == 0) {
        if ((key & m_key.enterKeys) == 0) {
            WinDebug(3, "invalid key:%x/%x\n", key, m_key.enableKeys);
            return 0;
        }
        if (!current(&kind, &index)) return 0;
        DrawRecord(kind, m_component[kind][index], QW_STATE_ENTER, 1);
        // Read after drawing, since a draw callback may have changed the record. Without a
        // handler, enter is the one key that yields an event code.
        return EventOf(kind, m_component[kind][index]);
    }
    // Movement wraps at both ends; a matrix passes over empty cells.
    int rows = m_key.arrayType == 2 ? 1 : m_key.arrayVSize;
    int cols = m_key.arrayType == 1 ? 1 : m_key.arrayHSize;
    // A reference into m_key, so stepping pos moves the stored cursor itself.
    int& pos = vStep != 0 ? m_key.currentVComponent : m_key.currentHComponent;
    int limit = vStep != 0 ? rows : cols;
    int step = vStep != 0 ? vStep : hStep;
    if (m_key.arrayType >= 3) {
        int filled = 0;
        for (int i = 1; i <= limit; i++) {
            int r = vStep != 0 ? i : m_key.currentVComponent;
            int c = vStep != 0 ? m_key.currentHComponent : i;
            if (r >= 1 && c >= 1 && m_key.grid[r - 1][c - 1].kind != -1) filled++;
        }
        // With fewer than two filled cells on this line there is nowhere to go, and leaving here
        // spares a pointless redraw.
        if (filled < 2) return 0;
    }
    // Has to run before the cursor moves, because current reads it; this takes the highlight off
    // the old cell.
    if (current(&kind, &index)) DrawRecord(kind, m_component[kind][index], QW_STATE_REDRAW, 1);
    // With limit 4 and the cursor at 4, a step forward gives 5, which wraps to 1; if cell 1 is
    // empty, the next try stops at 2. Bounding the tries by limit means that each cell of the line
    // is visited at most once.
    for (int tries = 0; tries < limit; tries++) {
        pos += step;
        if (pos < 1) pos = limit;
        if (pos > limit) pos = 1;
        // Types 1 and 2 take a single step and do not look for a filled cell.
        if (m_key.arrayType < 3) break;
        int r = m_key.currentVComponent, c = m_key.currentHComponent;
        if (m_key.grid[r - 1][c - 1].kind != -1) break;
    }
    // The new cell gets the highlight. Moving is not an event, so the result is 0.
    if (current(&kind, &index)) DrawRecord(kind, m_component[kind][index], QW_STATE_CURRENT, 1);
    return 0;
}
