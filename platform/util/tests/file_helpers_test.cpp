// The allocator and the file helpers, on board paths.
#include "harness.h"
#include "platform_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

// Exercises the file helpers with board paths and uses board.Path to look at the real file behind
// each one. Every fixture test gets a BoardFolder of its own, so files left by one test do not
// reach the next. The helpers report 1 for success and 0 for failure. The allocator test at the
// end needs no board and checks the blocks byte by byte.
class FileHelpersTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board.Ok()) << board.Error(); }
    kdtest::BoardFolder board;
};

TEST_F(FileHelpersTest, ReadValueTakesADecimalIntegerOnly)
{
    const struct {
        const char* text;   // null: no file
        int ok;
        // Text after the digits is accepted, so "3000 extra" gives 3000, while 99999999999 does
        // not fit an int and is refused rather than clipped.
        int value;
    } cases[] = {
        {"42\n", 1, 42}, {"-7", 1, -7}, {"  12 \n", 1, 12}, {"3000 extra", 1, 3000}, {"2147483647", 1, 2147483647},
        {"abc", 0, 0},   {"", 0, 0},    {"99999999999", 0, 0}, {nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        const char* path = "/mnt/mmc/.CONFIG/value.txt";
        // Clears the previous row's file; otherwise the null row would read old text.
        fs::remove(board.Path(path));
        if (c.text) board.WriteFile(path, c.text);
        // No row expects this number, so a helper that stored 0 on failure would be noticed.
        int value = -12345;
        EXPECT_EQ(ReadValueFromPath(path, &value), c.ok) << (c.text ? c.text : "(no file)");
        EXPECT_EQ(value, c.ok ? c.value : -12345) << "untouched on failure";
    }
}

TEST_F(FileHelpersTest, WriteValueWritesDecimalTextThatReadsBack)
{
    ASSERT_EQ(WriteValueToPath("/mnt/userdata/level", -3, true), 1);
    EXPECT_EQ(board.ReadFile("/mnt/userdata/level"), "-3\n");
    int value = 0;
    ASSERT_EQ(ReadValueFromPath("/mnt/userdata/level", &value), 1);
    EXPECT_EQ(value, -3);
    // The third argument is left out here; the file already exists, so this checks replacement and
    // not creation.
    ASSERT_EQ(WriteValueToPath("/mnt/userdata/level", 7), 1) << "rewritten, not appended";
    EXPECT_EQ(board.ReadFile("/mnt/userdata/level"), "7\n");

    // A kernel node is only written when it is there.
    EXPECT_EQ(WriteValueToPath("/sys/class/node", 1, false), 0);
    EXPECT_FALSE(fs::exists(board.Path("/sys/class/node")));
    EXPECT_EQ(WriteValueToPath("/no/such/folder/file", 1, true), 0);
}

TEST_F(FileHelpersTest, ExistsTouchAndRemoveWorkOnTheBoardFile)
{
    const char* path = "/mnt/mmc/.CONFIG/debug.txt";
    // TouchFile creates the file but not its folder, as the /mnt/none/x call below shows.
    fs::create_directories(board.Path("/mnt/mmc/.CONFIG"));
    EXPECT_EQ(ExistsFile(path), 0);
    EXPECT_EQ(RemoveFile(path), 0);
    ASSERT_EQ(TouchFile(path), 1);
    EXPECT_TRUE(fs::is_regular_file(board.Path(path)));
    EXPECT_EQ(fs::file_size(board.Path(path)), 0u);
    EXPECT_EQ(ExistsFile(path), 1);

    // Touching again keeps the content and renews the time.
    board.WriteFile(path, "5\n");
    // Sets access and modification time to 1000 seconds after the epoch, so a renewed time is
    // plainly later and the test need not sleep.
    struct timespec old[2] = {{1000, 0}, {1000, 0}};
    utimensat(AT_FDCWD, board.Path(path).c_str(), old, 0);
    ASSERT_EQ(TouchFile(path), 1);
    EXPECT_EQ(board.ReadFile(path), "5\n");
    struct stat info;
    ASSERT_EQ(stat(board.Path(path).c_str(), &info), 0);
    EXPECT_GT(info.st_mtim.tv_sec, 1000);

    EXPECT_EQ(RemoveFile(path), 1);
    EXPECT_EQ(ExistsFile(path), 0);
    EXPECT_EQ(TouchFile("/mnt/none/x"), 0);
    EXPECT_EQ(ExistsFile(nullptr), 0);
}

TEST(PlatformAllocator, GivesZeroedBlocksOfTheAskedSize)
{
    // A size of zero gives null, so a caller cannot take null as a sign of exhausted memory
    // without checking the size.
    EXPECT_EQ(bbMemAlloc(0), nullptr);
    for (size_t size : {1u, 380u, 1024u, 49152u}) {
        unsigned char* block = static_cast<unsigned char*>(bbMemAlloc(size));
        ASSERT_NE(block, nullptr);
        size_t nonZero = 0;
        // Counting the non-zero bytes leaves one expectation per block instead of up to 49152.
        for (size_t i = 0; i < size; ++i) nonZero += block[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        memset(block, 0xAB, size);   // the whole block is ours (checked under the sanitizers)
        bbMemFree(block);
    }
    // Freeing null must be harmless.
    bbMemFree(nullptr);
}
