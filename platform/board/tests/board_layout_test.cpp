// Laying out a kept board again: what a person changed stays, what is missing
// comes back, and a link where the layout puts a file or a folder is replaced,
// never written through, wherever it points.
#include "board_test_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// Every entry under a folder: a folder's as "/", a link's as "-> TARGET", a file's text.
std::map<std::string, std::string> Tree(const std::string& top)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::string rel = fs::relative(it->path(), top).string();
        if (it->is_symlink()) entries[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) entries[rel] = "/";
        else entries[rel] = Slurp(it->path().string());
    }
    return entries;
}

bool Under(const std::string& rel, const std::string& folder)
{
    return rel.compare(0, folder.size() + 1, folder + "/") == 0;
}

// A laid-out entry of the board and what it is.
struct Entry {
    const std::string& rel;
    bool folder;
    int depth;
};

struct LinkCase {
    const char* name;
    bool programs;                          // laid out with the built programs and pictures
    bool (*replaced)(const Entry& entry);   // which entries become links (none below another)
    bool targetExists;                      // the link points at an outside file or folder (else nothing)
};

bool Leaf(const Entry& e)
{
    return !e.folder && e.rel != "journal.log" && !Under(e.rel, "mnt/blackbox");
}

const LinkCase kLinkCases[] = {
    {"every node a dangling link", false, Leaf, false},
    {"every node a link to an outside file", false, Leaf, true},
    {"every top folder a link to an outside folder", false, [](const Entry& e) { return e.folder && e.depth == 1; },
     true},
    {"folders deep in the board dangling links", false,
     [](const Entry& e) {
         return e.folder && (e.rel == "dev/input" || e.rel == "mnt/mmc/.CONFIG" || e.rel == "mnt/userdata" ||
                             e.rel == "sys/devices/platform" || e.rel == "mnt/blackbox/bin/isp-ini");
     },
     false},
    {"programs, pictures and prompts links to outside files and folders", true,
     [](const Entry& e) {
         const std::string res = "mnt/blackbox/res/lumo_kp2210_zr_800x480";
         if (e.folder) return e.rel == "mnt/blackbox/upgrade";
         return e.rel.rfind("mnt/blackbox/bin/kd", 0) == 0 || Under(e.rel, res + "/img/ai") ||
                Under(e.rel, res + "/pelora/wav/meters");
     },
     true},
};

}  // namespace

TEST(BoardLayout, AKeptBoardKeepsWhatWasChangedAndGetsBackWhatIsMissing)
{
    kdtest::BoardFolder board("");
    ASSERT_TRUE(board.Ok()) << board.Error();
    ASSERT_TRUE(board.WriteFile("/sys/devices/platform/gpadc_iio/gp1data", "1500\n"));
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/Normal/20240501-12h00m00s_N.avi", "recorded"));
    const std::map<std::string, std::string> laid = Tree(board.Root());
    fs::remove(board.Path("/dev/fb0"));
    fs::remove_all(board.Path("/mnt/mmc/.CONFIG"));

    std::string output;
    ASSERT_EQ(board.LayOut(&output), 0) << output;
    EXPECT_EQ(Tree(board.Root()), laid);
}

TEST(BoardLayout, ALinkWhereTheLayoutPutsAnEntryIsReplacedAndNothingOutsideIsWritten)
{
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.name);
        kdtest::BoardFolder board(c.programs ? kdtest::BoardFolder::DefaultBinDir() : "");
        ASSERT_TRUE(board.Ok()) << board.Error();
        const std::map<std::string, std::string> laid = Tree(board.Root());
        const std::string outside = board.Parent() + "/outside";
        fs::create_directory(outside);

        size_t links = 0;
        std::string under;   // the last folder replaced: nothing below it is
        for (const auto& [rel, text] : laid) {
            if (!under.empty() && Under(rel, under)) continue;
            Entry entry{rel, text == "/", static_cast<int>(std::count(rel.begin(), rel.end(), '/')) + 1};
            if (!c.replaced(entry)) continue;
            std::string target = outside + "/" + std::to_string(links++);
            if (c.targetExists && entry.folder) fs::create_directory(target);
            if (c.targetExists && !entry.folder) std::ofstream(target) << "outside\n";
            fs::remove_all(board.Path(rel));
            fs::create_symlink(target, board.Path(rel));
            if (entry.folder) under = rel;
        }
        ASSERT_GT(links, 0u);
        // The port as the unit leaves it when killed: a link to a terminal that is gone.
        if (!c.programs && !fs::is_symlink(board.Path("/dev"))) {
            fs::remove(board.Path("/dev/ttyS4"));
            fs::create_symlink("/dev/pts/1048575", board.Path("/dev/ttyS4"));
        }
        const std::map<std::string, std::string> before = Tree(outside);

        std::string output;
        ASSERT_EQ(board.LayOut(&output), 0) << output;
        EXPECT_EQ(Tree(outside), before) << "written outside the board";
        std::map<std::string, std::string> after = Tree(board.Root());
        for (const auto& [rel, text] : laid) {
            if (rel == "journal.log") continue;
            EXPECT_EQ(after[rel], text) << rel;
        }
    }
}
