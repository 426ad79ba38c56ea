// The recorder's IPC receive thread in process: every controller command
// reaches the command queue as its internal command, and the ids the thread
// handles itself have their effects. Also the command thread's dispatch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "ipc_service.h"
#include "platform_util.h"
#include "record.h"
#include "record_forms.h"
#include "record_option.h"
#include "record_vvr.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

// Feeds messages to RecordIPCMessageProcess as the receive thread would and checks what comes out:
// a command on the internal queue, a change in the staged or the working record, or a trace line
// on standard output. Message() and RecordMessage() build the input, NextCommand() takes the next
// command off the queue, and Stage() copies the staged record. The fixtures derived from this one
// add timer messages, recording scripts, and commands given straight to RecordCommandProcess. The
// queue, both records and recordContext last for a whole test, so loops have to drain and reset
// them between rows.
class RecordIpc : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        setenv("BB_DEBUG_RECORD", "4", 1);
        ASSERT_EQ(SystemMessageInit(RECORD_SYSTEM_MESSAGE_KEY, "kdcapture-test"), 1);
        ASSERT_EQ(IPCMessageInit(0, "kdcapture-test"), 1);
        RecordLogInit();
        RECORD_VVR_DebugInit();
        int rear[KDCAPTURE_REAR_MAX] = {0, 0, 0};
        // The defaults include version 0.20 and recordMode 0; later tests rely on them to see that
        // a staged record has not reached the working one.
        RecordSetDefaultInfo(rear, 0);
        recordContext.ipcRun = 1;
    }
    void TearDown() override
    {
        // The flag is cleared and the script stopped here as well, so that a test that left early
        // through an ASSERT does not leave a script running into the next one.
        recordContext.threadRun = 0;
        RecordAutoRecChangeStop();
        if (KdTestHasPrivateIpc()) SystemMessageRemove();
    }

    // A size of 0 or less copies nothing, so the payload may then be null. The caller has to keep
    // the size within IPC_MESSAGE_DATA_MAX, as it is not checked here; bytes after the payload
    // stay 0.
    static IPC_MESSAGE Message(int id, const void* payload = nullptr, int size = 0)
    {
        IPC_MESSAGE message;
        memset(&message, 0, sizeof(message));
        message.type = 4000;
        message.id = id;
        message.size = size;
        if (size > 0) memcpy(message.data, payload, size);
        return message;
    }
    static IPC_MESSAGE RecordMessage(int id, const KDCAPTURE_INFO& info)
    {
        return Message(id, &info, sizeof(info));
    }
    // The next waiting command, false when there is none.
    static bool NextCommand(SYSTEM_MESSAGE* out, int channel = RECORD_MSG_TYPE_RECORD)
    {
        // Clearing first means that a failed receive leaves a zeroed command and not the fields of
        // the one before, above all not its data pointer. A command that does carry data leaves it
        // to the test to free with bbMemFree.
        memset(out, 0, sizeof(*out));
        return SystemMessageReceive(out, channel, 1) > 0;
    }
    // Returns a copy, so a message processed later does not change what a test already holds.
    static KDCAPTURE_INFO Stage()
    {
        KDCAPTURE_INFO stage;
        RecordStagingCopy(&stage);
        return stage;
    }
};

// ---- the mapping ----

struct Relay {
    // The numbers cannot be computed from each other. Up to 4031 the command is the id minus 3800,
    // but 4032 gives 233 because 232 has no controller id in this table, and 4036 gives 238
    // because 237 is left out. A new pair therefore has to be written into the table.
    int ipcId;
    int command;
};

// Every id the controller sends that becomes an internal command of its own.
const Relay relays[] = {
    {4001, 201}, {4002, 202}, {4003, 203}, {4004, 204}, {4005, 205}, {4006, 206}, {4007, 207}, {4008, 208},
    {4009, 209}, {4010, 210}, {4011, 211}, {4012, 212}, {4013, 213}, {4014, 214}, {4015, 215}, {4016, 216},
    {4017, 217}, {4018, 218}, {4019, 219}, {4020, 220}, {4021, 221}, {4022, 222}, {4023, 223}, {4024, 224},
    {4025, 225}, {4026, 226}, {4027, 227}, {4028, 228}, {4029, 229}, {4030, 230}, {4031, 231}, {4032, 233},
    {4034, 235}, {4035, 236}, {4036, 238}, {4037, 239}, {4038, 240}, {4039, 241}, {4040, 242}, {4045, 246},
    {4046, 247}, {4047, 248}, {4048, 249}, {4049, 250}, {4050, 251}, {4051, 252}, {4060, 254}, {4061, 255},
};

TEST_F(RecordIpc, EveryControllerCommandBecomesItsInternalCommand)
{
    KDCAPTURE_INFO record;
    memset(&record, 0, sizeof(record));
    for (const Relay& relay : relays) {
        SCOPED_TRACE("ipc id " + std::to_string(relay.ipcId));
        // The zeroed record is sent with every id, also with those that carry no record: a payload
        // they do not need is no reason to refuse them.
        IPC_MESSAGE message = RecordMessage(relay.ipcId, record);
        EXPECT_EQ(RecordIPCMessageProcess(&message), 1);
        SYSTEM_MESSAGE command;
        ASSERT_TRUE(NextCommand(&command));
        EXPECT_EQ(command.id, relay.command);
        EXPECT_EQ(command.param1, 0);
        EXPECT_EQ(command.param2, 0);
        EXPECT_EQ(command.data, nullptr);
        EXPECT_FALSE(NextCommand(&command)) << "one command per record";
    }
}

TEST_F(RecordIpc, ParkingImpactClassificationCarriesKindAndStrength)
{
    // Four different values show which byte goes where: byte 0 becomes param1 and byte 1 becomes
    // param2. The last two bytes do not appear in either.
    const unsigned char payload[4] = {3, 2, 90, 77};
    IPC_MESSAGE message = Message(4033, payload, sizeof(payload));
    RecordIPCMessageProcess(&message);
    SYSTEM_MESSAGE command;
    ASSERT_TRUE(NextCommand(&command));
    EXPECT_EQ(command.id, 234);
    EXPECT_EQ(command.param1, 3);
    EXPECT_EQ(command.param2, 2);
}

TEST_F(RecordIpc, IdsWithoutACommandPostNothing)
{
    // Unknown ids, and ids the thread handles itself.
    const int ids[] = {4000, 4041, 4042, 4052, 4055, 4058, 4059, 4062, 1118, 4043, 4044, 4053, 4057};
    for (int id : ids) {
        SCOPED_TRACE("ipc id " + std::to_string(id));
        // The messages have no payload. For 4043 and 4044 that is also a wrong record size, and
        // for 4057 a script without steps, so these ids have no effect here beyond posting no
        // command.
        IPC_MESSAGE message = Message(id);
        EXPECT_EQ(RecordIPCMessageProcess(&message), 1);
        SYSTEM_MESSAGE command;
        EXPECT_FALSE(NextCommand(&command));
    }
}

TEST_F(RecordIpc, AnIdOfMinusOneFromTheQueueIsLoggedAndDropped)
{
    KDCAPTURE_INFO record;
    memset(&record, 0, sizeof(record));
    // Both an empty message and one with a full record are tried, since the id alone has to decide
    // that it is dropped.
    for (int size : {0, static_cast<int>(sizeof(record))}) {
        IPC_MESSAGE message = Message(-1, &record, size);
        testing::internal::CaptureStdout();
        EXPECT_EQ(RecordIPCMessageProcess(&message), 1);
        fflush(stdout);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("Record ipc msg : Unknown msg : -1"), std::string::npos) << output;
        // An id of -1 must not be mistaken for a reason to leave the receive loop, so the 1 set in
        // SetUp has to survive.
        EXPECT_EQ(recordContext.ipcRun.load(), 1) << "the thread goes on";
        SYSTEM_MESSAGE command;
        EXPECT_FALSE(NextCommand(&command)) << "nothing reaches the command thread";
    }
}

TEST_F(RecordIpc, RemoveNoticeGoesOnWithACopyOfTheRecord)
{
    REMOVE_FILE_INFO info;
    memset(&info, 0, sizeof(info));
    info.type = 64;
    info.ch = 2;
    snprintf(info.path, sizeof(info.path), "/mnt/mmc/Parking/20240501-12h00m00s_P.avi");
    IPC_MESSAGE message = Message(4054, &info, sizeof(info));
    RecordIPCMessageProcess(&message);
    SYSTEM_MESSAGE command;
    ASSERT_TRUE(NextCommand(&command));
    EXPECT_EQ(command.id, 253);
    // param2 carries the size of the copy in data.
    EXPECT_EQ(command.param2, 136);
    // An ASSERT and not an EXPECT, because the pointer is read right below. The copy is separate
    // from the IPC message, so it can outlive it on its way to the command thread; whoever takes
    // the command frees it.
    ASSERT_NE(command.data, nullptr);
    const REMOVE_FILE_INFO* copy = static_cast<const REMOVE_FILE_INFO*>(command.data);
    EXPECT_EQ(copy->type, 64);
    EXPECT_EQ(copy->ch, 2);
    EXPECT_STREQ(copy->path, info.path);
    bbMemFree(command.data);
}

TEST_F(RecordIpc, RemoveNoticeWithAnUnterminatedPathIsCut)
{
    REMOVE_FILE_INFO info;
    // Fills the whole structure, path included, with letters, so there is no terminator anywhere
    // in the path.
    memset(&info, 'a', sizeof(info));
    info.type = 1;
    info.ch = 2;
    IPC_MESSAGE message = Message(4054, &info, sizeof(info));
    RecordIPCMessageProcess(&message);
    SYSTEM_MESSAGE command;
    ASSERT_TRUE(NextCommand(&command));
    ASSERT_NE(command.data, nullptr);
    const REMOVE_FILE_INFO* copy = static_cast<const REMOVE_FILE_INFO*>(command.data);
    // A length of one less than the array means that only the last byte was given up for the
    // terminator. strnlen keeps the check itself inside the array if the terminator is missing.
    EXPECT_EQ(strnlen(copy->path, sizeof(copy->path)), sizeof(copy->path) - 1);
    bbMemFree(command.data);
}

// ---- what the thread does itself ----

TEST_F(RecordIpc, StartCommandsStageTheRecordWithTheRecorderVersion)
{
    // The first four ids replace the sender's version with the recorder's own 0.20, while the last
    // three stage the record with its version untouched. All other fields checked below arrive
    // unchanged in both groups.
    const struct {
        int ipcId;
        const char* version;   // in staging afterwards
    } cases[] = {{4001, "0.20"}, {4004, "0.20"}, {4005, "0.20"}, {4008, "0.20"},
                 {4013, "9.99"}, {4014, "9.99"}, {4024, "9.99"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ipc id " + std::to_string(c.ipcId));
        KDCAPTURE_INFO record;
        memset(&record, 0, sizeof(record));
        snprintf(record.version, sizeof(record.version), "9.99");
        record.recordMode = 1;
        record.timelapse.timelapsePark = 1;
        record.fixedSize.fixedDrv[0] = 12345;
        record.rtcTm.tm_year = 124;
        IPC_MESSAGE message = RecordMessage(c.ipcId, record);
        RecordIPCMessageProcess(&message);
        KDCAPTURE_INFO stage = Stage();
        EXPECT_STREQ(stage.version, c.version);
        EXPECT_EQ(stage.recordMode, 1u);
        EXPECT_EQ(stage.timelapse.timelapsePark, 1);
        EXPECT_EQ(stage.fixedSize.fixedDrv[0], 12345u);
        EXPECT_EQ(stage.rtcTm.tm_year, 124);
        // The working record is the command thread's to replace.
        EXPECT_STREQ(GetRecordInfo()->version, "0.20");
        EXPECT_EQ(GetRecordInfo()->recordMode, 0u);
        SYSTEM_MESSAGE command;
        // Takes the posted command off the queue, so that it does not pile up behind the later
        // rows.
        NextCommand(&command);
    }
}

// Every id of the recorder in the record-size table, sent with a payload of
// any other size: refused with a line, nothing staged, no command.
TEST_F(RecordIpc, ARecordOfTheWrongSizeIsRefusedForEveryIdThatCarriesOne)
{
    KDCAPTURE_INFO first;
    memset(&first, 0x55, sizeof(first));
    // The baseline goes in through 4013 because that id stages the record as sent. 4001 would
    // replace the version, and the comparison of the whole staged record with `first` further down
    // would fail.
    IPC_MESSAGE message = RecordMessage(4013, first);
    RecordIPCMessageProcess(&message);
    SYSTEM_MESSAGE command;
    while (NextCommand(&command)) {
    }
    // User data has to be enabled, or 4043 would be ignored for that reason and the unchanged
    // bytes would say nothing about the size check.
    GetRecordInfo()->userDataEnable = 1;
    memset(GetRecordUserData(), 0x11, RECORD_USER_DATA_SIZE);
    int checked = 0;
    for (int i = 0; i < IpcRecordSizeCount(); i++) {
        const IPC_RECORD_SIZE_ENTRY* entry = IpcRecordSizeEntry(i);
        // The table also serves other receivers; the integer division keeps the ids of the same
        // thousand, so 4054 / 1000 = 4 matches.
        if (entry->id / 1000 != IPC_MSG_TYPE_KDCAPTURE / 1000) continue;
        checked++;
        // Empty, very short, one byte to either side, and the largest payload a message can hold.
        for (int size : {0, 4, entry->size - 1, entry->size + 1, IPC_MESSAGE_DATA_MAX}) {
            // Some of the sizes can be the right one: for 4033, whose record is 4 bytes, the entry
            // 4 is valid and must not be tried as a wrong size.
            if (size == entry->size || size < 0) continue;
            SCOPED_TRACE(std::string(IpcMsgName(entry->id)) + " size " + std::to_string(size));
            unsigned char payload[IPC_MESSAGE_DATA_MAX];
            memset(payload, 0x22, sizeof(payload));
            message = Message(entry->id, payload, size);
            testing::internal::CaptureStdout();
            EXPECT_EQ(RecordIPCMessageProcess(&message), 1);
            fflush(stdout);
            std::string output = testing::internal::GetCapturedStdout();
            EXPECT_NE(output.find(std::string("Record ipc msg : ") + IpcMsgName(entry->id) + " refused: size " +
                                  std::to_string(size) + ", its record is " + std::to_string(entry->size) + " bytes"),
                      std::string::npos)
                << output;
            EXPECT_FALSE(NextCommand(&command));
            KDCAPTURE_INFO stage = Stage();
            EXPECT_EQ(memcmp(&stage, &first, sizeof(stage)), 0) << "staging unchanged";
            // The payload is filled with 0x22 and the old user data with 0x11, so a refused
            // message that was copied after all would show in one of these checks.
            EXPECT_EQ(GetRecordInfo()->offReason, 0);
            EXPECT_EQ(GetRecordUserData()[0], 0x11);
        }
    }
    // Without this a table or a filter that yields no entries would let the loop pass without
    // testing anything. 14 is the number of rows in the test below.
    EXPECT_GE(checked, 14);
}

// Every form of every record the recorder takes, through the receiver: each
// is handled (its command, or the user data or the off reason it carries),
// and one size of no form is refused. The cases name the same forms as the
// size table, no more and no fewer.
TEST_F(RecordIpc, EveryFormOfEveryRecordIsHandledAndOneOtherSizeRefused)
{
    // What a handled message leaves behind decides how it is checked: a posted command, the user
    // data buffer, or the off reason in the working record.
    enum Effect { COMMAND, USER_DATA, OFF_REASON };
    const int kRecord = sizeof(KDCAPTURE_INFO);
    const struct {
        int ipcId;
        int size;
        Effect effect;
        int command;   // for COMMAND
        int other;     // a size of no form
    } cases[] = {
        {4001, kRecord, COMMAND, 201, 0},     {4004, kRecord, COMMAND, 204, 771},
        {4005, kRecord, COMMAND, 205, 773},   {4008, kRecord, COMMAND, 208, 380},
        {4013, kRecord, COMMAND, 213, 800},   {4014, kRecord, COMMAND, 214, 4},
        {4024, kRecord, COMMAND, 224, 0},     {4033, 4, COMMAND, 234, 8},
        {4034, kRecord, COMMAND, 235, 771},   {4035, kRecord, COMMAND, 236, 773},
        {4038, kRecord, COMMAND, 240, 706},   {4043, 64, USER_DATA, 0, 72},
        {4044, kRecord, OFF_REASON, 0, 519},  {4054, 136, COMMAND, 253, 128},
    };
    std::set<std::pair<int, int>> caseForms;
    for (const auto& c : cases) caseForms.insert({c.ipcId, c.size});
    // Comparing the sets makes the test fail when a form is added to the size table without a row
    // here, and also when a row names a form the table lacks.
    EXPECT_EQ(caseForms, kdtest::RecordForms(IPC_MSG_TYPE_KDCAPTURE));

    GetRecordInfo()->userDataEnable = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(IpcMsgName(c.ipcId)) + " size " + std::to_string(c.size));
        // Every row starts from known markers, since the 4043 and 4044 rows leave 0x23 behind.
        memset(GetRecordUserData(), 0x11, RECORD_USER_DATA_SIZE);
        GetRecordInfo()->offReason = 0;
        unsigned char payload[IPC_MESSAGE_DATA_MAX];
        memset(payload, 0, sizeof(payload));
        // Only the first c.size bytes are filled. The off reason can be compared with a plain 0x23
        // because a single byte of the filling makes up its value.
        memset(payload, 0x23, c.size);   // the off reason 0x23, the user data 0x23..., a path of 0x23s
        IPC_MESSAGE message = Message(c.ipcId, payload, c.size);
        testing::internal::CaptureStdout();
        EXPECT_EQ(RecordIPCMessageProcess(&message), 1);
        fflush(stdout);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output.find(" refused: size "), std::string::npos) << output;
        SYSTEM_MESSAGE command;
        switch (c.effect) {
        case COMMAND:
            ASSERT_TRUE(NextCommand(&command));
            EXPECT_EQ(command.id, c.command);
            // Only the remove notice brings data; the other commands come with a null pointer.
            if (command.data != nullptr) bbMemFree(command.data);
            break;
        case USER_DATA:
            EXPECT_EQ(GetRecordUserData()[0], 0x23);
            // Checking the last byte as well shows that the whole buffer was filled and not just
            // its start.
            EXPECT_EQ(GetRecordUserData()[RECORD_USER_DATA_SIZE - 1], 0x23);
            break;
        case OFF_REASON:
            EXPECT_EQ(GetRecordInfo()->offReason, 0x23);
            break;
        }
        // One command at the most: COMMAND rows have taken theirs above, and the other two effects
        // must not post any.
        EXPECT_FALSE(NextCommand(&command));

        // The markers are set again, because otherwise the values from the accepted message would
        // hide whether the refused one had an effect.
        memset(GetRecordUserData(), 0x11, RECORD_USER_DATA_SIZE);
        GetRecordInfo()->offReason = 0;
        // The same bytes with another size: 4043 is accepted with 64 and refused with 72. So the
        // size alone makes the difference.
        message = Message(c.ipcId, payload, c.other);
        testing::internal::CaptureStdout();
        EXPECT_EQ(RecordIPCMessageProcess(&message), 1);
        fflush(stdout);
        output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(std::string("Record ipc msg : ") + IpcMsgName(c.ipcId) + " refused: size " +
                              std::to_string(c.other)),
                  std::string::npos)
            << output;
        EXPECT_FALSE(NextCommand(&command));
        EXPECT_EQ(GetRecordUserData()[0], 0x11);
        EXPECT_EQ(GetRecordInfo()->offReason, 0);
    }
}

TEST_F(RecordIpc, PictureInPictureChangesTakeOnlyTheWindows)
{
    for (int ipcId : {4034, 4035}) {
        SCOPED_TRACE("ipc id " + std::to_string(ipcId));
        KDCAPTURE_INFO start;
        memset(&start, 0, sizeof(start));
        // The start stages mode 1 and volume 55. The change that follows carries mode 0 and volume
        // 9, so taking over more than the windows would be seen in the last two checks of the
        // staged record.
        start.recordMode = 1;
        start.audioEncoder.micVolume = 55;
        IPC_MESSAGE message = RecordMessage(4001, start);
        RecordIPCMessageProcess(&message);

        KDCAPTURE_INFO change;
        memset(&change, 0, sizeof(change));
        change.recordMode = 0;
        change.audioEncoder.micVolume = 9;
        change.pip.pipType = 7;
        change.pip.pipPosition = 3;
        change.pip.front.width = 640;
        // The third rear window is used, so a copy that stopped after the first window would be
        // noticed.
        change.pip.rear[2].startx = 123;
        change.pip.rear[2].zoom = 1;
        message = RecordMessage(ipcId, change);
        RecordIPCMessageProcess(&message);

        KDCAPTURE_INFO stage = Stage();
        EXPECT_EQ(stage.pip.pipType, 7);
        EXPECT_EQ(stage.pip.pipPosition, 3);
        EXPECT_EQ(stage.pip.front.width, 640);
        EXPECT_EQ(stage.pip.rear[2].startx, 123);
        EXPECT_EQ(stage.pip.rear[2].zoom, 1);
        EXPECT_EQ(stage.recordMode, 1u);
        EXPECT_EQ(stage.audioEncoder.micVolume, 55);
        SYSTEM_MESSAGE command;
        // Two commands are waiting, that of the start and that of the change; both are removed
        // before the second id is tried.
        while (NextCommand(&command)) {
        }
    }
}

TEST_F(RecordIpc, AudioSettingTakesOnlyTheVolumeWord)
{
    KDCAPTURE_INFO start;
    memset(&start, 0, sizeof(start));
    start.recordMode = 1;
    start.pip.pipType = 4;
    IPC_MESSAGE message = RecordMessage(4001, start);
    RecordIPCMessageProcess(&message);

    KDCAPTURE_INFO change;
    memset(&change, 0, sizeof(change));
    // Volume and mute are taken together. The rest of the change is 0, so the staged mode 1 and
    // window type 4 would be lost if the whole record were copied.
    change.audioEncoder.micVolume = 30;
    change.audioEncoder.micMute = 1;
    message = RecordMessage(4038, change);
    RecordIPCMessageProcess(&message);
    KDCAPTURE_INFO stage = Stage();
    EXPECT_EQ(stage.audioEncoder.micVolume, 30);
    EXPECT_EQ(stage.audioEncoder.micMute, 1);
    EXPECT_EQ(stage.recordMode, 1u);
    EXPECT_EQ(stage.pip.pipType, 4);
}

TEST_F(RecordIpc, OffReasonGoesIntoBothRecordsAtOnce)
{
    KDCAPTURE_INFO change;
    memset(&change, 0, sizeof(change));
    change.offReason = 5;
    change.recordMode = 1;
    IPC_MESSAGE message = RecordMessage(4044, change);
    RecordIPCMessageProcess(&message);
    EXPECT_EQ(GetRecordInfo()->offReason, 5);
    // The change asked for mode 1, yet the working record keeps 0: only the off reason is written
    // straight into it, without waiting for the command thread.
    EXPECT_EQ(GetRecordInfo()->recordMode, 0u);
    EXPECT_EQ(Stage().offReason, 5);
    SYSTEM_MESSAGE command;
    EXPECT_FALSE(NextCommand(&command));
}

TEST_F(RecordIpc, UserDataIsTakenOnlyWhileEnabled)
{
    // Both conditions have to hold: enabled with 64 bytes is taken, while enabled with 10 bytes or
    // disabled with 64 leaves the old 0x11 at both ends.
    const struct {
        int enabled;
        int size;
        unsigned char expectFirst;
        unsigned char expectLast;   // byte 63
    } cases[] = {{1, 64, 0xA5, 0xA5}, {1, 10, 0x11, 0x11}, {0, 64, 0x11, 0x11}};
    for (const auto& c : cases) {
        SCOPED_TRACE("enabled " + std::to_string(c.enabled) + ", size " + std::to_string(c.size));
        memset(GetRecordUserData(), 0x11, RECORD_USER_DATA_SIZE);
        GetRecordInfo()->userDataEnable = static_cast<uint8_t>(c.enabled);
        unsigned char payload[100];
        memset(payload, 0xA5, sizeof(payload));
        IPC_MESSAGE message = Message(4043, payload, c.size);
        RecordIPCMessageProcess(&message);
        EXPECT_EQ(GetRecordUserData()[0], c.expectFirst);
        EXPECT_EQ(GetRecordUserData()[63], c.expectLast);
    }
}

class RecordIpcTimer : public RecordIpc {
protected:
    // A timer expiry arrives as message 4056 with the timer number as its payload. In the tests
    // below 0 clears the user data, 1 and 5 send reports, 2 to 4 post commands, and 6 does
    // nothing.
    static IPC_MESSAGE Timer(int id) { return Message(4056, &id, sizeof(id)); }
};

TEST_F(RecordIpcTimer, AliveAndRunUpdateReportTheWorkingRecord)
{
    // This fixture has no controller of its own, so the test that waits for reports creates one.
    kdtest::FakePeer controller(1000);
    ASSERT_TRUE(controller.Ok());
    // Written to the working record alone. Finding the 2 in the report shows that the report is
    // made from that record and not from the staged one.
    GetRecordInfo()->recordStatus = 2;
    const struct {
        int timer;
        int report;
    } cases[] = {{1, 1118}, {5, 1124}};
    for (const auto& c : cases) {
        SCOPED_TRACE("timer " + std::to_string(c.timer));
        IPC_MESSAGE message = Timer(c.timer);
        RecordIPCMessageProcess(&message);
        IPC_MESSAGE report;
        ASSERT_TRUE(controller.WaitFor(c.report, kdtest::kPatienceMs, &report));
        EXPECT_EQ(report.size, 772);
        const KDCAPTURE_INFO* info = reinterpret_cast<const KDCAPTURE_INFO*>(report.data);
        EXPECT_STREQ(info->version, "0.20");
        EXPECT_EQ(info->recordStatus, 2);
        // The default drive file size, which the test does not set; it shows that the report
        // carries the record's later fields too.
        EXPECT_EQ(info->fixedSize.fixedDrv[0], 98795520u);
    }
    SYSTEM_MESSAGE command;
    EXPECT_FALSE(NextCommand(&command));
}

TEST_F(RecordIpcTimer, TestAutomationTimersPostTheirCommands)
{
    const struct {
        int timer;
        int command;
    } cases[] = {{2, 243}, {3, 244}, {4, 245}};
    for (const auto& c : cases) {
        IPC_MESSAGE message = Timer(c.timer);
        RecordIPCMessageProcess(&message);
        SYSTEM_MESSAGE command;
        ASSERT_TRUE(NextCommand(&command));
        EXPECT_EQ(command.id, c.command);
    }
    // Timer 6 is just past the known numbers and must not post anything.
    IPC_MESSAGE message = Timer(6);
    RecordIPCMessageProcess(&message);
    SYSTEM_MESSAGE command;
    EXPECT_FALSE(NextCommand(&command));
}

TEST_F(RecordIpcTimer, UserDataTimerClearsTheUserDataOnlyWhileEnabled)
{
    // The disabled case comes first and has to leave the 0x11 bytes; the enabled one then clears
    // them.
    for (int enabled : {0, 1}) {
        memset(GetRecordUserData(), 0x11, RECORD_USER_DATA_SIZE);
        GetRecordInfo()->userDataEnable = static_cast<uint8_t>(enabled);
        IPC_MESSAGE message = Timer(0);
        RecordIPCMessageProcess(&message);
        EXPECT_EQ(GetRecordUserData()[5], enabled ? 0 : 0x11) << "enabled " << enabled;
    }
}

// ---- the recording script ----

class RecordScript : public RecordIpc {
protected:
    // One entry of a script: the name the trace shows and how long the step lasts. In the message
    // it takes 12 bytes, 8 for the name and 4 for the seconds.
    struct Step {
        const char* name;
        int seconds;
    };
    // Lays out a 128 byte payload: count at 0, start index at 4, then the steps from 8 on. Step 1
    // has its name at 20 and its seconds at 28. Ten steps fill the payload exactly (8 + 10 * 12 =
    // 128), and an eleventh would be written past its end. The count is passed separately from the
    // steps so that a test can send one that does not match them.
    static std::string Script(int count, int index, std::initializer_list<Step> steps)
    {
        std::string payload(128, '\0');
        memcpy(&payload[0], &count, 4);
        memcpy(&payload[4], &index, 4);
        int k = 0;
        for (const Step& s : steps) {
            // Copies at most 8 bytes; a shorter name is padded by the zeros already there, and one
            // of 8 letters has no terminator.
            memcpy(&payload[8 + 12 * k], s.name, strnlen(s.name, 8));
            memcpy(&payload[16 + 12 * k], &s.seconds, 4);
            k++;
        }
        return payload;
    }
    // The step names the script traced, in order.
    static std::string Steps(const std::string& output)
    {
        // Collects the word after each mark and adds a comma, so two traced steps give "MOT,INF,".
        // If no space follows the last name yet, the rest of the text is taken as the name.
        std::string names;
        const std::string mark = "AUTO-REC-CHANGE  ";
        for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
            size_t end = output.find(' ', at + mark.size());
            names += output.substr(at + mark.size(), end - at - mark.size()) + ",";
        }
        return names;
    }
    static void Run(const std::string& payload)
    {
        IPC_MESSAGE message = Message(4057, payload.data(), static_cast<int>(payload.size()));
        RecordIPCMessageProcess(&message);
    }
    // Standard output goes to a file of its own while this lives, read as it
    // grows: what a running script traced can be waited for.
    class Traced {
    public:
        // The real standard output is kept in saved_ and descriptor 1 is pointed at the file. If
        // either descriptor could not be had, the output stays where it was.
        Traced()
        {
            std::string name = testing::TempDir() + "kdcapture-script-XXXXXX";
            // Text buffered before this point belongs to the old output and has to leave before
            // the switch.
            fflush(stdout);
            file_ = mkstemp(&name[0]);
            // The name is removed at once; the file itself lives until its descriptors are closed,
            // so nothing is left behind even when a test aborts.
            if (file_ >= 0) unlink(name.c_str());
            saved_ = dup(STDOUT_FILENO);
            if (file_ >= 0 && saved_ >= 0) dup2(file_, STDOUT_FILENO);
        }
        ~Traced()
        {
            // What is still buffered goes into the file; flushed after the dup2 it would land on
            // the real output.
            fflush(stdout);
            if (saved_ >= 0) {
                dup2(saved_, STDOUT_FILENO);
                close(saved_);
            }
            if (file_ >= 0) close(file_);
        }
        // A copy would restore and close the same descriptors a second time.
        Traced(const Traced&) = delete;
        Traced& operator=(const Traced&) = delete;
        std::string Text() const
        {
            fflush(stdout);
            std::string text;
            char buffer[4096];
            ssize_t n;
            // pread takes its own offset. The descriptor shares its file position with standard
            // output, so a seek and a plain read would move the place where the running script
            // writes next.
            for (off_t at = 0; file_ >= 0 && (n = pread(file_, buffer, sizeof buffer, at)) > 0; at += n)
                text.append(buffer, static_cast<size_t>(n));
            return text;
        }

    private:
        int file_ = -1;
        int saved_ = -1;
    };
    // Waits until the script has traced `count` steps.
    static bool WaitForSteps(const Traced& out, size_t count)
    {
        // Counts the commas, one for each traced step, and reads the whole file again on each try.
        return kdtest::WaitUntil([&] {
            std::string steps = Steps(out.Text());
            return static_cast<size_t>(std::count(steps.begin(), steps.end(), ',')) >= count;
        });
    }
};

TEST_F(RecordScript, StepsRepeatFromTheStartIndexWhileTheRecorderRuns)
{
    // Without this flag the script would not go on; clearing it is also one way to end it.
    recordContext.threadRun = 1;
    Traced out;
    // Two steps with start index 1: MOT comes first, then the script wraps round to INF, which
    // gives MOT, INF, MOT, INF. With 0 seconds a step, four of them are soon reached.
    Run(Script(2, 1, {{"INF", 0}, {"MOT", 0}}));
    EXPECT_TRUE(WaitForSteps(out, 4));
    recordContext.threadRun = 0;
    RecordAutoRecChangeStop();
    std::string steps = Steps(out.Text());
    // rfind with position 0 tests for a prefix. The script may have traced more than four steps
    // before it was stopped, so the whole text cannot be compared.
    EXPECT_EQ(steps.rfind("MOT,INF,MOT,INF,", 0), 0u) << steps;
}

TEST_F(RecordScript, ScriptsWithoutStepsDoNotRun)
{
    recordContext.threadRun = 1;
    // A count of 0, a negative count, and a payload of 12 bytes, which is shorter than the 20 that
    // a header and one step take.
    for (const std::string& payload : {Script(0, 0, {{"INF", 0}}), Script(-3, 0, {{"INF", 0}}), std::string(12, '\0')}) {
        testing::internal::CaptureStdout();
        Run(payload);
        // That nothing happens cannot be waited for, so the test gives a script that started
        // wrongly a fixed time to trace its first step.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        fflush(stdout);
        EXPECT_EQ(Steps(testing::internal::GetCapturedStdout()), "");
    }
}

TEST_F(RecordScript, AStartIndexOutsideTheScriptStartsAtTheFirstStep)
{
    recordContext.threadRun = 1;
    Traced out;
    // Index 9 does not exist in a script of two steps, so it begins with step 0, EVT.
    Run(Script(2, 9, {{"EVT", 0}, {"PRK", 0}}));
    EXPECT_TRUE(WaitForSteps(out, 1));
    RecordAutoRecChangeStop();
    EXPECT_EQ(Steps(out.Text()).rfind("EVT,", 0), 0u);
}

TEST_F(RecordScript, ANewScriptReplacesARunningOne)
{
    recordContext.threadRun = 1;
    Traced out;
    // A step of 1000 seconds never ends by itself within the test, so the second script can only
    // begin if this wait is broken off.
    Run(Script(1, 0, {{"INF", 1000}}));
    EXPECT_TRUE(WaitForSteps(out, 1));
    // Measures the second Run() alone, since that call has to end the old script; taking less than
    // 5 seconds shows that it did not sit out the step.
    auto start = std::chrono::steady_clock::now();
    Run(Script(1, 0, {{"MAN", 0}}));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(WaitForSteps(out, 3));
    RecordAutoRecChangeStop();
    std::string steps = Steps(out.Text());
    EXPECT_EQ(steps.rfind("INF,MAN,MAN,", 0), 0u) << steps;
    // The search starts at position 1 to pass over the one INF that is expected at the very front.
    EXPECT_EQ(steps.find("INF", 1), std::string::npos) << "the first script went on: " << steps;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the running step was not cut short";
}

// ---- the command thread ----

class RecordCommandThread : public RecordIpc {
protected:
    static SYSTEM_MESSAGE Command(int id, int param1 = 0, int param2 = 0, void* data = nullptr)
    {
        // The braces follow the member order of SYSTEM_MESSAGE: queue type, id, both parameters,
        // data.
        SYSTEM_MESSAGE message = {RECORD_MSG_TYPE_RECORD, id, param1, param2, data};
        return message;
    }
};

TEST_F(RecordCommandThread, EveryCommandIsTracedByItsName)
{
    // Starts with an empty record find no camera: the framework refuses them
    // and the error report ends the thread. No other command ends it.
    const int starts[] = {201, 204, 205, 207, 208, 213, 214};
    for (int id = 201; id <= 255; id++) {
        // 203 is the sleep stop, which is not traced; 206 ends the thread.
        if (id == 203 || id == 206 || id == 224 || id == 225 || id == 237) continue;
        const char* name = RecordMsgName(id);
        ASSERT_NE(name, nullptr) << id;
        // Set again for each command, since a refused start clears it and would make the next
        // command look guilty.
        recordContext.threadRun = 1;
        SYSTEM_MESSAGE message = Command(id);
        testing::internal::CaptureStdout();
        RecordCommandProcess(&message);
        fflush(stdout);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(std::string("record msg : ") + name), std::string::npos) << id << ": " << output;
        // For the start commands the flag is not checked; every other command has to leave it at
        // 1.
        if (std::find(std::begin(starts), std::end(starts), id) == std::end(starts)) {
            EXPECT_EQ(recordContext.threadRun.load(), 1) << id << " ended the thread";
        }
    }
}

TEST_F(RecordCommandThread, NamesMatchTheirNumbers)
{
    // The samples include both ends of the range and numbers around the gap: 238 still has its own
    // name although 237 has none.
    const struct {
        int id;
        const char* name;
    } cases[] = {{201, "RECORD_MSG_ID_KDCAPTURE_ENCODING_START"},
                 {217, "RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP"},
                 {224, "RECORD_MSG_ID_KDCAPTURE_NO_ENCODING_LIVE_START"},
                 {232, "RECORD_MSG_ID_KDCAPTURE_ENCODING_TIMELAPSE_NEXT_FILE"},
                 {233, "RECORD_MSG_ID_KDCAPTURE_ENCODING_EVENT_STOP"},
                 {238, "RECORD_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP"},
                 {243, "RECORD_MSG_ID_KDCAPTURE_TEST_AUTO_START_STOP"},
                 {253, "RECORD_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE"},
                 {255, "RECORD_MSG_ID_KDCAPTURE_EXIT_SLEEP"}};
    for (const auto& c : cases) EXPECT_STREQ(RecordMsgName(c.id), c.name);
    EXPECT_EQ(RecordMsgName(237), nullptr);
}

TEST_F(RecordCommandThread, CommandsWithoutAHandlerAreTracedAsUnknown)
{
    recordContext.threadRun = 1;
    // 224 has a name but is traced as unknown all the same, so a name does not imply a handler.
    // 256 and -1 lie outside the range of commands.
    for (int id : {224, 225, 237, 256, -1}) {
        SYSTEM_MESSAGE message = Command(id);
        testing::internal::CaptureStdout();
        RecordCommandProcess(&message);
        fflush(stdout);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("Ui msg : Unknown msg : " + std::to_string(id)), std::string::npos) << output;
        EXPECT_EQ(recordContext.threadRun.load(), 1) << id << " ended the thread";
    }
}

TEST_F(RecordCommandThread, PowerOffStopHandsTheReportToTheMainThreadAndEnds)
{
    recordContext.threadRun = 1;
    // Recording, event and user data are all switched on first, so the zeros below can only come
    // from the command.
    GetRecordInfo()->recordStatus = 1;
    GetRecordInfo()->eventStatus = 3;
    GetRecordInfo()->userDataEnable = 1;
    SYSTEM_MESSAGE message = Command(206);
    RecordCommandProcess(&message);
    EXPECT_EQ(recordContext.threadRun.load(), 0);
    EXPECT_EQ(GetRecordInfo()->recordStatus, 0);
    EXPECT_EQ(GetRecordInfo()->eventStatus, 0u);
    EXPECT_EQ(GetRecordInfo()->userDataEnable, 0);
    SYSTEM_MESSAGE exit;
    // The exit notice goes to the system channel, not to the record channel that NextCommand reads
    // by default. The report id 1091 travels in param1.
    ASSERT_TRUE(NextCommand(&exit, RECORD_MSG_TYPE_SYSTEM));
    EXPECT_EQ(exit.id, RECORD_MSG_ID_SYSTEM_EXIT);
    EXPECT_EQ(exit.param1, 1091);
}

TEST_F(RecordCommandThread, RemoveNoticeWithoutDataIsIgnored)
{
    SYSTEM_MESSAGE message = Command(253, 0, 0, nullptr);
    testing::internal::CaptureStdout();
    RecordCommandProcess(&message);
    fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();
    // The name of the removal function must not turn up in the trace: with a null pointer there is
    // no path to remove, and the command ends before that step.
    EXPECT_EQ(output.find("RECORD_VVR_RecRemove"), std::string::npos) << output;
}

}  // namespace
