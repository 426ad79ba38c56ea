#include "card_quota.h"

namespace klv {

namespace {

const uint64_t kStillImageMargin = 5242880;   // 5 MiB beside the still images

bool IsStillImageKind(int recMode)
{
    return recMode == 16 || recMode == 32;
}

}  // namespace

QuotaPlan PlanCard(uint64_t capacity, uint64_t reservation, const std::vector<QuotaKind>& kinds)
{
    QuotaPlan plan;
    plan.reserved = reservation;
    for (const QuotaKind& k : kinds) {
        if (!k.countKind || k.value == 0) continue;
        plan.reserved += k.fileSize * k.value + (IsStillImageKind(k.recMode) ? kStillImageMargin : k.fileSize);
    }
    plan.storage = capacity > plan.reserved ? capacity - plan.reserved : 0;
    for (const QuotaKind& k : kinds) {
        uint64_t files = 0;
        uint64_t size = 0;
        if (k.countKind) {
            files = k.value;
            size = k.fileSize * (k.value + 1);
        } else if (k.value != 0 && k.fileSize != 0) {
            size = static_cast<uint64_t>(static_cast<double>(k.value * plan.storage) / 100.0);
            uint64_t fit = size / k.fileSize;
            files = fit > 0 ? fit - 1 : 0;
        }
        plan.files.push_back(files);
        plan.maxSize.push_back(size);
    }
    return plan;
}

}  // namespace klv
