// The resource tables, and the pictures and font the build makes for them.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "gui_resource.h"
#include "kdscreen_test_util.h"
#include "settings_store.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::MarkAt;
using kdscreen_test::Pixel;

namespace {

const char* const kFolders[] = {
    "/mnt/blackbox/upgrade/",
    "/mnt/blackbox/res/lumo_kp2210_zr_800x480/img/",
    "/mnt/blackbox/res/lumo_kp2210_zr_800x480/img/ai/",
    "/mnt/blackbox/res/lumo_kp2210_zr_800x480/img/ai2/",
    "/mnt/blackbox/res/lumo_kp2210_zr_800x480/pelora/img/",
};

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1);
}

// The words the manifest's look rows give the pictures, by index.
std::map<int, std::string> ManifestWords()
{
    std::ifstream in(KDSCREEN_MANIFEST);
    std::map<int, std::string> words;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream row(line.substr(0, line.find('#')));
        std::string first, range, kind, word, label;
        if (!(row >> first >> range >> kind) || first != "look") continue;
        while (row >> word) {
            bool option = word.rfind("alpha=", 0) == 0 || word.rfind("ground=", 0) == 0 || word.rfind("area=", 0) == 0;
            if (label.empty() && option) continue;
            label += (label.empty() ? "" : " ") + word;
        }
        int from = 0, to = -1;
        if (sscanf(range.c_str(), "%d-%d", &from, &to) < 2) to = from;
        for (int i = from; i <= to; i++) words[i] = label;
    }
    return words;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(KdscreenResources, FontSizesAndIndexesWithTheirErrors)
{
    struct Case {
        int points, index;
    } cases[] = {{14, 0}, {16, 1}, {20, 2}, {24, 3}, {26, 4}, {30, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetFontIndex(c.points), c.index);
        EXPECT_EQ(GetFontSize(c.index), c.points);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetFontIndex(18), 1);
    EXPECT_EQ(GetFontSize(6), 16);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Resource Error] Invalid font size:18\n"), std::string::npos);
    EXPECT_NE(out.find("[Resource Error] Invalid font index:6\n"), std::string::npos);
}

TEST(KdscreenResources, ColoursAndTheColourKey)
{
    UI_COLOR c;
    GetGuiRGBColorByIndex(&c, 33);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 118);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 0);
    SDL_Surface* s = kdscreen_test::MakeSurface(4, 4);
    EXPECT_EQ(GetGuiColorByIndex(s, 14), 0xff010203u);
    EXPECT_EQ(GetGuiColorByIndex(s, 1), 0xff000000u) << "mapped colours are opaque";
    SDL_FreeSurface(s);
}

TEST(KdscreenResources, StringsFollowTheLanguageSetting)
{
    GuiBoard gui;   // a board for the settings store
    ASSERT_TRUE(gui.board.Ok()) << gui.board.Error();
    SaveSettingValue(204, 0);
    const uint16_t* korean = GetGuiStringByIndex(2);
    std::u16string expected = u"우측차선을 이탈하였습니다.";
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(korean)), expected);

    SaveSettingValue(204, 1);
    const uint16_t* english = GetGuiStringByIndex(2);
    std::string text = "The risk of right lane departure.";
    for (size_t i = 0; i < text.size(); i++) ASSERT_EQ(english[i], static_cast<uint16_t>(text[i])) << i;
    EXPECT_EQ(english[text.size()], 0);
}

TEST(KdscreenResources, ImageTableIndexesAndEndMark)
{
    EXPECT_STREQ(GetGuiImgPathByIndex(1135), "/mnt/blackbox/upgrade/img_dialog_fwupdate_ratio_9.png");
    EXPECT_STREQ(GetGuiImgPathByIndex(0), "/mnt/blackbox/upgrade/touch_bg.png");
    EXPECT_STREQ(GetGuiImgPathByIndex(151), GetGuiImgPathByIndex(183));
    EXPECT_STREQ(GetGuiImgPathByIndex(939), "/mnt/blackbox/res/lumo_kp2210_zr_800x480/img/ai/000.png");
    EXPECT_STREQ(GetGuiImgPathByIndex(76), "/mnt/blackbox/res/lumo_kp2210_zr_800x480/img/btn_bbx_vol_no_04_normal.png");
    EXPECT_EQ(guiImgTable[GUI_IMAGE_COUNT], reinterpret_cast<const char*>(~static_cast<uintptr_t>(0)));
    std::set<std::string> files;
    for (int i = 0; i < GUI_IMAGE_COUNT; i++) {
        std::string path = GetGuiImgPathByIndex(i);
        bool known = false;
        for (const char* f : kFolders) known = known || FolderOf(path) == f;
        EXPECT_TRUE(known) << i << " " << path;
        files.insert(path);
    }
    EXPECT_EQ(files.size(), 1130u) << "1136 indexes over 1130 files";
}

// A picture file in the frame buffer's layout; null when it does not load.
SDL_Surface* LoadFile(const std::string& file, SDL_Surface* layout)
{
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (loaded == nullptr) return nullptr;
    SDL_Surface* image = SDL_ConvertSurface(loaded, layout->format, 0);
    SDL_FreeSurface(loaded);
    return image;
}

// A picture as the build made it for the unit.
SDL_Surface* LoadConverted(const std::string& boardPath, SDL_Surface* layout)
{
    return LoadFile(std::string(KDSCREEN_RES_ROOT) + boardPath, layout);
}

// The files of the image table, each with the first index it serves.
std::map<std::string, int> TableFiles()
{
    std::map<std::string, int> firstIndex;
    for (int i = 0; i < GUI_IMAGE_COUNT; i++) firstIndex.emplace(GetGuiImgPathByIndex(i), i);
    return firstIndex;
}

// The tests probe their own set: the unit's pictures pixel for pixel, with
// the index of each in its two corners and nothing else changed.
TEST(KdscreenResources, TheTestsPicturesAreTheUnitsWithTheirIndexMarkedInTwoCorners)
{
    SDL_Surface* layout = kdscreen_test::MakeSurface(1, 1);
    int checked = 0;
    for (const auto& entry : TableFiles()) {
        SDL_Surface* unit = LoadConverted(entry.first, layout);
        SDL_Surface* marked = LoadFile(std::string(KDSCREEN_MARKED_ROOT) + entry.first, layout);
        ASSERT_NE(unit, nullptr) << entry.first;
        ASSERT_NE(marked, nullptr) << entry.first;
        ASSERT_EQ(marked->w, unit->w) << entry.first;
        ASSERT_EQ(marked->h, unit->h) << entry.first;
        EXPECT_EQ(MarkAt(marked, 0, 0), entry.second) << entry.first;
        EXPECT_EQ(kdscreen_test::MarkAtBottomRight(marked), entry.second) << entry.first;
        int w = unit->w, h = unit->h, changed = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                bool mark = (y == 0 && x < 2) || (y == h - 1 && x >= w - 2);
                if (!mark) changed += Pixel(marked, x, y) != Pixel(unit, x, y);
            }
        EXPECT_EQ(changed, 0) << entry.first << ": pixels besides the marks differ from the unit's";
        SDL_FreeSurface(unit);
        SDL_FreeSurface(marked);
        checked++;
    }
    SDL_FreeSurface(layout);
    EXPECT_EQ(checked, 1130);
}

// What the board layout lays out for the unit: every picture of the table,
// none with a mark, none with a see-through pixel alone at a corner where
// the picture is opaque along both edges beside it, none with an opaque
// pixel of the colour key; and the font.
TEST(KdscreenResources, ThePicturesLaidOutForTheUnitCarryNoMarkAndNoStraySeeThroughCorner)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    std::set<std::string> laidOut;
    for (const auto& f : std::filesystem::recursive_directory_iterator(board.Path("/mnt/blackbox")))
        if (f.is_regular_file() && f.path().extension() == ".png") laidOut.insert(f.path().string());
    for (const auto& entry : TableFiles()) EXPECT_EQ(laidOut.count(board.Path(entry.first)), 1u) << entry.first;
    SDL_Surface* layout = kdscreen_test::MakeSurface(1, 1);
    for (const std::string& file : laidOut) {
        SDL_Surface* image = LoadFile(file, layout);
        ASSERT_NE(image, nullptr) << file;
        EXPECT_EQ(MarkAt(image, 0, 0), -1) << file << ": a mark at the top-left corner";
        EXPECT_EQ(kdscreen_test::MarkAtBottomRight(image), -1) << file << ": a mark at the bottom-right corner";
        int w = image->w, h = image->h;
        auto alpha = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 255u : Pixel(image, x, y) >> 24; };
        struct Corner {
            int x, y, dx, dy;
        } corners[] = {{0, 0, 1, 1}, {w - 1, 0, -1, 1}, {0, h - 1, 1, -1}, {w - 1, h - 1, -1, -1}};
        for (const Corner& c : corners)
            EXPECT_FALSE(alpha(c.x, c.y) < 255 && alpha(c.x + c.dx, c.y) == 255 && alpha(c.x, c.y + c.dy) == 255)
                << file << ": a lone see-through pixel at (" << c.x << ", " << c.y << ")";
        int key = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) key += Pixel(image, x, y) == 0xff010203u;
        EXPECT_EQ(key, 0) << file << ": no opaque pixel of the colour key";
        SDL_FreeSurface(image);
    }
    SDL_FreeSurface(layout);
    EXPECT_EQ(laidOut.size(), 1130u) << "the table's pictures and no others";
    struct stat font;
    ASSERT_EQ(stat(board.Path("/mnt/blackbox/res/lumo_kp2210_zr_800x480/font/font.ttf").c_str(), &font), 0);
    EXPECT_GT(font.st_size, 100000) << "a real TrueType font";
}

// Pictures come at the size of the rectangle their builder draws them in,
// with the ground the manifest gives them: opaque cards, notices, small
// tiles and the clock view's divider, a translucent popup background, keys
// with clear rounded corners, digits and the calibration cross clear around
// their ink.
TEST(KdscreenResources, PicturesHaveTheirWindowsSizeAndTransparency)
{
    enum Ground { kOpaque, kTranslucent, kClearCorners, kMostlyClear };
    struct Case {
        int index, w, h;
        Ground ground;
    } cases[] = {
        {0, 800, 480, kOpaque},          // calibration background
        {1, 33, 33, kMostlyClear},       // calibration cross
        {831, 800, 480, kTranslucent},   // popup background
        {836, 684, 113, kClearCorners},  // one key
        {834, 342, 113, kClearCorners},  // one of two keys
        {887, 684, 262, kClearCorners},  // a message above keys
        {877, 684, 375, kClearCorners},  // a message without keys
        {826, 800, 480, kOpaque},        // card notice
        {867, 39, 56, kOpaque},          // upgrade percentage digit: 100 is drawn over the last value
        {856, 23, 32, kMostlyClear},     // version digit
        {41, 64, 40, kOpaque},           // a small tile no screen has sized yet
        {43, 59, 16, kOpaque},           // the status area's km/h
        {45, 59, 16, kOpaque},           // and its V
        {1047, 72, 39, kOpaque},         // the speed-camera box's CAM
        {167, 270, 2, kOpaque},          // the clock view's divider
    };
    SDL_Surface* layout = kdscreen_test::MakeSurface(1, 1);
    for (const Case& c : cases) {
        SDL_Surface* image = LoadConverted(GetGuiImgPathByIndex(c.index), layout);
        ASSERT_NE(image, nullptr) << c.index;
        EXPECT_EQ(image->w, c.w) << c.index;
        EXPECT_EQ(image->h, c.h) << c.index;
        int clear = 0, partial = 0, total = image->w * image->h;
        for (int y = 0; y < image->h; y++)
            for (int x = 0; x < image->w; x++) {
                uint32_t alpha = Pixel(image, x, y) >> 24;
                clear += alpha == 0;
                partial += alpha > 0 && alpha < 255;
            }
        uint32_t middle = Pixel(image, image->w / 2, image->h / 4) >> 24;
        switch (c.ground) {
        case kOpaque:
            EXPECT_EQ(clear, 0) << c.index;
            break;
        case kTranslucent:
            EXPECT_EQ(clear, 0) << c.index;
            EXPECT_GT(middle, 0u) << c.index;
            EXPECT_LT(middle, 255u) << c.index << ": the page behind shows through";
            break;
        case kClearCorners:
            EXPECT_EQ(Pixel(image, 2, image->h - 1) >> 24, 0u) << c.index << ": a rounded corner";
            EXPECT_EQ(middle, 255u) << c.index;
            EXPECT_LT(clear, total / 10) << c.index;
            break;
        case kMostlyClear:
            EXPECT_GT(clear, total / 3) << c.index << ": only its ink is drawn";
            break;
        }
        (void)partial;
        SDL_FreeSurface(image);
    }
    SDL_FreeSurface(layout);
}

// A speed above the limit is drawn with pictures a driver tells apart at a
// glance: the warning digits and units are red where the normal ones are not.
TEST(KdscreenResources, WarningSpeedPicturesAreRedAndTheNormalOnesAreNot)
{
    struct Pair {
        int normal, warning;
        const char* what;
    };
    std::vector<Pair> pairs = {{1050, 1051, "speed-camera box km/h"}, {1052, 1053, "speed-camera box mph"},
                               {133, 134, "clock km/h"}, {135, 136, "clock mph"}};
    for (int n = 0; n < 10; n++) {
        pairs.push_back({1084 + n, 1094 + n, "speed-camera box digit"});
        pairs.push_back({103 + n, 113 + n, "clock speed digit"});
    }
    SDL_Surface* layout = kdscreen_test::MakeSurface(1, 1);
    auto redShare = [&](int index) {
        SDL_Surface* image = LoadConverted(GetGuiImgPathByIndex(index), layout);
        EXPECT_NE(image, nullptr) << index;
        if (image == nullptr) return 0.0;
        int red = 0;
        for (int y = 0; y < image->h; y++)
            for (int x = 0; x < image->w; x++) {
                uint32_t p = Pixel(image, x, y);
                int a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                red += a > 128 && r > 180 && g < 100 && b < 100;
            }
        double share = static_cast<double>(red) / (image->w * image->h);
        SDL_FreeSurface(image);
        return share;
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(redShare(p.normal), 0.0) << p.what << " " << p.normal;
        EXPECT_GT(redShare(p.warning), 0.03) << p.what << " " << p.warning;
    }
    SDL_FreeSurface(layout);
}

TEST(KdscreenResources, EveryImageIndexLoadsOnTheBoardWithoutALoadError)
{
    GuiBoard gui;
    ASSERT_TRUE(gui.ok) << gui.board.Error();
    testing::internal::CaptureStdout();
    int loaded = 0;
    for (int i = 0; i < GUI_IMAGE_COUNT; i++) {
        SDL_Surface* image = nullptr;
        UI_RECT size;
        GuiLoadImageSize(&image, GetGuiImgPathByIndex(i), &size);
        if (image != nullptr) {
            loaded++;
            // A file serving two indexes carries the first of them.
            int mark = MarkAt(image, 0, 0);
            EXPECT_TRUE(mark == i || (mark >= 0 && strcmp(GetGuiImgPathByIndex(mark), GetGuiImgPathByIndex(i)) == 0))
                << i;
            EXPECT_EQ(size.w, image->w);
            GuiFreeSurface(image);
        }
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded, GUI_IMAGE_COUNT);
    EXPECT_EQ(out.find("IMG_Load"), std::string::npos) << out.substr(0, 400);
}

// A question or notice says what its YES or OK does: every question whose
// YES has the card formatted says so, and that the recordings on it go (the
// format question itself, and the changes that only take effect on a
// freshly formatted card); the factory reset says the unit restarts; the
// screen-off row steps on only through a notice and its OK, which says
// what the row becomes (from off to the clock, from the clock to always on).
TEST(KdscreenResources, QuestionsAndNoticesSayWhatTheirYesDoes)
{
    const struct {
        int picture;
        const char* asked;
        std::vector<const char*> says;
    } cases[] = {
        {887, "format the card", {"format", "erase"}},
        {878, "the memory assignment", {"format", "erase"}},
        {910, "the image quality", {"format", "erase"}},
        {886, "a card unfit for recording, a factory reset that changes the recording", {"format", "erase"}},
        {917, "drive recording: normal", {"format", "erase"}},
        {918, "drive recording: time-lapse", {"format", "erase"}},
        {919, "parking recording: time-lapse", {"format", "erase"}},
        {920, "parking recording: motion", {"format", "erase"}},
        {938, "parking recording: low power", {"format", "erase"}},
        {884, "factory reset", {"restart"}},
        {922, "screen after a minute: from off", {"clock"}},
        {921, "screen after a minute: from the clock", {"stays on"}},
    };
    std::map<int, std::string> words = ManifestWords();
    for (const auto& c : cases) {
        std::string text = Lower(words[c.picture]);
        for (const char* word : c.says)
            EXPECT_NE(text.find(word), std::string::npos) << c.picture << ", " << c.asked << ": " << text;
    }
}

// Every key of the settings and play screens says what it is in words of
// its own, not with its file name's ("setting parkingrec off").
TEST(KdscreenResources, EveryKeyOfTheSettingsAndPlayScreensHasWordsOfItsOwn)
{
    const struct {
        int from, to;
        const char* keys;
    } ranges[] = {
        {190, 213, "the left column and the main menu"},
        {228, 257, "the camera page"},
        {275, 320, "the camera and driver-assistance pages"},
        {321, 335, "the guide-line page"},
        {340, 353, "the warning sounds page"},
        {394, 427, "the system page and the time tabs"},
        {432, 435, "the time arrows"},
        {486, 489, "summer time"},
        {541, 550, "the memory page"},
        {555, 663, "the record and sensitivity pages"},
        {664, 681, "the play list's tabs"},
        {685, 698, "the play list's keys"},
        {768, 779, "the folder popup"},
        {785, 824, "the play screen"},
    };
    std::map<int, std::string> words = ManifestWords();
    std::set<std::string> drawn;   // a file serving two indexes is drawn for the first
    for (int i = 0; i < GUI_IMAGE_COUNT; i++) {
        bool first = drawn.insert(GetGuiImgPathByIndex(i)).second;
        for (const auto& r : ranges) {
            if (i < r.from || i > r.to || !first) continue;
            EXPECT_FALSE(words[i].empty()) << i << " " << GetGuiImgPathByIndex(i) << ", " << r.keys;
        }
    }
}

// A key's glyph of one line sits in the middle of the key, and the play
// screen's previous and next keys show their bars ("|<", ">|").
TEST(KdscreenResources, KeyGlyphsSitInTheMiddleOfTheirKeys)
{
    const struct {
        int key;
        const char* what;
        bool bar;
    } keys[] = {{787, "previous", true},    {789, "rewind", false},   {795, "forward", false},
                {797, "next", true},        {688, "first page", false}, {691, "page back", false},
                {694, "page on", false},    {697, "last page", false}};
    SDL_Surface* layout = kdscreen_test::MakeSurface(1, 1);
    for (const auto& k : keys) {
        SCOPED_TRACE(std::to_string(k.key) + " " + k.what);
        SDL_Surface* image = LoadConverted(GetGuiImgPathByIndex(k.key), layout);
        ASSERT_NE(image, nullptr);
        // The glyph's white ink.
        auto ink = [&](int x, int y) {
            uint32_t p = Pixel(image, x, y);
            return (p >> 24) == 255 && ((p >> 16) & 0xff) > 230 && ((p >> 8) & 0xff) > 230 && (p & 0xff) > 230;
        };
        int top = image->h, bottom = -1;
        for (int y = 0; y < image->h; y++)
            for (int x = 0; x < image->w; x++)
                if (ink(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(bottom, 0) << "no glyph";
        EXPECT_NEAR((top + bottom) / 2.0, image->h / 2.0, 4) << "ink " << top << ".." << bottom;
        // A bar: a column inked over most of the glyph's height.
        int tallest = 0;
        for (int x = 0; x < image->w; x++) {
            int inked = 0;
            for (int y = top; y <= bottom; y++) inked += ink(x, y);
            tallest = std::max(tallest, inked);
        }
        if (k.bar) {
            EXPECT_GE(tallest, (bottom - top + 1) * 8 / 10) << "the key's bar";
        }
        SDL_FreeSurface(image);
    }
    SDL_FreeSurface(layout);
}

// The picture generator refuses a manifest row that would draw words off
// their place or outside the picture, naming the manifest; a bar written
// as "\|" is a bar of the words.
TEST(KdscreenResources, ThePictureGeneratorRefusesWordsOffTheirPlace)
{
    const struct {
        const char* row;
        const char* refusal;   // nullptr: accepted
    } cases[] = {
        {"look 5 button |<", "a line of the label has no words"},
        {"look 5 button >|", "a line of the label has no words"},
        {"look 5 button Zoom||in", "a line of the label has no words"},
        {"look 5 button \\|<", nullptr},
        {"look 5 notice area=0,0,80x10 Lane", "the area of 5 lies outside its picture"},
        {"look 5 notice area=0,0 Lane", "bad area"},
        {"text 5 0 0 10x10 middle %", "left, centre or right"},
        {"text 5 60 0 10x10 left %", "words of 5 lie outside its picture"},
        {"text 5 0 0 10x10 left", "a text row without words"},
        {"text 5 0 0 10x10 right %", nullptr},
    };
    kdtest::BoardFolder board;   // a folder of its own for the files
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string folder = board.Parent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string manifest = folder + "/images.manifest";
        std::ofstream(manifest) << "folder /img/\n0-1135 p_0000..1135\n" << c.row << "\n";
        const std::string errors = folder + "/res_gen.err";
        std::string command = std::string(KDSCREEN_RES_GEN) + " table '" + manifest + "' '" + folder +
                              "/table.inc' 2>'" + errors + "'";
        int status = std::system(command.c_str());
        std::ifstream in(errors);
        std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.refusal == nullptr) {
            EXPECT_EQ(status, 0) << said;
            continue;
        }
        EXPECT_NE(status, 0);
        EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
        EXPECT_NE(said.find("images.manifest"), std::string::npos) << "names the manifest: " << said;
    }
}

}  // namespace
