// The receive loop both queue services share.
#pragma once

#include <sys/msg.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "receive_alarm.h"

namespace kdipc {

// How long a waiting receive may block when nothing arrives.
constexpr int kReceiveBoundMs = 100;

// A waiting receive that cannot read the queue (none yet, or removed under it)
// still takes its bound, so that a loop around it does not spin on the error.
inline void HoldToBound(std::chrono::steady_clock::time_point start)
{
    int error = errno;
    std::this_thread::sleep_until(start + std::chrono::milliseconds(kReceiveBoundMs));
    errno = error;
}

enum class ReceiveResult { Taken, None, Error };

// Takes one record of `type` from `queue` into `record` (the type word, then up
// to `bodyCapacity` bytes; longer records are cut, so give one spare byte to
// see them). `keep(length)` judges each record and logs the ones it drops;
// dropped records are not returned and the wait goes on. With `wait` the call
// comes back within kReceiveBoundMs when nothing fit arrives, and not before
// it on an error. Error: errno tells.
template <typename Keep>
ReceiveResult ReceiveFromQueue(int queue, void* record, size_t bodyCapacity, long type, bool wait, Keep keep)
{
    const auto start = std::chrono::steady_clock::now();
    std::optional<ReceiveAlarm> alarm;
    if (wait) alarm.emplace(kReceiveBoundMs);
    const bool block = wait && alarm->Armed();
    for (;;) {
        ssize_t length = msgrcv(queue, record, bodyCapacity, type, MSG_NOERROR | (block ? 0 : IPC_NOWAIT));
        if (length >= 0) {
            if (keep(static_cast<size_t>(length))) return ReceiveResult::Taken;
            continue;
        }
        if (errno != EINTR && errno != ENOMSG) {
            if (wait) HoldToBound(start);
            return ReceiveResult::Error;
        }
        if (!wait || alarm->Expired()) return ReceiveResult::None;
        if (!block) PollPause();
    }
}

}  // namespace kdipc
