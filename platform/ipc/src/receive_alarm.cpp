#include "receive_alarm.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace kdipc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRepeat = std::chrono::milliseconds(10);

// The real-time signal this service keeps for itself; only threads in a
// bounded receive ever get it.
int AlarmSignal()
{
    return SIGRTMIN + 7;
}

void IgnoreAlarm(int)
{
}

class Waker {
public:
    Waker();
    bool Add(Waiter* waiter);
    void Remove(Waiter* waiter);

    // Fork keeps only the calling thread: the child starts its own waker.
    void BeforeFork() { lock_.lock(); }
    void AfterForkParent() { lock_.unlock(); }
    void AfterForkChild();

private:
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Waiter*> waiters_;
    Clock::time_point planned_ = Clock::time_point::max();   // when the waker looks next
    bool running_ = false;
};

// Never destroyed: the waker thread runs until the process ends, and so
// must what it uses.
Waker& TheWaker()
{
    alignas(Waker) static unsigned char storage[sizeof(Waker)];
    static Waker* waker = new (storage) Waker();
    return *waker;
}

// Made while the program loads, before any thread runs: a fork that caught
// another thread inside the first call would leave the child waiting for a
// construction that never ends.
[[maybe_unused]] const bool kWakerMade = (TheWaker(), true);

Waker::Waker()
{
    struct sigaction action {};
    action.sa_handler = IgnoreAlarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: the wait must end
    sigaction(AlarmSignal(), &action, nullptr);
    pthread_atfork([] { TheWaker().BeforeFork(); }, [] { TheWaker().AfterForkParent(); },
                   [] { TheWaker().AfterForkChild(); });
}

void Waker::AfterForkChild()
{
    waiters_.clear();
    running_ = false;
    planned_ = Clock::time_point::max();
    // The parent's waker may have been waiting on it; that waiter does not exist here.
    new (&changed_) std::condition_variable();
    lock_.unlock();
}

bool Waker::Add(Waiter* waiter)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_) {
        try {
            std::thread(&Waker::Run, this).detach();
        } catch (const std::system_error&) {
            return false;
        }
        running_ = true;
    }
    waiters_.push_back(waiter);
    // Only a deadline earlier than the waker's plan needs it woken.
    if (waiter->due < planned_) changed_.notify_one();
    return true;
}

void Waker::Remove(Waiter* waiter)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = std::find(waiters_.begin(), waiters_.end(), waiter);
    if (found != waiters_.end()) waiters_.erase(found);
}

void Waker::Run()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, AlarmSignal());
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (Waiter* waiter : waiters_) {
            if (waiter->due <= now) {
                pthread_kill(waiter->thread, AlarmSignal());
                waiter->signalled = true;
                waiter->due = now + kRepeat;
            }
            next = std::min(next, waiter->due);
        }
        planned_ = next;
        if (next == Clock::time_point::max())
            changed_.wait(hold);
        else
            changed_.wait_until(hold, next);
    }
}

}  // namespace

ReceiveAlarm::ReceiveAlarm(int boundMs)
{
    // A thread that blocks the signal could not be woken.
    thread_local bool unblocked = false;
    if (!unblocked) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, AlarmSignal());
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        unblocked = true;
    }
    waiter_.thread = pthread_self();
    waiter_.deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    waiter_.due = waiter_.deadline;
    armed_ = TheWaker().Add(&waiter_);
}

ReceiveAlarm::~ReceiveAlarm()
{
    if (!armed_) return;
    TheWaker().Remove(&waiter_);
    // Signals are sent under the waker's lock, so one sent to this wait is
    // now pending or already taken; take it here rather than in the caller's
    // next system call.
    if (waiter_.signalled) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, AlarmSignal());
        struct timespec none = {0, 0};
        while (sigtimedwait(&set, nullptr, &none) > 0) {
        }
    }
}

void PollPause()
{
    usleep(500);
}

}  // namespace kdipc

