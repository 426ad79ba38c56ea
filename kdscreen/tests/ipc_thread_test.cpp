// The IPC receive thread on the real queue, with the screens of the table:
// what reaches the active screen, what goes back to kdmain, the alive
// message, and the records and ids it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "filelist.h"
#include "gui.h"
#include "gui_apps.h"
#include "gui_ipc.h"
#include "gui_main.h"
#include "gui_player.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "kdscreen_test_util.h"
#include "record_forms.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "test_main.h"
#include "timer_service.h"

using kdscreen_test::GuiBoard;

namespace {

class KdscreenIpcThread : public ::testing::Test {
protected:
    // Sets up the peer, timer, copies, file list and screens before the thread that uses them
    // starts. startMode picks the first screen. Its ASSERTs return only from here, and started
    // then stays false.
    void Start(int startMode)
    {
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        main.reset(new kdtest::FakePeer(1000, "fake kdmain"));
        ASSERT_TRUE(main->Ok());
        TimerInit("Gui", 52, GuiTimerCallback);
        GuiIpcClearCopies();
        FileListInit();
        GuiAppInit();
        // TearDown ends the thread by clearing this flag, so it has to be set before the thread
        // begins.
        g_guiIpcThreadRun = 1;
        // The mode travels as the pointer's value, not as an address to read from.
        thread = std::thread([startMode] { IPCGuiInterfaceThread(reinterpret_cast<void*>(startMode)); });
        started = true;
    }
    // The thread is stopped and joined first, because it may still be using the timer, the screens
    // and the lists that are taken down after it.
    void TearDown() override
    {
        if (!started) return;
        g_guiIpcThreadRun = 0;
        thread.join();
        TimerDestroy();
        GuiAppDestroy();
        FileListDeinit();
    }
    void Send(int id, const void* data = nullptr, int size = 0) { ASSERT_TRUE(main->Send(2000, id, data, size)); }
    // Packs the values as 32-bit words, the form of the small messages: three words make a payload
    // of 12 bytes.
    void SendWords(int id, std::initializer_list<int32_t> words)
    {
        std::vector<int32_t> w(words);
        Send(id, w.data(), static_cast<int>(w.size() * 4));
    }
    // Waits until the thread has handled everything sent before: a release
    // behind it answers with 1053.
    void Settle()
    {
        // The count is read before sending, so an earlier 1053 is not taken for the answer. This
        // needs an active screen, since without one the release is dropped and no answer comes.
        size_t before = main->Count(IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE);
        SendWords(IPC_MSG_ID_KDSCREEN_MOUSE_UP, {1, 1, 0});
        ASSERT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE, before + 1));
    }
    template <typename F>
    std::string Log(F step)
    {
        // Catches stdout from before the step until the thread has handled it. gtest allows one
        // capture at a time, so a step must not start another.
        testing::internal::CaptureStdout();
        step();
        Settle();
        return testing::internal::GetCapturedStdout();
    }
    static bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

    void SetUp() override { KD_REQUIRE_PRIVATE_IPC(); }

    GuiBoard gui;
    std::unique_ptr<kdtest::FakePeer> main;
    // A std::thread that is still joinable when destroyed ends the process, so TearDown must join
    // it once it was started.
    std::thread thread;
    bool started = false;
};

TEST_F(KdscreenIpcThread, NoticesReachTheNotificationScreenWithTheirParameter)
{
    Start(0);
    // Type 8 passes its parameter on, while type 5 shows 0 although 3 was sent. In the third case
    // only 4 bytes go out, so the 3 in the buffer never arrives and the parameter is 0.
    struct Case {
        int32_t type, param;
        int size;
        const char* expected;
    } cases[] = {
        {8, 3, 8, "[Notification App] Reload(type:8, param:3)"},
        {5, 3, 8, "[Notification App] Reload(type:5, param:0)"},
        {8, 3, 4, "[Notification App] Reload(type:8, param:0)"},
        {41, 2, 8, "[Notification App] Reload(type:41, param:2)"},
    };
    for (const Case& c : cases) {
        int32_t words[2] = {c.type, c.param};
        std::string log = Log([&] { Send(IPC_MSG_ID_KDSCREEN_NOTIFICATION, words, c.size); });
        EXPECT_TRUE(Has(log, c.expected)) << c.expected;
    }
}

// The play list the first screen scanned stays when the UI request thread
// starts after it: that thread's start leaves the play state alone.
TEST_F(KdscreenIpcThread, AUiRequestThreadStartedAfterTheFirstScreenLeavesItsPlayList)
{
    // The recordings must be on the card before Start, because the first screen scans it as it
    // opens.
    for (const char* name : {"20240102-00h00m00s_N.avi", "20240102-00h01m00s_N.avi", "20240102-00h02m00s_N.avi"})
        ASSERT_TRUE(gui.board.WriteFile(std::string("/mnt/mmc/Normal/") + name, std::string(4096, 'r')));
    ASSERT_EQ(SystemMessageInit(GUI_SYSTEM_MESSAGE_KEY, "test"), 1);
    Start(7);   // the play list
    // Waits for the first screen to be up, so that the player is not read while the scan still
    // runs.
    Settle();
    ASSERT_EQ(GetGuiPlayer()->totalNum, 3);

    g_guiUiThreadRun = 1;
    std::thread requests([] { GuiThread(nullptr); });
    // This proves the thread is really at work before the play state is compared. It is an EXPECT,
    // since leaving the test here would destroy a thread that is still joinable.
    EXPECT_TRUE(kdscreen_test::UiRequestsSent(*main)) << "the UI request thread runs";
    Settle();
    EXPECT_EQ(GetGuiPlayer()->totalNum, 3);
    EXPECT_EQ(GetGuiPlayer()->currNum, 1);
    // The thread is ended and joined before the system message queue is removed.
    g_guiUiThreadRun = 0;
    requests.join();
    SystemMessageRemove();
}

TEST_F(KdscreenIpcThread, ControllerNoticesBecomeScreenEvents)
{
    setenv("BB_DEBUG_RECORDING", "4", 1);   // the live screen's event lines
    Start(5);                               // the live screen
    // The live screen names each event it takes and reports the others as unused.
    struct Case {
        int ipc, event;
        const char* name;   // null: an event the live screen does not use
    } cases[] = {
        {2027, 255, "RECORD_DRIVE_STOP"}, {2030, 262, "RECORD_PARK_STOP"}, {2031, 265, nullptr}, {2032, 266, nullptr},
        {2033, 296, "EVENT_GSENSOR_START"}, {2034, 298, "EVENT_GSENSOR_END"}, {2035, 299, "EVENT_MOTION_START"},
        {2036, 301, "EVENT_MOTION_END"}, {2037, 302, "EVENT_MANUAL_START"}, {2038, 304, "EVENT_MANUAL_END"},
        {2039, 305, "EVENT_SNAPSHOT_START"}, {2040, 307, "EVENT_SNAPSHOT_END"}, {2041, 271, "EVENT_LDWS_LEFT"},
        {2042, 272, "EVENT_LDWS_RIGHT"}, {2043, 273, "EVENT_LDWS_END"}, {2044, 274, "EVENT_FCWS"},
        {2045, 275, "EVENT_FCWS_END"}, {2046, 276, "EVENT_STOP_GO"}, {2047, 277, "EVENT_STOP_GO_END"},
        {2048, 278, "EVENT_RCWS"}, {2049, 281, "EVENT_RCWS_END"}, {2050, 286, "EVENT_PD_FRONT"},
        {2054, 286, "EVENT_PD_FRONT"}, {2052, 287, "EVENT_PD_REAR"}, {2055, 287, "EVENT_PD_REAR"},
        {2051, 288, "EVENT_PD_END"}, {2053, 288, "EVENT_PD_END"}, {2056, 288, "EVENT_PD_END"},
        {2058, 267, "RECORD_MODE_CHANGE"}, {2060, 390, nullptr}, {2063, 321, nullptr}, {2064, 326, nullptr},
        {2065, 228, "GPS_CONNECT"}, {2066, 229, "GPS_DISCONNECT"}, {2067, 230, "GPS_RECEIVE_OK"},
        {2068, 231, "GPS_TIME_SYNC"}, {2069, 232, "GPS_ACTIVATE"}, {2077, 235, "GPS_SPEEDCAM_DISPLAY_DISAPPEAR"},
        {2079, 240, "REAR_GEAR_ON"}, {2080, 241, "REAR_GEAR_OFF"}, {2081, 222, "TEMP_CLEAR"},
        {2082, 223, "TEMP_LCD_OFF"}, {2083, 224, "TEMP_POWER_OFF"}, {2084, 225, "TEMP_AUTO_LCD_OFF_ENABLE"},
        {2085, 226, "TEMP_AUTO_LCD_OFF_DISABLE"}, {2086, 227, "BATTERY_LOW_VOLTAGE"}, {2093, 398, nullptr},
        {2094, 399, nullptr}, {2095, 400, nullptr}, {2096, 401, nullptr}, {2097, 402, nullptr}, {2098, 403, nullptr},
        {2099, 404, nullptr}, {2100, 405, nullptr}, {2101, 406, nullptr}, {2102, 386, nullptr}, {2103, 407, nullptr},
        {2104, 408, nullptr}, {2105, 409, nullptr}, {2106, 410, "FRONT_SENSOR_ERROR"},
        {2107, 411, "REAR_SENSOR_ERROR"}, {2108, 412, "NO_REAR_CAMERA"}, {2112, 429, nullptr},
        {2013, 216, "RE_CALIBRATION"},
    };
    // A record of the right size is needed, because a wrong one is refused before it becomes an
    // event. The max keeps a negative size from turning into a huge length.
    for (const Case& c : cases) {
        // Each with the record its id carries, when it carries one.
        std::vector<char> record(static_cast<size_t>(std::max(0, IpcRecordSize(c.ipc))), 0);
        std::string log = Log([&] { Send(c.ipc, record.data(), static_cast<int>(record.size())); });
        // For an event it does not use, the live screen logs the number and not a name, so those
        // rows check the number.
        std::string line = c.name ? std::string("[Recording App] USER event : GUI_MSG_ID_UI_") + c.name
                                  : "[Recording App] USER event : Not used USER event - " + std::to_string(c.event);
        EXPECT_TRUE(Has(log, line)) << c.ipc << " -> " << c.event;
    }
    // A speed-camera alert carries its four values; kind and fourth value share one.
    struct {
        // The three pad bytes put the first int32 at offset 4, which makes the record 20 bytes
        // long.
        uint8_t kind, pad[3];
        int32_t limit, speed, fourth, distance;
    } alert = {2, {0, 0, 0}, 80, 95, 1, 300};
    std::string log = Log([&] { Send(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_SHOW, &alert, sizeof(alert)); });
    // The third number is the fourth value shifted up by 8 with the kind below it: 1 * 256 + 2 =
    // 258.
    EXPECT_TRUE(Has(log, "USER event : GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW - 80 95 258 300"));
    // Keys go to the key handler with their code.
    log = Log([&] { SendWords(IPC_MSG_ID_KDSCREEN_KEY_DOWN, {0x41}); });
    EXPECT_TRUE(Has(log, "[Recording App] KEY event : GUI_MSG_ID_UI_KEY_DOWN(65)"));
    unsetenv("BB_DEBUG_RECORDING");
}

// Every id of kdscreen in the record-size table, with a payload of any other
// size: refused with a line, no event, the copies unchanged.
TEST_F(KdscreenIpcThread, ARecordOfTheWrongSizeIsRefusedForEveryIdThatCarriesOne)
{
    setenv("BB_DEBUG_RECORDING", "4", 1);   // the live screen logs every event it gets
    Start(5);
    unsetenv("BB_DEBUG_RECORDING");
    KDMAIN_INFO info;
    memset(&info, 0, sizeof(info));
    // A marker for the copy. The payloads sent below are all zero, so one that was taken by
    // mistake would turn the 7 into 0.
    info.recordStatus = 7;
    Log([&] { Send(IPC_MSG_ID_KDSCREEN_APPUPDATE, &info, sizeof(info)); });
    ASSERT_EQ(GetBlackBoxAppInfo()->recordStatus, 7);
    int checked = 0;
    for (int i = 0; i < IpcRecordSizeCount(); i++) {
        const IPC_RECORD_SIZE_ENTRY* entry = IpcRecordSizeEntry(i);
        // The table also covers other receivers. The thousands digit of an id names the receiver,
        // so 2xxx is kept.
        if (entry->id / 1000 != IPC_MSG_TYPE_KDSCREEN / 1000) continue;
        checked++;
        // Tries no payload at all and one byte on either side of the right size, which shows that
        // the size must match exactly.
        for (int size : {0, entry->size - 1, entry->size + 1}) {
            SCOPED_TRACE(std::string(IpcMsgName(entry->id)) + " size " + std::to_string(size));
            std::vector<char> payload(static_cast<size_t>(size), 0);
            std::string log = Log([&] { Send(entry->id, payload.data(), size); });
            EXPECT_TRUE(Has(log, std::string("[ERROR] gui ipc msg : ") + IpcMsgName(entry->id) + " refused: size " +
                                     std::to_string(size) + ", its record is " + std::to_string(entry->size) +
                                     " bytes"))
                << log;
            // The live screen logs each event it gets, so the missing line shows that the refused
            // message went no further.
            EXPECT_FALSE(Has(log, "USER event")) << log;
            EXPECT_EQ(GetBlackBoxAppInfo()->recordStatus, 7);
            EXPECT_EQ(GetAppID(), 1) << "the screen changed";
        }
    }
    // Keeps the test from passing when the filter above lets no or only a few ids through.
    EXPECT_GE(checked, 50);
}

// Every form of every record kdscreen takes, through its IPC thread: each is
// handled (the copy it replaces takes it, or the live screen gets the alert),
// and one size of no form is refused. The cases name the same forms as the
// size table, no more and no fewer. A screen the record switches to is left
// again with the drive start, itself one of the cases.
TEST_F(KdscreenIpcThread, EveryFormOfEveryRecordIsHandledAndOneOtherSizeRefused)
{
    // Says where a taken record can be seen: in one of the three stored copies, or for ALERT only
    // in the live screen's log.
    enum Copy { INFO, PLAYER, GPS, ALERT };
    const int kInfo = sizeof(KDMAIN_INFO);
    const int kPlayer = sizeof(KDREPLAY_INFO);
    struct Case {
        int ipc;
        int size;
        Copy copy;
        int other;   // a size of no form
    };
    std::vector<Case> cases = {
        {2003, kInfo, INFO, 0}, {2004, kInfo, INFO, 379}, {2005, kInfo, INFO, 381}, {2006, kInfo, INFO, 772},
        {2057, kInfo, INFO, 0}, {2058, kInfo, INFO, 4}, {2111, kInfo, INFO, 800},
        {2075, 20, ALERT, 16}, {2076, 20, ALERT, 24}, {2078, 20, ALERT, 0},
        {2112, 272, GPS, 268},
    };
    // Long runs of ids share one record. Odd and even ids get different wrong sizes, so more than
    // one is tried over the run.
    for (int id = 2026; id <= 2056; id++) cases.push_back({id, kInfo, INFO, id % 2 ? 379 : 381});
    for (int id = 2065; id <= 2069; id++) cases.push_back({id, kInfo, INFO, 0});
    for (int id = 2093; id <= 2105; id++) cases.push_back({id, kPlayer, PLAYER, id % 2 ? 0 : 772});
    // Comparing sets of id and size makes a missing form fail as well as a surplus one.
    std::set<std::pair<int, int>> caseForms;
    for (const Case& c : cases) caseForms.insert({c.ipc, c.size});
    EXPECT_EQ(caseForms, kdtest::RecordForms(IPC_MSG_TYPE_KDSCREEN));

    setenv("BB_DEBUG_RECORDING", "4", 1);   // the live screen logs every event it gets
    Start(5);
    unsetenv("BB_DEBUG_RECORDING");
    // Goes up by one per case, so finding it in the copy proves that this very record was taken
    // and not the one before.
    int marker = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(IpcMsgName(c.ipc)) + " size " + std::to_string(c.size));
        marker++;
        KDMAIN_INFO info;
        memset(&info, 0, sizeof(info));
        info.recordStatus = 1;
        info.offCount = marker;
        KDREPLAY_INFO player;
        memset(&player, 0, sizeof(player));
        player.playTime = marker;
        // Only the first word is set and the rest are 0, so the check below reads word 0.
        int32_t gps[272 / 4] = {marker};
        struct {
            uint8_t kind, pad[3];
            int32_t limit, speed, fourth, distance;
        } alert = {1, {0, 0, 0}, 60, marker, 0, 200};
        // The casts are needed because the branches have different pointer types. The payload must
        // fit c.copy, since the switch below looks for the marker in that copy.
        const void* payload = c.copy == INFO ? static_cast<const void*>(&info)
                              : c.copy == PLAYER ? static_cast<const void*>(&player)
                              : c.copy == GPS    ? static_cast<const void*>(gps)
                                                 : static_cast<const void*>(&alert);
        std::string log = Log([&] { Send(c.ipc, payload, c.size); });
        EXPECT_FALSE(Has(log, " refused: size ")) << log;
        switch (c.copy) {
        case INFO: EXPECT_EQ(GetBlackBoxAppInfo()->offCount, marker); break;
        case PLAYER: EXPECT_EQ(GetBlackBoxPlayerInfo()->playTime, marker); break;
        case GPS: EXPECT_EQ(static_cast<const int32_t*>(GetBlackBoxGPSSensitivityInfo())[0], marker); break;
        case ALERT:
            // The live screen's event bears the message's name after its prefix.
            EXPECT_TRUE(Has(log, "USER event : GUI_MSG_ID_UI_" +
                                     std::string(IpcMsgName(c.ipc)).substr(strlen("IPC_MSG_ID_KDSCREEN_"))))
                << log;
            break;
        }

        // One byte more than is sent, so data() points at real memory even when the size is 0. The
        // size sent is still c.other.
        std::vector<char> other(static_cast<size_t>(c.other) + 1, 0);
        log = Log([&] { Send(c.ipc, other.data(), c.other); });
        EXPECT_TRUE(Has(log, std::string("[ERROR] gui ipc msg : ") + IpcMsgName(c.ipc) + " refused: size " +
                                 std::to_string(c.other)))
            << log;
        EXPECT_FALSE(Has(log, "USER event")) << log;
        // Later cases look for the live screen's log lines, so a record that opened another screen
        // must not leave it open. The cleared record sent with the drive start brings screen 1
        // back.
        if (GetAppID() != 1) {
            memset(&info, 0, sizeof(info));
            Log([&] { Send(IPC_MSG_ID_KDSCREEN_DRIVE_START, &info, sizeof(info)); });
            EXPECT_EQ(GetAppID(), 1) << "back to the live screen";
        }
    }
}

TEST_F(KdscreenIpcThread, AReleaseClicksOnlyWithTheTouchSoundOnAndUnprotected)
{
    setenv("BB_DEBUG_NOTIFICATION", "2", 1);   // the screen's touch lines
    Start(0);
    // The click needs both conditions: setting 203 at 1 and the protection at 0.
    struct Case {
        int sound, protect;
        bool click;
    } cases[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}};
    for (const Case& c : cases) {
        SaveSettingValue(203, c.sound);
        SetTouchSoundProtect(c.protect);
        // Drops what came in before, so the one release that Settle sends is the release being
        // judged.
        main->Clear();
        Settle();
        std::vector<int> got;   // the alive timer ticks on meanwhile
        for (const auto& r : main->Messages())
            if (r.message.id != IPC_MSG_ID_KDMAIN_GUI_ALIVE) got.push_back(r.message.id);
        std::vector<int> expected = {IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE};
        // The click is put in front because the order counts: the sound message must arrive before
        // the menu update.
        if (c.click) expected.insert(expected.begin(), IPC_MSG_ID_KDMAIN_GUI_TOUCH);
        EXPECT_EQ(got, expected) << "sound " << c.sound << " protect " << c.protect;
    }
    // A tap kdmain injects is a press and a release with no sound and no menu update.
    SaveSettingValue(203, 1);
    SetTouchSoundProtect(0);
    main->Clear();
    std::string log = Log([&] { SendWords(IPC_MSG_ID_KDSCREEN_TOUCH_INPUT, {120, 130}); });
    EXPECT_TRUE(Has(log, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(120, 130)"));
    EXPECT_TRUE(Has(log, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(120, 130)"));
    // Log sends its own release through Settle, and that one clicks. If the injected tap clicked
    // too, the count would be 2.
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_GUI_TOUCH), 1u) << "only the settle release clicked";
}

TEST_F(KdscreenIpcThread, TheAliveMessageGoesEverySecondAndTheLiveScreenAloneSeesItsTick)
{
    setenv("BB_DEBUG_RECORDING", "4", 1);
    Start(5);
    unsetenv("BB_DEBUG_RECORDING");
    // Waits for two messages, since a single one would not show that they repeat.
    ASSERT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_GUI_ALIVE, 2));
    // Tick 27 is sent by hand so that the screen's line surely falls inside the capture and need
    // not wait for the timer.
    std::string log = Log([&] { SendWords(IPC_MSG_ID_KDSCREEN_TIMER, {27}); });
    EXPECT_TRUE(Has(log, "[Recording App] TIMER event : GUI_TIMER_ID_GUI_ALIVE"));

    KDMAIN_INFO info;
    memset(&info, 0, sizeof(info));
    // With this field set, the drive start opens screen 10 and not the live screen.
    info.gpsSenseShow = 1;
    log = Log([&] { Send(IPC_MSG_ID_KDSCREEN_DRIVE_START, &info, sizeof(info)); });
    EXPECT_TRUE(Has(log, "[GPSSense App] Reload"));
    EXPECT_EQ(GetAppID(), 10);
    size_t alive = main->Count(IPC_MSG_ID_KDMAIN_GUI_ALIVE);
    log = Log([&] { SendWords(IPC_MSG_ID_KDSCREEN_TIMER, {27}); });
    // The running timer can add a message of its own in the meantime, so the check asks for more
    // and not for exactly one more.
    EXPECT_GT(main->Count(IPC_MSG_ID_KDMAIN_GUI_ALIVE), alive);
    EXPECT_FALSE(Has(log, "TIMER event")) << "screen 10 gets no tick 27";
    // Tick 3 does reach screen 10. So the missing line above comes from holding back tick 27, not
    // from a screen that gets no ticks.
    log = Log([&] { SendWords(IPC_MSG_ID_KDSCREEN_TIMER, {3}); });
    EXPECT_TRUE(Has(log, "[GPSSense App] TIMER event : Not used TIMER event - 3"));
}

TEST_F(KdscreenIpcThread, WithoutAnActiveScreenEveryMessageIsDroppedAndNoAliveGoesOut)
{
    Start(24);   // a developer mode that shows no screen
    // Log cannot be used here: its Settle waits for an answer that is never sent while no screen
    // is active.
    testing::internal::CaptureStdout();
    SendWords(IPC_MSG_ID_KDSCREEN_MOUSE_UP, {1, 1, 0});
    SendWords(IPC_MSG_ID_KDSCREEN_TIMER, {GUI_TIMER_ID_GUI_ALIVE});   // as the alive timer sends it
    // Taken behind the two, so once the queue is empty both were dropped.
    Send(IPC_MSG_ID_KDSCREEN_SD_ERROR_FORMAT_REQUEST);
    // An empty queue means the third message was taken, and the thread takes them in turn, so the
    // first two were finished by then.
    ASSERT_TRUE(kdtest::WaitUntil(kdtest::IpcQueueEmpty));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_GUI_ALIVE), 0u);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_ENTER_MENU_UPDATE), 0u);
    EXPECT_TRUE(Has(log, "[ERROR] gui ipc msg : App ID is None. Skip msg - 2009"));
    EXPECT_TRUE(Has(log, "[ERROR] gui ipc msg : App ID is None. Skip msg - 2015")) << "timer ticks too";
}

TEST_F(KdscreenIpcThread, AScreenIdOutsideTheTableIsRefused)
{
    Start(0);
    // 11 and 13 are numbers with no screen, 99 is far too high and -1 is below the range. Each
    // time screen 0 must stay active.
    for (int id : {11, 13, 99, -1}) {
        std::string log = Log([&] { SendWords(IPC_MSG_ID_KDSCREEN_APP_CHANGE, {id}); });
        EXPECT_TRUE(Has(log, "no screen with id " + std::to_string(id) + ". Refused")) << id;
        EXPECT_EQ(GetAppID(), 0);
    }
    // A valid id over the same path does switch, so the refusals above are about the ids.
    std::string log = Log([&] { SendWords(IPC_MSG_ID_KDSCREEN_APP_CHANGE, {4}); });
    EXPECT_TRUE(Has(log, "[PlaylistApp] Reload"));
    EXPECT_EQ(GetAppID(), 4);
}

TEST_F(KdscreenIpcThread, RecordsWhoseTextRunsPastItsFieldAreRefusedWhole)
{
    Start(0);
    KDMAIN_INFO good;
    memset(&good, 0, sizeof(good));
    snprintf(good.version, sizeof(good.version), "1.23");
    // The accepted record leaves 1 in the copy, while the bad ones below carry 0, so a bad record
    // that got through would be seen.
    good.recordStatus = 1;
    Log([&] { Send(IPC_MSG_ID_KDSCREEN_APPUPDATE, &good, sizeof(good)); });
    EXPECT_STREQ(GetBlackBoxAppInfo()->version, "1.23");

    struct Case {
        const char* field;
        size_t offset, size;
    } fields[] = {{"modelName", offsetof(KDMAIN_INFO, modelName), 32},
                  {"version", offsetof(KDMAIN_INFO, version), 20},
                  {"speedCamDbVersion", offsetof(KDMAIN_INFO, speedCamDbVersion), 12},
                  {"peloraDbVersion", offsetof(KDMAIN_INFO, peloraDbVersion), 12}};
    for (const Case& c : fields) {
        KDMAIN_INFO bad = good;
        bad.recordStatus = 0;
        // Fills the field to its last byte and leaves no room for a terminator. The rest of the
        // record stays good, so the refusal can only be about this field.
        memset(reinterpret_cast<char*>(&bad) + c.offset, 'A', c.size);
        std::string log = Log([&] { Send(IPC_MSG_ID_KDSCREEN_APPUPDATE, &bad, sizeof(bad)); });
        EXPECT_TRUE(Has(log, std::string("KDMAIN_INFO refused: ") + c.field + " holds no terminator")) << c.field;
        EXPECT_EQ(GetBlackBoxAppInfo()->recordStatus, 1) << c.field << ": the copy is unchanged";
    }

    KDREPLAY_INFO player;
    memset(&player, 0, sizeof(player));
    // Only one of the paths is filled to the end, and it is not the first, so every entry has to
    // be checked.
    memset(player.filePath[3], 'p', sizeof(player.filePath[3]));
    player.playTime = 5000;
    std::string log = Log([&] { Send(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE, &player, sizeof(player)); });
    EXPECT_TRUE(Has(log, "KDREPLAY_INFO refused: filePath holds no terminator"));
    // Start cleared the copies, so 0 means the whole record was refused and not just its path.
    EXPECT_EQ(GetBlackBoxPlayerInfo()->playTime, 0);
    // A terminator at index 63 after 63 letters is enough. The same record is now taken, and its
    // play time arrives.
    player.filePath[3][63] = '\0';
    Log([&] { Send(IPC_MSG_ID_KDSCREEN_PLAYER_UPDATE, &player, sizeof(player)); });
    EXPECT_EQ(GetBlackBoxPlayerInfo()->playTime, 5000);
}

}  // namespace
