// Bounds a blocking msgrcv without polling: one waker thread of the process
// sends a no-op signal to a thread still waiting at its deadline, and msgrcv,
// which the kernel never restarts after a handler ran, comes back with EINTR.
// In the usual case a wait costs no system call besides the msgrcv.
#pragma once

#include <pthread.h>

#include <chrono>

namespace kdipc {

// A thread in a bounded wait, as the waker sees it (under the waker's lock).
struct Waiter {
    pthread_t thread;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point due;   // when the waker signals it next
    bool signalled = false;
};

class ReceiveAlarm {
public:
    // Registers the calling thread until destruction: signalled at the
    // deadline, then every 10 ms, so that a signal landing just before msgrcv
    // has blocked is followed by another.
    explicit ReceiveAlarm(int boundMs);
    // After it returns no signal of this wait is left for the thread.
    ~ReceiveAlarm();

    ReceiveAlarm(const ReceiveAlarm&) = delete;
    ReceiveAlarm& operator=(const ReceiveAlarm&) = delete;

    // False when the waker could not be started; the caller then polls until Expired().
    bool Armed() const { return armed_; }
    bool Expired() const { return std::chrono::steady_clock::now() >= waiter_.deadline; }

private:
    Waiter waiter_;
    bool armed_ = false;
};

// Sleep between polls when no waker runs.
void PollPause();

}  // namespace kdipc
