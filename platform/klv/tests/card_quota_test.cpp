// The card-share arithmetic: reserve first, then the shares of what is left.
#include "card_quota.h"

#include <gtest/gtest.h>

namespace klv {
namespace {

const uint64_t kGiB = 1ull << 30;
const uint64_t kMyFolder = 996147200;
const uint64_t kFixedDrv = 98795520;
const uint64_t kFixedEvt = 32931840;
const uint64_t kFixedJpeg = 524288;

struct QuotaCase {
    const char* name;
    uint64_t capacity;
    uint64_t reservation;
    std::vector<QuotaKind> kinds;
    uint64_t reserved;
    std::vector<uint64_t> files;
};

void PrintTo(const QuotaCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlanCardTest : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(PlanCardTest, FilesPerKind)
{
    const QuotaCase& c = GetParam();
    QuotaPlan plan = PlanCard(c.capacity, c.reservation, c.kinds);
    EXPECT_EQ(plan.reserved, c.reserved);
    EXPECT_EQ(plan.storage, c.capacity > c.reserved ? c.capacity - c.reserved : 0);
    EXPECT_EQ(plan.files, c.files);
}

// Worked by hand from the rules: count kinds reserve F x (n + 1) (still
// images F x n + 5 MiB); a share of v % holds floor(v x S / 100 / F) - 1 files.
INSTANTIATE_TEST_SUITE_P(
    Cards, PlanCardTest,
    ::testing::Values(
        // 8 GiB, drive 60 %: S = 8589934592 - 996147200 = 7593787392; 60 % = 4556272435.2 -> 46 - 1 files.
        QuotaCase{"DriveShareOfEightGiB", 8 * kGiB, kMyFolder, {{1, false, 60, kFixedDrv}}, kMyFolder, {45}},
        // Manual 10 files of F reserve 11 F beside My Folder and show 10 files.
        QuotaCase{"ManualCountReservesOneMore",
                  8 * kGiB,
                  kMyFolder,
                  {{8, true, 10, kFixedEvt}},
                  kMyFolder + 11 * kFixedEvt,
                  {10}},
        // Event images: 50 files and 5 MiB.
        QuotaCase{"EventImagesReserveFiveMiB",
                  8 * kGiB,
                  0,
                  {{16, true, 50, kFixedJpeg}},
                  50 * kFixedJpeg + 5242880,
                  {50}},
        // The recorder's default kinds on 8 GiB: reserve = My Folder + 11 F(manual) + 2 x (50 F + 5 MiB).
        QuotaCase{"DefaultKindsOfEightGiB",
                  8 * kGiB,
                  kMyFolder,
                  {{1, false, 60, kFixedDrv},
                   {2, false, 20, kFixedEvt},
                   {4, false, 10, kFixedEvt},
                   {8, true, 10, kFixedEvt},
                   {16, true, 50, kFixedJpeg},
                   {32, true, 50, kFixedJpeg},
                   {64, false, 10, kFixedEvt}},
                  kMyFolder + 11 * kFixedEvt + 2 * (50 * kFixedJpeg + 5242880),
                  {42, 42, 20, 10, 50, 50, 20}},
        // A second card without My Folder does not inherit the first card's reserve.
        QuotaCase{"SecondCardStartsFromItsOwnReserve", 4 * kGiB, 0, {{1, false, 100, kFixedDrv}}, 0, {42}},
        // Shares of 0 and a card smaller than its reserve hold nothing.
        QuotaCase{"ZeroShare", 8 * kGiB, 0, {{1, false, 0, kFixedDrv}}, 0, {0}},
        QuotaCase{"ShareWithoutAFileSize", 8 * kGiB, 0, {{1, false, 50, 0}}, 0, {0}},
        QuotaCase{"CardSmallerThanTheReserve", kMyFolder / 2, kMyFolder, {{1, false, 60, kFixedDrv}}, kMyFolder, {0}}),
    [](const ::testing::TestParamInfo<QuotaCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace klv
