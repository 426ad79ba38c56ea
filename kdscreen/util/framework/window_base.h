// Windows of components: a rectangle of the drawing surface holding up to 50
// components of each of five kinds, drawn by draw state and hit-tested.
#pragma once

#include <cstdint>

#include "app_base.h"

#define QW_COMPONENT_MAX 50
#define QW_KIND_COUNT 5

enum QW_KIND {
    QW_KIND_RECT = 0,
    QW_KIND_STRING = 1,
    QW_KIND_IMAGE = 2,
    QW_KIND_BUTTON = 3,
    QW_KIND_BG_BUTTON = 4,
};

// Draw states: below 10 normal, 10 and 11 focus, 12 and above selected.
#define QW_STATE_RELEASE 1
#define QW_STATE_OUT_OF_FOCUS 2
#define QW_STATE_REDRAW 3
#define QW_STATE_ENTER 10
#define QW_STATE_PRESS 11
#define QW_STATE_CURRENT 12

// A component drawn by a callback: (surface, fonts, record, state, flush).
typedef int (*GuiComDrawCallback)(void* surface, void** fonts, void* record, int state, int flush);

// Component records: 32-bit words, copied whole by AddComponent. Colours
// index the colour table and images the image table; -1 means none.
typedef struct {
    int32_t id, x, y, w, h, reserved;
    int32_t color[3];   // normal, selected, focus
    int32_t event;
    intptr_t callback;
} QW_RECT;

typedef struct {
    int32_t id, x, y, w, h, reserved;
    int32_t bgColor[3];
    int32_t vAlign, hAlign, fontSize;
    int32_t textColor[3];
    int32_t text[3];
    int32_t event;
    intptr_t callback;
} QW_STRING;

typedef struct {
    int32_t id, x, y, w, h, reserved;
    int32_t bgColor[3];
    int32_t imgX, imgY;
    int32_t image[3];
    int32_t event;
    intptr_t callback;
} QW_IMAGE;

typedef struct {
    int32_t id, x, y, w, h, reserved;
    int32_t bg[3];   // colours for a button, images for a background button
    int32_t imgX, imgY;
    int32_t image[3];
    int32_t textX, textY, textW, textH;
    int32_t vAlign, hAlign, fontSize;
    int32_t textColor[3];
    int32_t text[3];
    int32_t event;
    intptr_t callback;
} QW_BUTTON;

typedef QW_BUTTON QW_BG_BUTTON;

typedef struct {
    int32_t kind;
    int32_t index;
} KEY_CELL;

typedef struct {
    int32_t arrayType;   // 1 vertical, 2 horizontal, 3 and 4 matrix, 0 none
    int32_t arrayVSize;
    int32_t arrayHSize;
    KEY_CELL grid[QW_COMPONENT_MAX][QW_COMPONENT_MAX];
    int32_t enableKeys, upKeys, downKeys, leftKeys, rightKeys, enterKeys;
    int32_t reserved[11];
    int32_t currentVComponent;   // from 1
    int32_t currentHComponent;
    int (*handler)(KEY_MESSAGE* message);
} KEY_ATTRIBUTE;

class CWindowBase {
public:
    CWindowBase(int id, const char* name, int x, int y, int w, int h, void* surface, void** fonts);
    ~CWindowBase();

    int Init();
    int Exit();
    int GetId();
    char* GetName();

    int AddComponent(int kind, void* record);
    int KeyAttribute(KEY_ATTRIBUTE* attribute);

    int DrawRect(int index, int state, int flush);
    int DrawString(int index, int state, int flush);
    int DrawImage(int index, int state, int flush);
    int DrawButton(int index, int state, int flush);
    int DrawBGButton(int index, int state, int flush);
    int DrawComponent(int kind, int index, int state, int flush);
    int DrawType(int kind, int flush);
    int DrawAll(int flush);
    int Update();
    int Update(int kind, int id, int flush);
    int OutOfFocus();
    int CheckID(int kind, int id);
    int Highlight(int kind, int index);

    int onMouseEvent(MOUSE_MESSAGE message);
    int onKeyEvent(KEY_MESSAGE message);

    void WinDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Read access for the screens' own logic and for probes.
    int GetCount(int kind) const { return (kind >= 0 && kind < QW_KIND_COUNT) ? m_count[kind] : 0; }
    void* GetRecord(int kind, int index) const;
    int GetFocusKind() const { return m_focusKind; }
    int GetFocusIndex() const { return m_focusIndex; }

private:
    int DrawRecord(int kind, void* record, int state, int flush);
    int CurrentCellIs(int kind, int index) const;
    int EventOf(int kind, const void* record) const;

    int m_id;
    char* m_name;
    int m_debugLevel;
    char* m_debugBuffer;
    int m_spare;
    void* m_surface;
    void** m_fonts;
    int m_focusKind;
    int m_focusIndex;
    void* m_component[QW_KIND_COUNT][QW_COMPONENT_MAX];
    int m_x, m_y, m_w, m_h;
    int m_count[QW_KIND_COUNT];
    KEY_ATTRIBUTE m_key;
};
