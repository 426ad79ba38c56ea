// A fake process on the real IPC queue.
#include "harness.h"

#include "ipc_service.h"
#include "queue_order.h"

#include <sys/msg.h>

#include <cstring>

namespace kdtest {

namespace {

// The id of FakePeer::Sync's marker: no message of the system has it.
constexpr int kSyncId = 0;

}  // namespace

// Opens the queue without creating it, so asking leaves no queue behind.
bool IpcQueueEmpty()
{
    int queue = msgget(IPC_QUEUE_KEY, 0);
    if (queue < 0) return true;
    // Seen empty, every record was taken: what a receiver did before it took
    // its record comes before what the caller does next.
    kdipc::QueueOrder order(queue);
    struct msqid_ds info {};
    // A queue removed since msgget counts as empty, like one that never was.
    if (msgctl(queue, IPC_STAT, &info) != 0) return true;
    return info.msg_qnum == 0;
}

FakePeer::FakePeer(long processType, const char* name) : type_(processType)
{
    ok_ = IPCMessageInit(0, name) == 1;
    if (!ok_) return;
    // Set before the thread starts, or Run could see false and end at once.
    running_ = true;
    thread_ = std::thread(&FakePeer::Run, this);
}

FakePeer::~FakePeer()
{
    running_ = false;
    // Without a successful start there is no thread to join.
    if (thread_.joinable()) thread_.join();
}

void FakePeer::Run()
{
    while (running_) {
        IPC_MESSAGE message;
        memset(&message, 0, sizeof message);
        // Comes back within 100 ms without a record, so the stop flag is seen.
        if (IPCMessageReceiveBlocked(&message, type_) < 1) continue;
        // The lock covers the list and the marker count, which the waiting methods read under the
        // same lock.
        std::lock_guard<std::mutex> hold(lock_);
        if (message.id == kSyncId)
            syncsSeen_++;
        else
            received_.push_back({message, std::chrono::steady_clock::now()});
        arrived_.notify_all();
    }
}

bool FakePeer::WaitFor(int id, int timeoutMs, IPC_MESSAGE* out)
{
    // wait_for releases the lock while it sleeps and holds it again when it looks. It looks once
    // before sleeping, so a record already received is found at once.
    std::unique_lock<std::mutex> hold(lock_);
    const Received* found = nullptr;
    auto match = [&] {
        for (const Received& r : received_)
            if (r.message.id == id) {
                found = &r;
                return true;
            }
        return false;
    };
    if (!arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMs), match)) return false;
    // The lock is still held here. Once it is released, Run may grow the list and move its
    // elements, leaving found pointing at nothing valid.
    if (out) *out = found->message;
    return true;
}

bool FakePeer::WaitForCount(int id, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const Received& r : received_) n += r.message.id == id;
        // Counts records kept since the last Clear, so a count of 0 holds at once.
        return n >= count;
    });
}

size_t FakePeer::Count(int id) const
{
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = 0;
    for (const Received& r : received_) n += r.message.id == id;
    return n;
}

std::vector<FakePeer::Received> FakePeer::Messages() const
{
    std::lock_guard<std::mutex> hold(lock_);
    // Returns a copy, so the caller can go through it while Run adds more.
    return received_;
}

void FakePeer::Clear()
{
    std::lock_guard<std::mutex> hold(lock_);
    received_.clear();
}

bool FakePeer::Sync(int timeoutMs)
{
    int expected;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Numbering the markers keeps a late one from an earlier, timed-out call from ending this
        // one: the second call waits until two have been seen.
        expected = ++syncsSent_;
    }
    // Sent without the lock, which Run needs to record what comes in meanwhile.
    if (!Send(type_, kSyncId)) return false;
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return syncsSeen_ >= expected; });
}

bool FakePeer::Send(long type, int id, const void* payload, int size)
{
    // A null payload is accepted only with size 0.
    if (size < 0 || size > IPC_MESSAGE_DATA_MAX || (size > 0 && !payload)) return false;
    IPC_MESSAGE message;
    // Clearing the whole record means bytes beyond the payload are sent as zeros, not as leftovers
    // of the stack.
    memset(&message, 0, sizeof message);
    message.type = static_cast<int32_t>(type);
    message.id = id;
    message.size = size;
    if (size > 0) memcpy(message.data, payload, static_cast<size_t>(size));
    return IPCMessageSend(&message) == 1;
}

}  // namespace kdtest
