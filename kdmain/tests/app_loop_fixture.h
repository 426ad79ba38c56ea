// The controller's handlers in process, without devices: a fresh board, the
// real queues in the test's private IPC namespace, the timer service, and
// readers for what the handlers sent and posted.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "app_message.h"
#include "app_thread.h"
#include "board.h"
#include "device_manager.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "settings_store.h"
#include "system_message_service.h"
#include "test_main.h"
#include "timer_service.h"

namespace apptest {

// The device manager's waits for devices that are not there end at once.
inline int64_t& WaitNow()
{
    static int64_t now = 0;
    return now;
}
inline int64_t WaitClock() { return WaitNow(); }
inline void WaitSleep(int ms) { WaitNow() += ms; }

// One internal message the handlers posted.
struct Posted {
    int id;
    int param1;
};

class AppLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_EQ(BoardInit("kdmain_test"), 1);
        setenv("BB_DEBUG_APP", "2", 1);
        AppDebugInit();
        SetModelName();
        ASSERT_EQ(IPCMessageInit(1, APP_QUEUE_NAME), 1);
        ASSERT_EQ(SystemMessageInit(APP_SYSTEM_MESSAGE_KEY, APP_QUEUE_NAME), 1);
        TimerInit(APP_TIMER_NAME, APP_TIMER_COUNT, AppTimerCallback);
        DeviceDrvSetWaitClock(WaitClock, WaitSleep);
        memset(&appContext.info, 0, sizeof(appContext.info));
        memset(&appContext.recordInfo, 0, sizeof(appContext.recordInfo));
        appContext.recordInfo.recordStatus = -1;
        appContext.info.sdStatus = 1;
        appContext.info.sdReady = 1;
        appContext.info.settingApplied = 1;
        appContext.playerStartMode = 0;
        appContext.upgradeMode = 0;
        appContext.sleepWakeupMode = 0;
        appContext.sleepWakeupType = 0;
        appContext.factoryMode = 0;
        appContext.forcedPark = 0;
        appContext.encoderTestMode = 0;
        appContext.parkTimeout = 0;
        appContext.parkTimeoutValue = 0;
        appContext.parkTimeoutOverride = 0;
        appContext.quickPowerOff = 0;
        AppThreadReset();
        pendingStopType = -1;
        lastErrorCode = -1;
        startFailCode = -1;
        MakeDefaultSetting();
    }
    void TearDown() override
    {
        DeviceDrvSetWaitClock(nullptr, nullptr);
        unsetenv("BB_DEBUG_APP");
        if (!KdTestHasPrivateIpc()) return;
        TimerDestroy();
        SystemMessageRemove();
        IPCMessageRemove();
    }

    // Dispatches one message as the loop does; its log in `log`.
    int Dispatch(int id, int param1 = 0, int param2 = 0, void* data = nullptr)
    {
        SYSTEM_MESSAGE message = {APP_MSG_TYPE_UI, id, param1, param2, data};
        result = POWER_OFF{-1, -1};
        testing::internal::CaptureStdout();
        int ended = AppThreadDispatch(&message, &result);
        log = testing::internal::GetCapturedStdout();
        return ended;
    }
    // Runs any call with its log captured.
    template <typename Call>
    void Logged(Call call)
    {
        testing::internal::CaptureStdout();
        call();
        log = testing::internal::GetCapturedStdout();
    }

    // The records sent to one process type so far (taken off the queue).
    std::vector<IPC_MESSAGE> Sent(long type)
    {
        std::vector<IPC_MESSAGE> records;
        IPC_MESSAGE message;
        while (IPCMessageReceive(&message, type, 1) > 0) records.push_back(message);
        return records;
    }
    std::vector<int> SentIds(long type)
    {
        std::vector<int> ids;
        for (const IPC_MESSAGE& m : Sent(type)) ids.push_back(m.id);
        return ids;
    }
    // The notices sent to kdscreen, in order (IPC_MSG_ID_KDSCREEN_NOTIFICATION values).
    static std::vector<int> Notices(const std::vector<IPC_MESSAGE>& records)
    {
        std::vector<int> notices;
        for (const IPC_MESSAGE& m : records) {
            if (m.id != IPC_MSG_ID_KDSCREEN_NOTIFICATION) continue;
            int32_t value;
            memcpy(&value, m.data, sizeof(value));
            notices.push_back(value);
        }
        return notices;
    }
    // The internal messages posted to the loop so far (taken off the queue).
    std::vector<Posted> PostedMessages()
    {
        std::vector<Posted> posted;
        SYSTEM_MESSAGE message;
        while (SystemMessageReceive(&message, APP_MSG_TYPE_UI, 1) > 0) {
            AppUiMessageFree(&message);
            posted.push_back(Posted{message.id, message.param1});
        }
        return posted;
    }
    // Drops what earlier steps sent and posted.
    void Drain()
    {
        Sent(IPC_MSG_TYPE_KDSCREEN);
        Sent(IPC_MSG_TYPE_KDCAPTURE);
        Sent(IPC_MSG_TYPE_KDREPLAY);
        PostedMessages();
    }

    bool InLog(const std::string& text) const { return log.find(text) != std::string::npos; }

    kdtest::BoardFolder board;
    std::string log;
    POWER_OFF result = {-1, -1};
};

}  // namespace apptest
