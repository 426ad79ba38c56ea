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
    uint64_t fileSize = 0;    // fixed file size (0: no file fits)
};

struct QuotaPlan {
    uint64_t reserved = 0;            // bytes taken off the card before the shares
    uint64_t storage = 0;             // bytes the shares divide
    std::vector<uint64_t> files;      // files per kind, in the order given
    std::vector<uint64_t> maxSize;    // bytes per kind
};

// `reservation` is the space the card keeps for My Folder (0 without).
QuotaPlan PlanCard(uint64_t capacity, uint64_t reservation, const std::vector<QuotaKind>& kinds);

// The steps of a plan, kind by kind. ReserveOf: the bytes a count kind keeps
// off the card (its files and one more, or 5 MiB beside still images); 0 for
// a share kind or a count of 0. ShareOf: files and bytes of one kind once
// `storage` bytes are left for the shares.
uint64_t ReserveOf(const QuotaKind& kind);
void ShareOf(const QuotaKind& kind, uint64_t storage, uint64_t* files, uint64_t* size);

}  // namespace klv
