// kdreplay's command line: each option fills its field of the start-up
// request and logs its line; paths that do not fit are refused, never cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "player.h"

namespace {

// What one parse leaves: run is the parser's return value, 0 once help was asked for, and refused
// is set when a path did not fit.
struct Parsed {
    int run = 0;
    int refused = 0;
    KDREPLAY_INFO request;
    std::string out;
};

Parsed Parse(std::vector<std::string> args)
{
    // The program name takes argv[0] as in a real call, so the tests list options only.
    args.insert(args.begin(), "kdreplay");
    std::vector<char*> argv;
    // Pointers are taken after the insert, which may move the strings. args is the function's own
    // copy and outlives the parse.
    for (std::string& a : args) argv.push_back(&a[0]);
    // The closing null is not counted in argc, which comes from args.size().
    argv.push_back(nullptr);
    Parsed p;
    // Defaults go in first, so a field no option names keeps its default.
    PlayerSetDefaultRequest(&p.request);
    testing::internal::CaptureStdout();
    p.run = PlayerParseOptions(static_cast<int>(args.size()), argv.data(), &p.request, &p.refused);
    p.out = testing::internal::GetCapturedStdout();
    return p;
}

// A path of exactly n bytes: the prefix has 9, so Long(63) adds 54 letters. n must be at least 9,
// since n - 9 is unsigned.
std::string Long(size_t n)
{
    return "/mnt/mmc/" + std::string(n - 9, 'a');
}

TEST(PlayerOptions, TheStartUpRequestHasItsDefaultsBeforeAnyOption)
{
    Parsed p = Parse({});
    EXPECT_EQ(p.run, 1);
    EXPECT_EQ(p.out, "");
    const KDREPLAY_INFO& r = p.request;
    EXPECT_EQ(r.playSpeed, 1);
    EXPECT_EQ(r.pipPos, 1);
    EXPECT_EQ(r.pipType, 2);
    EXPECT_EQ(r.playFileType, 0);
    EXPECT_EQ(r.filePath[0][0], '\0');
    // Compared as one block of ten ints, so the order of the fields in KDREPLAY_ZOOM counts: step,
    // pip, x, y, then the sizes.
    const int zoom[10] = {0, 2, 0, 0, 800, 480, 800, 480, 800, 480};
    EXPECT_EQ(memcmp(&r.zoom, zoom, sizeof(zoom)), 0);
}

TEST(PlayerOptions, FileListsFillTheSlotsInOrder)
{
    // Empty list items are skipped, paths after the fourth are dropped, and a second -f goes on in
    // the next slot. Type 1 needs the name to end in .jpg, in either case: "shot.jpg.avi" stays 0.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> slots;
        int type;
        const char* line;
    } cases[] = {
        {{"-f/mnt/mmc/Normal/a.avi"}, {"/mnt/mmc/Normal/a.avi"}, 0, "player filepath - /mnt/mmc/Normal/a.avi, type:0\n"},
        {{"-f", "/a.avi,,/b.avi"}, {"/a.avi", "/b.avi"}, 0, "player filepath - /b.avi, type:0\n"},
        {{"-f/Jpg/SHOT.JPG"}, {"/Jpg/SHOT.JPG"}, 1, "player filepath - /Jpg/SHOT.JPG, type:1\n"},
        {{"-f/Jpg/shot.jpg.avi"}, {"/Jpg/shot.jpg.avi"}, 0, nullptr},
        {{"-f/a.avi,/b.jpg"}, {"/a.avi", "/b.jpg"}, 0, nullptr},
        {{"-f1,2,3,4,5,6"}, {"1", "2", "3", "4"}, 0, "player filepath - 4, type:0\n"},
        {{"-f/a.avi", "-f/b.avi"}, {"/a.avi", "/b.avi"}, 0, nullptr},
        {{"-q", "-f/a.avi", "extra"}, {"/a.avi"}, 0, nullptr},
        {{"-f", ","}, {}, 0, nullptr},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.args);
        std::string name = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(p.run, 1) << name;
        EXPECT_EQ(p.refused, 0) << name;
        EXPECT_EQ(p.request.playFileType, c.type) << name;
        // Runs over all slots, so one filled beyond the expected list fails too.
        for (size_t i = 0; i < KDREPLAY_FILE_MAX; i++)
            EXPECT_EQ(std::string(p.request.filePath[i]), i < c.slots.size() ? c.slots[i] : "") << name << " slot " << i;
        if (c.line) {
            EXPECT_NE(p.out.find(c.line), std::string::npos) << name << ":\n" << p.out;
        }
    }
}

TEST(PlayerOptions, NumbersFillTheirFieldsAndLogTheirLines)
{
    Parsed p = Parse({"-s-3", "-z2", "-x280", "-y150", "-w1920", "-h1080", "-d1360", "-e780", "-c3", "-t5"});
    EXPECT_EQ(p.run, 1);
    const KDREPLAY_INFO& r = p.request;
    const struct {
        int value;
        int expected;
        const char* line;
    } cases[] = {
        {r.playSpeed, -3, "player playSpeed - -3\n"},  {r.zoom.step, 2, "player zoom Step - 2\n"},
        {r.zoom.x, 280, "player zoom OffsetX - 280\n"}, {r.zoom.y, 150, "player zoom OffsetY - 150\n"},
        {r.zoom.sw, 1920, "player zoom srcwidth - 1920\n"}, {r.zoom.sh, 1080, "player zoom srcheight - 1080\n"},
        {r.zoom.dw, 1360, "player zoom dstwidth - 1360\n"}, {r.zoom.dh, 780, "player zoom dstheight - 780\n"},
        {r.pipType, 3, "player pipType - 3\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.line;
        EXPECT_NE(p.out.find(c.line), std::string::npos) << c.line;
    }
    // Ten options, nine lines.
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 9) << "-t is taken and logs nothing:\n" << p.out;
    // 0 differs from the defaults 1 and 2, so the options did write their fields.
    EXPECT_EQ(Parse({"-sfast", "-c", "x"}).request.playSpeed, 0) << "a non-number reads as 0";
    EXPECT_EQ(Parse({"-sfast", "-c", "x"}).request.pipType, 0);
}

TEST(PlayerOptions, HelpPrintsTheUsageAndStops)
{
    // "-h" alone, without the height it takes, is the help the usage names.
    const std::vector<std::string> asks[] = {{"-H", "-f/a.avi"}, {"-h"}, {"-s2", "-h"}};
    for (const auto& args : asks) {
        Parsed p = Parse(args);
        // Help wins over the other options given with it, before or after.
        EXPECT_EQ(p.run, 0) << args.front();
        EXPECT_NE(p.out.find("Usage: ./kdreplay [OPTION] [FILE]\n"), std::string::npos) << args.front();
        EXPECT_NE(p.out.find("-s [-4(REW)~4(FF)]  : play Speed\n"), std::string::npos);
        EXPECT_NE(p.out.find("-z [0(1X)~2(4X)]   : zoom Step\n"), std::string::npos);
        EXPECT_NE(p.out.find("-c [2,3]             : play channel. 2 - front, 3 - rear\n"), std::string::npos);
    }
    EXPECT_EQ(Parse({"-h", "480"}).run, 1) << "with a value -h is the source height";
}

TEST(PlayerOptions, APathThatDoesNotFitItsSlotIsRefusedNotCut)
{
    const struct {
        std::string list;
        // A refused path takes no slot: /next.avi follows /ok.avi directly in slot 1.
        std::vector<std::string> slots;
    } cases[] = {
        {Long(63), {Long(63)}},
        {Long(64), {}},
        {Long(200), {}},
        {"/ok.avi," + Long(70) + ",/next.avi", {"/ok.avi", "/next.avi"}},
    };
    for (const auto& c : cases) {
        Parsed p = Parse({"-f" + c.list});
        // Judged on the whole list, which holds for these cases: the one list with several paths
        // is 88 bytes long and contains a path over the limit.
        bool fits = c.list.size() < KDREPLAY_PATH_MAX;
        EXPECT_EQ(p.refused, fits ? 0 : 1) << c.list.size();
        EXPECT_EQ(p.out.find("[ERROR] file path of ") != std::string::npos, !fits) << p.out;
        for (size_t i = 0; i < KDREPLAY_FILE_MAX; i++)
            EXPECT_EQ(std::string(p.request.filePath[i]), i < c.slots.size() ? c.slots[i] : "") << c.list.size();
    }
}

}  // namespace
