// The owner's upkeep of the queue: what it takes, when, what it leaves to a
// reader, and what it tells.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc_service.h"
#include "ipc_test_util.h"
#include "test_main.h"

namespace {

// 1000 and 2000 are read by running programs, 3000's program is not running,
// and every other type is an outside peer's.
constexpr long kAbsent = 3000;

int Rule(long type)
{
    switch (type) {
    case 1000:
    case 2000:
        return IPC_SWEEP_KEEP;
    case kAbsent:
        return IPC_SWEEP_ABSENT;
    default:
        return IPC_SWEEP_WHEN_FULL;
    }
}

// The largest record the queue takes.
size_t RecordLimit()
{
    struct msginfo limits {};
    if (msgctl(0, IPC_INFO, reinterpret_cast<struct msqid_ds*>(&limits)) < 0 || limits.msgmax <= 0) return 8192;
    return static_cast<size_t>(limits.msgmax);
}

// One waiting record: its type, its first word and its length.
struct Waiting {
    long type;
    int id;
    size_t length;
    bool operator==(const Waiting& other) const
    {
        return type == other.type && id == other.id && length == other.length;
    }
};

void PrintTo(const Waiting& record, std::ostream* out)
{
    *out << "{" << record.type << ", " << record.id << ", " << record.length << "}";
}

class IpcSweepTest : public ipctest::QueueOwnerTest {
protected:
    static bool Send(long type, int id)
    {
        IPC_MESSAGE message;
        memset(&message, 0, sizeof message);
        message.type = static_cast<int>(type);
        message.id = id;
        return IPCMessageSend(&message) == 1;
    }
    // A record of `length` bytes behind its type word, as any program may put
    // on the queue, starting with `id` where it has room for it.
    bool SendRaw(long type, int id, size_t length) const
    {
        std::vector<char> record(sizeof(long) + std::max(length, sizeof(int32_t)));
        memcpy(record.data(), &type, sizeof type);
        memcpy(record.data() + sizeof(long), &id, sizeof id);
        return msgsnd(queue_, record.data(), length, IPC_NOWAIT) == 0;
    }
    // The waiting records, oldest first, looked at without taking them.
    std::vector<Waiting> Queue() const
    {
        const size_t limit = RecordLimit();
        std::vector<long> buffer(2 + limit / sizeof(long));
        std::vector<Waiting> waiting;
        for (long index = 0;; ++index) {
            ssize_t length = msgrcv(queue_, buffer.data(), limit, index, MSG_COPY | IPC_NOWAIT);
            if (length < 0) break;
            int32_t id = 0;
            memcpy(&id, buffer.data() + 1, std::min(sizeof id, static_cast<size_t>(length)));
            waiting.push_back({buffer[0], id, static_cast<size_t>(length)});
        }
        return waiting;
    }
    // The ids waiting per type, oldest first.
    std::map<long, std::vector<int>> Ids() const
    {
        std::map<long, std::vector<int>> ids;
        for (const Waiting& record : Queue()) ids[record.type].push_back(record.id);
        return ids;
    }
    struct msqid_ds State() const
    {
        struct msqid_ds state {};
        EXPECT_EQ(msgctl(queue_, IPC_STAT, &state), 0);
        return state;
    }
    // More than `percent` of the queue's limit in use, in bytes or in records.
    static bool InUseAbove(size_t bytes, size_t records, size_t limit, size_t percent)
    {
        return bytes * 100 > limit * percent || records * 100 > limit * percent;
    }
    bool InUseAbove(size_t percent) const
    {
        struct msqid_ds state = State();
        return InUseAbove(state.msg_cbytes, state.msg_qnum, state.msg_qbytes, percent);
    }
};

TEST_F(IpcSweepTest, EachTypesRecordsGoAsItsRuleSays)
{
    for (long type : {1000L, 2000L, kAbsent, 5000L, 12345L}) {
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(Send(type, static_cast<int>(type) + i));
    }
    // The absent program's go at once; those read by running programs and
    // the outside peers' stay, however long, while the queue has room.
    EXPECT_EQ(IPCMessageSweep(Rule), 2);
    for (int sweep = 0; sweep < 3; ++sweep) EXPECT_EQ(IPCMessageSweep(Rule), 0) << "sweep " << sweep;
    const std::map<long, std::vector<int>> kept = {
        {1000, {1000, 1001}}, {2000, {2000, 2001}}, {5000, {5000, 5001}}, {12345, {12345, 12346}}};
    EXPECT_EQ(Ids(), kept);
    ASSERT_TRUE(Send(kAbsent, 7));
    EXPECT_EQ(IPCMessageSweep(Rule), 1) << "a record for the absent program sent later";
    EXPECT_EQ(Ids(), kept);
}

// Records of any size the queue takes lie among the others; the sweep sees
// past them and takes what it should.
TEST_F(IpcSweepTest, ARecordOfAnySizeTheQueueTakesLeavesTheOthersSwept)
{
    const size_t sizes[] = {0, 4, IPC_MESSAGE_QUEUE_BODY, IPC_MESSAGE_QUEUE_BODY + 1, IPC_MESSAGE_QUEUE_BODY + 2,
                            1000, RecordLimit()};
    for (size_t size : sizes) {
        SCOPED_TRACE("a record of " + std::to_string(size) + " bytes");
        ipctest::StdoutCapture capture;
        ASSERT_TRUE(SendRaw(5000, 1, size));
        ASSERT_TRUE(Send(kAbsent, 2));
        ASSERT_TRUE(Send(2000, 3));
        EXPECT_EQ(IPCMessageSweep(Rule) + IPCMessageSweep(Rule), 1);
        const std::vector<Waiting> left = {{5000, size >= 4 ? 1 : 0, size}, {2000, 3, IPC_MESSAGE_QUEUE_BODY}};
        EXPECT_EQ(Queue(), left);
        std::string out = capture.Text();
        EXPECT_EQ(out.find("cannot look"), std::string::npos) << out;
        IPCMessageClear(0);
    }
}

// A full queue: the largest record the queue takes for an outside peer, a
// record for the absent program, then the running screen's records between
// two outside peers' until the queue refuses more. One sweep takes the absent
// program's record and as many of the oldest outside records as leave room,
// and tells the counts in one line. Filled again, but not about to fill, the
// queue keeps every outside record.
TEST_F(IpcSweepTest, AQueueAboutToFillGivesUpItsOldestOutsideRecordsAndNoOthers)
{
    const size_t limit = State().msg_qbytes;
    ASSERT_TRUE(SendRaw(5000, 0, RecordLimit()));
    ASSERT_TRUE(Send(kAbsent, 0));
    std::vector<Waiting> outside = {{5000, 0, RecordLimit()}};
    std::vector<int> screen;
    for (int id = 1;; ++id) {
        const long type = id % 3 == 0 ? 2000 : id % 3 == 1 ? 5000 : 9000;
        if (!Send(type, id)) break;
        if (type == 2000) {
            screen.push_back(id);
        } else {
            outside.push_back({type, id, IPC_MESSAGE_QUEUE_BODY});
        }
    }
    ASSERT_FALSE(Send(1000, -1)) << "the queue is not full";
    ASSERT_FALSE(screen.empty());

    // The oldest outside records that must go, once the absent program's has.
    struct msqid_ds full = State();
    size_t bytes = full.msg_cbytes - IPC_MESSAGE_QUEUE_BODY;
    size_t records = full.msg_qnum - 1;
    size_t needed = 0;
    std::map<long, int> byType;
    for (; InUseAbove(bytes, records, limit, IPC_SWEEP_ROOM_PERCENT); ++needed) {
        ASSERT_LT(needed, outside.size());
        bytes -= outside[needed].length;
        --records;
        ++byType[outside[needed].type];
    }

    ipctest::StdoutCapture capture;
    EXPECT_EQ(IPCMessageSweep(Rule), static_cast<int>(needed) + 1);
    std::vector<Waiting> leftOutside;
    std::vector<int> leftScreen;
    for (const Waiting& record : Queue()) {
        if (record.type == 2000) {
            leftScreen.push_back(record.id);
        } else {
            leftOutside.push_back(record);
        }
    }
    EXPECT_EQ(leftOutside, std::vector<Waiting>(outside.begin() + static_cast<std::ptrdiff_t>(needed), outside.end()))
        << "not the oldest outside records went";
    EXPECT_EQ(leftScreen, screen) << "a running program's records went";
    EXPECT_TRUE(Send(1000, -1)) << "the queue still refuses records";
    // Filled up to the mark, not past it.
    size_t more = 0;
    for (struct msqid_ds now = State();
         !InUseAbove(now.msg_cbytes + IPC_MESSAGE_QUEUE_BODY, now.msg_qnum + 1, limit, IPC_SWEEP_FULL_PERCENT);
         now = State()) {
        ASSERT_TRUE(Send(9000, static_cast<int>(100000 + more)));
        leftOutside.push_back({9000, static_cast<int>(100000 + more++), IPC_MESSAGE_QUEUE_BODY});
    }
    ASSERT_GT(more, 0u);
    EXPECT_EQ(IPCMessageSweep(Rule), 0) << "with room in the queue, outside records went";

    std::string told = "[IPC] test: took " + std::to_string(needed + 1) +
                       " records from the queue (of programs not running: 1 of type 3000; to keep it from "
                       "filling, oldest first: " +
                       std::to_string(byType[5000]) + " of type 5000";
    if (byType[9000] > 0) told += ", " + std::to_string(byType[9000]) + " of type 9000";
    EXPECT_EQ(capture.Text(), told + ")\n");
    std::vector<Waiting> kept;
    for (const Waiting& record : Queue()) {
        if (Rule(record.type) == IPC_SWEEP_WHEN_FULL) kept.push_back(record);
    }
    EXPECT_EQ(kept, leftOutside);
}

// An outside reader that keeps up only slowly: its type always has records
// waiting, alike or not; none of them is taken, and it reads every one.
TEST_F(IpcSweepTest, AReaderThatKeepsUpSlowlyGetsEveryRecordAlikeOrNot)
{
    for (bool alike : {true, false}) {
        SCOPED_TRACE(alike ? "alike records" : "different records");
        int next = 1;
        auto send = [&] { return Send(9000, alike ? 7 : next++); };
        int sent = 0;
        for (; sent < 3; ++sent) ASSERT_TRUE(send());
        int taken = 0;
        std::vector<int> read;
        IPC_MESSAGE message;
        for (int round = 0; round < 12; ++round) {
            taken += IPCMessageSweep(Rule);
            ASSERT_EQ(IPCMessageReceive(&message, 9000, 1), 1) << "round " << round;
            read.push_back(message.id);
            ASSERT_TRUE(send());
            ++sent;
        }
        while (IPCMessageReceive(&message, 9000, 1) == 1) read.push_back(message.id);
        EXPECT_EQ(taken, 0);
        ASSERT_EQ(read.size(), static_cast<size_t>(sent));
        for (int i = 0; i < sent; ++i) EXPECT_EQ(read[static_cast<size_t>(i)], alike ? 7 : i + 1);
    }
}

// A reader of 5000 that takes the oldest record while the sweep is between its
// look and its takes, on every second sweep.
int readerAsked = 0;
std::vector<int> readerGot;

int RuleWithReader(long type)
{
    if (type == 5000 && ++readerAsked % 2 == 0) {
        IPC_MESSAGE message;
        if (IPCMessageReceive(&message, 5000, 1) == 1) readerGot.push_back(message.id);
    }
    return Rule(type);
}

// Whatever the reader took meanwhile, the sweep takes no other record for it:
// with room in the queue none, about to fill (filled up again before each
// sweep) only the oldest. Every record reaches the reader or is taken by the
// sweep, none both, and the running screen's few records all stay.
TEST_F(IpcSweepTest, ARecordAReaderTakesWhileTheSweepLooksCostsNoOther)
{
    const struct {
        const char* name;
        bool fill;   // up to full before each sweep; else five records of 5000 at the start
    } cases[] = {{"room", false}, {"about to fill", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        readerAsked = 0;
        readerGot.clear();
        const size_t screen = 3;
        for (size_t i = 0; i < screen; ++i) ASSERT_TRUE(Send(2000, -1));
        std::vector<int> sent;
        auto send = [&] {
            const int id = static_cast<int>(sent.size()) + 1;
            if (!Send(5000, id)) return false;
            sent.push_back(id);
            return true;
        };
        while ((c.fill || sent.size() < 5) && send()) {
        }
        int taken = 0;
        for (int sweep = 0; sweep < 4; ++sweep) {
            while (c.fill && send()) {
            }
            taken += IPCMessageSweep(RuleWithReader);
        }
        if (c.fill) {
            EXPECT_GT(taken, 0);
            EXPECT_FALSE(InUseAbove(IPC_SWEEP_ROOM_PERCENT));
        } else {
            EXPECT_EQ(taken, 0);
        }
        std::map<long, std::vector<int>> left = Ids();
        EXPECT_EQ(left[2000].size(), screen) << "a running program's records went";
        // What stays is the newest; what went, went to the reader or counts as taken.
        const std::vector<int>& stay = left[5000];
        ASSERT_LE(stay.size(), sent.size());
        EXPECT_TRUE(std::equal(stay.begin(), stay.end(), sent.end() - static_cast<std::ptrdiff_t>(stay.size())));
        EXPECT_EQ(readerGot.size() + static_cast<size_t>(taken) + stay.size(), sent.size());
        EXPECT_TRUE(std::is_sorted(readerGot.begin(), readerGot.end()));
        for (int id : readerGot) EXPECT_EQ(std::count(stay.begin(), stay.end(), id), 0) << id;
        EXPECT_EQ(readerGot.size(), 2u) << "the reader was not asked in as meant";
        IPCMessageClear(0);
    }
}

// A queue jammed by records of a program that does not run refuses
// everybody's records until the sweep takes them out; what it took is told in
// one line with the counts, the takes of the next second in the line after.
TEST_F(IpcSweepTest, AQueueJammedByAnAbsentProgramsRecordsTakesRecordsAgainAndTellsTheCounts)
{
    int jam = 0;
    while (Send(jam % 2 == 0 ? kAbsent : 6000, jam)) ++jam;
    ASSERT_GT(jam, 0);
    ASSERT_FALSE(Send(1000, 1)) << "the queue is not full";

    ipctest::StdoutCapture capture;
    EXPECT_EQ(IPCMessageSweep(Rule), (jam + 1) / 2);
    EXPECT_TRUE(Send(1000, 1)) << "the queue still refuses records";
    // Taken again within the second: told only once a sweep takes nothing more.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(kAbsent, 100 + i));
    EXPECT_EQ(IPCMessageSweep(Rule), 3);
    std::string before = capture.Text();
    ipctest::StdoutCapture after;
    EXPECT_EQ(IPCMessageSweep(Rule), 0);
    std::string rest = after.Text();

    const std::string n = std::to_string((jam + 1) / 2);
    EXPECT_EQ(before, "[IPC] test: took " + n + " records from the queue (of programs not running: " + n +
                          " of type 3000)\n");
    EXPECT_EQ(rest, "[IPC] test: took 3 records from the queue (of programs not running: 3 of type 3000)\n");
    EXPECT_EQ(Ids()[6000].size(), static_cast<size_t>(jam / 2)) << "an outside peer's records in a queue with room";
}

}  // namespace
