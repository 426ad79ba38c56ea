// The overlay line from the user data and the recorder record, and the
// choice of the image-sensor tuning files, on a simulated board.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "harness.h"
#include "media_sim.h"
#include "qmrbb.h"
#include "record.h"
#include "record_option.h"
#include "record_vvr.h"
#include "test_main.h"

namespace {

// Tests set the recorder's inputs, which are the user data, the shared record and the option
// files, then build one overlay line and compare its text. The inputs stay in the recorder between
// calls, so they must be set before the line is made.
class RecordOsd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        RecordLogInit();
        RECORD_VVR_DebugInit();
        // No rear camera is connected at the start, which is why lines read 1CH until a test
        // changes rearConnect.
        int rear[KDCAPTURE_REAR_MAX] = {0, 0, 0};
        RecordSetDefaultInfo(rear, 0);
    }
    // The 64-byte user data of the controller.
    static void UserData(int validSpeed, int speed, int muted, int modeTag)
    {
        // Bytes left at zero mean no valid speed, microphone on and the STD tag. The supply is a
        // 16-bit value in tenths of a volt at offset 26, so 126 prints as 12.60V, and byte 28
        // prints as 35'C.
        unsigned char data[RECORD_USER_DATA_SIZE];
        memset(data, 0, sizeof(data));
        data[4] = 64;
        data[5] = static_cast<unsigned char>(validSpeed ? 0x04 : 0);
        uint16_t volts = 126;
        memcpy(data + 26, &volts, sizeof(volts));
        data[28] = 35;
        data[47] = static_cast<unsigned char>(speed);
        data[61] = static_cast<unsigned char>(muted);
        data[62] = static_cast<unsigned char>(modeTag);
        RecordUserDataSet(data, sizeof(data));
    }
    // The size is only what the callee is told; the real buffer holds 256 bytes, so a caller must
    // not pass more.
    static std::string Line(int shortForm, int tempOn, int offReason, int size = 256)
    {
        char buffer[256];
        // The filler leaves no zero byte in the buffer, so the returned string ends correctly only
        // if the callee terminates its text.
        memset(buffer, 'x', sizeof(buffer));
        RECORD_OSD_MakeString(buffer, size, shortForm, 0, tempOn, offReason);
        return buffer;
    }

    kdtest::BoardFolder board;
};

TEST_F(RecordOsd, LongLineCarriesSpeedSupplyMicrophoneCamerasAndTag)
{
    // 100 km/h becomes 062mph. Dashes replace the digits when the speed is invalid or its display
    // is off, but the unit stays. The camera count is the rear cameras plus one, so two give 3CH.
    // An off reason of 5 prints HTS in place of the tag, even with tag 1 set, which alone prints
    // ANV.
    const struct {
        const char* name;
        int validSpeed, osdSpeed, mph, speed;
        int rears;
        int tempOn, offReason, muted, modeTag;
        const char* expect;   // the part after the time
    } cases[] = {
        {"km/h", 1, 1, 0, 100, 0, 0, 0, 0, 0, " 100km/h 12.60V MIC ON  1CH STD"},
        {"mph", 1, 1, 1, 100, 0, 0, 0, 0, 0, " 062mph 12.60V MIC ON  1CH STD"},
        {"no fix", 0, 1, 1, 100, 0, 0, 0, 0, 0, " ---mph 12.60V MIC ON  1CH STD"},
        {"speed not shown", 1, 0, 0, 100, 0, 0, 0, 0, 0, " ---km/h 12.60V MIC ON  1CH STD"},
        {"two rear cameras", 1, 1, 0, 7, 2, 0, 0, 0, 0, " 007km/h 12.60V MIC ON  3CH STD"},
        {"temperature", 1, 1, 0, 50, 0, 1, 0, 0, 0, " 050km/h 12.60V 35'C MIC ON  1CH STD"},
        {"muted, night tag", 1, 1, 0, 50, 0, 0, 0, 1, 1, " 050km/h 12.60V MIC OFF 1CH ANV"},
        {"heat off reason", 1, 1, 0, 50, 0, 0, 5, 0, 1, " 050km/h 12.60V MIC ON  1CH HTS"},
    };
    // The clock differs from run to run, so only its shape is matched; the group captures the rest
    // for an exact comparison.
    const std::regex head("^Lumora KP4410 V1\\.00\\.000 [0-9]{8}-[0-9]{2}h[0-9]{2}m[0-9]{2}s(.*)$");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This is the recorder's own record, changed in place, so every row writes all the fields
        // it depends on and inherits nothing from the row before.
        KDCAPTURE_INFO* info = GetRecordInfo();
        info->osdSpeed = static_cast<uint8_t>(c.osdSpeed);
        info->speedUnit = static_cast<uint8_t>(c.mph);
        for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) info->rearConnect[k] = k < c.rears ? 1 : 0;
        UserData(c.validSpeed, c.speed, c.muted, c.modeTag);
        std::string line = Line(0, c.tempOn, c.offReason);
        std::smatch match;
        // It must be fatal, since the capture group holds nothing useful when the line does not
        // match.
        ASSERT_TRUE(std::regex_match(line, match, head)) << line;
        EXPECT_EQ(match[1].str(), c.expect);
    }
}

TEST_F(RecordOsd, ShortLineAndTheCallersRoom)
{
    UserData(1, 80, 0, 0);
    std::string full = Line(0, 0, 0);
    EXPECT_TRUE(std::regex_match(Line(1, 0, 0),
                                 std::regex("^Lumora KP4410 V1\\.00\\.000 [0-9]{8}-[0-9]{2}h[0-9]{2}m[0-9]{2}s$")))
        << Line(1, 0, 0);
    // At most size - 2 characters reach the caller.
    std::string cut = Line(0, 0, 0, 20);
    // With a size of 20, 18 characters remain, "Lumora KP4410 V1.0". The cut falls before the
    // time, so a clock tick between the two calls cannot make them differ.
    EXPECT_EQ(cut, full.substr(0, 18));
    // Two minus two leaves no characters, and the result must still be a terminated empty string.
    EXPECT_EQ(Line(0, 0, 0, 2), "");
}

TEST_F(RecordOsd, AhdDebugModeAppendsTheGain)
{
    std::filesystem::create_directories(board.Path("/mnt/mmc/.CONFIG"));
    std::filesystem::create_directories(board.Path("/sys/devices/platform/nvp6124b"));
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/ahd_debug.txt", ""));
    ASSERT_TRUE(board.WriteFile("/sys/devices/platform/nvp6124b/acc_gain", "1234567\n"));
    // The marker file takes effect only through this call, so it must come after the file is
    // written and before the line is built.
    RecordStartOptionCheck();
    UserData(1, 80, 0, 0);
    std::string line = Line(0, 0, 0);
    // Only the first four characters of the gain file are shown: 1234567 appears as 1234, after
    // the tag.
    EXPECT_EQ(line.substr(line.size() - 9), " STD 1234") << line;
}

// Adds a media handle and two tuning index files to the overlay fixture. A selection is checked by
// what reaches the simulated media library: the recorder calls it through the handle, and the test
// reads the path back from the simulator's log.
class RecordIsp : public RecordOsd {
protected:
    void SetUp() override
    {
        RecordOsd::SetUp();
        mediasim::Reset();
        qmr_init(nullptr);
        handle = QMRBB_Init();
        RECORD_VVR_SetHandle(handle);
        // Each index puts its kind in the normal and time-lapse paths, so the chosen path shows
        // which index was read. Keys are written with and without spaces around the equals sign,
        // and both forms must parse.
        for (const char* kind : {"linear", "wdr"}) {
            std::string dir = std::string("/mnt/blackbox/bin/isp-ini/") + kind;
            std::filesystem::create_directories(board.Path(dir));
            // No night-vision key in either.
            ASSERT_TRUE(board.WriteFile(dir + "/isp-config.ini", std::string("# tuning\n[isp]\nNORMAL = /isp/") + kind +
                                                                   "_normal.bin\nTIMELAPSE=/isp/" + kind +
                                                                   "_timelapse.bin\nOPD = /isp/opd.bin\n"));
        }
    }
    void TearDown() override
    {
        // The recorder's copy of the handle is cleared after the release, so it does not keep a
        // dead handle into the next test.
        QMRBB_Deinit(handle);
        RECORD_VVR_SetHandle(nullptr);
    }
    // Takes the last QMRBB_SetISP line, since each selection adds to the log. The value runs from
    // after " dataPath=", ten characters long, to the next space or the line's end, so the paths
    // used here must hold no space.
    static std::string DataPath()
    {
        std::string last;
        for (const std::string& line : MediaSimReadLog())
            if (line.rfind("QMRBB_SetISP ", 0) == 0) last = line;
        size_t at = last.find(" dataPath=");
        if (at == std::string::npos) return "(no call)";
        at += 10;
        return last.substr(at, last.find(' ', at) - at);
    }
    QMRBB_HANDLE handle = nullptr;
};

TEST_F(RecordIsp, IndexOfTheFirstSelectionGivesEachModeItsFile)
{
    // The row order matters: the first row asks for WDR, and the later rows passing 0 still expect
    // the WDR index. A mode without a key gives an empty path, while index 7 gives the word none.
    const struct {
        int index;
        int wdr;
        const char* path;
    } cases[] = {
        {0, 1, "/isp/wdr_normal.bin"},
        {1, 1, "/isp/wdr_timelapse.bin"},
        // The first selection chose the WDR index for the life of the process.
        {0, 0, "/isp/wdr_normal.bin"},
        // No night-vision key: no data path.
        {2, 0, ""},
        {3, 0, ""},
        {7, 0, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        // The call returns 0 even when the mode has no tuning file, so only the logged path tells
        // the outcomes apart.
        EXPECT_EQ(RecordSelectIspData(c.index, c.wdr), 0);
        EXPECT_EQ(DataPath(), c.path);
    }
}

TEST_F(RecordIsp, CardFilesComeBeforeTheIndex)
{
    std::filesystem::create_directories(board.Path("/mnt/mmc/isp_config"));
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/isp_config/v5_ov_normal_isp_data.ini", "override"));
    RecordSelectIspData(0, 0);
    // The card file's own path is passed on instead of the index entry, and this kind of override
    // leaves the debug mode at 0.
    EXPECT_EQ(DataPath(), "/mnt/mmc/isp_config/v5_ov_normal_isp_data.ini");
    EXPECT_EQ(Record_get_isp_debug_mode(), 0);

    // A developer's file anywhere below the folder wins, and turns the ISP debug overlay on.
    std::filesystem::create_directories(board.Path("/mnt/mmc/apifile/a;b"));
    // The file sits one level down in a folder with a semicolon in its name, so the search must
    // descend and take the name literally. The text file beside that folder must not be picked.
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/apifile/a;b/dev.bin", "tuning"));
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/apifile/notes.txt", "not a tuning"));
    // The earlier override is still on the card, so the same call now shows which of the two comes
    // first.
    RecordSelectIspData(0, 0);
    EXPECT_EQ(DataPath(), "/mnt/mmc/apifile/a;b/dev.bin");
    EXPECT_EQ(Record_get_isp_debug_mode(), 8);
    // Selecting the developer's file also switches the text callback of the first video entry to
    // the one that draws the ISP values.
    EXPECT_EQ(RECORD_VVR_GetMediaParam()->vparam[0].textCallback, RECORD_VVR_TextISPDebugCallBack);
}

}  // namespace
