// Windows of components on the real drawing set-up: which picture each draw
// state shows, the drawing order, and the hit tests. Every probe reads the
// screen surface, so it also shows what the push to the display copied.
#include <gtest/gtest.h>

#include <string>

#include "gui_resource.h"
#include "kdscreen_test_util.h"
#include "window_base.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::MarkAt;
using kdscreen_test::Pixel;

namespace {

// Three pictures per component: normal, selected, focus.
const int kNormal = 41, kSelected = 42, kFocus = 47;

// The three slots are filled in the order normal, selected, focus, so a test can read from the
// mark on screen which slot a draw state chose.
QW_IMAGE Image(int id, int x, int y, int w, int h, int event, int normal = kNormal, int selected = kSelected,
               int focus = kFocus)
{
    QW_IMAGE r;
    // Zeroing the record also leaves its callback at 0, so the window draws the picture itself;
    // the callback test sets that field afterwards.
    memset(&r, 0, sizeof(r));
    r.id = id;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.bgColor[0] = r.bgColor[1] = r.bgColor[2] = -1;
    r.image[0] = normal;
    r.image[1] = selected;
    r.image[2] = focus;
    r.event = event;
    return r;
}

// The picture sits 4 pixels in from the corner, so the background and the picture can be probed at
// different points. The same record serves for a background button, whose bg slots hold picture
// numbers instead of colour indexes; tests of that kind overwrite them.
QW_BUTTON Button(int id, int x, int y, int w, int h, int event)
{
    QW_BUTTON r;
    memset(&r, 0, sizeof(r));
    r.id = id;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.bg[0] = 2;   // red
    r.bg[1] = 3;   // green
    r.bg[2] = 4;   // blue
    r.imgX = x + 4;
    r.imgY = y + 4;
    r.image[0] = 7;
    r.image[1] = 8;
    r.image[2] = 9;
    // Slots at -1 draw no text. A test that wants text sets an index from 0 up and gives the text
    // box its position and size.
    r.text[0] = r.text[1] = r.text[2] = -1;
    r.fontSize = 20;
    r.event = event;
    return r;
}

QW_RECT Rect(int id, int x, int y, int w, int h, int colour, int event)
{
    // The initialiser is positional and follows the member order of QW_RECT. One colour in the
    // three slots keeps the rectangle looking the same in whatever state it is drawn.
    QW_RECT r = {id, x, y, w, h, 0, {colour, colour, colour}, event, 0};
    return r;
}

// Background and text are the same in the three slots, so the draw state makes no difference; a
// text of -1 leaves just the box.
QW_STRING Text(int id, int x, int y, int w, int h, int bg, int text, int event)
{
    QW_STRING r;
    memset(&r, 0, sizeof(r));
    r.id = id;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.bgColor[0] = r.bgColor[1] = r.bgColor[2] = bg;
    r.vAlign = r.hAlign = 1;
    r.fontSize = 24;
    r.textColor[0] = r.textColor[1] = r.textColor[2] = 0;
    r.text[0] = r.text[1] = r.text[2] = text;
    r.event = event;
    return r;
}

MOUSE_MESSAGE Touch(int id, int x, int y)
{
    MOUSE_MESSAGE m;
    memset(&m, 0, sizeof(m));
    m.id = id;
    m.x = x;
    m.y = y;
    return m;
}

// Message 211 is the press. The result is the event id of the component hit, or 0 when nothing
// touchable lies there; the window remembers that component until the release.
int Press(CWindowBase& w, int x, int y)
{
    return w.onMouseEvent(Touch(211, x, y));
}

// Message 212 is the release. It answers with the event of the component pressed before it, so a
// test has to call Press first to get anything but 0.
int Release(CWindowBase& w, int x, int y)
{
    return w.onMouseEvent(Touch(212, x, y));
}

// Windows draw on `surface`, and a push copies the result to `screen`, which the probes read. A
// draw without a push therefore stays invisible to the checks.
class KdscreenWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The board is checked before the display, so that a failed board set-up is reported with
        // its own error text.
        ASSERT_TRUE(gui.board.Ok()) << gui.board.Error();
        ASSERT_TRUE(gui.ok) << "SDLInit on the dummy driver";
        screen = GuiGetOriginSurface();
        surface = GuiGetSurface();
    }
    uint32_t Colour(int index) { return GetGuiColorByIndex(surface, index); }

    GuiBoard gui;
    SDL_Surface* screen = nullptr;
    SDL_Surface* surface = nullptr;
};

// States 10 and 11 take the focus slot, 12 and 13 the selected one, and the others listed the
// normal one. State 2 comes last, right after a selected picture, so it passes just when the
// normal picture is really drawn again.
TEST_F(KdscreenWindow, EachDrawStateShowsItsSlotsPicture)
{
    CWindowBase w(0, "states", 0, 0, 800, 480, surface, GuiGetFont());
    QW_IMAGE image = Image(1, 100, 100, 64, 40, 5);
    w.AddComponent(QW_KIND_IMAGE, &image);
    struct Case {
        int state, picture;
    } cases[] = {{0, kNormal}, {1, kNormal}, {3, kNormal}, {9, kNormal},      {10, kFocus},
                 {11, kFocus}, {12, kSelected}, {13, kSelected}, {2, kNormal}};
    for (const Case& c : cases) {
        w.DrawImage(0, c.state, 1);
        EXPECT_EQ(MarkAt(screen, 100, 100), c.picture) << "state " << c.state;
    }
}

TEST_F(KdscreenWindow, ButtonsDrawBackgroundPictureAndTextBySlot)
{
    CWindowBase w(0, "buttons", 0, 0, 800, 480, surface, GuiGetFont());
    QW_BUTTON button = Button(1, 200, 100, 120, 60, 9);
    button.text[0] = button.text[1] = button.text[2] = 0;
    button.textX = 200;
    button.textY = 150;
    button.textW = 120;
    button.textH = 10;
    w.AddComponent(QW_KIND_BUTTON, &button);
    QW_BG_BUTTON bg = Button(2, 400, 100, 120, 60, 10);
    bg.bg[0] = 10;
    bg.bg[1] = 11;
    bg.bg[2] = 12;
    w.AddComponent(QW_KIND_BG_BUTTON, &bg);
    // Each row gives a state and what its slot holds: state 11 takes slot 2, hence colour 4,
    // picture 9 and background picture 12. State 12 has to stay last, because the text count after
    // the loop expects its green background, colour 3.
    struct Case {
        int state, colour, picture, bgPicture;
    } cases[] = {{3, 2, 7, 10}, {11, 4, 9, 12}, {12, 3, 8, 11}};
    for (const Case& c : cases) {
        w.DrawButton(0, c.state, 1);
        w.DrawBGButton(0, c.state, 1);
        // The button covers x 200 to 319 and y 100 to 159, so (318, 140) lies near its right edge,
        // away from the picture's corner at (204, 104) and above the text box.
        EXPECT_EQ(Pixel(screen, 318, 140), Colour(c.colour)) << "button background, state " << c.state;
        EXPECT_EQ(MarkAt(screen, 204, 104), c.picture) << "button picture at its image x, y";
        EXPECT_EQ(MarkAt(screen, 400, 100), c.bgPicture) << "background picture at the component corner";
        EXPECT_EQ(MarkAt(screen, 404, 104), c.picture) << "background button picture";
    }
    // The text lies inside its text box (white text on the green background).
    int textPixels = 0;
    for (int y = 150; y < 160; y++)
        for (int x = 200; x < 320; x++) textPixels += Pixel(screen, x, y) != Colour(3);
    EXPECT_GT(textPixels, 20);
}

// The components are added in the reverse of the expected drawing order, text, picture, rectangle,
// so the result cannot come from the order of adding.
TEST_F(KdscreenWindow, DrawAllPutsImagesOverRectanglesAndTextsOverEverything)
{
    CWindowBase w(0, "order", 0, 0, 800, 480, surface, GuiGetFont());
    QW_STRING text = Text(1, 300, 200, 100, 20, 2, -1, 0);   // red box, no text
    w.AddComponent(QW_KIND_STRING, &text);
    QW_IMAGE image = Image(2, 300, 200, 64, 40, 0);
    w.AddComponent(QW_KIND_IMAGE, &image);
    QW_RECT back = Rect(3, 0, 0, 800, 480, 26, 0);
    w.AddComponent(QW_KIND_RECT, &back);
    w.DrawAll(1);
    EXPECT_EQ(Pixel(screen, 301, 201), Colour(2)) << "the text box lies on top";
    // The text box ends before row 220 (200 + 20), which is 20 rows into the picture. The
    // picture's corner mark at row 200 is covered, so no mark is read here and the next check
    // tells the picture by its pixels.
    EXPECT_EQ(MarkAt(screen, 300, 220), -1);
    EXPECT_NE(Pixel(screen, 310, 230), Colour(26)) << "the picture lies over the rectangle";
    EXPECT_EQ(Pixel(screen, 10, 10), Colour(26));
}

// The button at 100 with width 50 and height 40 takes x 100 to 149 and y 100 to 139; 150 and 140
// are already outside. The points at x 310 and 410 lie inside buttons whose events are 0 and -1,
// which do not take touches.
TEST_F(KdscreenWindow, HitTestUsesHalfOpenRectanglesAndTouchableComponentsOnly)
{
    CWindowBase w(0, "edges", 0, 0, 800, 480, surface, GuiGetFont());
    QW_BUTTON button = Button(1, 100, 100, 50, 40, 77);
    w.AddComponent(QW_KIND_BUTTON, &button);
    QW_BUTTON zero = Button(2, 300, 100, 50, 40, 0);
    w.AddComponent(QW_KIND_BUTTON, &zero);
    QW_BUTTON negative = Button(3, 400, 100, 50, 40, -1);
    w.AddComponent(QW_KIND_BUTTON, &negative);
    struct Case {
        int x, y, expected;
    } cases[] = {{100, 100, 77}, {149, 139, 77}, {150, 100, 0}, {100, 140, 0},
                 {99, 100, 0},   {310, 110, 0},  {410, 110, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Press(w, c.x, c.y), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(Release(w, c.x, c.y), c.expected);
    }
}

// `firstKind` leaves out the kinds before it, so the next one in line must win. With 3, both
// buttons lie under the touch and the one added first answers with 4. Rectangles come first here
// although DrawAll paints them beneath pictures and texts, so the component seen on top need not
// be the one touched.
TEST_F(KdscreenWindow, OverlapGoesToTheEarlierKindThenTheLowerIndex)
{
    struct Case {
        int firstKind, expected;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}};
    for (const Case& c : cases) {
        CWindowBase w(0, "overlap", 0, 0, 800, 480, surface, GuiGetFont());
        QW_RECT rect = Rect(1, 0, 0, 100, 100, 26, 1);
        QW_STRING text = Text(2, 0, 0, 100, 100, -1, -1, 2);
        QW_IMAGE image = Image(3, 0, 0, 100, 100, 3);
        QW_BUTTON button = Button(4, 0, 0, 100, 100, 4);
        QW_BUTTON button2 = Button(5, 0, 0, 100, 100, 5);
        QW_BG_BUTTON bg = Button(6, 0, 0, 100, 100, 6);
        // For a background button these are picture numbers, and the press draws one of them.
        bg.bg[0] = bg.bg[1] = bg.bg[2] = 10;
        if (c.firstKind <= 0) w.AddComponent(QW_KIND_RECT, &rect);
        if (c.firstKind <= 1) w.AddComponent(QW_KIND_STRING, &text);
        if (c.firstKind <= 2) w.AddComponent(QW_KIND_IMAGE, &image);
        if (c.firstKind <= 3) {
            w.AddComponent(QW_KIND_BUTTON, &button);
            w.AddComponent(QW_KIND_BUTTON, &button2);
        }
        w.AddComponent(QW_KIND_BG_BUTTON, &bg);
        EXPECT_EQ(Press(w, 50, 50), c.expected) << "from kind " << c.firstKind;
        EXPECT_EQ(Release(w, 50, 50), c.expected);
    }
}

// A spans x 20 to 83 and y 20 to 59. Whatever the release point, the window answers with A's event
// 31, restores A's normal picture and drops the focus, which GetFocusKind reports as -1. That lets
// the next round start afresh.
TEST_F(KdscreenWindow, AReleaseReportsThePressedComponentWhereverItLands)
{
    CWindowBase w(0, "focus", 0, 0, 400, 240, surface, GuiGetFont());
    QW_IMAGE a = Image(1, 20, 20, 64, 40, 31);
    QW_IMAGE b = Image(2, 200, 20, 64, 40, 32);
    w.AddComponent(QW_KIND_IMAGE, &a);
    w.AddComponent(QW_KIND_IMAGE, &b);
    w.DrawAll(1);
    ASSERT_EQ(MarkAt(screen, 20, 20), kNormal);

    struct Case {
        const char* name;
        int x, y;
    } releases[] = {{"on A", 30, 30}, {"on B", 210, 30}, {"outside the window", 500, 300}, {"on nothing", 150, 150}};
    for (const Case& c : releases) {
        EXPECT_EQ(Press(w, 30, 30), 31) << c.name;
        EXPECT_EQ(MarkAt(screen, 20, 20), kFocus) << "a press shows the focus picture";
        EXPECT_EQ(Release(w, c.x, c.y), 31) << c.name;
        EXPECT_EQ(MarkAt(screen, 20, 20), kNormal) << c.name << ": back to the normal picture";
        EXPECT_EQ(MarkAt(screen, 200, 20), kNormal) << c.name << ": B is left alone";
        EXPECT_EQ(w.GetFocusKind(), -1);
    }
    // With no component pressed, the release has nothing left over from the earlier rounds to
    // report.
    EXPECT_EQ(Press(w, 150, 150), 0) << "a press on nothing";
    EXPECT_EQ(Release(w, 150, 150), 0);
}

TEST_F(KdscreenWindow, EmptyAndZeroSizedWindows)
{
    UI_RECT all = {0, 0, 800, 480};
    // This paints the drawing surface red without pushing it. The empty window then pushes just
    // its own x 100 to 299 and y 100 to 199, so (150, 150) turns red on the screen and (50, 50)
    // does not.
    GuiDrawFillRect(surface, all, Colour(2));
    CWindowBase empty(0, "empty", 100, 100, 200, 100, surface, GuiGetFont());
    empty.DrawAll(1);
    EXPECT_EQ(Pixel(screen, 150, 150), Colour(2)) << "only the window rectangle is pushed";
    EXPECT_NE(Pixel(screen, 50, 50), Colour(2));
    EXPECT_EQ(Press(empty, 150, 150), 0);
    EXPECT_EQ(Release(empty, 150, 150), 0);

    // A width of 0 leaves no area to push: Update returns 0 and logs the window's name.
    CWindowBase flat(0, "flat", 0, 0, 0, 480, surface, GuiGetFont());
    testing::internal::CaptureStdout();
    EXPECT_EQ(flat.Update(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[CWindowBase] flat : There is no update area"), std::string::npos);
}

// AddComponent returns the new index, 0 to 49 here, and accepts the same id repeatedly. A refusal
// returns 0, which is also the first index, so the log lines and the unchanged count are what show
// it.
TEST_F(KdscreenWindow, ComponentTablesHoldFiftyOfAKindAndRefuseAStrangeKind)
{
    CWindowBase w(0, "full", 0, 0, 800, 480, surface, GuiGetFont());
    QW_RECT rect = Rect(1, 0, 0, 10, 10, 26, 0);
    for (int i = 0; i < 50; i++) EXPECT_EQ(w.AddComponent(QW_KIND_RECT, &rect), i);
    testing::internal::CaptureStdout();
    EXPECT_EQ(w.AddComponent(QW_KIND_RECT, &rect), 0);
    EXPECT_EQ(w.AddComponent(5, &rect), 0);
    KEY_MESSAGE key = {218, 1};
    EXPECT_EQ(w.onKeyEvent(key), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.GetCount(QW_KIND_RECT), 50);
    EXPECT_NE(out.find("full : Component overflow 50"), std::string::npos);
    EXPECT_NE(out.find("full : Component type error 5"), std::string::npos);
    EXPECT_NE(out.find("onKeyEvent array error. type:0, hsize:0, vsize:0"), std::string::npos);
}

// The callback is a plain function stored in the record as an integer, so it reports through these
// globals; -1 means it has not run yet.
int s_callbackState = -1;
int s_callbackFlush = -1;

int Callback(void*, void**, void* record, int state, int flush)
{
    s_callbackState = state;
    s_callbackFlush = flush;
    static_cast<QW_IMAGE*>(record)->event = 55;   // rewrites its own event id
    return 42;
}

// The first draw already changes the event from 12 to 55, so the later press reports 55. The press
// draws in state 11, and Update by id draws in state 3 and returns 1, or 0 when no component has
// that id.
TEST_F(KdscreenWindow, ADrawCallbackDrawsAloneAndMayRewriteTheEventId)
{
    CWindowBase w(0, "callback", 0, 0, 800, 480, surface, GuiGetFont());
    QW_IMAGE image = Image(7, 600, 300, 64, 40, 12);
    image.callback = reinterpret_cast<intptr_t>(Callback);
    w.AddComponent(QW_KIND_IMAGE, &image);
    EXPECT_EQ(w.DrawImage(0, 12, 1), 42);
    EXPECT_EQ(s_callbackState, 12);
    EXPECT_EQ(s_callbackFlush, 1);
    EXPECT_EQ(MarkAt(screen, 600, 300), -1) << "the window drew nothing itself";
    EXPECT_EQ(Press(w, 610, 310), 55) << "the press reports the id the callback wrote";
    EXPECT_EQ(s_callbackState, 11);
    EXPECT_EQ(w.Update(QW_KIND_IMAGE, 7, 0), 1);
    EXPECT_EQ(s_callbackState, 3);
    EXPECT_EQ(w.Update(QW_KIND_IMAGE, 8, 0), 0);
}

}  // namespace
