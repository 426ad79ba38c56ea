// The thumbnail store of the list's thumbnail view: six tiles of 268 x 160,
// each filled once per recording path, a black tile for a recording without
// a readable picture, and the refusals around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "harness.h"
#include "thumb.h"

namespace {

int s_fetches = 0;

int CountingFetch(THUMB_READER* reader, const char* path, THUMB_TILE* tile)
{
    s_fetches++;
    return thumb_file_fetch(reader, path, tile);
}

bool Black(const THUMB_TILE* t)
{
    for (int i = 0; i < t->width * t->height * 3; i++)
        if (t->buffer[i] != 0) return false;
    return true;
}

TEST(Thumbnails, SixTilesEachReadOncePerPathAndBlackWhenUnreadable)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    std::string why;
    if (!CorpusEncoderAvailable(&why)) GTEST_SKIP() << "SKIPPED LOUDLY: no encoder: " << why;
    ThumbSetFetch(CountingFetch);
    EXPECT_EQ(GetThumbList(0, "/x"), -1) << "not open yet";
    ThumbInit(6, 268, 160);
    ThumbInit(3, 10, 10);   // a second open keeps the first store
    std::vector<std::string> paths;
    for (int i = 0; i < 6; i++) {
        std::string path = "/mnt/mmc/Normal/20240102-03h0" + std::to_string(i) + "m00s_N.avi";
        board.WriteFile(path, "");
        CorpusOptions o;
        o.frames = 3;
        CorpusRecording written;
        std::string error;
        ASSERT_EQ(CorpusWrite(o, board.Path(path), path, &written, &error), 1) << error;
        paths.push_back(path);
    }
    paths[4] = "/mnt/mmc/Normal/20240102-03h09m00s_N.avi";   // no such file
    for (int i = 0; i < 6; i++) {
        const THUMB_TILE* t = GetThumbTile(i);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, 268);
        EXPECT_EQ(t->height, 160);
        EXPECT_EQ(t->status, -1);
        EXPECT_EQ(GetThumbList(i, paths[i].c_str()), 1) << i << ": a failed read still counts as read";
        EXPECT_EQ(Black(t), i == 4) << i;
    }
    EXPECT_EQ(s_fetches, 6);
    for (int i = 0; i < 6; i++) GetThumbList(i, paths[i].c_str());
    EXPECT_EQ(s_fetches, 6) << "the same paths are not read again";
    GetThumbList(0, paths[1].c_str());
    EXPECT_EQ(s_fetches, 7) << "another path in a tile is read";
    EXPECT_EQ(GetThumbTile(6), nullptr);
    EXPECT_EQ(GetThumbList(6, paths[0].c_str()), -1);
    EXPECT_EQ(GetThumbList(0, nullptr), -1);
    // A path too long for the tile's block is read each time rather than cut.
    std::string longPath = "/mnt/mmc/" + std::string(150, 'd') + "/20240102-03h00m00s_N.avi";
    EXPECT_EQ(GetThumbList(1, longPath.c_str()), 1);
    EXPECT_EQ(GetThumbList(1, longPath.c_str()), 1);
    EXPECT_EQ(s_fetches, 9);
    EXPECT_STREQ(GetThumbTile(1)->path, "");
    ThumbListClear();
    GetThumbList(2, paths[2].c_str());
    EXPECT_EQ(s_fetches, 10) << "a cleared store reads again";
    ThumbDeInit();
    EXPECT_EQ(GetThumbTile(0), nullptr);
    ThumbDeInit();   // closed twice: only logged
    ThumbSetFetch(nullptr);
}

}  // namespace
