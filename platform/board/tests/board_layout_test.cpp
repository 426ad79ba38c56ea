// Laying out a kept board again: what a person changed stays, what is missing
// comes back, a link, a hard link, a FIFO or a socket where the layout puts a
// file or a folder is replaced, never written through, wherever it leads,
// and a pulled card stays pulled. The scripts' own arguments are checked
// before they do anything.
#include "board_test_util.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

#include "hw_sim.h"

namespace fs = std::filesystem;

namespace {

// Every entry under a folder: a folder's as "/", a link's as "-> TARGET", a
// FIFO's or socket's as its kind, a file's text (a long one's size and hash),
// and, when `names` is set, whether the file has more than one name.
std::map<std::string, std::string> Tree(const std::string& top, bool names = true)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::string rel = fs::relative(it->path(), top).string();
        struct stat s;
        if (lstat(it->path().c_str(), &s) != 0) continue;
        if (S_ISLNK(s.st_mode)) entries[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (S_ISDIR(s.st_mode)) entries[rel] = "/";
        else if (S_ISFIFO(s.st_mode)) entries[rel] = "(a FIFO)";
        else if (S_ISSOCK(s.st_mode)) entries[rel] = "(a socket)";
        else if (!S_ISREG(s.st_mode)) entries[rel] = "(a device)";
        else {
            std::string text = Slurp(it->path().string());
            if (text.size() > 200)
                text = std::to_string(text.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(text));
            entries[rel] = text + (names && s.st_nlink > 1 ? " (hard-linked)" : "");
        }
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

// What stands at a path of the layout in place of what the layout makes there.
enum class Stranger { HardLink, Fifo, Socket };

struct StrangerCase {
    const char* name;
    const char* rel;   // a path of the layout; nullptr: the first of the screens' pictures
    Stranger kind;
};

const StrangerCase kStrangerCases[] = {
    {"a hard link to an outside file at the frame buffer", "dev/fb0", Stranger::HardLink},
    {"a hard link to an outside file at the supply ADC", "sys/devices/platform/gpadc_iio/gp1data", Stranger::HardLink},
    {"a hard link to an older outside file at a picture", nullptr, Stranger::HardLink},
    {"a hard link to an outside file at a program", "mnt/blackbox/bin/kdmain", Stranger::HardLink},
    {"a FIFO at the frame buffer", "dev/fb0", Stranger::Fifo},
    {"a FIFO at the card's partition", "dev/mmcblk0p1", Stranger::Fifo},
    {"a FIFO at a picture", nullptr, Stranger::Fifo},
    {"a FIFO where the card's service folder goes", "mnt/mmc/.CONFIG", Stranger::Fifo},
    {"a socket at the touch node", "dev/input/event0", Stranger::Socket},
    {"a socket at the GPS port", "dev/ttyS4", Stranger::Socket},
};

// Runs a script with its output and errors kept apart; its exit status.
int RunScript(const std::vector<std::string>& argv, const std::string& folder, std::string* out, std::string* err)
{
    const std::string outPath = folder + "/script.out", errPath = folder + "/script.err";
    int status = InChild([&] {
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    });
    *out = Slurp(outPath);
    *err = Slurp(errPath);
    return status;
}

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

TEST(BoardLayout, AHardLinkAFifoOrASocketWhereTheLayoutPutsAnEntryIsReplacedAndNothingOutsideIsWritten)
{
    kdtest::BoardFolder board(kdtest::BoardFolder::DefaultBinDir());
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::map<std::string, std::string> laid = Tree(board.Root());
    std::string picture;
    for (const auto& [rel, text] : laid)
        if (picture.empty() && rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".png") == 0) picture = rel;
    ASSERT_FALSE(picture.empty()) << "no picture laid out";
    const std::string outside = board.Parent() + "/outside";
    fs::create_directory(outside);

    int number = 0;
    for (const StrangerCase& c : kStrangerCases) {
        SCOPED_TRACE(c.name);
        const std::string rel = c.rel != nullptr ? c.rel : picture;
        const std::string path = board.Path(rel);
        fs::remove_all(path);
        if (c.kind == Stranger::HardLink) {
            // Older than every copy of the build, so that no "newer" check spares it.
            const std::string target = outside + "/" + std::to_string(number++);
            std::ofstream(target) << "outside\n";
            const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), old, 0), 0);
            ASSERT_EQ(link(target.c_str(), path.c_str()), 0) << strerror(errno);
        } else if (c.kind == Stranger::Fifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << strerror(errno);
        } else {
            ASSERT_EQ(mknod(path.c_str(), S_IFSOCK | 0644, 0), 0) << strerror(errno);
        }
        const std::map<std::string, std::string> before = Tree(outside, false);

        std::string output;
        ASSERT_EQ(board.LayOut(&output), 0) << output;
        EXPECT_EQ(Tree(outside, false), before) << "written outside the board";
        std::map<std::string, std::string> after = Tree(board.Root());
        for (const auto& [entry, text] : laid) {
            if (entry == rel || Under(entry, rel)) {
                EXPECT_EQ(after[entry], text) << entry;
            }
        }
    }
    std::map<std::string, std::string> after = Tree(board.Root());
    for (const auto& [rel, text] : laid) {
        if (rel == "journal.log") continue;
        EXPECT_EQ(after[rel], text) << rel;
    }
}

// The card's nodes say whether a card is in: a layout of the kept board
// leaves a pulled card pulled and an inserted card's nodes as they are.
TEST(BoardLayout, APulledCardStaysPulledAndAnInsertedCardKeepsItsNodes)
{
    kdtest::BoardFolder board("");
    ASSERT_TRUE(board.Ok()) << board.Error();
    hw::CardModel withoutPartition;
    withoutPartition.partitionNode = false;
    const struct {
        const char* name;
        std::function<bool()> change;
        bool partition;   // dev/mmcblk0p1 is there
        bool disk;        // dev/mmcblk0 is there
        const char* detect;
    } cases[] = {
        {"pulled", [] { return hw::RemoveCard(0, false); }, false, false, "removed\n"},
        {"put back without a partition", [&] { return hw::InsertCard(0, withoutPartition, false); }, false, true,
         "inserted\n"},
        {"put back", [] { return hw::InsertCard(0, hw::CardModel(), false); }, true, true, "inserted\n"},
        {"pulled by hand",
         [&] {
             return fs::remove(board.Path("/dev/mmcblk0p1")) && fs::remove(board.Path("/dev/mmcblk0")) &&
                    board.WriteFile("/sys/devices/platform/soc/sdc0/sunxi_insert", "none\n");
         },
         false, false, "none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change());
        const std::map<std::string, std::string> before = Tree(board.Root());
        std::string output;
        ASSERT_EQ(board.LayOut(&output), 0) << output;
        std::map<std::string, std::string> after = Tree(board.Root());
        after.erase("journal.log");
        std::map<std::string, std::string> expected = before;
        expected.erase("journal.log");
        EXPECT_EQ(after, expected);
        EXPECT_EQ(fs::exists(board.Path("/dev/mmcblk0p1")), c.partition);
        EXPECT_EQ(fs::exists(board.Path("/dev/mmcblk0")), c.disk);
        EXPECT_EQ(board.ReadFile("/sys/devices/platform/soc/sdc0/sunxi_insert"), c.detect);
    }
}

// The scripts' arguments, checked before anything is installed, built or
// laid out: each script runs from a copy of the tree whose installer and
// build stand-ins only say that they were reached.
TEST(BoardScripts, AnArgumentTheyCannotTakeIsNamedInOneLineAndTheHelpEndsWithZero)
{
    kdtest::BoardFolder board("");
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string top = board.Parent() + "/tree";
    fs::create_directories(top + "/scripts");
    for (const char* script : {"run.sh", "board-layout.sh"})
        fs::copy_file(std::string(KD_SOURCE_DIR) + "/scripts/" + script, top + "/scripts/" + script);
    for (const char* standIn : {"install-deps.sh", "build.sh"}) {
        std::ofstream(top + "/scripts/" + standIn) << "#!/bin/sh\necho \"" << standIn << " reached\" >&2\nexit 1\n";
        fs::permissions(top + "/scripts/" + standIn, fs::perms::owner_all);
    }
    const std::string run = top + "/scripts/run.sh", layout = top + "/scripts/board-layout.sh";
    const struct {
        std::vector<std::string> argv;
        int status;
        const char* says;   // its one line on standard error begins so; nullptr: the help
        std::vector<const char*> options;   // the help describes each on a line of its own
    } cases[] = {
        {{run, "--board"}, 2, "run.sh: --board needs a folder", {}},
        {{run, "--board", ""}, 2, "run.sh: --board needs a folder", {}},
        {{run, "--board", "--fresh"}, 2, "run.sh: --board needs a folder", {}},
        {{run, "--frsh"}, 2, "run.sh: unknown option --frsh", {}},
        {{run, "board"}, 2, "run.sh: unknown option board", {}},
        {{run, "-h"}, 0, nullptr, {"--fresh", "--board"}},
        {{run, "--help"}, 0, nullptr, {"--fresh", "--board"}},
        {{layout}, 2, "board-layout: no board folder given", {}},
        {{layout, board.Root(), "--bin"}, 2, "board-layout: --bin needs a folder", {}},
        {{layout, board.Root(), "--bin", "--fresh"}, 2, "board-layout: --bin needs a folder", {}},
        {{layout, board.Root(), "--frsh"}, 2, "board-layout: unknown option --frsh", {}},
        {{layout, board.Root(), "other"}, 2, "board-layout: one board folder only", {}},
        {{layout, "-h"}, 0, nullptr, {"--fresh", "--bin"}},
    };
    for (const auto& c : cases) {
        std::string words;
        for (size_t i = 1; i < c.argv.size(); i++) words += " '" + c.argv[i] + "'";
        SCOPED_TRACE(fs::path(c.argv[0]).filename().string() + words);
        std::string out, err;
        EXPECT_EQ(RunScript(c.argv, board.Parent(), &out, &err), c.status) << out << err;
        if (c.says != nullptr) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(err.rfind(c.says, 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(out.rfind("usage: ", 0), 0u) << out;
            for (const char* option : c.options)
                EXPECT_TRUE(std::regex_search(out, std::regex("\n +" + std::string(option) + "[^\n]* {2,}[a-z]")))
                    << option << " has no line of its own\n" << out;
        }
    }
}
