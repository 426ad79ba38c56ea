// The video layer's layout table and the order and rectangles of the
// display windows it hands the media framework, for one to four streams and
// every layout value (and some outside 0..13). The framework's call log
// shows what it was given.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "media_sim.h"
#include "player_vp.h"

namespace {

// A window as the table gives it: "F" full, "I" inset, "f" a hidden full
// window, then the layer; "--" zero-sized and hidden.
std::string Code(const VIDEO_WINDOW& w)
{
    // Tested first. A zero-sized window with show set is not caught here and falls through to "?",
    // which matches no entry of the table.
    if (w.width == 0 && w.height == 0 && !w.show) return "--";
    std::string shape;
    if (w.x == 0 && w.y == 0 && w.width == 800 && w.height == 480)
        shape = w.show ? "F" : "f";
    else if (w.x == 400 && w.y == 0 && w.width == 400 && w.height == 240)
        shape = w.show ? "I" : "i";
    else
        return "?";
    // For example x=400, y=0, 400 x 240, shown, layer 2 gives "I2".
    return shape + std::to_string(w.layer);
}

// Joins the codes of the first count windows with spaces. The second bound keeps the loop inside
// the array should count exceed PLAYER_VP_WINDOWS.
std::string Layout(int count, int pipType)
{
    // Starts uninitialised, so each window read below must have been written by
    // GetPlayPipPositionValue.
    VIDEO_SETTING setting;
    GetPlayPipPositionValue(count, pipType, &setting);
    std::string text;
    for (int i = 0; i < count && i < PLAYER_VP_WINDOWS; i++) text += (i ? " " : "") + Code(setting.window[i]);
    return text;
}

// The layouts by group: for 2, 3 and 4 streams the windows, and the order
// they are handed over in (the top window first).
struct Group {
    // Layout values that share one table entry; -1, 14 and 99 stand with 0 because values outside
    // 0..13 are laid out like it.
    std::vector<int> pipTypes;
    // Indexed by count - 2: entry 0 is for two streams, entry 2 for four. One stream has no entry,
    // as it is the same for each layout.
    const char* windows[3];
    // Stream indices in hand-over order. Only the top window is moved to the front; the others
    // keep index order whatever their layers. Layout 10 with four streams has layers 1 3 2 4, so
    // window 3 goes first, then 0 1 2.
    const char* order[3];
};

const Group kGroups[] = {
    {{0, 4, 9, 12, -1, 14, 99}, {"F1 I2", "F1 I2 --", "F1 I2 -- --"}, {"1 0", "1 0 2", "1 0 2 3"}},
    {{1, 5, 6}, {"I2 F1", "I2 F1 --", "I2 F1 -- --"}, {"0 1", "0 1 2", "0 1 2 3"}},
    {{8, 11, 13}, {"I1 F2", "I1 F2 --", "I1 F2 -- --"}, {"1 0", "1 0 2", "1 0 2 3"}},
    {{2}, {"F2 F1", "F3 F1 F2", "F4 F1 F3 F2"}, {"0 1", "0 1 2", "0 1 2 3"}},
    {{3}, {"F1 F2", "F1 F3 f2", "F1 F4 f2 f3"}, {"1 0", "1 0 2", "1 0 2 3"}},
    {{7}, {"F1 F2", "F1 F2 F3", "F1 F2 F4 f3"}, {"1 0", "2 0 1", "2 0 1 3"}},
    {{10}, {"F1 F3", "F1 F3 F2", "F1 F3 F2 F4"}, {"1 0", "1 0 2", "3 0 1 2"}},
};

TEST(PlayerLayout, TheTableGivesEachStreamItsWindowAndLayer)
{
    std::map<int, int> covered;
    for (const Group& g : kGroups) {
        for (int pipType : g.pipTypes) {
            covered[pipType]++;
            EXPECT_EQ(Layout(1, pipType), "F2") << "one stream, layout " << pipType;
            for (int count = 2; count <= 4; count++)
                EXPECT_EQ(Layout(count, pipType), g.windows[count - 2]) << count << " streams, layout " << pipType;
        }
    }
    // operator[] gives 0 for a value not in the map, so a layout left out of kGroups fails here
    // just as one listed twice does.
    for (int pipType = 0; pipType <= 13; pipType++) EXPECT_EQ(covered[pipType], 1) << "layout " << pipType;
    VIDEO_SETTING none;
    GetPlayPipPositionValue(0, 2, &none);
    // With no streams all four windows must still be written, as zero-sized and hidden.
    for (const VIDEO_WINDOW& w : none.window) EXPECT_EQ(Code(w), "--");
}

// The fields stand in the order of the numbers in the log line, because DisplayCalls fills them by
// position.
struct Call {
    int index, flag, x, y, width, height, layer, shown, rotate, window;
};

// Reads the framework's log from entry `from` on and turns each display call into a Call, in log
// order; other lines are skipped.
std::vector<Call> DisplayCalls(size_t from)
{
    // The pattern ends in ret=0, so a display call that returned anything else does not match and
    // shows up as an index missing from the order.
    static const std::regex line(
        R"(QMRPLAYER_SetDisplayDev handle=\d+ index=(\d+) flag=(\d+) x=(-?\d+) y=(-?\d+) width=(\d+) height=(\d+) )"
        R"(layer=(-?\d+) shown=(\d+) rotate=(\d+) window=(\d+) ret=0)");
    std::vector<Call> calls;
    std::vector<std::string> log = MediaSimReadLog();
    for (size_t i = from; i < log.size(); i++) {
        std::smatch m;
        if (!std::regex_search(log[i], m, line)) continue;
        int v[10];
        // m[0] is the whole match, so the numbers begin at m[1].
        for (int k = 0; k < 10; k++) v[k] = std::stoi(m[k + 1]);
        calls.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]});
    }
    return calls;
}

class PlayerDisplayOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        mediasim::Reset();
        ASSERT_EQ(PLAYER_VP_Init(), 1);
        // The framework numbers its players through the process.
        static const std::regex init(R"(QMRPLAYER_Init handle=(\d+) )");
        for (const std::string& line : MediaSimReadLog()) {
            std::smatch m;
            // The last match wins. The trailing space keeps "handle=1 " from matching handle=12
            // and separates it from the next field in the searches below.
            if (std::regex_search(line, m, init)) handle = "handle=" + m[1].str() + " ";
        }
        ASSERT_FALSE(handle.empty()) << "no player made";
    }
    // googletest runs this even after a fatal failure in SetUp, so it is also reached when
    // PLAYER_VP_Init did not return 1.
    void TearDown() override { PLAYER_VP_DeInit(); }
    // The windows handed over for one layout, in order.
    std::vector<Call> Place(int count, int pipType)
    {
        // The log grows through the test; its length before the call marks where this layout's
        // lines begin.
        size_t before = MediaSimReadLog().size();
        EXPECT_EQ(PLAYER_VP_SetDisplay(count, pipType), 1);
        return DisplayCalls(before);
    }
    kdtest::BoardFolder board;
    std::string handle;   // "handle=N " of the layer's player
};

TEST_F(PlayerDisplayOrder, TheTopWindowStartsTheLayoutAndTheOthersFollowInTheirOrder)
{
    for (const Group& g : kGroups) {
        for (int pipType : g.pipTypes) {
            for (int count = 1; count <= 4; count++) {
                std::vector<Call> calls = Place(count, pipType);
                std::string order;
                for (const Call& c : calls) order += (order.empty() ? "" : " ") + std::to_string(c.index);
                EXPECT_EQ(order, count == 1 ? "0" : g.order[count - 2]) << count << " streams, layout " << pipType;

                VIDEO_SETTING expected;
                GetPlayPipPositionValue(count, pipType, &expected);
                for (size_t k = 0; k < calls.size(); k++) {
                    const Call& c = calls[k];
                    const VIDEO_WINDOW& w = expected.window[c.index];
                    std::string where = std::to_string(count) + " streams, layout " + std::to_string(pipType) +
                                        ", window " + std::to_string(c.index);
                    // Only the first call of a layout carries flag 1.
                    EXPECT_EQ(c.flag, k == 0 ? 1 : 0) << where;
                    EXPECT_EQ(c.window, c.index) << where;
                    EXPECT_EQ(c.rotate, 270) << where;
                    EXPECT_EQ(std::vector<int>({c.x, c.y, c.width, c.height, c.layer, c.shown}),
                              std::vector<int>({w.x, w.y, w.width, w.height, w.layer, w.show}))
                        << where;
                }
            }
        }
    }
}

TEST_F(PlayerDisplayOrder, WithoutStreamsOnlyAnEmptyTopWindowIsSent)
{
    // Layout 2 would show full windows if there were streams; with none, one call still goes out,
    // with rotation 0 instead of 270.
    std::vector<Call> calls = Place(0, 2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 0);
    EXPECT_EQ(calls[0].flag, 1);
    EXPECT_EQ(std::vector<int>({calls[0].x, calls[0].y, calls[0].width, calls[0].height, calls[0].layer,
                                calls[0].shown, calls[0].rotate}),
              std::vector<int>(7, 0));
}

TEST_F(PlayerDisplayOrder, AZoomOfStepZeroAsksForTheWholePicture)
{
    // The rectangle takes its corner from the third and fourth values and its size from the last
    // two: the second case gives 800 x 480, not 1360 x 780. At step 0 the corner 280, 150 is
    // ignored as well.
    const struct {
        KDREPLAY_ZOOM zoom;
        const char* rectangle;
    } cases[] = {
        {{0, 2, 280, 150, 1920, 1080, 1920, 1080, 800, 480}, "x=0 y=0 width=0 height=0"},
        {{1, 2, 280, 150, 1920, 1080, 1360, 780, 800, 480}, "x=280 y=150 width=800 height=480"},
        {{2, 3, 560, 300, 1920, 1080, 1920, 1080, 800, 480}, "x=560 y=300 width=800 height=480"},
    };
    for (const auto& c : cases) {
        size_t before = MediaSimReadLog().size();
        EXPECT_EQ(PLAYER_VP_Zoom(&c.zoom), 1);
        std::vector<std::string> log = MediaSimReadLog();
        // Without a new line, back() would show an older call.
        ASSERT_GT(log.size(), before);
        EXPECT_NE(log.back().find("QMRPLAYER_Zoom " + handle + c.rectangle), std::string::npos)
            << log.back();
    }
}

TEST_F(PlayerDisplayOrder, AFrameRequestOfAnyOtherSizeThan184BytesIsRefused)
{
    char request[380] = {0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(PLAYER_VP_GetThumbnail(request, 380), 0);
    // A null request is refused with the same message, which is why the output names 184 although
    // that size is right.
    EXPECT_EQ(PLAYER_VP_GetThumbnail(nullptr, 184), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PLAYER_VP_GetThumbnail: Invalid argsize (380)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("PLAYER_VP_GetThumbnail: Invalid argsize (184)\n"), std::string::npos) << out;
    // 184 bytes go to the framework with byte 172 cleared.
    char frame[184] = {0};
    snprintf(frame, 128, "/tmp/thumb.jpg");
    // Set to 1 beforehand, so the option172=0 in the log can only come from the layer clearing it.
    frame[172] = 1;
    size_t before = MediaSimReadLog().size();
    PLAYER_VP_GetThumbnail(frame, 184);
    std::vector<std::string> log = MediaSimReadLog();
    ASSERT_GT(log.size(), before);
    EXPECT_NE(log.back().find("QMRPLAYER_ExtractFrame " + handle + "path=/tmp/thumb.jpg"), std::string::npos)
        << log.back();
    EXPECT_NE(log.back().find("option172=0"), std::string::npos) << log.back();
}

}  // namespace
