/*
 * Draws a page of GPS reception figures and turns taps into requests. An update event leads to
 * ContentsUpdate, which unpacks the raw record, sorts the satellites by strength and paints the
 * text lines, the button and a bar chart. m_pageShown chooses between this page and the live
 * picture: a tap outside the button swaps the page for the live view, and further taps step
 * through the PIP types until type 2 comes round and the page returns. Reload has to run before
 * those steps, as it reads the number of rear cameras that limits them.
 */
#include "gps_sense.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "board.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "popup.h"
#include "screen_draw.h"
#include "settings_getters.h"
#include "settings_store.h"

using namespace screen_draw;

namespace {

// Drawing and hit testing both use this rectangle, so the painted button and the area that reacts
// stay the same.
const UI_RECT kButton = {600, 0, 200, 100};

// Copies the bytes instead of casting the pointer, so a field may lie at an address that does not
// suit its type's alignment.
template <typename T>
void Take(const uint8_t* data, int offset, T* out)
{
    memcpy(out, data + offset, sizeof(T));
}

void DrawText(void* surface, TTF_Font* font, int colour, const char* text, int x, int y, int w, int h, int vertical,
              int horizontal)
{
    UI_COLOR c;
    GetGuiRGBColorByIndex(&c, colour);
    GuiDrawStringAlign(S(surface), At(x, y, w, h), font, text, c, vertical, horizontal);
}

}  // namespace

// Spelling out the offsets keeps the reading independent of how the compiler lays out
// GPS_SENSE_RECORD. The data must hold 272 bytes: the strengths fill bytes 32 to 151 (30 values of
// 4 bytes) and the numbers 152 to 271.
void GpsSenseRead(const void* data, GPS_SENSE_RECORD* out)
{
    const uint8_t* d = static_cast<const uint8_t*>(data);
    memset(out, 0, sizeof(*out));
    Take(d, 0, &out->fix);
    Take(d, 4, &out->latitude);
    Take(d, 8, &out->longitude);
    Take(d, 12, &out->speed);
    // A single byte is read here; bytes 17 to 19 are passed over because hdop starts at 20.
    Take(d, 16, &out->fixType);
    Take(d, 20, &out->hdop);
    Take(d, 24, &out->ttff);
    Take(d, 28, &out->count);
    memcpy(out->strength, d + 32, sizeof(out->strength));
    memcpy(out->number, d + 152, sizeof(out->number));
}

CGPSSense::CGPSSense(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_GPSSENSE"), m_font(nullptr), m_rearCount(0), m_pipType(2),
      m_pageShown(1), m_buttonPressed(0)
{
    memset(m_lines, 0, sizeof(m_lines));
    // The page owns this font and closes it in the destructor; the shared m_fonts go only to the
    // live window.
    m_font = TTF_OpenFont(BoardPath(GUI_FONT_PATH).c_str(), 30);
    if (m_font == nullptr) AppDebug(-1, "[Error] TTF_OpenFont(%s) failed\n", GUI_FONT_PATH);
}

CGPSSense::~CGPSSense()
{
    AppDebug(0, "Exit\n");
    if (m_font != nullptr) TTF_CloseFont(m_font);
    m_font = nullptr;
}

// Nothing is painted here: the contents appear with the next GPS sense update event. The stored
// PIP type is loaded so that the first step continues from it.
int CGPSSense::Reload()
{
    AppDebug(0, "Reload\n");
    m_rearCount = GetBlackBoxAppInfo()->rearNum;
    m_pipType = GetPIPTypeValue(m_rearCount);
    m_pageShown = 1;
    m_buttonPressed = 0;
    m_exited = 0;
    return 1;
}

int CGPSSense::Exit()
{
    if (!m_exited) AppDebug(0, "Exit\n");
    m_exited = 1;
    return 1;
}

bool CGPSSense::InButton(int x, int y) const
{
    // The right and bottom edges are excluded: x 600 to 799 and y 0 to 99 are inside, x 800 is
    // not.
    return x >= kButton.x && x < kButton.x + kButton.w && y >= kButton.y && y < kButton.y + kButton.h;
}

void CGPSSense::Button(int flush)
{
    Fill(m_surface, m_buttonPressed ? 4 : 5, kButton.x, kButton.y, kButton.w, kButton.h);
    DrawText(m_surface, m_font, 2, "Cold Start", kButton.x, kButton.y, kButton.w, kButton.h, 1, 1);
    Flush(m_surface, flush > 0, kButton.x, kButton.y, kButton.w, kButton.h);
}

void CGPSSense::ContentsUpdate(int draw)
{
    if (draw == 0) return;
    time_t now = BoardWallTime();
    struct tm local;
    localtime_r(&now, &local);
    GPS_SENSE_RECORD r;
    GpsSenseRead(GetBlackBoxGPSSensitivityInfo(), &r);
    // The count comes from the record, so it is held to 0..30 before it serves as a bound for the
    // two arrays.
    int count = r.count < 0 ? 0 : r.count > GPS_SENSE_SATELLITES ? GPS_SENSE_SATELLITES : r.count;
    // Strongest first, the satellite numbers moved along.
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (r.strength[j] > r.strength[i]) {
                // Both arrays must be swapped together, as index i ties a strength to its
                // satellite number. Equal strengths are left where they are.
                std::swap(r.strength[i], r.strength[j]);
                std::swap(r.number[i], r.number[j]);
            }
    // The fill wipes the button too, so it is drawn again at once, with 0 because the flush at the
    // end covers the whole page.
    Fill(m_surface, 1, 0, 0, 800, 480);
    Button(0);
    const char* fix = r.fixType == 2 ? "2D" : r.fixType == 3 ? "3D" : "NO";
    int average = (r.strength[0] + r.strength[1] + r.strength[2] + r.strength[3] + r.strength[4]) / 5;
    // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as
    // 2024/01.
    snprintf(m_lines[0], GPS_SENSE_LINE_MAX, "Curr Time : %04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    snprintf(m_lines[1], GPS_SENSE_LINE_MAX, "Latitude  : %3.6f", static_cast<double>(r.latitude));
    snprintf(m_lines[2], GPS_SENSE_LINE_MAX, "Longitude : %3.6f", static_cast<double>(r.longitude));
    snprintf(m_lines[3], GPS_SENSE_LINE_MAX, "Speed     : %d[%s]", r.speed, fix);
    snprintf(m_lines[4], GPS_SENSE_LINE_MAX, "HDOP      : %2.2f", static_cast<double>(r.hdop));
    snprintf(m_lines[5], GPS_SENSE_LINE_MAX, "Satellite : %d, MAX : %d[%d], AVG : %d[%d %d %d %d %d]", r.count,
             r.strength[0], r.number[0], average, r.strength[0], r.strength[1], r.strength[2], r.strength[3],
             r.strength[4]);
    // Only the low byte of fix counts here. Once it is set, a ttff of 95 seconds prints as 1 MIN
    // 35 SEC.
    if ((r.fix & 0xff) == 0)
        snprintf(m_lines[6], GPS_SENSE_LINE_MAX, "TTFF      : 0 MIN 00 SEC");
    else
        snprintf(m_lines[6], GPS_SENSE_LINE_MAX, "TTFF      : %d MIN %02d SEC", r.ttff / 60, r.ttff % 60);
    for (int k = 0; k < GPS_SENSE_LINES; k++) DrawText(m_surface, m_font, 0, m_lines[k], 30, 30 + 30 * k, 770, 30, 0, 0);
    // The chart uses 4 pixels per unit with its base at y 440: 25 lies at 440 - 100 = 340 and 50
    // at 440 - 200 = 240.
    static const struct {
        int y;
        const char* label;
    } kScale[] = {{240, "50"}, {340, "25"}, {440, "0"}};
    for (const auto& s : kScale) {
        Fill(m_surface, 0, 90, s.y, 620, 2);
        DrawText(m_surface, m_font, 0, s.label, 720, s.y, 80, 30, 0, 0);
    }
    // Thin lines every 20 pixels mark steps of 5 units; 340 is left out because the thicker line
    // for 25 is already there.
    for (int y = 260; y <= 420; y += 20)
        if (y != 340) Fill(m_surface, 11, 90, y, 620, 1);
    static const int kBarColour[6] = {2, 7, 5, 3, 4, 4};
    // Fifteen bars at a pitch of 40 fit the scale lines: the last starts at x 660 and ends at 690,
    // while the lines run to 710.
    for (int i = 0; i < 15 && i < count; i++) {
        // Capping at 50 keeps the bar below the top line and s / 10 within the six colours. A
        // strength of 37 takes colour entry 3 and a bar 148 high starting at y 292.
        int s = r.strength[i] > 50 ? 50 : r.strength[i];
        if (s <= 0) continue;
        Fill(m_surface, kBarColour[s / 10], 100 + 40 * i, 440 - 4 * s, 30, 4 * s);
        char number[16];
        snprintf(number, sizeof(number), "%d", r.number[i]);
        DrawText(m_surface, m_font, 0, number, 100 + 40 * i, 442, 80, 30, 0, 0);
    }
    Flush(m_surface, 1, 0, 0, 800, 480);
}

void CGPSSense::DisplayLive()
{
    AppDebug(1, "%s ------> Record Preview On Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_RECORD_PREVIEW_ON);
    GuiComCreateLiveOnWnd(m_surface, m_fonts, 0, 0, 800, 480);
}

// Steps through 2, 3, 7, 10, 11 and back to 2, going on only while there are enough rear cameras.
// With one camera the cycle is 2, 3, 2; with two it is 2, 3, 7, 2; with none it stays at 2. Type
// 11 and unexpected values fall to the default and return to 2.
void CGPSSense::PIPTypeChange()
{
    const int n = m_rearCount;
    int next = 2;
    switch (m_pipType) {
    case 2:
        next = n > 0 ? 3 : 2;
        break;
    case 3:
        next = n > 1 ? 7 : 2;
        break;
    case 7:
        next = n > 2 ? 10 : 2;
        break;
    case 10:
        next = n > 3 ? 11 : 2;
        break;
    default:
        next = 2;
        break;
    }
    m_pipType = next;
    SetPIPTypeValue(next);
    SetSettingUpdate();
    // Type 2 closes the cycle, so the page takes the screen back and is redrawn without waiting
    // for the next update.
    if (next == 2) {
        m_pageShown = 1;
        ContentsUpdate(1);
    }
    AppDebug(0, "%s ------> PIP Type Change Request(rearNum:%d) : %d/%d\n", m_name, n, next, GetPIPTypeValue(n));
    // The value sent is read back from the settings for this camera count, not taken from next.
    GuiParamCommand(GUI_MSG_ID_UI_PIP_TYPE_CHANGE, GetPIPTypeValue(n));
}

int CGPSSense::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    switch (message.id) {
    case GUI_MSG_ID_UI_MOUSE_DOWN:
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", message.x, message.y);
        if (m_pageShown && InButton(message.x, message.y)) {
            m_buttonPressed = 1;
            Button(1);
        }
        return 1;
    case GUI_MSG_ID_UI_MOUSE_UP:
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", message.x, message.y);
        // The request goes out on release, not on press. With the live view up the button area has
        // no meaning, so a tap there falls through to the PIP step.
        if (m_pageShown && InButton(message.x, message.y)) {
            m_buttonPressed = 0;
            Button(1);
            AppDebug(0, "%s ------> GPS Cold Start Request.\n", m_name);
            GuiCommand(GUI_MSG_ID_UI_GPS_COLD_START);
            return 1;
        }
        AppDebug(0, "GPSSense : GUI_MSG_ID_UI_MOUSE_UP screen:%d, pipType:%d\n", m_pageShown, m_pipType);
        if (m_pageShown) {
            m_pageShown = 0;
            DisplayLive();
        } else {
            PIPTypeChange();
        }
        return 1;
    default:
        AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
}

int CGPSSense::onKeyEvent(KEY_MESSAGE message)
{
    if (Exited("onKeyEvent")) return 0;
    if (LogKey(message, 2) && message.id == GUI_MSG_ID_UI_KEY_UP) {
        m_buttonPressed = 0;
        Button(1);
        AppDebug(0, "%s ------> GPS Cold Start Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_GPS_COLD_START);
    }
    return 0;
}

int CGPSSense::onTimerEvent(TIMER_MESSAGE message)
{
    if (Exited("onTimerEvent")) return 0;
    LogUnusedTimer(message);
    return 0;
}

int CGPSSense::onUserEvent(USER_MESSAGE message)
{
    if (Exited("onUserEvent")) return 0;
    if (message.id != GUI_MSG_ID_UI_GPS_SENSE_UPDATE) {
        AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
    // While the live view is up this passes 0 and ContentsUpdate returns at once, so updates do
    // not paint over the picture.
    ContentsUpdate(m_pageShown ? 1 : 0);
    return 1;
}
