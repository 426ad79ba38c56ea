// The whole unit with kdscreen shown in a desktop window under a virtual X
// server (the real kdmain and kdscreen; idle stand-ins for the recorder and
// the player): closing the window ends the unit as an interrupt at the
// console it was started from (Ctrl-C of scripts/run.sh) ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform_util.h"
#include "test_main.h"
#include "x11_display.h"

// Last: the X headers' macros (None, Bool, ...) would clash with the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Runs one test body once for each End value and holds both runs to the same exit status, log
// order and end of processes. The fixture prepares the board folder, the X server and a connection
// of the test's own to that server. The test then starts kdmain and waits until a window is
// viewable, because CloseTheWindows can only reach windows that already exist. It triggers the
// chosen end and reads the outcome from kdmain's log and from the process list.
const char* const kUnit[] = {"kdmain", "kdscreen", "kdcapture", "kdreplay"};

// What a window manager does when the user closes a window: each top-level
// window that asks for it (WM_DELETE_WINDOW) is sent the close request. The
// number of windows told.
int CloseTheWindows(Display* d)
{
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom close = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    // Lists the direct children of the root. No window manager runs on this server to put frames
    // in between, so these are the clients' own top-level windows.
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    int told = 0;
    for (unsigned int i = 0; i < count; i++) {
        Atom* asked = nullptr;
        int n = 0;
        // Fails for a window without the property; asked is then still null and there is nothing
        // to free.
        if (!XGetWMProtocols(d, children[i], &asked, &n)) continue;
        bool wants = std::find(asked, asked + n, close) != asked + n;
        XFree(asked);
        if (!wants) continue;
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = protocols;
        // With format 32 Xlib takes the data as longs, even where a long has 64 bits. The first
        // carries the protocol atom, the second the time.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(close);
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers to the client that created the window,
        // whatever events it selected. The count means sent, not acted on.
        if (XSendEvent(d, children[i], False, NoEventMask, &event)) told++;
    }
    if (children != nullptr) XFree(children);
    // Returns once the server has handled the requests, so no close request is still buffered here
    // when the caller starts waiting.
    XSync(d, False);
    return told;
}

enum class End { kWindowClosed, kInterrupt };

const char* Name(End end)
{
    return end == End::kWindowClosed ? "WindowClosed" : "Interrupt";
}

// GoogleTest finds this by argument lookup and prints the name, not raw bytes, in its messages.
void PrintTo(End end, std::ostream* out)
{
    *out << Name(end);
}

struct EndNames {
    std::string operator()(const ::testing::TestParamInfo<End>& info) const { return Name(info.param); }
};

class UnitInAWindow : public ::testing::TestWithParam<End> {
protected:
    // A failed assertion or a skip leaves only this function: GoogleTest then passes over the test
    // body but still runs TearDown, which is why display may be null there.
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        if (!kdscreen_test::VirtualDisplay::Available())
            GTEST_SKIP() << "SKIPPED LOUDLY: " << kdscreen_test::kXvfb << " is missing (scripts/install-deps.sh)";
        ASSERT_TRUE(board.Ok()) << board.Error();
        for (const char* name : {"kdmain", "kdscreen"})
            if (!board.HasProgram(name)) GTEST_SKIP() << "SKIPPED LOUDLY: " << name << " is not built";
        for (const char* name : {"kdcapture", "kdreplay"}) {
            std::string to = board.Path(std::string("/mnt/blackbox/bin/") + name);
            std::filesystem::copy_file(KDSCREEN_STANDIN_IDLE, to, std::filesystem::copy_options::overwrite_existing);
            chmod(to.c_str(), 0755);
        }
        x = std::make_unique<kdscreen_test::VirtualDisplay>();
        ASSERT_FALSE(x->Name().empty()) << "Xvfb did not start";
        display = XOpenDisplay(x->Name().c_str());
        ASSERT_NE(display, nullptr) << "display " << x->Name();
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the connection closes while the server is
        // still up.
        if (display != nullptr) XCloseDisplay(display);
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdscreen_test::VirtualDisplay> x;
    Display* display = nullptr;
};

TEST_P(UnitInAWindow, TheUnitEndsAsOnAnInterruptAtItsConsole)
{
    // Keeps the caller's options and appends one: "a=1" becomes "a=1:detect_leaks=0", and an empty
    // value gets no leading colon.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    kdtest::Program kdmain(board, "kdmain", {"-s", "PLAY"},
                           {"SDL_VIDEODRIVER=x11", "DISPLAY=" + x->Name(),
                            "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "detect_leaks=0"});
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("Gui start\\.")) << kdmain.Log();
    kdscreen_test::ScreenReader reader(x->Name());
    ASSERT_TRUE(kdtest::WaitUntil([&] { return reader.WindowMappedAt(400, 240); }))
        << "kdscreen's window is shown\n" << kdmain.Log();
    ASSERT_TRUE(kdmain.WaitForLine("run IPC Gui Thread")) << kdmain.Log();

    if (GetParam() == End::kWindowClosed) {
        ASSERT_GT(CloseTheWindows(display), 0) << "kdscreen's window asks to be told of a close";
    } else {
        // The terminal's Ctrl-C: every program of the unit gets SIGINT.
        for (const char* name : kUnit) {
            int pid = AppIsRunning(name);
            // The guard matters: kill with 0 or a negative pid would signal whole groups of
            // processes, this test among them.
            if (pid > 0) kill(pid, SIGINT);
        }
    }

    ASSERT_TRUE(kdmain.Wait()) << kdmain.Log();
    EXPECT_EQ(kdmain.ExitStatus(), 1);
    std::string log = kdmain.Log();
    const char* lines[] = {"KdMain Aborted by signal Interrupt (2)..\n", "KdMain SIGINT..\n", "KDMAIN kill KDSCREEN.\n",
                           "          app stoppped in handler       \n"};
    size_t at = 0;
    for (const char* line : lines) {
        // Each search starts at the previous match, so the lines must come in this order, though
        // other output may lie between them.
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    if (GetParam() == End::kWindowClosed) {
        EXPECT_NE(log.find("Gui window closed: SIGINT to kdmain"), std::string::npos) << log;
    }
    // The wait above covers kdmain alone; the other programs may take a little longer to go, so
    // each is polled.
    for (const char* name : kUnit)
        EXPECT_TRUE(kdtest::WaitUntil([name] { return AppIsRunning(name) < 0; })) << name << " still runs";
}

INSTANTIATE_TEST_SUITE_P(Ends, UnitInAWindow, ::testing::Values(End::kWindowClosed, End::kInterrupt), EndNames());

}  // namespace
