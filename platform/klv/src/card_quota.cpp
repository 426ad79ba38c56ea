/*
 * Works out how a card is divided, in two steps that must run in order. PlanCard first sums what
 * the count kinds and My Folder keep back, and only then can ShareOf turn percentages of the
 * remainder into bytes and file counts.
 */
#include "card_quota.h"

namespace klv {

namespace {

const uint64_t kStillImageMargin = 5242880;   // 5 MiB beside the still images

bool IsStillImageKind(int recMode)
{
    return recMode == 16 || recMode == 32;
}

}  // namespace

uint64_t ReserveOf(const QuotaKind& k)
{
    if (!k.countKind || k.value == 0) return 0;
    return k.fileSize * k.value + (IsStillImageKind(k.recMode) ? kStillImageMargin : k.fileSize);
}

// The share is rounded down and one file is held back: 10 percent of 10000000000 bytes is
// 1000000000, which fits six files of 157286400, so the kind gets five.
void ShareOf(const QuotaKind& k, uint64_t storage, uint64_t* files, uint64_t* size)
{
    *files = 0;
    *size = 0;
    if (k.countKind) {
        *files = k.value;
        *size = k.fileSize * (k.value + 1);
    } else if (k.value != 0) {
        *size = static_cast<uint64_t>(static_cast<double>(k.value * storage) / 100.0);
        uint64_t fit = k.fileSize != 0 ? *size / k.fileSize : 0;
        *files = fit > 0 ? fit - 1 : 0;
    }
}

QuotaPlan PlanCard(uint64_t capacity, uint64_t reservation, const std::vector<QuotaKind>& kinds)
{
    QuotaPlan plan;
    plan.reserved = reservation;
    for (const QuotaKind& k : kinds) plan.reserved += ReserveOf(k);
    plan.storage = capacity > plan.reserved ? capacity - plan.reserved : 0;
    for (const QuotaKind& k : kinds) {
        uint64_t files = 0;
        uint64_t size = 0;
        ShareOf(k, plan.storage, &files, &size);
        plan.files.push_back(files);
        plan.maxSize.push_back(size);
    }
    return plan;
}

}  // namespace klv
