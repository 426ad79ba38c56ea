// The IPC queue between the programs. On the queue a record is the type word
// followed by the 808 bytes {int32 id, int32 size, data[800]} of the board,
// whatever the width of `long` on this machine.
#include "ipc_service.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "debug_print.h"
#include "queue_order.h"
#include "queue_receive.h"
#include "queue_sweep.h"
#include "rate_limit.h"

namespace {

KD_DECLARE_DEBUG(IpcDebug);
KD_DEFINE_DEBUG(IpcDebug, "[IPC] ", "BB_DEBUG_IPC")

constexpr int kQueueMode = IPC_QUEUE_MODE;
// Room the owner asks for, so a burst (a screen redraw, a busy recorder) fits.
constexpr msglen_t kMinRecords = 256;
// What the sweep took is told at most once per interval, with the count since.
constexpr auto kSweepLineInterval = std::chrono::seconds(1);

struct QueueRecord {
    long type;
    char body[IPC_MESSAGE_QUEUE_BODY + 1];   // the spare byte shows a longer foreign record
};

constexpr size_t kBodyOffset = offsetof(IPC_MESSAGE, id);
static_assert(sizeof(IPC_MESSAGE) - kBodyOffset == IPC_MESSAGE_QUEUE_BODY, "body is what follows the type");

class IpcQueue {
public:
    int Open(int create, const char* name);
    int Send(IPC_MESSAGE* message);
    int Receive(IPC_MESSAGE* buffer, long type, bool wait);
    int Clear(long type);
    int Remove();
    int Deinit();
    int Sweep(int (*rule)(long type));
    long Drops() const { return drops_.load(std::memory_order_relaxed); }

private:
    int OwnQueue();
    void Claim(int queue);
    bool Keep(const QueueRecord& record, size_t length, IPC_MESSAGE* buffer);
    void CountDrop(const IPC_MESSAGE& message, int error);
    void ReportDrops();
    void ReportSweep(bool now);
    std::string Name();
    int Current();

    std::atomic<int> queue_{-1};
    std::atomic<bool> released_{false};   // Deinit was called
    std::atomic<long> drops_{0};
    kdipc::RateLimit dropLine_;
    kdipc::RateLimit errorLine_;
    std::mutex nameLock_;
    std::string name_ = "IPC";
    std::mutex sweepLock_;
    kdipc::QueueSweep sweep_;
    kdipc::QueueSweep::Result swept_;   // taken since the last line
    std::chrono::steady_clock::time_point sweepLine_{};
    bool sweepBlind_ = false;     // the queue could not be looked into (told once)
};

IpcQueue& Queue()
{
    static IpcQueue queue;
    return queue;
}

std::string IpcQueue::Name()
{
    std::lock_guard<std::mutex> hold(nameLock_);
    return name_;
}

int IpcQueue::Open(int create, const char* name)
{
    {
        std::lock_guard<std::mutex> hold(nameLock_);
        name_ = (name != nullptr && *name != '\0') ? name : "IPC";
    }
    // Opening without asking for rights leaves a queue found with a narrower mode usable.
    int queue = create ? OwnQueue() : msgget(IPC_QUEUE_KEY, 0);
    if (queue < 0 && !create && errno == ENOENT) queue = msgget(IPC_QUEUE_KEY, IPC_CREAT | kQueueMode);
    if (queue < 0) {
        if (errno != EPERM)
            IpcDebug(-1, "%s: cannot open queue %d: %s\n", Name().c_str(), IPC_QUEUE_KEY, strerror(errno));
        return 0;
    }
    if (create) Claim(queue);
    queue_.store(queue);
    IpcDebug(0, "%s: queue %d open (id %d)\n", Name().c_str(), IPC_QUEUE_KEY, queue);
    return 1;
}

// The creator's queue: one that the system's user and group (this process's)
// own and made. A queue anyone else made or owns could be read, emptied,
// filled or re-moded by them, so it is removed and made anew; where this user
// may not remove it, -1 with errno EPERM (and the reason logged).
int IpcQueue::OwnQueue()
{
    const uid_t user = geteuid();
    const gid_t group = getegid();
    for (int attempt = 0; attempt < 5; attempt++) {
        int queue = msgget(IPC_QUEUE_KEY, IPC_CREAT | IPC_EXCL | kQueueMode);
        if (queue >= 0 || errno != EEXIST) return queue;
        queue = msgget(IPC_QUEUE_KEY, 0);
        if (queue < 0) {
            if (errno == ENOENT) continue;   // removed meanwhile: make it
            return -1;
        }
        struct msqid_ds info {};
        if (msgctl(queue, IPC_STAT, &info) < 0) {
            // Not even readable to us: someone else's.
            info.msg_perm.uid = info.msg_perm.cuid = static_cast<uid_t>(-1);
        }
        const struct ipc_perm& perm = info.msg_perm;
        if (perm.uid == user && perm.cuid == user && perm.gid == group && perm.cgid == group) return queue;
        IpcDebug(-1, "%s: queue %d belongs to uid %d gid %d (made by uid %d gid %d), not to this system's uid %d gid %d: "
                 "removing it and making it anew\n",
                 Name().c_str(), IPC_QUEUE_KEY, static_cast<int>(perm.uid), static_cast<int>(perm.gid),
                 static_cast<int>(perm.cuid), static_cast<int>(perm.cgid), static_cast<int>(user),
                 static_cast<int>(group));
        if (msgctl(queue, IPC_RMID, nullptr) < 0 && errno != EINVAL && errno != EIDRM) {
            int error = errno;
            IpcDebug(-1, "%s: cannot remove queue %d of uid %d: %s. Not starting on a queue another user controls\n",
                     Name().c_str(), IPC_QUEUE_KEY, static_cast<int>(perm.uid), strerror(error));
            errno = EPERM;
            return -1;
        }
    }
    IpcDebug(-1, "%s: queue %d keeps being made by another user. Not starting\n", Name().c_str(), IPC_QUEUE_KEY);
    errno = EPERM;
    return -1;
}

// The owner sets the mode of a queue it finds and makes room for a burst of
// records where the system lets it raise the byte limit.
void IpcQueue::Claim(int queue)
{
    struct msqid_ds info {};
    if (msgctl(queue, IPC_STAT, &info) < 0) {
        IpcDebug(-1, "%s: cannot read queue settings: %s\n", Name().c_str(), strerror(errno));
        return;
    }
    const msglen_t wanted = kMinRecords * IPC_MESSAGE_QUEUE_BODY;
    const msglen_t found = info.msg_qbytes;
    info.msg_perm.mode = kQueueMode;
    if (info.msg_qbytes < wanted) info.msg_qbytes = wanted;
    if (msgctl(queue, IPC_SET, &info) == 0) {
        IpcDebug(0, "%s: queue mode %o, byte limit %lu (%lu records)\n", Name().c_str(), kQueueMode, info.msg_qbytes,
                 info.msg_qbytes / IPC_MESSAGE_QUEUE_BODY);
        return;
    }
    struct msginfo limits {};
    if (errno == EPERM && msgctl(0, IPC_INFO, reinterpret_cast<struct msqid_ds*>(&limits)) >= 0 &&
        limits.msgmnb > 0) {
        // Without privilege a queue's limit may be at most the system's default.
        const msglen_t allowed = std::min<msglen_t>(info.msg_qbytes, limits.msgmnb);
        info.msg_qbytes = allowed;
        if (msgctl(queue, IPC_SET, &info) == 0) {
            IpcDebug(0, "%s: queue byte limit %lu (%lu records): the system allows no more\n", Name().c_str(),
                     allowed, allowed / IPC_MESSAGE_QUEUE_BODY);
            return;
        }
    }
    IpcDebug(-1, "%s: cannot set queue mode %o: %s (byte limit %lu, %lu records)\n", Name().c_str(), kQueueMode,
             strerror(errno), found, found / IPC_MESSAGE_QUEUE_BODY);
}

// A process that released its endpoint still sends and drains through the
// queue's key (a last reply after its tear-down).
int IpcQueue::Current()
{
    int queue = queue_.load();
    if (queue < 0 && released_) queue = msgget(IPC_QUEUE_KEY, 0);
    return queue;
}

int IpcQueue::Send(IPC_MESSAGE* message)
{
    if (message == nullptr) return 0;
    if (message->type <= 0 || message->size < 0 || message->size > IPC_MESSAGE_DATA_MAX) {
        IpcDebug(-1, "%s: refused record type %d id %d size %d\n", Name().c_str(), message->type, message->id,
                 message->size);
        return 0;
    }
    QueueRecord record;
    record.type = message->type;
    memcpy(record.body, reinterpret_cast<const char*>(message) + kBodyOffset, IPC_MESSAGE_QUEUE_BODY);
    // Receivers may read payload words the sender did not write and find 0.
    const size_t used = offsetof(IPC_MESSAGE, data) - kBodyOffset + message->size;
    memset(record.body + used, 0, IPC_MESSAGE_QUEUE_BODY - used);

    int queue = Current();
    int rc = -1;
    errno = EINVAL;
    if (queue >= 0) {
        kdipc::QueueOrder order(queue);
        do {
            rc = msgsnd(queue, &record, IPC_MESSAGE_QUEUE_BODY, IPC_NOWAIT);
        } while (rc < 0 && errno == EINTR);
    }
    if (rc == 0) return 1;
    CountDrop(*message, errno);
    return 0;
}

void IpcQueue::CountDrop(const IPC_MESSAGE& message, int error)
{
    long total = drops_.fetch_add(1, std::memory_order_relaxed) + 1;
    long since = 0;
    if (!dropLine_.Allow(&since)) return;
    IpcDebug(-1, "%s: queue refused record type %d id %d (%s): %ld dropped since the last line, %ld in all\n",
             Name().c_str(), message.type, message.id, strerror(error), since, total);
}

bool IpcQueue::Keep(const QueueRecord& record, size_t length, IPC_MESSAGE* buffer)
{
    if (length != IPC_MESSAGE_QUEUE_BODY) {
        IpcDebug(-1, "%s: dropped record type %ld of %zu%s bytes (not a %d-byte record)\n", Name().c_str(),
                 record.type, length, length > IPC_MESSAGE_QUEUE_BODY ? " or more" : "", IPC_MESSAGE_QUEUE_BODY);
        return false;
    }
    int32_t id;
    int32_t size;
    memcpy(&id, record.body, sizeof(id));
    memcpy(&size, record.body + sizeof(id), sizeof(size));
    if (size < 0 || size > IPC_MESSAGE_DATA_MAX) {
        IpcDebug(-1, "%s: dropped record type %ld id %d with size %d (0..%d)\n", Name().c_str(), record.type, id,
                 size, IPC_MESSAGE_DATA_MAX);
        return false;
    }
    buffer->type = static_cast<int32_t>(record.type);
    memcpy(reinterpret_cast<char*>(buffer) + kBodyOffset, record.body, IPC_MESSAGE_QUEUE_BODY);
    memset(buffer->data + size, 0, IPC_MESSAGE_DATA_MAX - size);
    return true;
}

int IpcQueue::Receive(IPC_MESSAGE* buffer, long type, bool wait)
{
    int queue = Current();
    if (buffer == nullptr) return 0;
    if (queue < 0) {
        if (wait) kdipc::HoldToBound(std::chrono::steady_clock::now());
        return 0;
    }
    QueueRecord record;
    auto keep = [&](size_t length) { return Keep(record, length, buffer); };
    kdipc::ReceiveResult result;
    {
        kdipc::QueueOrder order(queue);
        result = kdipc::ReceiveFromQueue(queue, &record, sizeof(record.body), type, wait, keep);
    }
    switch (result) {
    case kdipc::ReceiveResult::Taken:
        return 1;
    case kdipc::ReceiveResult::None:
        return 0;
    case kdipc::ReceiveResult::Error:
        break;
    }
    int error = errno;
    long since = 0;
    if (errorLine_.Allow(&since))
        IpcDebug(-1, "%s: receive of type %ld failed: %s (%ld times)\n", Name().c_str(), type, strerror(error), since);
    return 0;
}

int IpcQueue::Clear(long type)
{
    int queue = queue_.load();
    if (queue < 0) return 0;
    QueueRecord record;
    int dropped = 0;
    {
        kdipc::QueueOrder order(queue);
        while (msgrcv(queue, &record, sizeof(record.body), type, IPC_NOWAIT | MSG_NOERROR) >= 0) ++dropped;
    }
    IpcDebug(dropped > 0 ? 0 : 1, "%s: cleared %d records of type %ld\n", Name().c_str(), dropped, type);
    return 1;
}

// Takes what the rule lets go, and tells what it took in one line (at most
// one a second, with the counts since the last line; the line of the last
// takes follows the first sweep that takes nothing more).
int IpcQueue::Sweep(int (*rule)(long type))
{
    int queue = queue_.load();
    if (queue < 0 || rule == nullptr) return 0;
    std::lock_guard<std::mutex> hold(sweepLock_);
    kdipc::QueueSweep::Result result;
    {
        kdipc::QueueOrder order(queue);
        result = sweep_.Run(queue, rule);
    }
    if (result.error != 0) {
        if (!sweepBlind_)
            IpcDebug(-1, "%s: cannot look into queue %d (%s): records that no running program reads stay in it\n",
                     Name().c_str(), IPC_QUEUE_KEY, strerror(result.error));
        sweepBlind_ = true;
        return 0;
    }
    sweepBlind_ = false;
    for (const auto& taken : result.absent) swept_.absent[taken.first] += taken.second;
    for (const auto& taken : result.room) swept_.room[taken.first] += taken.second;
    const int taken = result.Taken();
    ReportSweep(taken == 0);
    return taken;
}

// "3 of type 5000, 1 of type 9000"
std::string SweptTypes(const std::map<long, int>& byType)
{
    std::string types;
    for (const auto& taken : byType) {
        if (!types.empty()) types += ", ";
        types += std::to_string(taken.second) + " of type " + std::to_string(taken.first);
    }
    return types;
}

void IpcQueue::ReportSweep(bool now)
{
    const int total = swept_.Taken();
    if (total == 0) return;
    auto time = std::chrono::steady_clock::now();
    if (!now && sweepLine_ != std::chrono::steady_clock::time_point{} && time - sweepLine_ < kSweepLineInterval)
        return;
    std::string why;
    if (!swept_.absent.empty()) why = "of programs not running: " + SweptTypes(swept_.absent);
    if (!swept_.room.empty()) {
        if (!why.empty()) why += "; ";
        why += "to keep it from filling, oldest first: " + SweptTypes(swept_.room);
    }
    IpcDebug(0, "%s: took %d records from the queue (%s)\n", Name().c_str(), total, why.c_str());
    swept_ = kdipc::QueueSweep::Result();
    sweepLine_ = time;
}

void IpcQueue::ReportDrops()
{
    long total = Drops();
    if (total > 0) IpcDebug(0, "%s: %ld records refused by the queue in all\n", Name().c_str(), total);
}

int IpcQueue::Remove()
{
    int queue = queue_.exchange(-1);
    if (queue < 0) return 0;
    ReportDrops();
    {
        std::lock_guard<std::mutex> hold(sweepLock_);
        ReportSweep(true);
        sweepLine_ = {};   // a queue made after this one is told of from its first take
    }
    if (msgctl(queue, IPC_RMID, nullptr) < 0) {
        IpcDebug(-1, "%s: cannot remove queue: %s\n", Name().c_str(), strerror(errno));
        return 0;
    }
    return 1;
}

int IpcQueue::Deinit()
{
    if (queue_.exchange(-1) < 0) return 0;
    released_ = true;
    ReportDrops();
    return 1;
}

}  // namespace

int IPCMessageInit(int create, const char* name)
{
    return Queue().Open(create, name);
}

int IPCMessageSend(IPC_MESSAGE* message)
{
    return Queue().Send(message);
}

int IPCMessageReceive(IPC_MESSAGE* buffer, long type, int noWait)
{
    return Queue().Receive(buffer, type, noWait == 0);
}

int IPCMessageReceiveBlocked(IPC_MESSAGE* buffer, long type)
{
    return Queue().Receive(buffer, type, true);
}

int IPCMessageClear(long type)
{
    return Queue().Clear(type);
}

int IPCMessageRemove()
{
    return Queue().Remove();
}

int IPCMessageDeinit()
{
    return Queue().Deinit();
}

int IPCMessageSweep(int (*patience)(long type))
{
    return Queue().Sweep(patience);
}

long IPCMessageDropCount()
{
    return Queue().Drops();
}
