// kdcapture started on fresh simulated boards with a fake controller on the
// real queue: the command line, the alive report, commands reaching the
// command thread, and both ways to the end.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ipc_record_size.h"
#include "record_scenario.h"

namespace {

using recordtest::QueueExists;
using recordtest::ipcQueueKey;
using recordtest::recorderQueueKey;

// Each test starts the real kdcapture program and judges it from outside, by its log lines, the
// messages its fake controller receives, its exit status and whether its queues exist. The
// controller is created by the first Start() and is null before that, so Send() and the waits on
// it are usable only afterwards.
class KdcaptureOnBoard : public recordtest::RecorderOnBoard {};

// The program is built directly instead of through Start(), which would also create the fake
// controller. Nothing in the test itself then opens a queue, and the two checks at the end speak
// for kdcapture alone.
TEST_F(KdcaptureOnBoard, HelpPrintsTheUsageAndOpensNoQueue)
{
    kdtest::Program program(board, "kdcapture", {"-h"});
    ASSERT_TRUE(program.Start()) << program.Error();
    ASSERT_TRUE(program.Wait());
    EXPECT_EQ(program.ExitStatus(), 0);
    const char* usage[] = {"----------------------------------------",
                           "Usage: ./kdcapture [OPTION]",
                           "----------------------------------------",
                           "-h       : help",
                           "-r [0~2] : 0-drive,1-park,2-live",
                           "-c [0,1] : 0-front,1-front+rear,2-front+rear+rear",
                           "-t [0,1] : 0-motion,1-timelapse",
                           "-f [0,1] : 0-factory off,1-factory on"};
    std::vector<std::string> lines;
    std::istringstream log(program.Log());
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    // The search is for the "Usage:" line because the dashed line occurs twice in the text and is
    // no unique anchor. The comparison then begins one line earlier, so usage[i] is matched with
    // the line at - 1 + i.
    auto at = std::find(lines.begin(), lines.end(), usage[1]);
    ASSERT_NE(at, lines.end()) << program.Log();
    ASSERT_GE(at - lines.begin(), 1);
    // From the "Usage:" line on, entries 1 to 7 of the table are compared, so seven lines must
    // remain; the check before it secures the line for entry 0. Without both, the loop could read
    // outside the vector.
    ASSERT_GE(lines.end() - at, 7) << program.Log();
    for (int i = 0; i < 8; i++) EXPECT_EQ(*(at - 1 + i), usage[i]);
    EXPECT_NE(program.Log().find(" Blackbox Recorder Info"), std::string::npos);
    EXPECT_FALSE(QueueExists(ipcQueueKey));
    EXPECT_FALSE(QueueExists(recorderQueueKey));
}

TEST_F(KdcaptureOnBoard, WaitModeReportsAliveEverySecondWithItsRecord)
{
    auto program = Start();
    ASSERT_TRUE(program->WaitForLine("^ Blackbox Recorder Info$")) << program->Log();
    ASSERT_TRUE(program->WaitForLine("^ Version - 0\\.20$"));
    ASSERT_TRUE(program->WaitForLine("^record wait mode\\.$"));
    // Four reports give at least three gaps to measure further down.
    ASSERT_TRUE(controller->WaitForCount(1118, 4)) << program->Log();
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const auto& received : controller->Messages()) {
        const IPC_MESSAGE& m = received.message;
        // In wait mode the alive report is the only message allowed; another id fails the test but
        // is left out of the timing.
        if (m.id != 1118) {
            ADD_FAILURE() << "wait mode sent " << m.id;
            continue;
        }
        times.push_back(received.when);
        EXPECT_EQ(m.size, 772);
        const KDCAPTURE_INFO* info = reinterpret_cast<const KDCAPTURE_INFO*>(m.data);
        EXPECT_STREQ(info->version, "0.20");
        EXPECT_EQ(info->recordStatus, 0);
        EXPECT_EQ(info->userDataRate, 20u);
    }
    // About one a second: neither a burst nor a gap.
    for (size_t i = 1; i < times.size(); i++) {
        // The bounds are wide around the one second period, so that a busy machine does not fail
        // the test while a burst or a lost report still does.
        auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count();
        EXPECT_GE(gap, 500) << "report " << i;
        EXPECT_LE(gap, 2500) << "report " << i;
    }
    EXPECT_EQ(program->Log().find("Start - Drive"), std::string::npos) << "wait mode recorded";
    EXPECT_EQ(program->Log().find("Start - Park"), std::string::npos) << "wait mode recorded";
}

TEST_F(KdcaptureOnBoard, SigtermInWaitModeEndsInOrderAndRemovesItsQueue)
{
    auto program = Start();
    ASSERT_TRUE(program->WaitForLine("run IPC Record Thread")) << program->Log();
    // The queue has to be there first, or its absence after the stop would prove nothing.
    ASSERT_TRUE(QueueExists(recorderQueueKey));
    EXPECT_EQ(program->Stop(5000), 0) << program->Log();
    std::string log = program->Log();
    EXPECT_NE(log.find("KdCapture Aborted by signal"), std::string::npos) << log;
    EXPECT_NE(log.find("KdCapture SIGTERM.."), std::string::npos) << log;
    EXPECT_NE(log.find("stop IPC Record Thread"), std::string::npos) << log;
    EXPECT_NE(log.find("record stoppped"), std::string::npos) << log;
    EXPECT_FALSE(QueueExists(recorderQueueKey));
}

// The signals are sent with kill(), so nothing has really faulted, not even for SIGSEGV or SIGBUS.
// The program must catch each one, log it, shut down and exit with status 0 instead of dying from
// the signal.
TEST_F(KdcaptureOnBoard, FatalSignalsFromOutsideEndInOrder)
{
    const struct {
        int sig;
        const char* line;
    } cases[] = {{SIGINT, "KdCapture SIGINT.."},
                 {SIGSEGV, "KdCapture SIGSEGV.."},
                 {SIGABRT, "KdCapture SIGABRT.."},
                 {SIGBUS, "KdCapture SIGBUS.."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto program = Start();
        // Waiting for the command thread makes the signal hit a recorder that is up, not one still
        // starting.
        ASSERT_TRUE(program->WaitForLine("run IPC Record Thread")) << program->Log();
        kill(program->Pid(), c.sig);
        ASSERT_TRUE(program->Wait()) << program->Log();
        EXPECT_EQ(program->ExitStatus(), 0) << program->Log();
        std::string log = program->Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_NE(log.find("record stoppped"), std::string::npos) << log;
        // Checked in every round, so a queue left by one signal cannot pass unnoticed into the
        // next start.
        EXPECT_FALSE(QueueExists(recorderQueueKey));
    }
}

// After 4006 the recorder reports 1091 but its process stays alive until it is signalled from
// outside. In between it ignores commands.
TEST_F(KdcaptureOnBoard, PowerOffStopReportsTheStopAndWaitsToBeEnded)
{
    auto program = Start();
    ASSERT_TRUE(controller->WaitFor(1118)) << program->Log();
    ASSERT_TRUE(Send(4006));
    IPC_MESSAGE stopped;
    ASSERT_TRUE(controller->WaitFor(1091, kdtest::kPatienceMs, &stopped)) << program->Log();
    EXPECT_EQ(stopped.size, 4);
    // Starts at -1 so that the expected 0 can only have come from the message.
    int32_t value = -1;
    memcpy(&value, stopped.data, sizeof(value));
    EXPECT_EQ(value, 0);
    // Wait() must time out here: a process still running after 1.5 seconds is the wanted result.
    EXPECT_FALSE(program->Wait(1500)) << "the recorder ended by itself";
    // Commands are no longer carried out.
    ASSERT_TRUE(Send(4002));
    // The other tests see this trace after a 4002, so its absence for a second shows that the
    // command was not carried out.
    EXPECT_FALSE(program->WaitForLine("record msg : RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP", 1000));
    EXPECT_EQ(program->Stop(5000), 0) << program->Log();
    EXPECT_FALSE(QueueExists(recorderQueueKey));
}

// Follows a command from the controller's queue to the command thread's trace. The three values
// set here reappear in the trace as recordMode:1, timelapsePark:1 and returnMute:16, which shows
// that the record travelled along with the id.
TEST_F(KdcaptureOnBoard, ControllerCommandsReachTheCommandThread)
{
    auto program = Start();
    ASSERT_TRUE(program->WaitForLine("run IPC Record Thread")) << program->Log();
    recordtest::RecordOptions options;
    options.mode = 1;
    options.timelapsePark = 1;
    options.returnMute = 16;
    KDCAPTURE_INFO record = recordtest::Record(options);
    ASSERT_TRUE(Send(4005, &record, sizeof(record)));
    EXPECT_TRUE(program->WaitForLine(
        "record msg : RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_START\\(recordMode:1,realParkMode:0,timelapseDrive:0,"
        "timelapsePark:1,returnMute:16\\)",
        3000))
        << program->Log();
    // The stop is sent without a record and must still be accepted, unlike the start commands,
    // which are refused when theirs is too short.
    ASSERT_TRUE(Send(4002));
    EXPECT_TRUE(program->WaitForLine("record msg : RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP\\("));
    ASSERT_TRUE(Send(4041));
    // An unknown id is logged and dropped; the clean stop afterwards shows that it did no harm to
    // the thread.
    EXPECT_TRUE(program->WaitForLine("Record ipc msg : Unknown msg : 4041"));
    EXPECT_EQ(program->Stop(5000), 0);
}

// One recorder goes through the whole table in order, so each command meets the state the earlier
// ones left. A new relayed id belongs in the table with the text its trace ends in.
TEST_F(KdcaptureOnBoard, EveryRelayedCommandIsCarriedOutByTheCommandThread)
{
    // IPC id -> what the command thread traces for its internal command.
    const struct {
        int ipcId;
        // The end of a regular expression: "\\(" for commands traced with their parameters, "$"
        // for those traced by name alone. The endings also keep similar names apart, as
        // ENCODING_MOTION$ does not match ENCODING_MOTION_RECORD_TO_READY.
        const char* trace;
    } relays[] = {
        {4001, "ENCODING_START\\("}, {4002, "ENCODING_STOP\\("}, {4004, "ENCODING_DRIVE_START\\("},
        {4005, "ENCODING_PARK_START\\("}, {4007, "ENCODING_RESTART\\("}, {4008, "ENCODING_LIVE_START\\("},
        {4009, "ENCODING_LIVE_STOP$"}, {4010, "ENCODING_PARK_TO_DRIVE\\("}, {4011, "ENCODING_DRIVE_TO_PARK\\("},
        {4012, "ENCODING_PARK_SAVE_START$"}, {4013, "ENCODING_DRIVE_RESTART\\("}, {4014, "ENCODING_PARK_RESTART\\("},
        {4015, "ENCODING_CLOCK_UP$"}, {4016, "ENCODING_CLOCK_DOWN$"},
        {4017, "ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP$"}, {4018, "ENCODING_DRIVE_RECORD_TO_READY$"},
        {4019, "ENCODING_DRIVE_READY_TO_RECORD$"}, {4020, "ENCODING_MOTION_RECORD_TO_READY$"},
        {4021, "ENCODING_MOTION_READY_TO_RECORD$"}, {4022, "ENCODING_TIMELAPSE_RECORD_TO_READY$"},
        {4023, "ENCODING_TIMELAPSE_READY_TO_RECORD$"}, {4026, "ENCODING_GSENSOR$"}, {4027, "ENCODING_MANUAL$"},
        {4028, "ENCODING_MOTION$"}, {4029, "ENCODING_SNAPSHOT$"}, {4030, "ENCODING_HIGH_PRIORITY_GSENSOR\\("},
        {4031, "ENCODING_HIGH_PRIORITY_MANUAL\\("}, {4032, "ENCODING_EVENT_STOP$"}, {4033, "ENCODING_PARKEVTAI\\("},
        {4034, "ENCODING_PIP_TYPE_CHANGE$"}, {4035, "ENCODING_PIP_POSITION_CHANGE$"},
        {4036, "ENCODING_LIVE_DISPLAY_STOP$"}, {4037, "ENCODING_LIVE_DISPLAY_START$"},
        {4038, "ENCODING_AUDIO_ENCODER_SET$"}, {4039, "ENCODING_PREVIEW_ON$"}, {4040, "ENCODING_PREVIEW_OFF$"},
        {4045, "ENCODING_LDWS_SCALE$"}, {4046, "ENCODING_STOPNGO_SCALE$"}, {4047, "ENCODING_LDWS_START$"},
        {4048, "ENCODING_LDWS_STOP$"}, {4049, "ENCODING_STOPNGO_START$"}, {4050, "ENCODING_STOPNGO_STOP$"},
        {4051, "ENCODING_ADAS_STOP$"}, {4054, "ENCODING_FILE_REMOVE$"}, {4060, "ENTER_SLEEP$"},
        {4061, "EXIT_SLEEP$"},
    };
    auto program = Start();
    ASSERT_TRUE(program->WaitForLine("run IPC Record Thread")) << program->Log();
    // A record that records, so that every start really starts; a restart
    // may first wait for the recording to reach five seconds.
    KDCAPTURE_INFO record = recordtest::Record();
    for (const auto& relay : relays) {
        SCOPED_TRACE("ipc id " + std::to_string(relay.ipcId));
        // The record, or the leading bytes of it when the id carries a smaller one.
        int size = IpcRecordSize(relay.ipcId) > 0 ? IpcRecordSize(relay.ipcId) : static_cast<int>(sizeof(record));
        ASSERT_TRUE(Send(relay.ipcId, &record, size));
        EXPECT_TRUE(program->WaitForLine(std::string("record msg : RECORD_MSG_ID_KDCAPTURE_") + relay.trace, 15000))
            << program->Log();
    }
    // The two commands kdcapture has no handler for.
    for (int ipcId : {4024, 4025}) {
        ASSERT_TRUE(Send(ipcId, &record, sizeof(record)));
        // The internal id in the log is the IPC id less 3800, so 4024 must appear as 224 and 4025
        // as 225.
        EXPECT_TRUE(program->WaitForLine("Ui msg : Unknown msg : " + std::to_string(ipcId - 3800), 15000));
    }
    EXPECT_EQ(program->Stop(5000), 0);
}

// Forged records while recording: an id of -1 (once the threads' end mark)
// and start commands without their record are logged and dropped; the
// recorder goes on recording and reporting, and still ends in order.
TEST_F(KdcaptureOnBoard, ForgedEndMarksAndShortStartsLeaveTheRecorderRecording)
{
    auto program = Start();
    ASSERT_TRUE(program->WaitForLine("run IPC Record Thread")) << program->Log();
    KDCAPTURE_INFO record = recordtest::Record();
    ASSERT_TRUE(Send(4004, &record, sizeof(record)));
    // The forged messages go out only once this report is in, so that they meet a recorder already
    // at work on the drive start.
    ASSERT_TRUE(controller->WaitFor(1092, 15000)) << program->Log();

    // The id -1 is sent with a full record and with none, as neither form may end a thread.
    ASSERT_TRUE(Send(-1, &record, sizeof(record)));
    ASSERT_TRUE(Send(-1));
    ASSERT_TRUE(Send(4004));
    ASSERT_TRUE(Send(4005, &record, 100));
    // One byte short, 771 instead of 772: the size check must refuse even the nearest miss, not
    // just an empty message.
    ASSERT_TRUE(Send(4001, &record, sizeof(record) - 1));
    EXPECT_TRUE(program->WaitForLine("Record ipc msg : Unknown msg : -1")) << program->Log();
    EXPECT_TRUE(program->WaitForLine(
        "Record ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START refused: size 0, its record is 772 bytes", 3000));
    EXPECT_TRUE(program->WaitForLine("IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_START refused: size 100"));
    EXPECT_TRUE(program->WaitForLine("IPC_MSG_ID_KDCAPTURE_ENCODING_START refused: size 771"));
    // Counted after the refusals have been logged, so the three further reports must come from a
    // recorder that has already handled the forged messages.
    size_t alive = controller->Count(1118);
    ASSERT_TRUE(controller->WaitForCount(1118, alive + 3)) << "the alive report stopped\n" << program->Log();
    EXPECT_TRUE(program->Running());
    // This copy of the log is taken after those reports, which gave any wrong reaction time to
    // show. A start carried out with an incomplete record could show up as a 0x0 picture.
    std::string log = program->Log();
    EXPECT_EQ(log.find("stop IPC Record Thread"), std::string::npos) << log;
    EXPECT_EQ(log.find("has a picture of 0x0"), std::string::npos) << log;
    EXPECT_EQ(log.find("RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP"), std::string::npos) << log;
    EXPECT_EQ(controller->Count(1091), 0u) << "the recording stopped";

    EXPECT_EQ(program->Stop(5000), 0) << program->Log();
    // The log is read again because the end of the IPC thread, which had to be missing from the
    // first copy, must now be there.
    log = program->Log();
    EXPECT_NE(log.find("stop IPC Record Thread"), std::string::npos) << log;
    EXPECT_NE(log.find("RecordDestroy"), std::string::npos) << log;
    EXPECT_NE(log.find("record stoppped"), std::string::npos) << log;
    EXPECT_FALSE(QueueExists(recorderQueueKey));
}

// With options given, the recorder starts on its own, without a command. An unknown option (-x)
// and a camera value of 4 both end in drive mode with no rear camera, while 3 is taken as three
// rear cameras.
TEST_F(KdcaptureOnBoard, DirectModeStartsFromTheOptions)
{
    const struct {
        std::vector<std::string> args;
        uint32_t recordMode;
        int rearCount;
        uint32_t fixedDrv;
        int timelapsePark;
    } cases[] = {
        {{"-x"}, 0, 0, 98795520, 0},
        {{"-c", "1"}, 0, 1, 98795520, 0},
        {{"-r", "1", "-c", "3", "-t", "1"}, 1, 3, 181125120, 1},
        {{"-c", "4"}, 0, 0, 98795520, 0},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        // Null in the first round, since Start() creates the controller. In later rounds the old
        // reports have to go, or the waits would be met by the previous run's.
        if (controller) controller->Clear();
        auto program = Start(c.args);
        IPC_MESSAGE count, started;
        ASSERT_TRUE(controller->WaitFor(1119, kdtest::kPatienceMs, &count)) << program->Log();
        ASSERT_TRUE(controller->WaitFor(1090, kdtest::kPatienceMs, &started)) << program->Log();
        EXPECT_EQ(count.size, 4);
        ASSERT_EQ(started.size, 772);
        const KDCAPTURE_INFO* info = reinterpret_cast<const KDCAPTURE_INFO*>(started.data);
        EXPECT_EQ(info->recordMode, c.recordMode);
        EXPECT_EQ(info->rearTotal, c.rearCount);
        EXPECT_EQ(info->fixedSize.fixedDrv[0], c.fixedDrv);
        EXPECT_EQ(info->timelapse.timelapsePark, c.timelapsePark);
        EXPECT_EQ(info->resolution.captureWidth[0], 1920u);
        // Without a rear camera the first rear entry is -1, not 0; with one or more it is 1920.
        EXPECT_EQ(info->rearResolution[0], c.rearCount > 0 ? 1920 : -1);
        EXPECT_EQ(program->Log().find("record wait mode."), std::string::npos);
        EXPECT_EQ(program->Stop(5000), 0);
    }
}

// Mode 2 answers with 1099 and a full record. Report 1090, which the direct recording modes send
// when they start, must not have arrived by then.
TEST_F(KdcaptureOnBoard, LiveOptionStartsTheLiveView)
{
    auto program = Start({"-r", "2"});
    IPC_MESSAGE live;
    ASSERT_TRUE(controller->WaitFor(1099, kdtest::kPatienceMs, &live)) << program->Log();
    EXPECT_EQ(live.size, 772);
    EXPECT_EQ(controller->Count(1090), 0u);
    EXPECT_EQ(program->Stop(5000), 0);
}

}  // namespace
