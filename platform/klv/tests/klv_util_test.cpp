// The utility library's small helpers: text, directories, attributes, the INI
// reader, the recording metadata and the preallocated-file mode.
#include "klv_util.h"
#include "klv_avi_meta.h"
#include "media_sim.h"
#include "vflist.h"

#include "harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the utility helpers one by one: text and memory functions directly, file functions
// against a board folder on the host, and the simulation's command and log channel. The fixture
// gives each test a fresh board folder and resets the simulation, then the test writes small
// inputs below board paths and reads the answers through the library. Simulation commands are
// files that are sent first and take effect when they are polled. Tests that touch no files do
// without the fixture.
class KlvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        board_ = std::make_unique<kdtest::BoardFolder>();
        if (!board_->Ok()) GTEST_SKIP() << "SKIPPED LOUDLY: no board folder: " << board_->Error();
        mediasim::Reset();
    }
    void Write(const std::string& boardPath, const std::string& bytes)
    {
        std::ofstream(board_->Path(boardPath), std::ios::binary) << bytes;
    }
    std::unique_ptr<kdtest::BoardFolder> board_;
};

TEST(KlvText, StrrstrFindsTheLastOccurrence)
{
    struct Case {
        const char* text;
        const char* sub;
        int at;   // -1: none
    };
    // The offsets are those of the last match: "tmp/tmp.tmp" holds the text at 0, 4 and 8, and 8
    // is wanted. An empty search text matches at the very end, so "abc" gives 3.
    const Case cases[] = {{"/mnt/mmc/Normal/x_N.tmp", "tmp", 20}, {"tmp/tmp.tmp", "tmp", 8}, {"abc", "tmp", -1},
                          {"tm", "tmp", -1},                     {"", "tmp", -1},         {"abc", "", 3}};
    for (const Case& c : cases) {
        const char* found = KLV_strrstr(c.text, c.sub);
        EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.at) << c.text << " / " << c.sub;
    }
    char name[] = "/mnt/mmc/Normal/20240102-12h00m00s_N.tmp";
    char* at = KLV_strrstr(name, "tmp");
    ASSERT_NE(at, nullptr);
    // The replacement is as long as the match, so the string's own terminator stays in place and
    // none is copied.
    memcpy(at, "avi", 3);
    EXPECT_STREQ(name, "/mnt/mmc/Normal/20240102-12h00m00s_N.avi");
    EXPECT_EQ(KLV_strrstr(static_cast<const char*>(nullptr), "x"), nullptr);
}

TEST(KlvText, SnprintfAlwaysTerminatesAndTellsTheFullLength)
{
    char buffer[8];
    // The filler has no zero byte, so a missing terminator would show in the comparison.
    memset(buffer, 'Z', sizeof buffer);
    // "/mnt/mmc/Normal" has 15 characters, but 8 bytes hold 7 of them and the terminator. A result
    // not below the buffer size therefore tells the caller that the text was cut.
    EXPECT_EQ(KLV_snprintf(buffer, sizeof buffer, "%s/%s", "/mnt/mmc", "Normal"), 15);
    EXPECT_STREQ(buffer, "/mnt/mm");
    EXPECT_EQ(KLV_snprintf(buffer, sizeof buffer, "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
}

TEST(KlvMemory, BlocksAreZeroFilled)
{
    auto* block = static_cast<unsigned char*>(KLV_Malloc(1024, 0, -1, "test", __LINE__, __func__));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(block[i], 0);
    KLV_Free(block, 0);
    // A request for zero bytes is answered with null, so null does not always mean that memory ran
    // out.
    EXPECT_EQ(KLV_Malloc(0, 0, -1, "test", __LINE__, __func__), nullptr);
}

TEST_F(KlvTest, DirectoryListsEveryEntryAndAttributesTellFoldersFromFiles)
{
    mkdir(board_->Path("/mnt/mmc/Normal").c_str(), 0755);
    Write("/mnt/mmc/Normal/a_N.avi", "12345");
    mkdir(board_->Path("/mnt/mmc/Normal/sub").c_str(), 0755);
    KLV_DIR* dir = KLV_FileOpenDir("/mnt/mmc/Normal");
    ASSERT_NE(dir, nullptr);
    std::set<std::string> names;
    while (const char* name = KLV_FileReadDir(dir)) names.insert(name);
    EXPECT_EQ(KLV_FileCloseDir(dir), 0);
    // A set, because the order of directory entries is not fixed. The entries "." and ".." are
    // delivered too, so callers have to skip them themselves.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a_N.avi", "sub"}));
    EXPECT_EQ(KLV_FileOpenDir("/mnt/mmc/Nowhere"), nullptr);

    KLV_FILE_ATTR attr{};
    ASSERT_EQ(KLV_GetFileAttr("/mnt/mmc/Normal/a_N.avi", &attr), 0);
    EXPECT_EQ(attr.type, KLV_FILE_TYPE_FILE);
    EXPECT_EQ(attr.size, 5u);
    ASSERT_EQ(KLV_GetFileAttr("/mnt/mmc/Normal/sub", &attr), 0);
    EXPECT_EQ(attr.type, KLV_FILE_TYPE_DIR);
    // A missing file gives a negative result, and attr is not looked at afterwards.
    EXPECT_LT(KLV_GetFileAttr("/mnt/mmc/Normal/none", &attr), 0);
}

TEST_F(KlvTest, IniReaderGivesPairsAndSkipsTheRest)
{
    std::string longValue(200, 'v');
    // Ten lines, each for one rule: comment, section, blanks around the equals sign, empty line,
    // carriage return, text without a pair, tab before the equals sign, missing key, a value that
    // is too long, and a last line without a line end.
    Write("/tmp/isp-config.ini", "# tuning index\n"
                                 "[files]\n"
                                 "NORMAL = /mnt/blackbox/bin/isp-ini/linear/normal.bin\n"
                                 "\n"
                                 "TIMELAPSE=/x/timelapse.bin\r\n"
                                 "no pair here\n"
                                 "  NORMAL_NV\t=  night.bin  \n"
                                 "= no key\n"
                                 "LONG=" + longValue + "\n"
                                 "OPD = last");
    KLVUTIL_INI* ini = KLVUtil_INIOpen("/tmp/isp-config.ini");
    ASSERT_NE(ini, nullptr);
    struct Line {
        int result;
        std::string key, value;
    };
    // 1 is a pair, 0 a line to skip and -1 the end, so a caller has to go on after 0 and stop only
    // at -1. The 200-character value is cut to fit its buffer with the terminator.
    const std::vector<Line> expected = {{0, "", ""},
                                        {0, "", ""},
                                        {1, "NORMAL", "/mnt/blackbox/bin/isp-ini/linear/normal.bin"},
                                        {0, "", ""},
                                        {1, "TIMELAPSE", "/x/timelapse.bin"},
                                        {0, "", ""},
                                        {1, "NORMAL_NV", "night.bin"},
                                        {0, "", ""},
                                        {1, "LONG", std::string(KLVUTIL_INI_TEXT_MAX - 1, 'v')},
                                        {1, "OPD", "last"},
                                        {-1, "", ""}};
    for (const Line& l : expected) {
        // Not preset, yet compared after every call: the reader must write both strings for
        // skipped lines and at the end too.
        char key[KLVUTIL_INI_TEXT_MAX], value[KLVUTIL_INI_TEXT_MAX];
        EXPECT_EQ(KLVUtil_INIParseLine(ini, key, value), l.result) << l.key;
        EXPECT_EQ(key, l.key);
        EXPECT_EQ(value, l.value);
    }
    EXPECT_EQ(KLVUtil_INIClose(ini), 0);
    EXPECT_EQ(KLVUtil_INIOpen("/tmp/missing.ini"), nullptr);
}

// A minimal recording head: RIFF, an empty hdrl list and the metadata chunk.
std::string RecordingHead(bool withMetadata)
{
    // Writes the number with its lowest byte first, as RIFF sizes are stored: 4 becomes the bytes
    // 4, 0, 0, 0.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // Tag, slots and 8 more zero bytes. The extra bytes let the test notice a write that runs past
    // the last slot.
    std::string meta = std::string(KLV_AVI_META_TAG) + std::string(KLVUTIL_META_SLOTS + 8, '\0');
    // A list's size counts its four-letter type, so 4 stands for a list with nothing in it.
    std::string body = "AVI LIST" + le32(4) + "hdrl";
    if (withMetadata) body += "JUNK" + le32(static_cast<uint32_t>(meta.size())) + meta;
    body += "LIST" + le32(4) + "movi";
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

TEST_F(KlvTest, MetadataSlotsRoundTripAndOnlyInsideTheirChunk)
{
    Write("/mnt/mmc/rec.avi", RecordingHead(true));
    Write("/mnt/mmc/plain.avi", RecordingHead(false));
    Write("/mnt/mmc/text.txt", "not a recording at all");
    EXPECT_EQ(KLVUtil_MetaDataRead("/mnt/mmc/rec.avi", 1), 0);
    EXPECT_EQ(KLVUtil_MetaDataUpdate("/mnt/mmc/rec.avi", 1, 0x32), 0);
    EXPECT_EQ(KLVUtil_MetaDataUpdate("/mnt/mmc/rec.avi", 15, 0xff), 0);
    EXPECT_EQ(KLVUtil_MetaDataRead("/mnt/mmc/rec.avi", 1), 0x32);
    // Slot 15 returns 255 and not -1, so a stored 0xff cannot be confused with the error answer.
    EXPECT_EQ(KLVUtil_MetaDataRead("/mnt/mmc/rec.avi", 15), 0xff);
    EXPECT_EQ(KLVUtil_MetaDataRead("/mnt/mmc/rec.avi", 0), 0);
    // The tag and the chunk around the slots are untouched.
    std::ifstream in(board_->Path("/mnt/mmc/rec.avi"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Builds the expected file from a fresh head with just the two slots changed and compares all
    // bytes, so a stray write anywhere in the file is noticed.
    EXPECT_EQ(bytes, [] {
        std::string b = RecordingHead(true);
        size_t slots = b.find(KLV_AVI_META_TAG) + KLV_AVI_META_SLOT_OFFSET;
        b[slots + 1] = 0x32;
        b[slots + 15] = static_cast<char>(0xff);
        return b;
    }());
    // A recording without the chunk, a file of another kind and a missing file are refused alike,
    // for reading and for writing.
    for (const char* path : {"/mnt/mmc/plain.avi", "/mnt/mmc/text.txt", "/mnt/mmc/missing.avi"}) {
        EXPECT_EQ(KLVUtil_MetaDataRead(path, 1), -1) << path;
        EXPECT_EQ(KLVUtil_MetaDataUpdate(path, 1, 1), -1) << path;
    }
    // Valid slots run from 0 to KLVUTIL_META_SLOTS - 1; this is the first index past the end, and
    // the next check uses the one before the start.
    EXPECT_EQ(KLVUtil_MetaDataRead("/mnt/mmc/rec.avi", KLVUTIL_META_SLOTS), -1);
    EXPECT_EQ(KLVUtil_MetaDataUpdate("/mnt/mmc/rec.avi", -1, 1), -1);
}

TEST_F(KlvTest, PreallocatedFileModeComesFromTheEnvironment)
{
    struct Case {
        const char* value;
        int mode;
    };
    // An unset variable, an empty one and one that is no number all mean mode 0. The value changes
    // between calls, so it has to be read anew on each call.
    for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"2", 2}, Case{"3", 3}, Case{"x", 0}}) {
        if (c.value) setenv("KLV_VFLIST_MODE", c.value, 1);
        else unsetenv("KLV_VFLIST_MODE");
        EXPECT_EQ(vflist_supported(0), c.mode) << (c.value ? c.value : "(unset)");
    }
    // The environment belongs to the whole process; a value left here would reach the tests that
    // run later.
    unsetenv("KLV_VFLIST_MODE");
}

TEST_F(KlvTest, PreallocatedListMakesTheFoldersAndKnowsTheirSizes)
{
    VFLIST_STORAGE storage{};
    snprintf(storage.mountPath[0], sizeof storage.mountPath[0], "/mnt/mmc");
    snprintf(storage.mountPath[1], sizeof storage.mountPath[1], "/mnt/mmc1");
    // Parking has no fixed size but must get its folder all the same.
    const VFLIST_FOLDER folders[] = {{1, "Normal", 98795520}, {2, "Event", 32931840}, {4, "Motion", 32931840},
                                     {8, "Camcorder", 32931840}, {64, "Parking", 0}};
    ASSERT_EQ(vflist_open(&storage, 1, folders, 5, "avi"), 0);
    for (const char* f : {"/mnt/mmc/Normal", "/mnt/mmc/Parking", "/mnt/mmc1/Event"}) {
        struct stat info;
        EXPECT_EQ(stat(board_->Path(f).c_str(), &info), 0) << f;
    }
    EXPECT_EQ(vflist_fixed_size("/mnt/mmc/Normal/20240102-12h00m00s_N.tmp"), 98795520u);
    EXPECT_EQ(vflist_fixed_size("/mnt/mmc1/Camcorder/x.tmp"), 32931840u);
    // The size belongs to files directly in a listed folder. A subfolder does not count, and
    // neither does NormalX, which merely begins with a listed name.
    EXPECT_EQ(vflist_fixed_size("/mnt/mmc/Normal/sub/x.tmp"), 0u);
    EXPECT_EQ(vflist_fixed_size("/mnt/mmc/NormalX/x.tmp"), 0u);
    EXPECT_EQ(vflist_close(), 0);
    // Closing forgets the folders: a path that had a size before now gives 0.
    EXPECT_EQ(vflist_fixed_size("/mnt/mmc/Normal/x.tmp"), 0u);
}

TEST_F(KlvTest, ControlCommandsAreTakenOnceAndInOrder)
{
    ASSERT_EQ(SendMediaSimCommand("fail QMRBB_Start"), 1);
    ASSERT_EQ(SendMediaSimCommand("motion 0 12"), 1);
    ASSERT_EQ(SendMediaSimCommand("motion 1 13"), 1);
    ASSERT_EQ(SendMediaSimCommand("card-full /mnt/mmc on"), 1);
    ASSERT_EQ(SendMediaSimCommand("bad 2 4"), 1);
    mediasim::Poll();
    // The second poll finds nothing new. If it took the commands again, there would be four motion
    // events below and not two.
    mediasim::Poll();
    EXPECT_TRUE(mediasim::TakeFailure("QMRBB_Start"));
    // A forced failure is used up by the first call that asks for it.
    EXPECT_FALSE(mediasim::TakeFailure("QMRBB_Start"));
    std::vector<mediasim::Event> events = mediasim::TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    // The arguments come without the command word and in the order sent.
    EXPECT_EQ(events[0].args, (std::vector<std::string>{"0", "12"}));
    EXPECT_EQ(events[1].args, (std::vector<std::string>{"1", "13"}));
    EXPECT_TRUE(mediasim::CardFull("/mnt/mmc"));
    EXPECT_FALSE(mediasim::CardFull("/mnt/mmc1"));
    int bad = 0;
    // In "bad 2 4" the second number selects who gets the value and the first is the value itself,
    // so asking with 1 finds nothing and leaves it in place for 4.
    EXPECT_FALSE(mediasim::TakeForcedBad(1, &bad));
    EXPECT_TRUE(mediasim::TakeForcedBad(4, &bad));
    EXPECT_EQ(bad, 2);
    // The command files are gone once taken.
    DIR* dir = opendir(MediaSimControlDir().c_str());
    ASSERT_NE(dir, nullptr);
    int left = 0;
    while (struct dirent* e = readdir(dir)) left += e->d_name[0] != '.';
    closedir(dir);
    EXPECT_EQ(left, 0);
}

// The simulated card states and the call log belong to the board they were
// set on: a test on the next board of the same process meets neither.
TEST_F(KlvTest, SimulationStateAndCallLogStayWithTheirBoard)
{
    for (const char* command : {"card-removed /mnt/mmc on", "card-full /mnt/mmc on", "need-format /mnt/mmc on",
                                "card-size /mnt/mmc 4096", "fail QMRBB_Start", "bad 2", "motion 0 12"})
        ASSERT_EQ(SendMediaSimCommand(command), 1) << command;
    mediasim::Poll();
    // Shows that the commands took effect on the first board; without this, the false answers
    // further down would prove nothing.
    ASSERT_TRUE(mediasim::CardRemoved("/mnt/mmc"));
    MediaSimLog("first board");

    // The old board is destroyed before the new one is built. A plain assignment would create the
    // second while the first still exists.
    board_.reset();
    board_ = std::make_unique<kdtest::BoardFolder>();
    ASSERT_TRUE(board_->Ok()) << board_->Error();
    MediaSimLog("second board");
    EXPECT_EQ(MediaSimReadLog(), std::vector<std::string>{"second board"});
    EXPECT_FALSE(mediasim::CardRemoved("/mnt/mmc"));
    EXPECT_FALSE(mediasim::CardFull("/mnt/mmc"));
    EXPECT_FALSE(mediasim::CardNeedsFormat("/mnt/mmc"));
    // 0 means that no size is set, so the 4096 of the first board is gone.
    EXPECT_EQ(mediasim::CardSize("/mnt/mmc"), 0u);
    EXPECT_FALSE(mediasim::TakeFailure("QMRBB_Start"));
    int bad = 0;
    EXPECT_FALSE(mediasim::TakeForcedBad(1, &bad));
    EXPECT_TRUE(mediasim::TakeEvents().empty());
}

}  // namespace
