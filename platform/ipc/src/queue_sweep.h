// The queue owner's sweep of records that nobody reads. Records of a type
// whose program is not running are never taken by anyone; on a queue that
// holds a few records they would soon refuse everybody else's. The sweep
// looks at the waiting records without taking them, once per sweep, and
// takes a record only when its type's patience allows it and the record has
// lain unread through that many whole sweeps.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kdipc {

class QueueSweep {
public:
    struct Result {
        int taken = 0;
        std::map<long, int> byType;   // records taken, per type
        int error = 0;                // errno when the queue could not be looked into
    };

    // patience(type): how many sweeps a record of `type` may lie unread before
    // it is taken; 0 (a running program reads that type): never. It is asked
    // only about types whose records have lain unread since the last sweep.
    Result Run(int queue, const std::function<int(long)>& patience);

private:
    // What the last sweep saw of one type: the digests of its waiting
    // records, oldest first, and unread[j]: how many of the oldest of them
    // had lain unread through j + 1 sweeps.
    struct Waiting {
        std::vector<uint64_t> digests;
        std::vector<size_t> unread;
    };

    std::map<long, Waiting> last_;
};

}  // namespace kdipc
