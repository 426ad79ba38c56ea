// kdscreen shown in a desktop window under a virtual X server: a mouse click
// on a key of the screen reaches the screen as a touch, and its request
// reaches a fake kdmain.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "harness.h"
#include "ipc_catalogue.h"
#include "kdscreen_test_util.h"
#include "test_main.h"
#include "touch_source.h"
#include "x11_display.h"

// Last: the X headers' macros (None, Bool, ...) would clash with the others.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

TEST(KdscreenX11, AMouseClickOnAKeyReachesTheScreenAsATouch)
{
    KD_REQUIRE_PRIVATE_IPC();
    if (!kdscreen_test::VirtualDisplay::Available())
        GTEST_SKIP() << "SKIPPED LOUDLY: " << kdscreen_test::kXvfb << " is missing (scripts/install-deps.sh)";
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    if (!board.HasProgram("kdscreen")) GTEST_SKIP() << "SKIPPED LOUDLY: kdscreen is not built";
    kdscreen_test::VirtualDisplay x;
    ASSERT_FALSE(x.Name().empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(x.Name().c_str());
    ASSERT_NE(d, nullptr) << "display " << x.Name();
    kdtest::FakePeer kdmain(1000, "fake kdmain");
    ASSERT_TRUE(kdmain.Ok());

    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    kdtest::Program screen(board, "kdscreen", {"-sSDFORMAT"},
                           {"SDL_VIDEODRIVER=x11", "DISPLAY=" + x.Name(),
                            "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "detect_leaks=0"});
    ASSERT_TRUE(screen.Start()) << screen.Error();
    ASSERT_TRUE(screen.WaitForLine("Reload\\(type:8, param:0\\)", 10000)) << screen.Log();
    ASSERT_TRUE(kdmain.WaitFor(IPC_MSG_ID_KDMAIN_GUI_ALIVE));

    int eventBase, errorBase, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));
    // The format question's YES key is the right-hand one: (400, 315, 342, 113).
    // The screen can log its first page before its window is mapped: a click
    // before then would land on the root window.
    XTestFakeMotionEvent(d, 0, 571, 371, CurrentTime);
    XSync(d, False);
    bool mapped = kdtest::WaitUntil([d] {
        Window root, child = 0;
        int rootX, rootY, x0, y0;
        unsigned int mask;
        XWindowAttributes attributes;
        return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x0, &y0, &mask) && child != 0 &&
               XGetWindowAttributes(d, child, &attributes) && attributes.map_state == IsViewable;
    });
    ASSERT_TRUE(mapped) << "no window of the screen under the key";
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);

    IPC_MESSAGE format;
    EXPECT_TRUE(kdmain.WaitFor(IPC_MSG_ID_KDMAIN_SD_FORMAT, kdtest::kPatienceMs, &format)) << screen.Log();
    EXPECT_TRUE(screen.WaitForLine("MOUSE event : GUI_MSG_ID_UI_MOUSE_UP\\(571, 371\\)|SD0 Format Request"));
    XCloseDisplay(d);
    EXPECT_EQ(screen.Stop(), 1);
}

// The X errors a test's own requests and those of the code it runs cause.
int s_xErrors = 0;
int CountXError(Display*, XErrorEvent*)
{
    s_xErrors++;
    return 0;
}

// A screen shown in a window and closed leaves nothing of that window to the
// next screen of the process: a screen on the dummy driver has no DISPLAY,
// and its touches do not ask a server for the pointer in the closed window,
// even with that server still there under the same name.
TEST(KdscreenX11, AClosedWindowLeavesNothingToTheNextScreen)
{
    if (!kdscreen_test::VirtualDisplay::Available())
        GTEST_SKIP() << "SKIPPED LOUDLY: " << kdscreen_test::kXvfb << " is missing (scripts/install-deps.sh)";
    kdscreen_test::VirtualDisplay x;
    ASSERT_FALSE(x.Name().empty()) << "Xvfb did not start";
    kdscreen_test::GuiBoardDisplay() = x.Name();
    {
        kdscreen_test::GuiBoard shown;
        ASSERT_TRUE(shown.ok) << shown.board.Error();
    }
    kdscreen_test::GuiBoardDisplay().clear();
    kdscreen_test::GuiBoard gui;
    ASSERT_TRUE(gui.ok) << gui.board.Error();
    EXPECT_EQ(getenv("DISPLAY"), nullptr) << "the display of the screen before";

    setenv("DISPLAY", x.Name().c_str(), 1);
    s_xErrors = 0;
    XErrorHandler before = XSetErrorHandler(CountXError);
    TouchSource* touches = TouchSourceOpen(TouchSourceDevice().c_str(), 1);
    ASSERT_NE(touches, nullptr);
    TOUCH_SAMPLE sample;
    TouchSourceReadRaw(touches, &sample);
    TouchSourceClose(touches);
    XSetErrorHandler(before);
    unsetenv("DISPLAY");
    EXPECT_EQ(s_xErrors, 0) << "the touches asked for the pointer in the closed window";
}

}  // namespace
