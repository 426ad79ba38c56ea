// The internal senders, the block hand-over and the timer callback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app.h"
#include "app_message.h"
#include "platform_util.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

// Sends internal messages through the posting functions and the timer callback, then takes them
// off the system message queue and compares ids, parameters and data blocks. The fixture creates
// the queue before a test and removes it afterwards, so what one test leaves behind cannot be read
// by the next. A sender writes to a channel, and Take reads from one channel and returns false
// when nothing waits there. The last two tests need no queue: one hands a hand-built message to
// AppUiMessageTakeData, the other looks up message names.
class KdmainInternalMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        AppDebugInit();
        ASSERT_EQ(SystemMessageInit(APP_SYSTEM_MESSAGE_KEY, "KdMainTest"), 1);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, so the removal needs the same condition as
        // the set-up; otherwise it would act on a queue this test never created.
        if (KdTestHasPrivateIpc()) SystemMessageRemove();
    }

    // The next record of `channel`, or false when none is waiting.
    static bool Take(int channel, SYSTEM_MESSAGE* out)
    {
        return SystemMessageReceive(out, channel, 1) > 0;
    }
};

}  // namespace

TEST_F(KdmainInternalMessages, SendersFillTheRecordAsTheirTableSays)
{
    // The lambdas capture nothing, which lets them convert to plain function pointers. A sender
    // that takes fewer parameters must still fill the rest with zero: AppUiParamCommand(223, 37)
    // arrives as param1 37, param2 0.
    struct {
        void (*post)();
        int channel;
        int id;
        int param1;
        int param2;
    } cases[] = {
        {[] { AppUiCommand(101); }, 100, 101, 0, 0},
        {[] { AppUiParamCommand(223, 37); }, 100, 223, 37, 0},
        {[] { AppUi2ParamCommand(257, 3, 4); }, 100, 257, 3, 4},
        {[] { AppAdasCommand(1002); }, 1000, 1002, 0, 0},
        {[] { AppAdasParamCommand(1003, 9); }, 1000, 1003, 9, 0},
        {[] { AppAdas2ParamCommand(1001, 2, 1); }, 1000, 1001, 2, 1},
    };
    for (const auto& c : cases) {
        c.post();
        SYSTEM_MESSAGE message;
        ASSERT_TRUE(Take(c.channel, &message)) << "id " << c.id;
        EXPECT_EQ(message.type, c.channel);
        EXPECT_EQ(message.id, c.id);
        EXPECT_EQ(message.param1, c.param1);
        EXPECT_EQ(message.param2, c.param2);
        EXPECT_EQ(message.data, nullptr);
        // The record is already off its own channel here, so a hit on the other one would mean it
        // was posted twice.
        int other = c.channel == 100 ? 1000 : 100;
        EXPECT_FALSE(Take(other, &message)) << "a record reaches only its own channel";
    }
}

TEST_F(KdmainInternalMessages, RecordCopiesTravelAsBlocksOfTheirSize)
{
    SDCARD_MASSAGE status = {1, 30000, -1, 0};
    // All three records are posted before the first is taken, so they must come back in posting
    // order, 205, 247, 245, which is not the order of their ids.
    AppUiSDStatusCommand(205, status);
    SPEEDCAM_INFO camera = {2, {0, 0, 0}, 60, 72, 1, 300};
    AppUiSpeedCamCommand(247, camera);
    GPS_GPRMC rmc;
    // Filling the whole struct gives each of the 65 compared bytes a known value, padding
    // included.
    memset(&rmc, 'r', sizeof(rmc));
    AppUiGpsRMCCommand(245, rmc);

    SYSTEM_MESSAGE message;
    ASSERT_TRUE(Take(100, &message));
    EXPECT_EQ(message.id, 205);
    // The sizes are literals, not sizeof, so a field or padding added to a record makes the check
    // fail.
    EXPECT_EQ(message.param2, 16);
    ASSERT_NE(message.data, nullptr);
    EXPECT_EQ(memcmp(message.data, &status, 16), 0);
    // The receiver owns the block and must free it; this also means data has to be an allocated
    // block and not the address of the sender's local record.
    bbMemFree(message.data);

    ASSERT_TRUE(Take(100, &message));
    EXPECT_EQ(message.id, 247);
    EXPECT_EQ(message.param2, 20);
    EXPECT_EQ(memcmp(message.data, &camera, 20), 0);
    bbMemFree(message.data);

    ASSERT_TRUE(Take(100, &message));
    EXPECT_EQ(message.id, 245);
    EXPECT_EQ(message.param2, 65);
    EXPECT_EQ(memcmp(message.data, &rmc, 65), 0);
    bbMemFree(message.data);
}

TEST_F(KdmainInternalMessages, RecordingDoneCarriesTheNameOrNothing)
{
    AppUiRecDoneCommand(388, "/mnt/mmc/EVENT/20240101-10h00m00s_E.avi");
    AppUiRecDoneCommand(391, "");
    AppUiRecDoneCommand(394, nullptr);

    SYSTEM_MESSAGE message;
    ASSERT_TRUE(Take(100, &message));
    // param2 is the text length without the terminator, 39 here, yet the string comparison needs
    // the terminator in the block, so the block holds at least 40 bytes.
    EXPECT_EQ(message.param2, static_cast<int>(strlen("/mnt/mmc/EVENT/20240101-10h00m00s_E.avi")));
    EXPECT_STREQ(static_cast<char*>(message.data), "/mnt/mmc/EVENT/20240101-10h00m00s_E.avi");
    bbMemFree(message.data);
    // An empty name and a null name look the same to the receiver: length zero and no block, so
    // there is nothing to free.
    for (int id : {391, 394}) {
        ASSERT_TRUE(Take(100, &message));
        EXPECT_EQ(message.id, id);
        EXPECT_EQ(message.param2, 0);
        EXPECT_EQ(message.data, nullptr);
    }
}

// The impact result reaches the controller whole: the receive copies at most
// param2 bytes, and param2 covers the four result bytes and the text.
TEST_F(KdmainInternalMessages, ImpactResultArrivesWholeThroughTheReceive)
{
    AppUiCatM1GPSCommand(312, 5, 3, 2, 90, 77, "a.avi");
    AppUiCatM1GPSCommand(312, 5, 1, 1, 10, 20, nullptr);

    SYSTEM_MESSAGE message;
    ASSERT_TRUE(Take(100, &message));
    EXPECT_EQ(message.param1, 5);
    unsigned char out[64];
    // The filler is neither zero nor an expected value, so the zero bytes compared below must have
    // been written by the take.
    memset(out, 0xEE, sizeof(out));
    // Twelve bytes are four result bytes, five letters of the name and three zeros. Without a name
    // the second message gives 4 + 0 + 3 = 7. The take frees the block itself, so no bbMemFree
    // follows.
    ASSERT_EQ(AppUiMessageTakeData(&message, out, sizeof(out)), 12);
    const unsigned char withText[] = {3, 2, 90, 77, 'a', '.', 'a', 'v', 'i', 0, 0, 0};
    EXPECT_EQ(memcmp(out, withText, sizeof(withText)), 0) << "the name keeps its last letter";

    ASSERT_TRUE(Take(100, &message));
    ASSERT_EQ(AppUiMessageTakeData(&message, out, sizeof(out)), 7);
    const unsigned char bare[] = {1, 1, 10, 20, 0, 0, 0};
    EXPECT_EQ(memcmp(out, bare, sizeof(bare)), 0) << "the strength value is the fourth byte";
}

TEST_F(KdmainInternalMessages, TimerExpiriesPostTheTimerMessageInOrder)
{
    EXPECT_EQ(AppTimerCallback(37), 1);
    EXPECT_EQ(AppTimerCallback(26), 1);
    SYSTEM_MESSAGE message;
    // The timers expire as 37 then 26, so a queue that sorted by timer number would fail here.
    for (int timer : {37, 26}) {
        ASSERT_TRUE(Take(100, &message));
        EXPECT_EQ(message.id, APP_MSG_ID_UI_TIMER);
        EXPECT_EQ(message.param1, timer);
        EXPECT_EQ(message.param2, 0);
        EXPECT_EQ(message.data, nullptr);
    }
}

// A block is taken at most up to the destination's size, and a param2
// without a block counts as no block.
TEST(KdmainMessageBlock, TakeIsBoundedAndToleratesAMissingBlock)
{
    // The copy length is the smaller of param2 and the destination size: 16 into 800 copies 16,
    // and 800 into 16 also copies 16. A zero or negative param2 copies nothing, even with a
    // 20-byte block attached, but that block must still be released.
    struct {
        int blockSize;   // 0: no block attached
        int param2;
        int destination;
        int copied;
    } cases[] = {
        {16, 16, 16, 16}, {16, 16, 800, 16}, {800, 800, 16, 16}, {0, 16, 16, 0}, {0, 65, 800, 0},
        {20, 0, 20, 0},   {20, -4, 20, 0},
    };
    for (const auto& c : cases) {
        SYSTEM_MESSAGE message = {100, 205, 0, c.param2, nullptr};
        if (c.blockSize > 0) {
            message.data = bbMemAlloc(c.blockSize);
            memset(message.data, 'b', c.blockSize);
        }
        char out[800];
        // The filler differs from both the block's 'b' and the zero padding, so untouched bytes
        // can be told apart.
        memset(out, 'x', sizeof(out));
        EXPECT_EQ(AppUiMessageTakeData(&message, out, c.destination), c.copied)
            << "block " << c.blockSize << " param2 " << c.param2 << " into " << c.destination;
        EXPECT_EQ(message.data, nullptr) << "the block is freed";
        for (int i = 0; i < c.destination; i++) {
            // The rest of the destination must be cleared: with 16 bytes into 800, bytes 16 to 799
            // are zero.
            ASSERT_EQ(out[i], i < c.copied ? 'b' : 0) << "byte " << i;
        }
        // The byte just past the destination must keep its filler. With a destination of 800 that
        // byte would lie outside the array, so the check is left out.
        if (c.destination < static_cast<int>(sizeof(out))) {
            EXPECT_EQ(out[c.destination], 'x');
        }
    }
}

TEST(KdmainInternalCatalogue, EveryIdHasItsName)
{
    struct {
        int id;
        const char* name;
    } cases[] = {
        {101, "APP_MSG_ID_SYSTEM_RESET"},          {102, "APP_MSG_ID_SYSTEM_POWER_OFF"},
        {200, "APP_MSG_ID_SYSTEM_SD_INSERT"},      {223, "APP_MSG_ID_UI_TIMER"},
        {312, "APP_MSG_ID_UI_GSENSOR_IMPROVE"},    {417, "APP_MSG_ID_UI_GUI_ALIVE"},
        {469, "APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI"}, {1001, "APP_MSG_ID_ADAS_ENCODING_UPDATE"},
        {1009, "APP_MSG_ID_UI_SYSTEM_REBOOT"},     {1015, "APP_MSG_ID_UI_WIFI_DISCONNECT_SOUND"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(AppMsgName(c.id), nullptr) << c.id;
        EXPECT_STREQ(AppMsgName(c.id), c.name);
    }
    // Gaps between the named ids, and ids beyond them, give a null pointer and no placeholder
    // text, so callers must check before printing.
    for (int unnamed : {0, 100, 103, 219, 328, 407, 453, 1006, 1016, 2000}) {
        EXPECT_EQ(AppMsgName(unnamed), nullptr) << unnamed;
    }
    // Each named id adds one, so adding or dropping a name below 1100 changes the total and the
    // expected count must follow.
    int named = 0;
    for (int id = 0; id < 1100; id++) named += AppMsgName(id) != nullptr;
    EXPECT_EQ(named, 254);
}
