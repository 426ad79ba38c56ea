// The queue owner's upkeep. Records of a program that is not running are
// never taken by anyone, and an outside peer may read slowly or not at all;
// on a queue that holds a few records either would soon refuse everybody
// else's. Each sweep looks at the waiting records without taking them, takes
// every record of a type whose program is absent, and, while the queue is
// about to fill, the oldest records of the types that may go then.
#pragma once

#include <functional>
#include <map>
#include <vector>

namespace kdipc {

class QueueSweep {
public:
    struct Result {
        std::map<long, int> absent;   // records taken per type: its program is not running
        std::map<long, int> room;     // records taken per type, oldest first, to keep the queue from filling
        int error = 0;                // errno when the queue could not be looked into
        int Taken() const;
    };

    // rule(type): IPC_SWEEP_KEEP, IPC_SWEEP_ABSENT or IPC_SWEEP_WHEN_FULL,
    // asked once per sweep for each type that has records waiting.
    Result Run(int queue, const std::function<int(long)>& rule);

private:
    // Room for the largest record the queue takes: a look by position
    // refuses a buffer shorter than the record it finds there.
    std::vector<long> buffer_;
    size_t capacity_ = 0;
};

}  // namespace kdipc
