#include "queue_sweep.h"

#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <cerrno>

#include "ipc_service.h"

namespace kdipc {
namespace {

// Records looked at per sweep; a queue of empty records may hold thousands.
constexpr size_t kLookLimit = 4096;
// The largest record when the system does not say (the kernel's default).
constexpr size_t kDefaultRecordLimit = 8192;

size_t RecordLimit()
{
    struct msginfo limits {};
    if (msgctl(0, IPC_INFO, reinterpret_cast<struct msqid_ds*>(&limits)) < 0 || limits.msgmax <= 0)
        return kDefaultRecordLimit;
    return static_cast<size_t>(limits.msgmax);
}

// More than `percent` of the queue's limit in use: in bytes, or in records,
// which the kernel counts against the same limit.
bool InUseAbove(const struct msqid_ds& state, unsigned long percent)
{
    const unsigned long mark = state.msg_qbytes * percent;
    return state.msg_cbytes * 100 > mark || state.msg_qnum * 100 > mark;
}

}  // namespace

int QueueSweep::Result::Taken() const
{
    int taken = 0;
    for (const auto& type : absent) taken += type.second;
    for (const auto& type : room) taken += type.second;
    return taken;
}

QueueSweep::Result QueueSweep::Run(int queue, const std::function<int(long)>& rule)
{
    Result result;
    struct msqid_ds state {};
    if (msgctl(queue, IPC_STAT, &state) < 0) {
        result.error = errno;
        return result;
    }
    const size_t capacity = RecordLimit();
    if (capacity != capacity_) {
        buffer_.assign(2 + capacity / sizeof(long), 0);   // the type word, then the record
        capacity_ = capacity;
    }
    auto take = [&](long type) {
        ssize_t length;
        do {
            length = msgrcv(queue, buffer_.data(), capacity_, type, IPC_NOWAIT | MSG_NOERROR);
        } while (length < 0 && errno == EINTR);
        return length >= 0;
    };

    // The waiting records' types, oldest first, copied and left in the queue.
    std::vector<long> waiting;
    const size_t count = std::min<size_t>(state.msg_qnum, kLookLimit);
    for (size_t index = 0; index < count;) {
        ssize_t length = msgrcv(queue, buffer_.data(), capacity_, static_cast<long>(index),
                                MSG_COPY | IPC_NOWAIT | MSG_NOERROR);
        if (length >= 0) {
            waiting.push_back(buffer_[0]);
            ++index;
        } else if (errno == EINVAL) {
            ++index;   // longer than the system now allows (sent under a larger limit): passed over
        } else if (errno == ENOMSG) {
            break;     // some were taken meanwhile
        } else if (errno != EINTR) {
            result.error = errno;
            return result;
        }
    }
    std::map<long, int> rules;
    for (long type : waiting) {
        if (rules.find(type) == rules.end()) rules[type] = rule(type);
    }

    // Nobody else takes the records of a program that is not running, so a
    // take by type takes the records seen, oldest first.
    for (const auto& [type, what] : rules) {
        if (what != IPC_SWEEP_ABSENT) continue;
        const auto seen = std::count(waiting.begin(), waiting.end(), type);
        for (long i = 0; i < seen && take(type); ++i) ++result.absent[type];
    }

    // A take by type removes the oldest record of that type waiting at that
    // moment: when the peer's reader got the one seen first, the next of the
    // same type, itself now the oldest. No other type's record is touched.
    if (msgctl(queue, IPC_STAT, &state) < 0 || !InUseAbove(state, IPC_SWEEP_FULL_PERCENT)) return result;
    for (long type : waiting) {
        if (rules[type] != IPC_SWEEP_WHEN_FULL) continue;
        if (msgctl(queue, IPC_STAT, &state) < 0 || !InUseAbove(state, IPC_SWEEP_ROOM_PERCENT)) break;
        if (take(type)) {
            ++result.room[type];
        } else {
            rules[type] = IPC_SWEEP_KEEP;   // its reader has left none
        }
    }
    return result;
}

}  // namespace kdipc
