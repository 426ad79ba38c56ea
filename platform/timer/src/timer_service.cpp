// The timer slots of a process, run by one thread of the service that sleeps
// until the earliest deadline and calls the callback for each expiry.
#include "timer_service.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "board_lasting.h"
#include "debug_print.h"
#include "timer_schedule.h"

namespace {

KD_DECLARE_DEBUG(TimerDebug);
KD_DEFINE_DEBUG(TimerDebug, "[TIMER] ", "BB_DEBUG_TIMER")

using kdtimer::Clock;
using kdtimer::TimerSchedule;

// The one service of the process lives until the process ends (TimerDestroy
// stops its thread before that).
class TimerService {
public:
    ~TimerService() = delete;

    int Init(const char* name, int count, int (*callback)(long id));
    int Start(int id, int ms);
    int Kill(int id);
    int IsStarted(int id);
    int KillAll();
    int Destroy();

private:
    void Run();
    bool OnTimerThread() const { return std::this_thread::get_id() == threadId_.load(); }
    // Waits until no callback runs (for `id`, or any when -1), unless the
    // caller is that callback: after a kill returns no expiry of it is delivered.
    void WaitForCallback(std::unique_lock<std::mutex>& hold, int id);
    int Stop();

    std::mutex lifeLock_;   // serialises Init and Destroy
    std::mutex lock_;
    std::condition_variable wake_;       // the schedule changed or the thread must stop
    std::condition_variable finished_;   // a callback came back
    std::unique_ptr<TimerSchedule> schedule_;
    int (*callback_)(long id) = nullptr;
    std::string name_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    bool stop_ = false;
    int inCallback_ = -1;
};

// Never destroyed: the controller's threads still start and kill timers
// while exit() runs the destructors.
TimerService& Service()
{
    return board::Lasting<TimerService>();
}

int TimerService::Init(const char* name, int count, int (*callback)(long id))
{
    if (count <= 0 || callback == nullptr) {
        TimerDebug(-1, "TimerInit(%s, %d): needs slots and a callback\n", name ? name : "", count);
        return 0;
    }
    if (OnTimerThread()) {
        TimerDebug(-1, "TimerInit from a timer callback refused\n");
        return 0;
    }
    std::lock_guard<std::mutex> life(lifeLock_);
    Stop();
    std::lock_guard<std::mutex> hold(lock_);
    schedule_ = std::make_unique<TimerSchedule>(count);
    callback_ = callback;
    name_ = (name != nullptr) ? name : "";
    stop_ = false;
    inCallback_ = -1;
    // The thread waits for the lock, so its id is known before it runs anything.
    thread_ = std::thread(&TimerService::Run, this);
    threadId_ = thread_.get_id();
    std::string threadName = (name_ + "-timer").substr(0, 15);
    pthread_setname_np(thread_.native_handle(), threadName.c_str());
    TimerDebug(1, "%s: %d timers\n", name_.c_str(), count);
    return 1;
}

void TimerService::Run()
{
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        Clock::time_point when;
        if (!schedule_->NextDeadline(&when)) {
            wake_.wait(hold);
            continue;
        }
        if (Clock::now() < when) {
            wake_.wait_until(hold, when);
            continue;
        }
        for (const TimerSchedule::Expiry& expiry : schedule_->TakeDue(Clock::now())) {
            // A slot killed or restarted while an earlier callback ran is not called.
            if (stop_ || !schedule_->Current(expiry)) continue;
            inCallback_ = expiry.id;
            auto callback = callback_;
            hold.unlock();
            callback(expiry.id);
            hold.lock();
            inCallback_ = -1;
            finished_.notify_all();
        }
    }
}

void TimerService::WaitForCallback(std::unique_lock<std::mutex>& hold, int id)
{
    if (OnTimerThread()) return;
    finished_.wait(hold, [&] { return inCallback_ == -1 || (id != -1 && inCallback_ != id); });
}

int TimerService::Start(int id, int ms)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (schedule_ == nullptr || !schedule_->Start(id, std::chrono::milliseconds(ms), Clock::now())) {
        TimerDebug(-1, "StartTimer(%d, %d) refused\n", id, ms);
        return 0;
    }
    wake_.notify_one();
    return 1;
}

int TimerService::Kill(int id)
{
    std::unique_lock<std::mutex> hold(lock_);
    if (schedule_ == nullptr || !schedule_->Kill(id)) return 0;
    wake_.notify_one();
    WaitForCallback(hold, id);
    return 1;
}

int TimerService::IsStarted(int id)
{
    std::lock_guard<std::mutex> hold(lock_);
    return schedule_ != nullptr && schedule_->IsRunning(id) ? 1 : 0;
}

int TimerService::KillAll()
{
    std::unique_lock<std::mutex> hold(lock_);
    if (schedule_ == nullptr) return 0;
    schedule_->KillAll();
    wake_.notify_one();
    WaitForCallback(hold, -1);
    return 1;
}

int TimerService::Stop()
{
    if (!thread_.joinable()) return 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
        wake_.notify_one();
    }
    thread_.join();
    threadId_ = std::thread::id();
    std::lock_guard<std::mutex> hold(lock_);
    schedule_.reset();
    callback_ = nullptr;
    return 1;
}

int TimerService::Destroy()
{
    if (OnTimerThread()) {
        TimerDebug(-1, "TimerDestroy from a timer callback refused\n");
        return 0;
    }
    std::lock_guard<std::mutex> life(lifeLock_);
    return Stop();
}

}  // namespace

int TimerInit(const char* name, int count, int (*callback)(long id))
{
    return Service().Init(name, count, callback);
}

int StartTimer(int id, int ms)
{
    return Service().Start(id, ms);
}

int KillTimer(int id)
{
    return Service().Kill(id);
}

int IsTimerStart(int id)
{
    return Service().IsStarted(id);
}

int KillAllTimer()
{
    return Service().KillAll();
}

int TimerDestroy()
{
    return Service().Destroy();
}
