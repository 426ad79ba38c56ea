// Who owns the queue: the creator takes over only a queue of the system's own
// user and group; one another user made or owns is removed and made anew, and
// where that is not permitted the creator refuses it.
#include <grp.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ipc_service.h"
#include "ipc_test_util.h"
#include "test_main.h"

namespace {

constexpr uid_t kStranger = 65534;   // nobody
// Differs from kStranger so that, in the refusal test, the creator is neither root nor the queue's
// owner and the kernel denies it the removal.
constexpr uid_t kUnprivileged = 65533;

// Runs `step` in a child as `uid`/`gid`; its exit status (0 when step returned true).
int AsUser(uid_t uid, gid_t gid, const std::function<bool()>& step)
{
    pid_t child = fork();
    if (child == 0) {
        gid_t none[1] = {gid};
        // Groups go first and the user last: once setuid has given up root, the process may no
        // longer change its groups. Exit status 90 tells a failed switch from a step that returned
        // false, which gives 1.
        if (setgroups(1, none) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(90);
        _exit(step() ? 0 : 1);
    }
    return ipctest::WaitChild(child);
}

struct msqid_ds Stat(int queue)
{
    struct msqid_ds info {};
    // A failure here marks the test failed but does not stop it; the caller then gets a zeroed
    // struct, whose ids read as root's.
    EXPECT_EQ(msgctl(queue, IPC_STAT, &info), 0) << strerror(errno);
    return info;
}

// A stranger's forged record waiting on its queue.
bool MakeAndFill(int mode)
{
    // IPC_EXCL makes this fail on a queue already there, so a true result means the calling user
    // is the creator.
    int queue = msgget(IPC_QUEUE_KEY, IPC_CREAT | IPC_EXCL | mode);
    if (queue < 0) return false;
    struct {
        long type;
        char body[IPC_MESSAGE_QUEUE_BODY];
    } record = {4000, {}};
    int32_t id = 4004;
    memcpy(record.body, &id, sizeof id);
    // The size leaves out the type word, as msgsnd expects; the id sits in the first four bytes of
    // the body.
    return msgsnd(queue, &record, sizeof record.body, IPC_NOWAIT) == 0;
}

class IpcOwnerTest : public testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        if (geteuid() != 0) GTEST_SKIP() << "SKIPPED LOUDLY: making queues as other users needs root";
        Clean();
    }
    void TearDown() override
    {
        // Deinit leaves the queue in the system, so Clean has to remove it afterwards.
        IPCMessageDeinit();
        Clean();
    }
    static void Clean()
    {
        // Without IPC_CREAT this only looks the key up, and gives -1 when there is no queue to
        // remove.
        int left = msgget(IPC_QUEUE_KEY, 0);
        if (left >= 0) msgctl(left, IPC_RMID, nullptr);
    }
};

TEST_F(IpcOwnerTest, AQueueOfAnotherUserOrGroupIsRemovedAndMadeAnew)
{
    const struct {
        const char* name;
        std::function<void()> prepare;   // leaves the queue for the creator to find
        bool kept;
    } cases[] = {
        {"made by another user at 0660", [] { ASSERT_EQ(AsUser(kStranger, kStranger, [] { return MakeAndFill(0660); }), 0); }, false},
        {"made by another user at 0666", [] { ASSERT_EQ(AsUser(kStranger, kStranger, [] { return MakeAndFill(0666); }), 0); }, false},
        {"made by another user, handed to ours",
         [] {
             ASSERT_EQ(AsUser(kStranger, kStranger,
                              [] {
                                  if (!MakeAndFill(0666)) return false;
                                  struct msqid_ds info {};
                                  int queue = msgget(IPC_QUEUE_KEY, 0);
                                  if (msgctl(queue, IPC_STAT, &info) != 0) return false;
                                  // IPC_SET changes the owner but not the creator: uid and gid now
                                  // read 0 while cuid and cgid stay 65534. A check of the owner
                                  // alone would take this queue for ours, though its creator can
                                  // still control it.
                                  info.msg_perm.uid = 0;
                                  info.msg_perm.gid = 0;
                                  return msgctl(queue, IPC_SET, &info) == 0;
                              }),
                       0);
         },
         false},
        {"ours, given to another group",
         [] {
             ASSERT_TRUE(MakeAndFill(0660));
             struct msqid_ds info = Stat(msgget(IPC_QUEUE_KEY, 0));
             // Only the owning group differs here; uid, cuid and cgid all stay 0, so this one
             // field must be enough to have the queue remade.
             info.msg_perm.gid = kStranger;
             ASSERT_EQ(msgctl(msgget(IPC_QUEUE_KEY, 0), IPC_SET, &info), 0);
         },
         false},
        {"ours", [] { ASSERT_TRUE(MakeAndFill(0600)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        c.prepare();
        int before = msgget(IPC_QUEUE_KEY, 0);
        // An ASSERT that fails inside prepare returns only from that lambda, so this check stops
        // the test when no queue was left to find.
        ASSERT_GE(before, 0);
        ipctest::StdoutCapture capture;
        ASSERT_EQ(IPCMessageInit(1, "owner-test"), 1);
        std::string log = capture.Text();
        int after = msgget(IPC_QUEUE_KEY, 0);
        ASSERT_GE(after, 0);
        struct msqid_ds info = Stat(after);
        EXPECT_EQ(info.msg_perm.uid, 0u);
        EXPECT_EQ(info.msg_perm.cuid, 0u);
        EXPECT_EQ(info.msg_perm.gid, 0u);
        EXPECT_EQ(info.msg_perm.cgid, 0u);
        // Holds for the kept queue too: it was made at 0600, so taking it over must also widen its
        // mode.
        EXPECT_EQ(info.msg_perm.mode & 0777, 0660u);
        if (c.kept) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(info.msg_qnum, 1u) << "its records stay";
            EXPECT_EQ(log.find("making it anew"), std::string::npos) << log;
        } else {
            // A queue made anew under the same key gets another identifier, which is how a kept
            // queue and a remade one are told apart.
            EXPECT_NE(after, before) << "the same queue was kept";
            EXPECT_EQ(info.msg_qnum, 0u) << "the stranger's record is still waiting";
            EXPECT_NE(log.find("removing it and making it anew"), std::string::npos) << log;
        }
        IPCMessageDeinit();
    }
}

TEST_F(IpcOwnerTest, ACreatorThatMayNotRemoveAStrangersQueueRefusesIt)
{
    // Mode 0666 lets every user open and use the queue, so the refusal below must come from who
    // owns it and not from a denied open.
    ASSERT_EQ(AsUser(kStranger, kStranger, [] { return MakeAndFill(0666); }), 0);
    int stranger = msgget(IPC_QUEUE_KEY, 0);
    // The system's user here is an unprivileged one: it may not remove the queue.
    int status = AsUser(kUnprivileged, kUnprivileged, [] {
        ipctest::StdoutCapture capture;
        int opened = IPCMessageInit(1, "owner-test");
        std::string log = capture.Text();
        return opened == 0 && log.find("Not starting on a queue another user controls") != std::string::npos;
    });
    EXPECT_EQ(status, 0) << "the creator took the stranger's queue";
    // The same identifier and owner as before show that the refused start neither replaced the
    // queue nor took it over.
    EXPECT_EQ(msgget(IPC_QUEUE_KEY, 0), stranger);
    EXPECT_EQ(Stat(stranger).msg_perm.uid, kStranger);
    // Another program of the system opens it as before.
    EXPECT_EQ(AsUser(kUnprivileged, kUnprivileged, [] { return IPCMessageInit(0, "peer") == 1; }), 0);
}

}  // namespace
