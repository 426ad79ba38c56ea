// The controller loop in process: dispatch, the run's end, timers reaching
// the loop, messages waiting between runs, and the start-up road.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "app_ipc.h"
#include "app_message.h"
#include "app_thread.h"
#include "board.h"
#include "device_manager.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "platform_util.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "test_main.h"
#include "timer_service.h"

namespace {

// The device manager's waits (rear cameras, temperature) run on a clock that
// moves only when they sleep, so a wait for a device that is not there ends at once.
int64_t waitNowMs;
// The value is not reset between tests; a wait moves it forward only by the milliseconds it asks
// for, so a timeout of many seconds runs through without real time passing.
int64_t WaitClock() { return waitNowMs; }
void WaitSleep(int ms) { waitNowMs += ms; }

class KdmainControllerLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This has to come first: the steps below create message queues and timers, which must not
        // touch ones the host shares with other processes.
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_EQ(BoardInit("kdmain_test"), 1);
        AppDebugInit();
        SetModelName();
        ASSERT_EQ(IPCMessageInit(1, APP_QUEUE_NAME), 1);
        ASSERT_EQ(SystemMessageInit(APP_SYSTEM_MESSAGE_KEY, APP_QUEUE_NAME), 1);
        TimerInit(APP_TIMER_NAME, APP_TIMER_COUNT, AppTimerCallback);
        memset(&appContext.info, 0, sizeof(appContext.info));
        // The memset leaves 0 here, and the start-up road takes 0 for a card that came back during
        // the run and ends with command 7. A fresh start therefore needs -1.
        appContext.info.sdStatus = -1;
        appContext.playerStartMode = 0;
        appContext.upgradeMode = 0;
        appContext.sleepWakeupMode = 0;
        appContext.sleepWakeupType = 0;
        appContext.factoryMode = 0;
        appContext.forcedPark = 0;
        // -1 stands for no stop waiting. Like appContext this is a global, so a value left by an
        // earlier test would carry over into this one.
        pendingStopType = -1;
        DeviceDrvSetWaitClock(WaitClock, WaitSleep);
    }
    void TearDown() override
    {
        DeviceDrvSetWaitClock(nullptr, nullptr);
        // gtest calls TearDown even when SetUp ended early. Without private IPC nothing was
        // created, so the removals below must not run. Otherwise they undo SetUp in reverse order,
        // the timers first because their callback posts to the queues.
        if (!KdTestHasPrivateIpc()) return;
        TimerDestroy();
        SystemMessageRemove();
        IPCMessageRemove();
    }

    // Dispatches one message; the captured log in `log`.
    int Dispatch(int id, int param1, int param2, POWER_OFF* result, void* data = nullptr)
    {
        // The leading 100 is the message type, the same one the loop's queue is read with further
        // down. Going straight to AppThreadDispatch leaves out the queue, so a single handler can
        // be checked without starting a run.
        SYSTEM_MESSAGE message = {100, id, param1, param2, data};
        testing::internal::CaptureStdout();
        // A return of 1 ends the run and 0 keeps it going. The captured log is replaced on each
        // call, so it has to be checked before the next dispatch.
        int ended = AppThreadDispatch(&message, result);
        log = testing::internal::GetCapturedStdout();
        return ended;
    }

    // The ids of the records sent to kdscreen so far.
    std::vector<int> ScreenIds(std::vector<IPC_MESSAGE>* records = nullptr)
    {
        std::vector<int> ids;
        IPC_MESSAGE message;
        // Receiving takes the records off the queue. A second call therefore returns only what was
        // sent since the first, and a call whose result is ignored serves to empty the queue.
        while (IPCMessageReceive(&message, IPC_MSG_TYPE_KDSCREEN, 1) > 0) {
            ids.push_back(message.id);
            if (records != nullptr) records->push_back(message);
        }
        return ids;
    }

    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }

    kdtest::BoardFolder board;
    std::string log;
};

}  // namespace

// Each row presets the result to -1/-1, so a handler that lets the run go on must also leave the
// result untouched. Id 223 is a timer expiry with the timer's number in param1: timer 26 ends the
// run with 7/10, while timer 40 only logs memory figures.
TEST_F(KdmainControllerLoop, DispatchEndsTheRunOnlyWhereTheHandlerSaysSo)
{
    struct {
        int id;
        int param1;
        int ends;
        POWER_OFF result;
        const char* line;
    } cases[] = {
        {101, 0, 1, {0, 0}, "app Ui msg : APP_MSG_ID_SYSTEM_RESET\n"},
        {102, 0, 1, {0, 0}, "stop App Ui Thread\n"},
        {1009, 0, 1, {7, 0}, "app Ui msg : APP_MSG_ID_UI_SYSTEM_REBOOT\n"},
        {223, 26, 1, {7, 10}, " GUI heart beat is stopped. What?. GUI process is dead. \n"},
        {223, 2, 0, {-1, -1}, ""},
        {223, 3, 0, {-1, -1}, "app TIMER event : Not used TIMER event - 3\n"},
        {223, 41, 0, {-1, -1}, "app TIMER event : Not used TIMER event - 41\n"},
        {223, 40, 0, {-1, -1}, "MEM: "},
        {223, 25, 0, {-1, -1}, "* System Time Adjust"},
        {403, 0, 0, {-1, -1}, "app Ui msg : Unknown msg - 403\n"},
        {413, 0, 0, {-1, -1}, "app Ui msg : Unknown msg - 413\n"},
        {441, 0, 0, {-1, -1}, "app Ui msg : Unknown msg - 441\n"},
        {1005, 0, 0, {-1, -1}, "app Ui msg : Unknown msg - 1005\n"},
        {5000, 0, 0, {-1, -1}, "app Ui msg : Unknown msg - 5000\n"},
        {417, 0, 0, {-1, -1}, ""},
    };
    setenv("BB_DEBUG_APP", "1", 1);
    // SetUp has already called this once, before the variable was set, so it is called again for
    // the new level to count.
    AppDebugInit();
    for (const auto& c : cases) {
        POWER_OFF result = {-1, -1};
        EXPECT_EQ(Dispatch(c.id, c.param1, 0, &result), c.ends) << c.id << "/" << c.param1;
        EXPECT_EQ(result.command, c.result.command) << c.id << "/" << c.param1;
        EXPECT_EQ(result.subtype, c.result.subtype) << c.id << "/" << c.param1;
        EXPECT_TRUE(Logged(c.line)) << c.id << "/" << c.param1 << ": " << log;
        // These five ids are the rows that expect the unknown-message line. For the other rows its
        // absence shows that the id has a handler of its own.
        if (c.id != 403 && c.id != 413 && c.id != 441 && c.id != 1005 && c.id != 5000) {
            EXPECT_FALSE(Logged("Unknown msg")) << log;
        }
    }
    unsetenv("BB_DEBUG_APP");
}

TEST_F(KdmainControllerLoop, DroppedIdsLeaveNoLine)
{
    setenv("BB_DEBUG_APP", "4", 1);
    AppDebugInit();
    POWER_OFF result = {-1, -1};
    for (int id : {328, 342, 364, 407, 432, 436, 442, 444, 453, 457, 463, 464}) {
        // Dropped differs from unknown: an unknown id also returns 0, but it writes a line. The
        // empty log checked next is what tells the two apart.
        EXPECT_EQ(Dispatch(id, 0, 0, &result), 0);
        EXPECT_EQ(log, "") << id;
    }
    unsetenv("BB_DEBUG_APP");
}

// A message whose param2 promises a block that is not there is handled as
// one without; a real block is freed on the way.
TEST_F(KdmainControllerLoop, MissingBlockIsTreatedAsNone)
{
    setenv("BB_DEBUG_APP", "1", 1);
    AppDebugInit();
    POWER_OFF result = {-1, -1};
    // param2 gives the block's length, 16 bytes here, while the data pointer is null. The handler
    // has to test the pointer and not rely on the length.
    EXPECT_EQ(Dispatch(205, 0, 16, &result), 0);
    EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_SD_STATUS - data is invalid.")) << log;
    EXPECT_EQ(Dispatch(388, 0, 5000, &result), 0);
    EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED()")) << log;

    // The block comes from bbMemAlloc because the dispatch takes it over and frees it; freeing it
    // here as well would be a double free.
    void* block = bbMemAlloc(16);
    memset(block, 1, 16);
    EXPECT_EQ(Dispatch(205, 0, 16, &result, block), 0);
    // Sixteen bytes of 1 make every 32-bit field 0x01010101, which is 16843009 in decimal. The
    // hexadecimal form in brackets prints without its leading zero, as 1010101.
    EXPECT_TRUE(Logged("sd1Status:16843009(1010101),16843009M")) << log;
    unsetenv("BB_DEBUG_APP");
}

TEST_F(KdmainControllerLoop, InfoTimerSendsTheStatusRecordToTheScreen)
{
    snprintf(appContext.info.version, sizeof(appContext.info.version), "0.20");
    // Seven bytes are the six letters and the closing zero, which the string comparison on the
    // received record needs.
    memcpy(appContext.info.modelName, "KP4410", 7);
    POWER_OFF result = {-1, -1};
    EXPECT_EQ(Dispatch(223, 37, 0, &result), 0);
    std::vector<IPC_MESSAGE> records;
    ASSERT_EQ(ScreenIds(&records), std::vector<int>{IPC_MSG_ID_KDSCREEN_APPUPDATE});
    // 380 is the size of the whole info record, the same figure the run's start logs for
    // KDMAIN_INFO. The offsets below (0 model name, 32 version, 320 card status) pin the layout
    // the screen process reads, so moving a field in the struct breaks this test.
    EXPECT_EQ(records[0].size, 380);
    EXPECT_STREQ(records[0].data, "KP4410");
    EXPECT_STREQ(records[0].data + 32, "0.20");
    int32_t sdStatus;
    memcpy(&sdStatus, records[0].data + 320, 4);
    EXPECT_EQ(sdStatus, -1);
}

TEST_F(KdmainControllerLoop, TimerExpiryReachesTheLoopOnItsOwnThread)
{
    // The run's entry arms timer 26 for a minute; shortening it shows the
    // expiry travelling as 223 and ending the run on the caller's thread.
    std::thread shorten([] {
        // Starting the timer before the run has armed it would be useless, as the entry would set
        // it back to a minute. AppThread blocks its caller, so the wait needs a thread of its own.
        kdtest::WaitUntil([] { return IsTimerStart(26) != 0; });
        StartTimer(26, 50);
    });
    testing::internal::CaptureStdout();
    POWER_OFF result = AppThread();
    log = testing::internal::GetCapturedStdout();
    shorten.join();
    EXPECT_EQ(result.command, 7);
    EXPECT_EQ(result.subtype, 10);
    EXPECT_TRUE(Logged("run App Ui Thread")) << log;
    EXPECT_TRUE(Logged("GUI heart beat is stopped")) << log;
}

TEST_F(KdmainControllerLoop, GuiAliveKeepsTheHeartbeatTimerFromEnding)
{
    std::thread shorten([] {
        kdtest::WaitUntil([] { return IsTimerStart(26) != 0; });   // the run's entry armed it
        StartTimer(26, 1000);
        // kdscreen's heartbeat every 100 ms for two seconds re-arms it each time.
        for (int i = 0; i < 20; i++) {
            IPC_MESSAGE alive;
            memset(&alive, 0, sizeof(alive));
            alive.id = IPC_MSG_ID_KDMAIN_GUI_ALIVE;
            // The heartbeat is handed straight to the IPC handler and does not travel through the
            // queue, so this thread plays the part of the receiving side.
            IPCAppHandleMessage(&alive);
            usleep(100000);
        }
        StartTimer(26, 50);   // then the heartbeat stops
    });
    auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    POWER_OFF result = AppThread();
    log = testing::internal::GetCapturedStdout();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    shorten.join();
    EXPECT_EQ(result.subtype, 10);
    // Twenty beats with 100 ms after each take at least 2000 ms. Had the beats not re-armed the
    // timer, its 1000 ms would have run out about halfway and ended the run too early.
    EXPECT_GE(took, 2000) << "timer 26 fired while the screen was alive";
}

TEST_F(KdmainControllerLoop, MessagesBetweenRunsWaitForTheNextRun)
{
    setenv("BB_DEBUG_APP", "1", 1);
    AppDebugInit();
    // The queue now holds 102, 344, 102. The first run stops at the first 102, so 344 and the
    // second 102 stay for the next one. With 349 added later, the second run handles 344, stops at
    // 102 and leaves 349 behind.
    AppUiCommand(102);
    AppUiParamCommand(344, 1);
    AppUiCommand(102);

    testing::internal::CaptureStdout();
    POWER_OFF first = AppThread();
    std::string firstLog = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first.command, 0);
    EXPECT_EQ(firstLog.find("APP_MSG_ID_UI_EXIT_PLAY"), std::string::npos) << "handled in the wrong run";

    // A message posted between the runs joins the queue too.
    AppUiCommand(349);
    POWER_OFF result;
    testing::internal::CaptureStdout();
    AppInit(&result);
    std::string secondLog = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.command, 0);
    size_t exitPlay = secondLog.find("APP_MSG_ID_UI_EXIT_PLAY");
    size_t stop = secondLog.find("stop App Ui Thread");
    ASSERT_NE(exitPlay, std::string::npos) << secondLog;
    EXPECT_LT(exitPlay, stop);
    EXPECT_EQ(secondLog.find("APP_MSG_ID_UI_ENTER_MENU"), std::string::npos) << "posted after the second 102";
    SYSTEM_MESSAGE left;
    // Reading the queue directly proves that 349 was neither handled nor thrown away when the
    // second run ended.
    ASSERT_GT(SystemMessageReceive(&left, 100, 1), 0);
    EXPECT_EQ(left.id, 349);
    unsetenv("BB_DEBUG_APP");
}

TEST_F(KdmainControllerLoop, RunStartResetsTheRecordsAndLogsTheirSizes)
{
    appContext.info.recordStatus = 1;
    appContext.info.playEnter = 0;
    appContext.recordInfo.recordStatus = 3;
    // The stop message is queued before the run starts, so AppInit does its resets, meets 102 and
    // returns; without it the call would stay in the loop.
    AppUiCommand(102);
    POWER_OFF result;
    testing::internal::CaptureStdout();
    AppInit(&result);
    log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Logged(">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> KDMAIN_INFO size is OK(380/800).\n")) << log;
    EXPECT_TRUE(Logged(">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> KDCAPTURE_INFO size is OK(772/800).\n")) << log;
    EXPECT_STREQ(appContext.info.modelName, "KP4410");
    EXPECT_STREQ(appContext.info.version, "0.20");
    EXPECT_EQ(appContext.info.sdStatus, -1);
    EXPECT_EQ(appContext.info.recordStatus, 0);
    // The two records reset differently: the capture record goes to -1, while the status in info
    // goes to 0.
    EXPECT_EQ(appContext.recordInfo.recordStatus, -1);
    EXPECT_EQ(pendingStopType, -1);
    EXPECT_EQ(lastErrorCode, -1);
}

// Message 200 takes the start-up road. The rows vary the card status, a recording already running
// and the player start mode, and check the return value, the result, the order of screen messages
// and the record status left behind.
TEST_F(KdmainControllerLoop, StartUpRoadEndsInTheStateItsConditionsGive)
{
    struct {
        const char* what;
        int sdStatus;
        int recordStatus;
        int recordMode;
        int autoPark;
        int playerStartMode;
        int ends;
        POWER_OFF result;
        std::vector<int> screen;
        const char* line;
        int recordStatusAfter;
    } cases[] = {
        {"normal drive start", -1, 0, 0, 1, 0, 0, {-1, -1}, {IPC_MSG_ID_KDSCREEN_LOADSETTING},
         "AppRecordStart start. startType:0, recordMode:0", 1},
        {"card came back in the same run", 0, 0, 0, 1, 0, 1, {7, 0}, {IPC_MSG_ID_KDSCREEN_NOTIFICATION}, "", 0},
        {"recording runs already", 1, 1, 0, 1, 0, 0, {-1, -1}, {IPC_MSG_ID_KDSCREEN_NOTIFICATION},
         "AppRecordStop start. audio:1, notification:1, record:0, type:9", 0},
        {"image viewer start", -1, 0, 0, 1, 2, 0, {-1, -1},
         {IPC_MSG_ID_KDSCREEN_LOADSETTING, IPC_MSG_ID_KDSCREEN_GOTO_IMAGE}, "", 1},
        {"player start", -1, 0, 0, 1, 1, 0, {-1, -1},
         {IPC_MSG_ID_KDSCREEN_LOADSETTING, IPC_MSG_ID_KDSCREEN_GOTO_PLAY}, "", 1},
    };
    for (const auto& c : cases) {
        appContext.info.sdStatus = c.sdStatus;
        appContext.info.recordStatus = c.recordStatus;
        appContext.info.recordMode = c.recordMode;
        appContext.playerStartMode = c.playerStartMode;
        // The rows share the globals, and one of them stops a running recording, so the inputs and
        // the stop type are set afresh for each row.
        pendingStopType = -1;
        SaveSettingValue(3, c.autoPark);
        // Empties the screen queue, so the comparison below sees only what this row's road sends.
        ScreenIds();
        POWER_OFF result = {-1, -1};
        EXPECT_EQ(Dispatch(200, 0, 0, &result), c.ends) << c.what;
        EXPECT_EQ(result.command, c.result.command) << c.what;
        EXPECT_EQ(result.subtype, c.result.subtype) << c.what;
        EXPECT_EQ(ScreenIds(), c.screen) << c.what;
        EXPECT_TRUE(Logged(c.line)) << c.what << ": " << log;
        EXPECT_EQ(appContext.info.recordStatus, c.recordStatusAfter) << c.what;
        // The record status ends at 1 for the image viewer as well, so only the log shows that
        // AppRecordStart was not called on this road.
        if (c.playerStartMode == 2) {
            EXPECT_FALSE(Logged("AppRecordStart")) << c.what;
        }
    }
}

TEST_F(KdmainControllerLoop, StartUpRoadCountsTheSetupHelperUpToTwo)
{
    struct {
        int stored;
        int after;
    } cases[] = {{0, 1}, {1, 2}, {2, 2}, {5, 5}};
    // The count goes up only while it is below two: 0 becomes 1 and 1 becomes 2, while 2 stays. It
    // is not a clamp, as a stored 5 is left at 5.
    for (const auto& c : cases) {
        // The road reloads the store, so the count is saved first.
        SaveSettingValue(211, c.stored);
        SettingSave(1);
        // The road itself changes the card status to 1, so it must go back to -1 before each pass
        // for the start to count as a fresh one.
        appContext.info.sdStatus = -1;
        appContext.info.recordStatus = 0;
        appContext.info.recordMode = 0;
        POWER_OFF result;
        Dispatch(200, 0, 0, &result);
        EXPECT_EQ(GetSettingValue(211), c.after) << c.stored;
        EXPECT_EQ(appContext.info.setupHelperCount, c.after) << c.stored;
        EXPECT_EQ(appContext.info.sdStatus, 1);
        EXPECT_EQ(appContext.info.speedCamEnable, 1);
    }
}

TEST_F(KdmainControllerLoop, StartUpRoadAsksForTheFirstCalibrationWithoutData)
{
    RemoveFile("/mnt/userdata/pointercal");
    POWER_OFF result = {-1, -1};
    EXPECT_EQ(Dispatch(200, 0, 0, &result), 0);
    // The calibration request is the only screen message: the settings message of a normal start
    // is not sent and no recording begins, yet the return of 0 keeps the run alive.
    EXPECT_EQ(ScreenIds(), std::vector<int>{IPC_MSG_ID_KDSCREEN_CALIBRATION_FIRST}) << log;
    EXPECT_TRUE(Logged("##### tslib env is not set. #####")) << log;
    EXPECT_FALSE(Logged("AppRecordStart"));
}

TEST_F(KdmainControllerLoop, UpgradeStartWithoutAFirmwareFileResets)
{
    appContext.upgradeMode = 1;
    POWER_OFF result = {-1, -1};
    EXPECT_EQ(Dispatch(200, 0, 0, &result), 1);
    // Command 7 with subtype 0 is also what the reboot message gives; the lost GUI heartbeat uses
    // the same command with subtype 10.
    EXPECT_EQ(result.command, 7);
    EXPECT_EQ(result.subtype, 0);
    EXPECT_TRUE(Logged("App is upgrade mode. but upgrade file is not exist.")) << log;
}

// Parked at start without automatic parking: the quick road powers the unit
// off on the spot, so the process ends after the journal's power-off line.
TEST_F(KdmainControllerLoop, ParkAtStartWithoutAutomaticParkingPowersOff)
{
    // The fast style forks without starting the program again, so the child inherits the board,
    // the saved settings and the forced-park flag set up here.
    GTEST_FLAG_SET(death_test_style, "fast");
    appContext.forcedPark = 1;
    SaveSettingValue(3, 0);
    SettingSave(1);
    auto road = [] {
        SYSTEM_MESSAGE message = {100, 200, 0, 0, nullptr};
        POWER_OFF result = {-1, -1};
        AppThreadDispatch(&message, &result);
        // Reached only if the dispatch returns. Status 3 then fails the check for 0 below, so a
        // road that does not power off cannot pass as one that did.
        _exit(3);
    };
    EXPECT_EXIT(road(), testing::ExitedWithCode(0), "");
    // The child's memory is gone, but it wrote its journal into the board folder, which the parent
    // can still read. The power-off has to be the last entry, with nothing done after it.
    std::vector<std::string> journal = board.JournalLines();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(journal.back().find("power-off: power hold released"), std::string::npos) << board.Journal();
}
