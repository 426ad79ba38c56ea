// The event state of the command thread and the framework's reports, in
// process: which finished file ends which event, the preconditions of every
// event start, pre-emption, still pictures and the stop callback. The media
// framework has no recorder handle here, so it refuses what it is asked.
#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include <string>

#include "harness.h"
#include "ipc_service.h"
#include "record.h"
#include "record_vvr.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

// Drives the recorder's event functions directly and checks two results: the messages that reach a
// fake controller and the fields left in the working record. A test first puts the record in a
// known state with State(), then calls one event function, then reads the reports. The working
// record and the controller's message list are shared by the rows of a table, so each row has to
// set the state and clear the list again.
class RecordEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        controller = std::make_unique<kdtest::FakePeer>(1000);
        ASSERT_TRUE(controller->Ok());
        ASSERT_EQ(SystemMessageInit(RECORD_SYSTEM_MESSAGE_KEY, "kdcapture-test"), 1);
        ASSERT_EQ(IPCMessageInit(0, "kdcapture-test"), 1);
        RecordLogInit();
        RECORD_VVR_DebugInit();
        int rear[KDCAPTURE_REAR_MAX] = {0, 0, 0};
        RecordSetDefaultInfo(rear, 0);
        RECORD_VVR_SetHandle(nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, so the queue is removed only where a
        // private IPC space exists.
        if (KdTestHasPrivateIpc()) SystemMessageRemove();
    }
    // This is the live record, not a copy: what State() writes is what the recorder's functions
    // see, and their changes show up here.
    static KDCAPTURE_INFO* Info() { return GetRecordInfo(); }
    // Leaving out the snapshot argument resets snapshotStatus to 0, so a snapshot from an earlier
    // row does not leak into the next. Fields not named here, such as offReason, keep their value.
    static void State(int recordStatus, int mode, int timelapsePark, int eventStatus, int snapshot = 0)
    {
        Info()->recordStatus = recordStatus;
        Info()->recordMode = static_cast<uint32_t>(mode);
        Info()->timelapse.timelapsePark = static_cast<uint8_t>(timelapsePark);
        Info()->eventStatus = static_cast<uint32_t>(eventStatus);
        Info()->snapshotStatus = static_cast<uint32_t>(snapshot);
    }
    // What reached the controller: ids in order (the alive timer does not run here).
    std::vector<int> Sent()
    {
        // Sync comes before the list is read; without it a report still on its way would be missed
        // and the checks for an empty list would prove little.
        EXPECT_TRUE(controller->Sync());
        std::vector<int> ids;
        for (const auto& r : controller->Messages()) ids.push_back(r.message.id);
        // The list is emptied for the next call, so LastName() finds nothing after Sent(). Tests
        // that need the file name use WaitFor() instead.
        controller->Clear();
        return ids;
    }
    std::string LastName(int id)
    {
        // The marker separates "no such report" from a report with an empty name. There is no
        // break in the loop, so the last match wins, and the text is taken by its size, not up to
        // a terminator.
        std::string name = "(none)";
        for (const auto& r : controller->Messages())
            if (r.message.id == id) name.assign(r.message.data, static_cast<size_t>(r.message.size));
        return name;
    }

    // Created in SetUp and not as a plain member, so that the check for a private IPC space comes
    // first.
    std::unique_ptr<kdtest::FakePeer> controller;
};

TEST_F(RecordEvents, FinishedFilesEndOnlyTheEventTheyBelongTo)
{
    // File kinds are single bits (1 drive, 2 impact, 4 motion or time-lapse, 8 manual, 16 still,
    // 32 parking impact), while eventStatus counts 1 impact, 2 motion, 3 manual. Kind 2 with
    // status 1 gives 1102 and status 0; kind 2 with status 3 gives no report and the status stays
    // 3. Kind 4 gives 1111 instead of 1108 when time-lapse parking is on.
    const struct {
        const char* name;
        int kind;
        int eventStatus;
        int snapshot;
        int channel;
        int timelapsePark;
        int report;   // 0: none
        int eventAfter;
        int snapshotAfter;
    } cases[] = {
        {"drive file", 1, 2, 0, 0, 0, 1122, 2, 0},
        {"impact file", 2, 1, 0, 0, 0, 1102, 0, 0},
        {"impact file during a manual event", 2, 3, 0, 0, 0, 0, 3, 0},
        {"parking impact file", 32, 1, 0, 0, 0, 1102, 0, 0},
        {"motion file", 4, 2, 0, 0, 0, 1108, 0, 0},
        {"motion file without a motion event", 4, 0, 0, 0, 0, 0, 0, 0},
        {"time-lapse file", 4, 0, 0, 0, 1, 1111, 0, 0},
        {"manual file", 8, 3, 0, 0, 0, 1105, 0, 0},
        {"manual file during an impact", 8, 1, 0, 0, 0, 0, 1, 0},
        {"still picture", 16, 3, 4, 0, 0, 1110, 3, 0},
        {"rear still picture", 16, 0, 4, 1, 0, 0, 0, 4},
        {"still picture without a snapshot", 16, 0, 0, 0, 0, 0, 0, 0},
        {"invalid", 0, 1, 0, 0, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->Clear();
        State(1, c.kind == 32 ? 1 : 0, c.timelapsePark, c.eventStatus, c.snapshot);
        // The path is the same for all rows, still pictures included, so the outcome can differ
        // only by kind, channel and state.
        RecordEventStop(c.kind, c.channel, "/mnt/mmc/Folder/20240101-10h00m00s_X.avi");
        std::vector<int> sent = Sent();
        if (c.report) {
            // The comparison is exact: the finish report first, then 1125, and nothing else.
            EXPECT_EQ(sent, std::vector<int>({c.report, 1125}));
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(Info()->eventStatus, static_cast<uint32_t>(c.eventAfter));
        EXPECT_EQ(Info()->snapshotStatus, static_cast<uint32_t>(c.snapshotAfter));
    }
    // The report names the file; a removed one is reported without a name.
    State(1, 0, 0, 1);
    RecordEventStop(2, 0, "/mnt/mmc/Event/20240101-10h00m00s_E.avi");
    ASSERT_TRUE(controller->WaitFor(1102));
    EXPECT_EQ(LastName(1102), "/mnt/mmc/Event/20240101-10h00m00s_E.avi");
    controller->Clear();
    // The stop above has already set the event status back to 0, so the impact has to be running
    // again for a second report.
    State(1, 0, 0, 1);
    RecordEventStop(2, 0, nullptr);
    IPC_MESSAGE done;
    ASSERT_TRUE(controller->WaitFor(1102, kdtest::kPatienceMs, &done));
    EXPECT_EQ(done.size, 0);
}

TEST_F(RecordEvents, EventStartsCheckTheirPreconditionsFirst)
{
    // Here kind is the event number (1 impact, 2 motion, 3 manual), not the file bit of the test
    // above.
    const struct {
        const char* name;
        int recordStatus, mode, timelapsePark, eventStatus, kind, priority;
        int stoppedReport;   // 0: refused by the preconditions, nothing sent
    } cases[] = {
        {"not recording", 0, 0, 0, 0, 1, 0, 0},
        {"impact during a manual event", 1, 0, 0, 3, 1, 0, 0},
        {"motion while driving", 1, 0, 0, 0, 2, 0, 0},
        {"motion in time-lapse parking", 1, 1, 1, 0, 2, 0, 0},
        {"motion during an impact", 1, 1, 0, 1, 2, 0, 0},
        {"manual during an impact", 1, 0, 0, 1, 3, 0, 0},
        {"unknown kind", 1, 0, 0, 0, 9, 0, 0},
        // Accepted, then refused by the framework: the stopped report, no name.
        {"impact", 1, 0, 0, 0, 1, 0, 1102},
        {"parking impact", 1, 1, 0, 0, 1, 0, 1102},
        {"motion", 1, 1, 0, 0, 2, 0, 1108},
        {"manual", 1, 0, 0, 0, 3, 0, 1105},
        {"impact at high priority during a manual event", 1, 0, 0, 3, 1, 1, 1102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->Clear();
        State(c.recordStatus, c.mode, c.timelapsePark, c.eventStatus);
        // The return value is 0 for both sorts of refusal; only the stopped report tells them
        // apart.
        EXPECT_EQ(RecordEventStart(c.kind, c.priority), 0);
        std::vector<int> sent = Sent();
        if (c.stoppedReport) {
            EXPECT_EQ(sent, std::vector<int>({c.stoppedReport}));
            // This holds for the high priority row too: the manual event 3 it displaced is not
            // restored, and the status ends at 0.
            EXPECT_EQ(Info()->eventStatus, 0u) << "the refused event does not stay";
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(Info()->eventStatus, static_cast<uint32_t>(c.eventStatus));
        }
    }
}

TEST_F(RecordEvents, HighPriorityEventsPreemptOthersButNotThemselves)
{
    const struct {
        const char* name;
        int kind;
        int running;
        const char* line;
        int report;
    } cases[] = {
        {"impact over manual", 1, 3, "Stop - Manual Event is not finished. Manual Event is Stopped.", 1102},
        {"impact over motion", 1, 2, "Stop - Motion Event is not finished. Motion Event is Stopped.", 1102},
        {"impact over impact", 1, 1, "Gsensor Event Skip. Event status is Gsensor.", 0},
        {"manual over impact", 3, 1, "Stop - Gsensor Event is not finished. Gsensor Event is Stopped.", 1105},
        {"manual over manual", 3, 3, "Manual Event Skip. Event status is Manual.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->Clear();
        // A running motion event is set up in parking mode, since motion is refused while driving.
        State(1, c.running == 2 ? 1 : 0, 0, c.running);
        testing::internal::CaptureStdout();
        RecordHighPriorityEvent(c.kind);
        fflush(stdout);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        std::vector<int> sent = Sent();
        // The report belongs to the new event, which the framework then refuses: impact over
        // manual sends 1102 and no 1105 for the manual event it stopped.
        if (c.report) {
            EXPECT_EQ(sent, std::vector<int>({c.report}));
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST_F(RecordEvents, RefusedSnapshotIsReportedAsStopped)
{
    State(0, 0, 0, 0);
    RecordSnapshot();
    EXPECT_TRUE(Sent().empty()) << "not recording";
    State(1, 0, 0, 0);
    RecordSnapshot();
    IPC_MESSAGE stopped;
    ASSERT_TRUE(controller->WaitFor(1110, kdtest::kPatienceMs, &stopped));
    // This report has a body of 772 bytes, unlike the 1102 for a removed file, whose size is 0.
    EXPECT_EQ(stopped.size, 772);
    EXPECT_EQ(Info()->snapshotStatus, 0u);
}

TEST_F(RecordEvents, StopCallbackSetsTheOffReasonAndReportsTheError)
{
    // Errors 105 and 0x169 clear the off reason, the other two set it to 11; the error code itself
    // is reported in all four rows.
    const struct {
        int error;
        int offReason;
    } cases[] = {{105, 0}, {0x169, 0}, {28, 11}, {5, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        controller->Clear();
        // 7 is neither of the expected results, so a callback that left the field alone would fail
        // in every row.
        Info()->offReason = 7;
        RecordStopCallBack(c.error, "text");
        IPC_MESSAGE report;
        ASSERT_TRUE(controller->WaitFor(1113, kdtest::kPatienceMs, &report));
        int32_t value;
        memcpy(&value, report.data, sizeof(value));
        EXPECT_EQ(value, c.error);
        EXPECT_EQ(Info()->offReason, c.offReason);
    }
}

}  // namespace
