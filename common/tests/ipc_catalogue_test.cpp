// The catalogue: list sizes, names by number, and the table's consistency.
#include "ipc_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace {

// Pins the length of each list, so adding or removing an id means changing its count here.
// Kdscreen's 114 comes from 2000 to 2116, which is 117 numbers, less the unnamed 2054 to 2056. The
// 8 of the last type are 9000 to 9007, without the end mark 9008.
TEST(IpcCatalogue, EachProcessTypeOwnsItsListOfIds)
{
    const struct {
        int type;
        int count;
    } cases[] = {
        {IPC_MSG_TYPE_KDMAIN, 222},  {IPC_MSG_TYPE_KDSCREEN, 114}, {IPC_MSG_TYPE_KDREPLAY, 30},
        {IPC_MSG_TYPE_KDCAPTURE, 62}, {IPC_MSG_TYPE_WIFI, 3},       {IPC_MSG_TYPE_RTEST, 2},
        {IPC_MSG_TYPE_HTTPD, 13},    {IPC_MSG_TYPE_STREAMER, 5},   {IPC_MSG_TYPE_CONNECT, 8},
    };
    int total = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(IpcCatalogueCount(c.type), c.count) << IpcMsgTypeName(c.type);
        total += c.count;
    }
    // The counts add up to 459. An id outside the nine ranges would be in the table but in none of
    // the counts, so the two totals would differ.
    EXPECT_EQ(IpcCatalogueSize(), total) << "an id lies outside every process type's thousand";
    // Numbers that are not process types.
    EXPECT_EQ(IpcCatalogueCount(0), -1);
    // 1001 is a message id within kdmain's range, but a process type has to be the exact number
    // that starts a range.
    EXPECT_EQ(IpcCatalogueCount(1001), -1);
    EXPECT_EQ(IpcCatalogueCount(10000), -1);
}

// Literal numbers are compared on purpose: an entry inserted in the middle of a list would shift
// the later ids, and constants checked only against the same list would still agree. The samples
// include the first and last ids of the lists.
TEST(IpcCatalogue, NamesByNumber)
{
    // The constant, the number it must have, and the name logs print.
    const struct {
        int constant;
        int number;
        const char* name;
    } cases[] = {
        {IPC_MSG_ID_KDMAIN_START, 1000, "IPC_MSG_ID_KDMAIN_START"},
        {IPC_MSG_ID_KDMAIN_END, 1001, "IPC_MSG_ID_KDMAIN_END"},
        {IPC_MSG_ID_KDMAIN_DRIVE_STOP_FOR_PLAY, 1023, "IPC_MSG_ID_KDMAIN_DRIVE_STOP_FOR_PLAY"},
        {IPC_MSG_ID_KDMAIN_360_MODE_CHANGE, 1058, "IPC_MSG_ID_KDMAIN_360_MODE_CHANGE"},
        {IPC_MSG_ID_KDMAIN_RECOVERY_DONE, 1089, "IPC_MSG_ID_KDMAIN_RECOVERY_DONE"},
        {IPC_MSG_ID_KDMAIN_ENCODING_RTC_UPDATE, 1112, "IPC_MSG_ID_KDMAIN_ENCODING_RTC_UPDATE"},
        {IPC_MSG_ID_KDMAIN_ENCODING_ALIVE, 1118, "IPC_MSG_ID_KDMAIN_ENCODING_ALIVE"},
        {IPC_MSG_ID_KDMAIN_NO_ENCODING_LIVE_STOPED, 1129, "IPC_MSG_ID_KDMAIN_NO_ENCODING_LIVE_STOPED"},
        {IPC_MSG_ID_KDMAIN_GUI_ALIVE, 1134, "IPC_MSG_ID_KDMAIN_GUI_ALIVE"},
        {IPC_MSG_ID_KDMAIN_1CH_RECORD_CHECK_POPUP, 1152, "IPC_MSG_ID_KDMAIN_1CH_RECORD_CHECK_POPUP"},
        {IPC_MSG_ID_KDMAIN_NETWORK_REMOTE_SETTING_INNITIALIZATION, 1192,
         "IPC_MSG_ID_KDMAIN_NETWORK_REMOTE_SETTING_INNITIALIZATION"},
        {IPC_MSG_ID_KDMAIN_START_SETTING_ING, 1216, "IPC_MSG_ID_KDMAIN_START_SETTING_ING"},
        {IPC_MSG_ID_KDMAIN_GPS_COLD_START, 1220, "IPC_MSG_ID_KDMAIN_GPS_COLD_START"},
        {IPC_MSG_ID_KDMAIN_BEEP_SOUND, 1221, "IPC_MSG_ID_KDMAIN_BEEP_SOUND"},
        {IPC_MSG_ID_KDSCREEN_START, 2000, "IPC_MSG_ID_KDSCREEN_START"},
        {IPC_MSG_ID_KDSCREEN_NOTIFICATION, 2007, "IPC_MSG_ID_KDSCREEN_NOTIFICATION"},
        {IPC_MSG_ID_KDSCREEN_TIMER, 2015, "IPC_MSG_ID_KDSCREEN_TIMER"},
        {IPC_MSG_ID_KDSCREEN_PD_REAR_END, 2053, "IPC_MSG_ID_KDSCREEN_PD_REAR_END"},
        {IPC_MSG_ID_KDSCREEN_RECORD_MENU_ON, 2057, "IPC_MSG_ID_KDSCREEN_RECORD_MENU_ON"},
        {IPC_MSG_ID_KDSCREEN_PLAYER_BEGINING_OF_FILE, 2098, "IPC_MSG_ID_KDSCREEN_PLAYER_BEGINING_OF_FILE"},
        {IPC_MSG_ID_KDSCREEN_APPUPDATE, 2111, "IPC_MSG_ID_KDSCREEN_APPUPDATE"},
        {IPC_MSG_ID_KDSCREEN_SPEEDCAM_UPDATE, 2116, "IPC_MSG_ID_KDSCREEN_SPEEDCAM_UPDATE"},
        {IPC_MSG_ID_KDREPLAY_START, 3000, "IPC_MSG_ID_KDREPLAY_START"},
        {IPC_MSG_ID_KDREPLAY_PLAY, 3005, "IPC_MSG_ID_KDREPLAY_PLAY"},
        {IPC_MSG_ID_KDREPLAY_ZOOM, 3016, "IPC_MSG_ID_KDREPLAY_ZOOM"},
        {IPC_MSG_ID_KDREPLAY_CAPTURE, 3024, "IPC_MSG_ID_KDREPLAY_CAPTURE"},
        {IPC_MSG_ID_KDREPLAY_CB_VTRACK, 3029, "IPC_MSG_ID_KDREPLAY_CB_VTRACK"},
        {IPC_MSG_ID_KDCAPTURE_START, 4000, "IPC_MSG_ID_KDCAPTURE_START"},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_START, 4001, "IPC_MSG_ID_KDCAPTURE_ENCODING_START"},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP, 4017,
         "IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP"},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_GSENSOR, 4026, "IPC_MSG_ID_KDCAPTURE_ENCODING_GSENSOR"},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_USERDATA_UPDATE, 4043, "IPC_MSG_ID_KDCAPTURE_ENCODING_USERDATA_UPDATE"},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE, 4054, "IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE"},
        {IPC_MSG_ID_KDSCREEN_LCD_ON_OFF_TEST, 4058, "IPC_MSG_ID_KDSCREEN_LCD_ON_OFF_TEST"},
        {IPC_MSG_ID_KDCAPTURE_EXIT_SLEEP, 4061, "IPC_MSG_ID_KDCAPTURE_EXIT_SLEEP"},
        {IPC_MSG_ID_WIFI_START, 5000, "IPC_MSG_ID_WIFI_START"},
        {IPC_MSG_ID_WIFI_DATA_SEND, 5002, "IPC_MSG_ID_WIFI_DATA_SEND"},
        {IPC_MSG_ID_RTEST_START, 6000, "IPC_MSG_ID_RTEST_START"},
        {IPC_MSG_ID_RTEST_TIMER, 6001, "IPC_MSG_ID_RTEST_TIMER"},
        {IPC_MSG_ID_HTTPD_SETPASSWD, 7000, "IPC_MSG_ID_HTTPD_SETPASSWD"},
        {IPC_MSG_ID_HTTPD_RECSTOPPED, 7012, "IPC_MSG_ID_HTTPD_RECSTOPPED"},
        {IPC_MSG_ID_STREAMER_STARTLIVE, 8000, "IPC_MSG_ID_STREAMER_STARTLIVE"},
        {IPC_MSG_ID_STREAMER_CHANGEVODTRACK, 8004, "IPC_MSG_ID_STREAMER_CHANGEVODTRACK"},
        {IPC_MSG_ID_KDLINK_START, 9000, "IPC_MSG_ID_KDLINK_START"},
        {IPC_MSG_ID_KDLINK_EXIT, 9004, "IPC_MSG_ID_KDLINK_EXIT"},
        {IPC_MSG_ID_KDMAIN_FISHEYE_MOVE_POINT_SAVE, 9005, "IPC_MSG_ID_KDMAIN_FISHEYE_MOVE_POINT_SAVE"},
        {IPC_MSG_ID_KDCAPTURE_FISHEYE_MOVE_CONTROL, 9006, "IPC_MSG_ID_KDCAPTURE_FISHEYE_MOVE_CONTROL"},
        {IPC_MSG_ID_KDCAPTURE_FISHEYE_MOVE_CONTROL_END, 9007, "IPC_MSG_ID_KDCAPTURE_FISHEYE_MOVE_CONTROL_END"},
        {IPC_MSG_ID_MAX, 9008, "IPC_MSG_ID_MAX"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant, c.number) << c.name;
        // The look-up uses the literal number, so the constant and the name switch are checked
        // separately.
        EXPECT_STREQ(IpcMsgName(c.number), c.name);
    }
    // The same number of another thousand is a different message.
    EXPECT_STRNE(IpcMsgName(4058), IpcMsgName(2058));
    // Names do not tell the range: IPC_MSG_ID_KDSCREEN_LCD_ON_OFF_TEST is 4058, in kdcapture's
    // thousand, while 2058 is this message.
    EXPECT_STREQ(IpcMsgName(2058), "IPC_MSG_ID_KDSCREEN_MODE_CHANGE");
}

// Besides the gap, most samples sit one past the end of a list, such as 1222 after 1221 and 3030
// after 3029. 9009 follows the end mark, and 0, 999 and -1 lie below the first list.
TEST(IpcCatalogue, NumbersWithoutANamePrintAsTheirNumber)
{
    const struct {
        int number;
        const char* text;
    } cases[] = {
        {2054, "2054"}, {2055, "2055"}, {2056, "2056"},   // the gap in kdscreen's list
        {1222, "1222"}, {2117, "2117"}, {3030, "3030"}, {4062, "4062"},
        {5003, "5003"}, {7013, "7013"}, {9009, "9009"},
        {0, "0"},       {999, "999"},   {-1, "-1"},
    };
    // Fetched before the loop on purpose. If named numbers also used the per-thread buffer, the
    // unnamed look-ups in the loop would overwrite this text before it is compared.
    const char* named = IpcMsgName(1000);
    for (const auto& c : cases) {
        EXPECT_STREQ(IpcMsgName(c.number), c.text);
        // The decimal text is not a name, so an unnamed number cannot be turned back into an id
        // this way.
        EXPECT_EQ(IpcMsgIdFromName(c.text), -1);
    }
    EXPECT_STREQ(named, "IPC_MSG_ID_KDMAIN_START") << "a name must outlive later unnamed look-ups";

    EXPECT_STREQ(IpcMsgTypeName(1000), "IPC_MSG_TYPE_KDMAIN");
    EXPECT_STREQ(IpcMsgTypeName(9000), "IPC_MSG_TYPE_CONNECT");
    // Types and ids have separate look-ups: 1001 names a message but no process type.
    EXPECT_STREQ(IpcMsgTypeName(1001), "1001");
}

TEST(IpcCatalogue, UnnamedNumbersDoNotMixBetweenThreads)
{
    // Receive threads of one process log at the same time; a shared buffer
    // would hand one thread the other's number.
    auto logger = [](int number, int* wrong) {
        // The expected text is a string of its own, so it cannot change along with the look-up's
        // buffer.
        const std::string expected = std::to_string(number);
        // The many rounds make it likely that the two threads overlap; a few could pass by luck
        // even with a shared buffer.
        for (int i = 0; i < 200000; i++) {
            if (expected != IpcMsgName(number)) (*wrong)++;
        }
    };
    // Each thread has its own counter, read only after both joins, so the test itself shares no
    // data between running threads.
    int wrongA = 0;
    int wrongB = 0;
    // Both numbers are unnamed, which is what sends the look-ups through the buffer.
    std::thread a(logger, 2054, &wrongA);
    std::thread b(logger, 4062, &wrongB);
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST(IpcCatalogue, TableAgreesWithTheConstantsAndLookUps)
{
    // Expanded here from the same list: the constants and the table must not drift apart.
    const struct {
        int constant;
        const char* name;
    } constants[] = {
#define IPC_ID(name, number, console) {name, #name},
#include "ipc_catalogue.def"
    };
    const int size = IpcCatalogueSize();
    // This has to stop the test on a mismatch, because the loop below uses the table's size to
    // index the constants.
    ASSERT_EQ(size, static_cast<int>(sizeof(constants) / sizeof(constants[0])));

    std::set<std::string> names;
    // Starts below any valid id so that the first entry passes. The strict comparison then rules
    // out repeated numbers as well as wrong order.
    int previous = -1;
    for (int i = 0; i < size; i++) {
        const IPC_CATALOGUE_ENTRY* entry = IpcCatalogueEntry(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->id, constants[i].constant) << entry->name;
        EXPECT_STREQ(entry->name, constants[i].name);
        // insert reports false in second when the name is already in the set. A repeated name
        // would make IpcMsgIdFromName return the first entry's id for both.
        EXPECT_TRUE(names.insert(entry->name).second) << "name twice: " << entry->name;
        EXPECT_GT(entry->id, previous) << entry->name << " out of order";
        previous = entry->id;
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(std::string(entry->name).rfind("IPC_MSG_ID_", 0), 0u) << entry->name;
        // The two directions use different code, a switch for the name and a table scan for the
        // id, so both are checked for every entry.
        EXPECT_STREQ(IpcMsgName(entry->id), entry->name);
        EXPECT_EQ(IpcMsgIdFromName(entry->name), entry->id);
    }
    EXPECT_EQ(IpcCatalogueEntry(-1), nullptr);
    // The size itself is the first index past the table, so this checks the upper bound exactly.
    EXPECT_EQ(IpcCatalogueEntry(size), nullptr);
    // The end mark is named but is not a message.
    EXPECT_EQ(IpcMsgIdFromName("IPC_MSG_ID_MAX"), -1);
    EXPECT_EQ(IpcMsgIdFromName(nullptr), -1);
    // One letter short of a real name: the match must cover the whole name, not just its
    // beginning.
    EXPECT_EQ(IpcMsgIdFromName("IPC_MSG_ID_KDMAIN_STAR"), -1);
}

// Lists the entries whose console flag is 0. A new id with the flag off, or a flag changed on an
// old one, has to be entered here too.
TEST(IpcCatalogue, ConsoleLeavesOutTheIdsReceiversOnlyKnowByNumber)
{
    const std::set<int> expected = {
        1023, 1040, 1083, 1089, 1103, 1168, 1211, 1212, 1215, 1216, 1217, 1218, 1219, 1221,
        2002, 2050, 2051, 2052, 2053, 2059, 2072, 2115, 2116,
    };
    std::set<int> hidden;
    for (int i = 0; i < IpcCatalogueSize(); i++) {
        const IPC_CATALOGUE_ENTRY* entry = IpcCatalogueEntry(i);
        if (!entry->console) hidden.insert(entry->id);
    }
    // Comparing whole sets fails in both directions, for an id hidden unexpectedly and for one
    // that should be hidden but is not. Numbers such as 2054 appear in neither set because the
    // table has no entry for them.
    EXPECT_EQ(hidden, expected);
}

}  // namespace
