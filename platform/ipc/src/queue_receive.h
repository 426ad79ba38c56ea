// The receive loop both queue services share.
#pragma once

#include <sys/msg.h>
#include <sys/types.h>

#include <cerrno>
#include <optional>

#include "receive_alarm.h"

namespace kdipc {

// How long a waiting receive may block when nothing arrives.
constexpr int kReceiveBoundMs = 100;

enum class ReceiveResult { Taken, None, Error };

// Takes one record of `type` from `queue` into `record` (the type word, then up
// to `bodyCapacity` bytes; longer records are cut, so give one spare byte to
// see them). `keep(length)` judges each record and logs the ones it drops;
// dropped records are not returned and the wait goes on. With `wait` the call
// comes back within kReceiveBoundMs when nothing fit arrives. Error: errno tells.
template <typename Keep>
ReceiveResult ReceiveFromQueue(int queue, void* record, size_t bodyCapacity, long type, bool wait, Keep keep)
{
    std::optional<ReceiveAlarm> alarm;
    if (wait) alarm.emplace(kReceiveBoundMs);
    const bool block = wait && alarm->Armed();
    for (;;) {
        ssize_t length = msgrcv(queue, record, bodyCapacity, type, MSG_NOERROR | (block ? 0 : IPC_NOWAIT));
        if (length >= 0) {
            if (keep(static_cast<size_t>(length))) return ReceiveResult::Taken;
            continue;
        }
        if (errno != EINTR && errno != ENOMSG) return ReceiveResult::Error;
        if (!wait || alarm->Expired()) return ReceiveResult::None;
        if (!block) PollPause();
    }
}

}  // namespace kdipc
