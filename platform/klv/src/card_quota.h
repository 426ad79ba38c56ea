// How a card's space is shared among the recording kinds: the reserve (My
// Folder and the count kinds) comes off the card first, then each share kind
// gets its percentage of the rest, one file less than the share holds.
#pragma once

#include <cstdint>
#include <vector>

namespace klv {

struct QuotaKind {
    int recMode = 0;          // record-type bit
    bool countKind = false;   // a number of files rather than a share
    uint64_t value = 0;       // percent of the card, or number of files
    uint64_t fileSize = 0;    // fixed file size, not 0
};

struct QuotaPlan {
    uint64_t reserved = 0;            // bytes taken off the card before the shares
    uint64_t storage = 0;             // bytes the shares divide
    std::vector<uint64_t> files;      // files per kind, in the order given
    std::vector<uint64_t> maxSize;    // bytes per kind
};

// `reservation` is the space the card keeps for My Folder (0 without).
QuotaPlan PlanCard(uint64_t capacity, uint64_t reservation, const std::vector<QuotaKind>& kinds);

}  // namespace klv
