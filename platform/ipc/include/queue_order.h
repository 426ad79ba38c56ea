// The kernel takes the operations on a message queue one after another: what
// a thread did before an operation comes before what another thread does
// after a later operation on that queue. A race detector cannot see into the
// kernel, so under ThreadSanitizer each operation is told to it as a release
// before and an acquire after, on an object of the queue.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define KD_QUEUE_ORDER_TOLD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KD_QUEUE_ORDER_TOLD 1
#endif
#endif

#ifdef KD_QUEUE_ORDER_TOLD
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace kdipc {

// Held around the operations on one queue (its id).
class QueueOrder {
public:
#ifdef KD_QUEUE_ORDER_TOLD
    explicit QueueOrder(int queue) : object_(Object(queue)) { __tsan_release(object_); }
    ~QueueOrder() { __tsan_acquire(object_); }
#else
    explicit QueueOrder(int) {}
#endif
    QueueOrder(const QueueOrder&) = delete;
    QueueOrder& operator=(const QueueOrder&) = delete;

private:
#ifdef KD_QUEUE_ORDER_TOLD
    // One object per queue id; ids that share one are only ordered more.
    static void* Object(int queue)
    {
        static char objects[64];
        return &objects[static_cast<unsigned>(queue) % sizeof(objects)];
    }
    void* object_;
#endif
};

}  // namespace kdipc
