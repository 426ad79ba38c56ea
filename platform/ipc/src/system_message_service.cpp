// The process's own message queue. A record carries a heap block pointer,
// which means something only inside the process that sent it: each record is
// tagged with the sender's pid, and a record of any other process (one left
// by an earlier run, or a stranger on the same key) is dropped, never freed.
#include "system_message_service.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "board_lasting.h"
#include "debug_print.h"
#include "platform_util.h"
#include "queue_order.h"
#include "queue_receive.h"
#include "rate_limit.h"

namespace {

KD_DECLARE_DEBUG(SysMsgDebug);
KD_DEFINE_DEBUG(SysMsgDebug, "[SYSMSG] ", "BB_DEBUG_SYSMSG")

struct QueueBody {
    int32_t id;
    int32_t param1;
    int32_t param2;
    int32_t sender;   // pid of the sending process
    void* data;
};

struct QueueRecord {
    long type;
    QueueBody body;
    char spare;   // shows a longer foreign record
};

class SystemQueue {
public:
    int Open(long key, const char* name);
    int Send(SYSTEM_MESSAGE* message);
    int Receive(SYSTEM_MESSAGE* buffer, long type, bool wait);
    int Clear(long type);
    int Remove();

private:
    int Drain(int queue, long type, int* stale);
    bool Keep(const QueueRecord& record, size_t length);
    std::string Name();

    std::atomic<int> queue_{-1};
    kdipc::RateLimit dropLine_;
    kdipc::RateLimit errorLine_;
    std::mutex nameLock_;
    std::string name_ = "SYSMSG";
};

// Threads still send while exit() runs the destructors.
SystemQueue& Queue()
{
    return board::Lasting<SystemQueue>();
}

std::string SystemQueue::Name()
{
    std::lock_guard<std::mutex> hold(nameLock_);
    return name_;
}

// Takes every waiting record of `type`: frees the blocks of this process's
// own records, leaves the others' alone. Returns the records taken.
int SystemQueue::Drain(int queue, long type, int* stale)
{
    const int32_t self = getpid();
    QueueRecord record;
    int taken = 0;
    ssize_t length;
    kdipc::QueueOrder order(queue);
    while ((length = msgrcv(queue, &record, sizeof(QueueBody) + 1, type, IPC_NOWAIT | MSG_NOERROR)) >= 0) {
        ++taken;
        if (length != sizeof(QueueBody) || record.body.sender != self)
            ++*stale;
        else if (record.body.data != nullptr)
            bbMemFree(record.body.data);
    }
    return taken;
}

int SystemQueue::Open(long key, const char* name)
{
    {
        std::lock_guard<std::mutex> hold(nameLock_);
        name_ = (name != nullptr && *name != '\0') ? name : "SYSMSG";
    }
    // Only this process uses its queue.
    int queue = msgget(static_cast<key_t>(key), IPC_CREAT | 0600);
    if (queue < 0) {
        SysMsgDebug(-1, "%s: cannot open queue %ld: %s\n", Name().c_str(), key, strerror(errno));
        return 0;
    }
    int stale = 0;
    int taken = Drain(queue, 0, &stale);
    if (taken > 0)
        SysMsgDebug(0, "%s: dropped %d waiting records (%d left by another process)\n", Name().c_str(), taken, stale);
    queue_.store(queue);
    SysMsgDebug(1, "%s: queue %ld open (id %d)\n", Name().c_str(), key, queue);
    return 1;
}

int SystemQueue::Send(SYSTEM_MESSAGE* message)
{
    if (message == nullptr) return 0;
    QueueRecord record;
    record.type = message->type;
    record.body = {message->id, message->param1, message->param2, static_cast<int32_t>(getpid()), message->data};
    int queue = queue_.load();
    int rc = -1;
    errno = EINVAL;
    if (queue >= 0 && message->type > 0) {
        // The block goes with the record: what the sender wrote into it
        // comes before the receiver's reads.
        kdipc::QueueOrder order(queue);
        do {
            rc = msgsnd(queue, &record, sizeof(QueueBody), IPC_NOWAIT);
        } while (rc < 0 && errno == EINTR);
    }
    if (rc == 0) return 1;
    int error = errno;
    long since = 0;
    if (dropLine_.Allow(&since))
        SysMsgDebug(-1, "%s: queue refused record type %d id %d (%s): %ld dropped since the last line\n",
                    Name().c_str(), message->type, message->id, strerror(error), since);
    // The block was never queued, so nobody else will free it.
    if (message->data != nullptr) bbMemFree(message->data);
    message->data = nullptr;
    return 0;
}

bool SystemQueue::Keep(const QueueRecord& record, size_t length)
{
    if (length != sizeof(QueueBody)) {
        SysMsgDebug(-1, "%s: dropped foreign record type %ld of %zu bytes\n", Name().c_str(), record.type, length);
        return false;
    }
    if (record.body.sender != getpid()) {
        SysMsgDebug(-1, "%s: dropped record type %ld id %d of process %d (its block is not ours)\n",
                    Name().c_str(), record.type, record.body.id, record.body.sender);
        return false;
    }
    return true;
}

int SystemQueue::Receive(SYSTEM_MESSAGE* buffer, long type, bool wait)
{
    int queue = queue_.load();
    if (buffer == nullptr) return 0;
    if (queue < 0) {
        if (wait) kdipc::HoldToBound(std::chrono::steady_clock::now());
        return 0;
    }
    QueueRecord record;
    auto keep = [&](size_t length) { return Keep(record, length); };
    kdipc::ReceiveResult result;
    {
        kdipc::QueueOrder order(queue);
        result = kdipc::ReceiveFromQueue(queue, &record, sizeof(QueueBody) + 1, type, wait, keep);
    }
    switch (result) {
    case kdipc::ReceiveResult::Taken:
        buffer->type = static_cast<int32_t>(record.type);
        buffer->id = record.body.id;
        buffer->param1 = record.body.param1;
        buffer->param2 = record.body.param2;
        buffer->data = record.body.data;
        return 1;
    case kdipc::ReceiveResult::None:
        return 0;
    case kdipc::ReceiveResult::Error:
        break;
    }
    int error = errno;
    long since = 0;
    if (errorLine_.Allow(&since))
        SysMsgDebug(-1, "%s: receive of type %ld failed: %s (%ld times)\n", Name().c_str(), type, strerror(error),
                    since);
    return 0;
}

int SystemQueue::Clear(long type)
{
    int queue = queue_.load();
    if (queue < 0) return 0;
    int stale = 0;
    int taken = Drain(queue, type, &stale);
    SysMsgDebug(1, "%s: cleared %d records of type %ld\n", Name().c_str(), taken, type);
    return 1;
}

int SystemQueue::Remove()
{
    int queue = queue_.exchange(-1);
    if (queue < 0) return 0;
    int stale = 0;
    Drain(queue, 0, &stale);
    if (msgctl(queue, IPC_RMID, nullptr) < 0) {
        SysMsgDebug(-1, "%s: cannot remove queue: %s\n", Name().c_str(), strerror(errno));
        return 0;
    }
    return 1;
}

}  // namespace

int SystemMessageInit(long key, const char* name)
{
    return Queue().Open(key, name);
}

int SystemMessageSend(SYSTEM_MESSAGE* message)
{
    return Queue().Send(message);
}

int SystemMessageReceive(SYSTEM_MESSAGE* buffer, long type, int flag)
{
    return Queue().Receive(buffer, type, flag == 0);
}

int SystemMessageReceiveBlocked(SYSTEM_MESSAGE* buffer, long type)
{
    return Queue().Receive(buffer, type, true);
}

int SystemMessageClear(long type)
{
    return Queue().Clear(type);
}

int SystemMessageRemove()
{
    return Queue().Remove();
}
