// The receive thread's upkeep of the queue, in process on a fresh board:
// which programs' records it takes, and when.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app.h"
#include "app_ipc.h"
#include "board.h"
#include "board_sim.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "platform_util.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

// One waiting record: its type and id.
struct Waiting {
    long type;
    int id;
    bool operator==(const Waiting& other) const { return type == other.type && id == other.id; }
};

void PrintTo(const Waiting& record, std::ostream* out)
{
    *out << "{" << record.type << ", " << record.id << "}";
}

// The receive thread on a board whose screen and recorder are stand-ins
// that read nothing, started by the controller as it starts them.
class KdmainQueueSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_EQ(BoardInit("kdmain_test"), 1);
        AppDebugInit();
        ASSERT_EQ(IPCMessageInit(1, APP_QUEUE_NAME), 1);
        ASSERT_EQ(SystemMessageInit(APP_SYSTEM_MESSAGE_KEY, APP_QUEUE_NAME), 1);
        queue = msgget(IPC_QUEUE_KEY, 0);
        ASSERT_GE(queue, 0);
        for (const char* name : {"kdscreen", "kdcapture"}) {
            std::string target = board.Path(std::string("/mnt/blackbox/bin/") + name);
            std::filesystem::copy_file(KD_CHILD_RECORDER, target, std::filesystem::copy_options::overwrite_existing);
            chmod(target.c_str(), 0755);
        }
        snprintf(appContext.appPath, sizeof(appContext.appPath), "/mnt/blackbox/bin");
    }
    void TearDown() override
    {
        std::string out = StopThread();
        if (HasFailure()) std::printf("%s", out.c_str());
        EndPlayer();
        if (!KdTestHasPrivateIpc()) return;
        SystemMessageRemove();
        IPCMessageRemove();
    }
    void StartThread()
    {
        testing::internal::CaptureStdout();
        appContext.ipcThreadRun = 1;
        ASSERT_EQ(pthread_create(&thread, nullptr, IPCAppInterfaceThread, nullptr), 0);
        running = true;
    }
    // Ends the thread and returns what was logged since its start, with the
    // last line of what the sweep took.
    std::string StopThread()
    {
        if (!running) return "";
        appContext.ipcThreadRun = 0;
        pthread_join(thread, nullptr);
        running = false;
        IPCMessageRemove();
        return testing::internal::GetCapturedStdout();
    }
    // A player that runs but reads nothing, in the board's process register.
    void StartPlayer()
    {
        player = fork();
        ASSERT_GE(player, 0);
        if (player == 0) {
            pause();
            _exit(0);
        }
        BoardRegisterProcess(player, {"/mnt/blackbox/bin/kdreplay"});
        ASSERT_GT(AppIsRunning("kdreplay"), 0);
    }
    void EndPlayer()
    {
        if (player <= 0) return;
        kill(player, SIGKILL);
        waitpid(player, nullptr, 0);
        player = -1;
    }
    static bool Send(long type, int id)
    {
        IPC_MESSAGE message;
        memset(&message, 0, sizeof(message));
        message.type = static_cast<int>(type);
        message.id = id;
        return IPCMessageSend(&message) == 1;
    }
    // The waiting records, oldest first, left in the queue.
    std::vector<Waiting> Queue() const
    {
        std::vector<Waiting> waiting;
        struct {
            long type;
            char body[IPC_MESSAGE_QUEUE_BODY];
        } record;
        for (long index = 0;
             msgrcv(queue, &record, sizeof record.body, index, MSG_COPY | IPC_NOWAIT | MSG_NOERROR) >= 0; ++index) {
            int32_t id;
            memcpy(&id, record.body, sizeof id);
            waiting.push_back({record.type, id});
        }
        return waiting;
    }
    std::map<long, int> Counts() const
    {
        std::map<long, int> counts;
        for (const Waiting& record : Queue()) counts[record.type]++;
        return counts;
    }
    // Waits for two sweeps: a record for the player, which does not run, is
    // taken by the next one, twice over.
    bool TwoSweeps()
    {
        for (int i = 0; i < 2; ++i) {
            if (!Send(IPC_MSG_TYPE_KDREPLAY, -1)) return false;
            if (!kdtest::WaitUntil([this] { return Counts().count(IPC_MSG_TYPE_KDREPLAY) == 0; })) return false;
        }
        return true;
    }
    // The records the sweep's lines tell it took, per reason and type.
    static std::map<std::string, std::map<long, int>> Told(const std::string& out)
    {
        std::map<std::string, std::map<long, int>> told;
        std::regex line("took [0-9]+ records from the queue \\(([^)]*)\\)");
        std::regex reason("(of programs not running|to keep it from filling, oldest first): ([^;]*)");
        std::regex part("([0-9]+) of type ([0-9]+)");
        for (std::sregex_iterator m(out.begin(), out.end(), line), end; m != end; ++m) {
            std::string reasons = (*m)[1];
            for (std::sregex_iterator r(reasons.begin(), reasons.end(), reason); r != end; ++r) {
                std::string list = (*r)[2];
                for (std::sregex_iterator p(list.begin(), list.end(), part); p != end; ++p)
                    told[(*r)[1]][std::stol((*p)[2])] += std::stoi((*p)[1]);
            }
        }
        return told;
    }

    kdtest::BoardFolder board;
    int queue = -1;
    pid_t player = -1;
    pthread_t thread{};
    bool running = false;
};

}  // namespace

// The controller sends its recorder a record before it starts it (the
// recorder's test script): that one, and the screen's, wait for the first
// start, stay while the stand-ins run, and go once they have ended.
TEST_F(KdmainQueueSweep, ScreenAndRecorderRecordsWaitForTheFirstStartAndGoOnceTheChildEnded)
{
    for (long type : {IPC_MSG_TYPE_KDSCREEN, IPC_MSG_TYPE_KDCAPTURE}) {
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(Send(type, static_cast<int>(type) + 57 + i));
    }
    StartThread();
    ASSERT_TRUE(TwoSweeps());
    const std::map<long, int> before = {{IPC_MSG_TYPE_KDSCREEN, 2}, {IPC_MSG_TYPE_KDCAPTURE, 2}};
    EXPECT_EQ(Counts(), before) << "records sent before the first start went";

    AppCallGui();
    AppCallRecord();
    int screen = AppIsRunning("kdscreen");
    int recorder = AppIsRunning("kdcapture");
    ASSERT_GT(screen, 0);
    ASSERT_GT(recorder, 0);
    for (long type : {IPC_MSG_TYPE_KDSCREEN, IPC_MSG_TYPE_KDCAPTURE}) ASSERT_TRUE(Send(type, 1));
    ASSERT_TRUE(TwoSweeps());
    const std::map<long, int> started = {{IPC_MSG_TYPE_KDSCREEN, 3}, {IPC_MSG_TYPE_KDCAPTURE, 3}};
    EXPECT_EQ(Counts(), started) << "records of running children went";

    // Ended and reaped: what waits for them goes, and so does what comes after.
    ASSERT_EQ(KillApp("kdscreen", screen), 1);
    ASSERT_EQ(KillApp("kdcapture", recorder), 1);
    EXPECT_TRUE(kdtest::WaitUntil([this] { return Queue().empty(); })) << testing::PrintToString(Queue());
    for (long type : {IPC_MSG_TYPE_KDSCREEN, IPC_MSG_TYPE_KDCAPTURE}) ASSERT_TRUE(Send(type, 2));
    EXPECT_TRUE(kdtest::WaitUntil([this] { return Queue().empty(); })) << testing::PrintToString(Queue());

    std::string out = StopThread();
    const std::map<long, int> absent = {
        {IPC_MSG_TYPE_KDSCREEN, 4}, {IPC_MSG_TYPE_KDREPLAY, 4}, {IPC_MSG_TYPE_KDCAPTURE, 4}};
    EXPECT_EQ(Told(out), (std::map<std::string, std::map<long, int>>{{"of programs not running", absent}})) << out;
}

// A player that runs keeps its records; the outside peers' stay while the
// queue has room, and when it is about to fill only the oldest of them go.
// Once the player has ended its records go too.
TEST_F(KdmainQueueSweep, ThePlayerKeepsItsRecordsWhileItRunsAndOutsidePeersTheirsWhileTheQueueHasRoom)
{
    StartPlayer();
    const long outsideTypes[] = {IPC_MSG_TYPE_WIFI, IPC_MSG_TYPE_CONNECT, 12345};
    // A third of them the player's, the others the outside peers' in turn.
    std::vector<Waiting> sent;
    for (int id = 1;; ++id) {
        const long type = id % 3 == 0 ? static_cast<long>(IPC_MSG_TYPE_KDREPLAY) : outsideTypes[(id - id / 3) % 3];
        if (!Send(type, id)) break;
        sent.push_back({type, id});
    }
    auto inUseAbove = [this](unsigned long percent) {
        struct msqid_ds now {};
        msgctl(queue, IPC_STAT, &now);
        return now.msg_cbytes * 100 > now.msg_qbytes * percent;
    };
    ASSERT_TRUE(inUseAbove(IPC_SWEEP_FULL_PERCENT));

    StartThread();
    ASSERT_TRUE(kdtest::WaitUntil([&] { return !inUseAbove(IPC_SWEEP_ROOM_PERCENT); }));
    // What is left: every record of the player, and the newest outside ones.
    std::vector<Waiting> left = Queue();
    std::vector<Waiting> outsideSent, outsideLeft;
    size_t playerLeft = 0;
    for (const Waiting& record : sent) {
        if (record.type != IPC_MSG_TYPE_KDREPLAY) outsideSent.push_back(record);
    }
    for (const Waiting& record : left) {
        if (record.type == IPC_MSG_TYPE_KDREPLAY) {
            playerLeft++;
        } else {
            outsideLeft.push_back(record);
        }
    }
    EXPECT_EQ(playerLeft, sent.size() - outsideSent.size()) << "a running player's records went";
    ASSERT_FALSE(outsideLeft.empty()) << "every outside record went, not the oldest few";
    EXPECT_EQ(outsideLeft, std::vector<Waiting>(outsideSent.end() - static_cast<std::ptrdiff_t>(outsideLeft.size()),
                                                 outsideSent.end()));

    EndPlayer();
    EXPECT_TRUE(kdtest::WaitUntil([this] { return Counts().count(IPC_MSG_TYPE_KDREPLAY) == 0; }));
    EXPECT_EQ(Queue(), outsideLeft) << "with room in the queue, outside records went";
    std::string out = StopThread();
    std::map<std::string, std::map<long, int>> told = Told(out);
    const std::map<long, int> player = {{IPC_MSG_TYPE_KDREPLAY, static_cast<int>(playerLeft)}};
    EXPECT_EQ(told["of programs not running"], player) << out;
    int room = 0;
    for (const auto& type : told["to keep it from filling, oldest first"]) room += type.second;
    EXPECT_EQ(room, static_cast<int>(outsideSent.size() - outsideLeft.size())) << out;
}
