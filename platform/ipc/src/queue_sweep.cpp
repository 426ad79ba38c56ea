#include "queue_sweep.h"

#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <cerrno>

#include "ipc_message.h"

namespace kdipc {
namespace {

// Records looked at per sweep; a queue of empty records may hold thousands.
constexpr long kLookLimit = 4096;
// Sweeps of unread age kept per type: more patience than this is never.
constexpr size_t kAgeLimit = 64;

struct RawRecord {
    long type;
    char body[IPC_MESSAGE_QUEUE_BODY + 1];
};

// Tells one waiting record from another of its type (FNV-1a over its length and bytes).
uint64_t Digest(const RawRecord& record, size_t length)
{
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (size_t i = 0; i < sizeof(length); ++i) add(static_cast<unsigned char>(length >> (8 * i)));
    for (size_t i = 0; i < length; ++i) add(static_cast<unsigned char>(record.body[i]));
    return hash;
}

// The waiting records by type, oldest first, copied and left in the queue.
bool Look(int queue, std::map<long, std::vector<uint64_t>>* waiting, int* error)
{
    RawRecord record;
    for (long index = 0; index < kLookLimit;) {
        ssize_t length = msgrcv(queue, &record, sizeof(record.body), index, MSG_COPY | IPC_NOWAIT | MSG_NOERROR);
        if (length < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOMSG) return true;
            *error = errno;
            return false;
        }
        (*waiting)[record.type].push_back(Digest(record, static_cast<size_t>(length)));
        ++index;
    }
    return true;
}

bool StartsWith(const std::vector<uint64_t>& records, const std::vector<uint64_t>& front)
{
    return !front.empty() && front.size() <= records.size() && std::equal(front.begin(), front.end(), records.begin());
}

// Takes the `count` oldest records of `type`, which should be the ones the
// sweep saw first; stops where another reader got there before it.
size_t Take(int queue, long type, const std::vector<uint64_t>& expected, size_t count)
{
    RawRecord record;
    size_t taken = 0;
    while (taken < count) {
        ssize_t length = msgrcv(queue, &record, sizeof(record.body), type, IPC_NOWAIT | MSG_NOERROR);
        if (length < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ++taken;
        if (Digest(record, static_cast<size_t>(length)) != expected[taken - 1]) break;
    }
    return taken;
}

}  // namespace

QueueSweep::Result QueueSweep::Run(int queue, const std::function<int(long)>& patience)
{
    Result result;
    std::map<long, std::vector<uint64_t>> now;
    if (!Look(queue, &now, &result.error)) {
        last_.clear();
        return result;
    }
    std::map<long, Waiting> next;
    for (auto& [type, digests] : now) {
        Waiting waiting;
        waiting.digests = std::move(digests);
        // The records seen last time still lead, in order: nobody read this type since.
        auto before = last_.find(type);
        if (before != last_.end() && StartsWith(waiting.digests, before->second.digests)) {
            waiting.unread.push_back(before->second.digests.size());
            for (size_t older : before->second.unread) {
                if (older == 0 || waiting.unread.size() >= kAgeLimit) break;
                waiting.unread.push_back(older);
            }
        }
        const int wait = waiting.unread.empty() ? 0 : patience(type);
        if (wait > 0 && waiting.unread.size() >= static_cast<size_t>(wait)) {
            size_t taken = Take(queue, type, waiting.digests, waiting.unread[static_cast<size_t>(wait) - 1]);
            if (taken > 0) {
                result.taken += static_cast<int>(taken);
                result.byType[type] += static_cast<int>(taken);
                waiting.digests.erase(waiting.digests.begin(),
                                      waiting.digests.begin() + static_cast<std::ptrdiff_t>(taken));
                for (size_t& count : waiting.unread) count = count > taken ? count - taken : 0;
                while (!waiting.unread.empty() && waiting.unread.back() == 0) waiting.unread.pop_back();
            }
        }
        next[type] = std::move(waiting);
    }
    last_ = std::move(next);
    return result;
}

}  // namespace kdipc
