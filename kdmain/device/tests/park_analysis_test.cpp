// The parking impact analysis: its stage sequence, calibration, detection and
// cancel thresholds, strength and level, direction sectors, the decision
// trees, the filter, the undefined cases, and golden windows of classes 4 and
// 5 checked end to end against a reference written from the formulas.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hw_sim.h"
#include "impact_tree.h"
#include "park_analysis.h"
#include "park_reference.h"

namespace {

struct Counts {
    float x, y, z;
};
const Counts kRest = {0, 0, 256};

// One step with all ten samples alike.
int Step(char kind, Counts c)
{
    float batch[AI_BATCH_SIZE][3];
    for (auto& s : batch) {
        s[0] = c.x;
        s[1] = c.y;
        s[2] = c.z;
    }
    return AI_Processing(batch, kind);
}

int StepWith(char kind, const std::vector<Counts>& samples)
{
    float batch[AI_BATCH_SIZE][3];
    for (int i = 0; i < AI_BATCH_SIZE; i++) {
        batch[i][0] = samples[i].x;
        batch[i][1] = samples[i].y;
        batch[i][2] = samples[i].z;
    }
    return AI_Processing(batch, kind);
}

// A batch whose activity sum (relative to the rest offsets) is `sum`: each sample moved along x.
Counts Active(double sum)
{
    return {static_cast<float>(sum / 10 * 256), 0, 256};
}

// Runs `body` in a child process, so that it starts from the analysis state of
// a process start (AI_Reset keeps the batch history and the hold-off), and
// returns the numbers it produced.
std::vector<double> Fresh(const std::function<std::vector<double>()>& body)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        std::vector<double> out = body();
        size_t n = out.size();
        ssize_t ignored = write(pipeFds[1], &n, sizeof n);
        ignored = write(pipeFds[1], out.data(), n * sizeof(double));
        (void)ignored;
        _exit(0);
    }
    close(pipeFds[1]);
    size_t n = 0;
    std::vector<double> out;
    if (read(pipeFds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
        out.resize(n);
        size_t got = 0;
        while (got < n * sizeof(double)) {
            ssize_t r = read(pipeFds[0], reinterpret_cast<char*>(out.data()) + got, n * sizeof(double) - got);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

void Calibrate(char kind)
{
    AI_Reset();
    for (int i = 0; i < 40; i++) Step(kind, kRest);
}

}  // namespace

TEST(ParkAnalysisStages, SequenceAfterAResetWhileStill)
{
    // Per step: the stage and whether the offsets are valid.
    std::vector<double> trace = Fresh([] {
        std::vector<double> out;
        AI_Reset();
        for (int step = 1; step <= 200; step++) {
            out.push_back(Step(2, kRest));
            out.push_back(AI_GetCalib()->valid);
        }
        return out;
    });
    ASSERT_EQ(trace.size(), 400u);
    std::vector<int> calibrating;
    for (int step = 1; step <= 200; step++) {
        double stage = trace[2 * (step - 1)];
        if (stage == AI_STAGE_CALIB) {
            calibrating.push_back(step);
        } else {
            EXPECT_EQ(stage, AI_STAGE_NONE) << "step " << step;
        }
    }
    EXPECT_EQ(trace[2 * 38 + 1], 0) << "step 39: 400 samples are needed";
    EXPECT_EQ(trace[2 * 39 + 1], 1) << "step 40 calibrates";
    std::vector<int> expected;
    for (int s = 1; s <= 40; s++) expected.push_back(s);
    for (int s : {91, 142, 193}) expected.push_back(s);   // a recalibration every 51 detection steps
    EXPECT_EQ(calibrating, expected);
}

TEST(ParkAnalysisStages, CalibrationRefusesSpreadOfTheMiddleSamples)
{
    struct {
        float counts;   // +- this on x in two samples
        int sampleAt;   // sample of the 400 where it lies
        int valid;
    } cases[] = {
        {3.84f, 150, 0},      // 0.015 g (as a float) is refused
        {0.0149f * 256, 150, 1},
        {128.0f, 50, 1},      // outside the middle 200: not looked at
        {3.84f, 299, 0},
        {3.84f, 300, 1},
    };
    for (const auto& c : cases) {
        std::vector<double> result = Fresh([&] {
            AI_Reset();
            for (int step = 0; step < 40; step++) {
                std::vector<Counts> samples(AI_BATCH_SIZE, kRest);
                for (int i = 0; i < AI_BATCH_SIZE; i++) {
                    int at = step * AI_BATCH_SIZE + i;
                    if (at == c.sampleAt) samples[i].x = c.counts;
                    if (at == c.sampleAt - 1) samples[i].x = -c.counts;
                }
                StepWith(2, samples);
            }
            return std::vector<double>{static_cast<double>(AI_GetCalib()->valid)};
        });
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0], c.valid) << c.counts << " at " << c.sampleAt;
    }
}

TEST(ParkAnalysisStages, RawTwelveBitValuesAndTheSecondKindsYAxis)
{
    struct {
        char kind;
        Counts in;
        double offset[3];
    } cases[] = {
        {1, {4095, 10, 256}, {-1.0 / 256, 10.0 / 256, 1.0}},
        {2, {4095, 10, 256}, {-1.0 / 256, -10.0 / 256, 1.0}},
        {2, {-20, 2047, 256}, {-20.0 / 256, -2047.0 / 256, 1.0}},
    };
    for (const auto& c : cases) {
        std::vector<double> offsets = Fresh([&] {
            AI_Reset();
            for (int i = 0; i < 40; i++) Step(c.kind, c.in);
            const ACC_CALIB* calib = AI_GetCalib();
            return std::vector<double>{calib->offset[0], calib->offset[1], calib->offset[2]};
        });
        ASSERT_EQ(offsets.size(), 3u);
        for (int a = 0; a < 3; a++) EXPECT_DOUBLE_EQ(offsets[a], c.offset[a]) << "kind " << int(c.kind) << " axis " << a;
    }
}

TEST(ParkAnalysisStages, FirstDetectionThresholdsByKind)
{
    struct {
        char kind;
        double previous;
        double current;
        int fires;
    } cases[] = {
        {1, 0.10, 0.15, 1}, {2, 0.10, 0.15, 0}, {2, 0.10, 0.25, 1},
        {1, 0.30, 0.25, 0}, {2, 0.30, 0.25, 0}, {1, 0.00, 0.09, 0},
    };
    for (const auto& c : cases) {
        std::vector<double> stages = Fresh([&] {
            Calibrate(c.kind);   // step 40: the first detection step
            Step(c.kind, kRest);
            Step(c.kind, kRest);
            Step(c.kind, Active(c.previous));   // the fourth: not yet tested
            return std::vector<double>{static_cast<double>(Step(c.kind, Active(c.current)))};
        });
        ASSERT_EQ(stages.size(), 1u);
        EXPECT_EQ(stages[0], c.fires ? AI_STAGE_DETECT : AI_STAGE_NONE)
            << "kind " << int(c.kind) << ": " << c.current << " after " << c.previous;
    }
}

TEST(ParkAnalysisStages, DecisionAfterThirtyStepsAndReportFiftyLater)
{
    std::vector<double> trace = Fresh([] {
        std::vector<double> out;
        Calibrate(2);
        for (int i = 0; i < 9; i++) Step(2, kRest);
        std::vector<Counts> first(AI_BATCH_SIZE, {384, 0, 256});
        first[0] = {768, 0, 256};   // 3 g in the detection batch's first sample
        out.push_back(StepWith(2, first));
        for (int k = 1; k <= 30; k++) {
            int stage = Step(2, k < 30 ? Counts{384, 0, 256} : kRest);
            out.push_back(stage);
            out.push_back(AI_GetDirDecision()->mag_peak_index);
        }
        for (int k = 31; k <= 80; k++) {
            // A knock in hold-off step 10 starts no new detection.
            int stage = Step(2, k == 40 ? Counts{500, 0, 256} : kRest);
            out.push_back(stage);
            if (k == 80) out.push_back(AI_Notice[AI_NOTICE_LEVEL]);
        }
        return out;
    });
    ASSERT_EQ(trace.size(), 1u + 60u + 50u + 1u);
    EXPECT_EQ(trace[0], AI_STAGE_DETECT);
    for (int k = 1; k <= 30; k++) {
        EXPECT_EQ(trace[2 * k - 1], AI_STAGE_WAIT) << "step " << k << " after the detection";
        EXPECT_EQ(trace[2 * k], k < 30 ? 0.0 : 90.0)
            << "step " << k << ": the window of the decision holds 90 samples before the detecting batch";
    }
    for (int k = 31; k <= 79; k++) EXPECT_EQ(trace[61 + (k - 31)], AI_STAGE_WAIT) << "hold-off, step " << k;
    EXPECT_EQ(trace[61 + 49], AI_STAGE_EVENT) << "reported 50 steps after the decision";
    EXPECT_EQ(trace[61 + 50], 4) << "3 g: strength 100";
}

TEST(ParkAnalysisStages, CancelRulesAtHoldOffStep49)
{
    // Activity per batch (sum of distances) before the event (PreSum) and during
    // the hold-off (AftSum), ten batches each.
    struct {
        double before0, before1, after0, after1;
        int result;
    } cases[] = {
        {0.10, 0.10, 0.10, 0.10, AI_STAGE_EVENT},
        {0.10, 0.15, 0.125, 0.125, AI_STAGE_NO_EVENT},   // |P1 - P0| = 0.5
        {0.10, 0.139, 0.1195, 0.1195, AI_STAGE_EVENT},   // 0.39
        {0.10, 0.10, 0.08, 0.125, AI_STAGE_NO_EVENT},    // |A0 - A1| = 0.45
        {0.10, 0.10, 0.128, 0.128, AI_STAGE_NO_EVENT},   // |sums| differ by 0.56
        {0.10, 0.10, 0.12, 0.12, AI_STAGE_EVENT},        // 0.4
    };
    for (const auto& c : cases) {
        std::vector<double> result = Fresh([&] {
            Calibrate(2);                                             // steps 1-40
            for (int i = 0; i < 4; i++) Step(2, kRest);               // 41-44
            for (int i = 0; i < 10; i++) Step(2, Active(c.before0));  // 45-54
            for (int i = 0; i < 10; i++) Step(2, Active(c.before1));  // 55-64
            for (int i = 0; i < 10; i++) Step(2, kRest);              // 65-74
            // 75: detection. The push varies from batch to batch, so that the
            // recalibration due in the waiting steps cannot take it for rest.
            int stage = 0;
            for (int k = 0; k < 30; k++) stage = Step(2, {k % 2 ? 404.0f : 384.0f, 0, 256});
            for (int h = 1; h <= 51; h++) {   // the decision step is hold-off step 1
                Counts c2 = kRest;
                if (h >= 26 && h <= 35) c2 = Active(c.after0);
                if (h >= 36 && h <= 45) c2 = Active(c.after1);
                stage = Step(2, c2);
            }
            return std::vector<double>{static_cast<double>(stage), static_cast<double>(AI_Notice[AI_NOTICE_LEVEL])};
        });
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(result[0], c.result) << c.before0 << " " << c.before1 << " / " << c.after0 << " " << c.after1;
        if (c.result == AI_STAGE_NO_EVENT) {
            EXPECT_EQ(result[1], 1) << "a cancelled event leaves a level-1 notice";
        }
    }
}

TEST(ParkAnalysisNotice, StrengthAndLevelBoundaries)
{
    struct {
        double magPeak;
        int strength;
        int level;
    } cases[] = {
        {0.0069, 1, 2}, {0.21, 30, 2}, {0.2175, 31, 3}, {0.49, 70, 3},
        {0.4975, 71, 4}, {0.9, 100, 4}, {2.0, 100, 4},
    };
    for (const auto& c : cases) {
        DIR_DECISION record;
        init_dir_decision(&record);
        record.mag_peak = c.magPeak;
        record.confidence = 0.437;
        record.direction = 7;
        record.position[0] = 20;
        record.position[1] = 30;
        record.position[2] = 50;
        signed char notice[AI_NOTICE_SIZE];
        AI_MakeNotice(&record, notice);
        EXPECT_EQ(notice[AI_NOTICE_STRENGTH], c.strength) << c.magPeak;
        EXPECT_EQ(notice[AI_NOTICE_LEVEL], c.level) << c.magPeak;
        EXPECT_EQ(notice[AI_NOTICE_CONFIDENCE], 43);
        EXPECT_EQ(notice[AI_NOTICE_DIRECTION], 7);
        EXPECT_EQ(notice[AI_NOTICE_POSITION + 2], 50);
    }
}

TEST(ParkAnalysisNotice, DirectionSectors)
{
    const double a = 0.3490658503988659;   // 20 degrees
    auto rad = [](double degrees) { return degrees * M_PI / 180.0; };
    struct {
        double angle;
        char accident;
        int code;
    } cases[] = {
        {a, 3, 3},          {-a, 3, 2},           {rad(19.9), 3, 2},   {rad(-20.1), 3, 1},  {rad(-64.9), 3, 1},
        {rad(-65.1), 3, 8}, {rad(64.9), 3, 3},    {rad(65.1), 3, 4},   {rad(114.9), 3, 4},  {rad(115.1), 3, 5},
        {rad(159.9), 3, 5}, {rad(160.1), 3, 6},   {M_PI, 3, 6},        {-M_PI, 3, 6},       {rad(-159.9), 3, 7},
        {rad(-115.1), 3, 7}, {rad(-114.9), 3, 8}, {rad(90), 4, 4},     {rad(-90), 5, 8},
        {rad(45), 2, 4},    {rad(-45), 2, 8},     {0.0, 2, 2},         {M_PI, 2, 6},
        {std::numeric_limits<double>::quiet_NaN(), 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(func_direction_code(c.angle, c.accident), c.code) << c.angle * 180 / M_PI << " class " << int(c.accident);

    struct {
        double degrees;
        char accident;
        double confidence;
    } confidences[] = {
        {45, 2, 0.5}, {-45, 2, 0.75}, {10, 3, 0.5}, {-42.5, 3, 1.0}, {170, 3, 0.5}, {-170, 3, 0.5}, {100, 4, 0.6},
    };
    for (const auto& c : confidences) {
        double angle = rad(c.degrees);
        signed char code = func_direction_code(angle, c.accident);
        EXPECT_NEAR(func_direction_confidence(angle, code, c.accident), c.confidence, 1e-9) << c.degrees;
    }
}

TEST(ParkAnalysisNotice, UndefinedCasesTakeTheirStatedValues)
{
    double v[4] = {1, 2, 3, 4};
    EXPECT_TRUE(std::isnan(getMS(v, 0, 0))) << "a mean over no samples";
    EXPECT_TRUE(std::isnan(getMS(v, 2, -1)));
    EXPECT_TRUE(std::isnan(getAverage(v, 1, 0)));
    EXPECT_DOUBLE_EQ(getMS(v, 1, 2), 6.5);

    // No component for the position: the shares are 0, 0, 100, for lobe values and lobe sums alike.
    for (char accident : {2, 3, 4, 5}) {
        DIR_DECISION record;
        init_dir_decision(&record);
        func_pos_decision(&record, accident);
        EXPECT_EQ(record.position[0], 0);
        EXPECT_EQ(record.position[1], 0);
        EXPECT_EQ(record.position[2], 100) << "class " << int(accident);
    }
    // A still window decides without a number turning into garbage.
    static double still[AI_WINDOW_SIZE][3];
    DIR_DECISION record;
    dir_decision(&record, still, AI_WINDOW_SIZE, 4, 2, 100.0);
    signed char notice[AI_NOTICE_SIZE];
    AI_MakeNotice(&record, notice);
    EXPECT_EQ(notice[AI_NOTICE_LEVEL], 2);
    EXPECT_EQ(notice[AI_NOTICE_STRENGTH], 1);
    EXPECT_EQ(notice[AI_NOTICE_CONFIDENCE], 0);
    EXPECT_EQ(notice[AI_NOTICE_POSITION + 2], 100);
}

TEST(ParkAnalysisNotice, LobeThatNeverExceedsItsFirstValue)
{
    // x starts at 0.01 g and decays slowly: the lobe starts at once and never
    // rises above its first value, so it keeps index 0 and value 0.
    static double data[AI_WINDOW_SIZE][3];
    for (int i = 0; i < AI_WINDOW_SIZE; i++) {
        data[i][0] = 0.01 * std::pow(0.995, i);
        data[i][1] = 0.0;
        data[i][2] = 0.0;
    }
    data[200][1] = 0.5;   // a peak elsewhere, for the magnitude
    DIR_DECISION record;
    dir_decision(&record, data, AI_WINDOW_SIZE, 4, 2, 100.0);
    EXPECT_EQ(record.lobe_index[0], 0.0);
    EXPECT_EQ(record.lobe_value[0], 0.0);
    EXPECT_GT(record.lobe_sum[0], 1.5) << "the whole decay is the lobe";
    EXPECT_EQ(record.mag_peak_index, 200.0);
    EXPECT_GT(record.lobe_index[1], 0.0);
}

TEST(ParkAnalysisFilter, CoefficientsAreTheButterworthDesign)
{
    for (double cutoff : {10.0, 30.0}) {
        double c[6];
        LowPassCoefficients(100.0, cutoff, c);
        // Second-order Butterworth, bilinear transform without pre-warping.
        double k = M_PI * cutoff / 100.0;
        double norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
        double expected[6] = {k * k * norm, 2 * k * k * norm, k * k * norm, 1.0, 2 * (k * k - 1) * norm,
                              (1 - std::sqrt(2.0) * k + k * k) * norm};
        for (int i = 0; i < 6; i++) EXPECT_NEAR(c[i], expected[i], 1e-14) << "cutoff " << cutoff << " coefficient " << i;
        double again[6];
        LowPassCoefficients(50.0, cutoff, again);
        EXPECT_EQ(std::memcmp(c, again, sizeof c), 0) << "the rate does not change the listed coefficients";

        // A step settles at 1 (unit gain at DC); the first two outputs are the inputs.
        std::vector<double> in(200, 1.0), out(200, 0.0);
        in[0] = 0.25;
        LowPassFilter(100.0, cutoff, in.data(), out.data(), 200);
        EXPECT_EQ(out[0], 0.25);
        EXPECT_EQ(out[1], 1.0);
        EXPECT_NEAR(out[199], 1.0, 1e-9);
    }
}

namespace {

int FieldNumber(const std::string& name)
{
    for (int f = 0; f < FEAT_COUNT; f++)
        if (name == ImpactFeatureName(f)) return f;
    return -1;
}

// Writes one field of the record by its number.
void SetFeature(IMPACT_FEATURE* feat, int field, double value)
{
    switch (field) {
#define FEATURE(type, name) \
    case FEAT_##name: feat->name = static_cast<type>(value); break;
#include "impact_feature.def"
#undef FEATURE
    default: break;
    }
}

}  // namespace

// Every leaf of the trees given in full, reached with values at their thresholds.
TEST(ImpactTrees, EveryLeafPathOfTheFullTrees)
{
    struct {
        const ref::Tree* tree;
        int (*implementation)(IMPACT_FEATURE, int);
        int stage;
        size_t paths;
    } trees[] = {
        {&ref::Stage1Bma253(), process_dt_bma253, 1, 41},
        {&ref::Stage1Da280(), process_dt_da280b, 1, 41},
        {&ref::Stage4Da280(), process_dt_da280b, 4, 3},
    };
    for (const auto& t : trees) {
        std::vector<ref::Path> paths = ref::Paths(*t.tree);
        EXPECT_EQ(paths.size(), t.paths);
        for (const ref::Path& path : paths) {
            // Bounds per field along the path; a false side sits exactly on its threshold.
            std::map<std::string, std::pair<double, double>> bounds;
            for (const ref::Step& step : path.steps) {
                const ref::Node& node = t.tree->at(step.node);
                auto& b = bounds.emplace(node.field, std::make_pair(-INFINITY, INFINITY)).first->second;
                if (step.taken) b.second = std::min(b.second, node.threshold);
                else b.first = std::max(b.first, node.threshold);
            }
            IMPACT_FEATURE feat;
            memset(&feat, 0, sizeof feat);
            std::string route;
            for (const auto& entry : bounds) {
                int field = FieldNumber(entry.first);
                ASSERT_GE(field, 0) << entry.first;
                double lo = entry.second.first, hi = entry.second.second;
                double value;
                if (ImpactFeatureIsInt(field)) {
                    value = std::isfinite(lo) ? std::ceil(lo) : std::ceil(hi) - 1;
                } else {
                    value = std::isfinite(lo) ? lo : std::nextafter(hi, -INFINITY);
                }
                ASSERT_LT(value, hi) << entry.first;
                SetFeature(&feat, field, value);
                route += entry.first + "=" + std::to_string(value) + " ";
            }
            EXPECT_EQ(t.implementation(feat, t.stage), path.label) << "stage " << t.stage << ": " << route;
        }
    }
}

namespace {

// The fields each stage's trees test (both sets together).
const std::vector<std::string> kStageFields[6] = {
    {},
    {"swing", "swing_up_state", "swing_down_state", "peak", "peak_before", "peak_after", "peak_ratio", "rise",
     "duration", "zero_cross", "ms_impact", "ms_window", "ms_before", "ms_after", "ms_outside", "mean_window",
     "mean_impact", "before_after_ratio", "minor_peak", "minor_peak_before", "minor_peak_after", "minor_peak_offset",
     "minor_slope_angle", "minor_ms_window", "minor_ms_after", "minor_mean_window", "minor_before_after_ratio"},
    {"fall", "duration", "slope_angle", "peak", "peak_before", "peak_side", "peak_ratio", "zero_cross", "main_axis",
     "ms_peak", "ms_impact", "ms_window", "ms_before", "ms_after", "mean_window", "mean_impact", "minor_peak",
     "minor_peak_before", "minor_peak_after", "minor_peak_offset", "minor_peak_ratio", "minor_duration",
     "minor_slope_angle", "minor_zero_cross", "minor_ms_peak", "minor_ms_impact", "minor_ms_window", "minor_ms_before",
     "minor_mean_window", "minor_mean_impact"},
    {"rise", "duration", "slope_angle", "peak", "peak_after", "peak_side", "peak_ratio", "peak_offset", "zero_cross",
     "main_axis", "minor_axis", "ms_peak", "ms_impact", "ms_window", "ms_before", "ms_after", "ms_outside",
     "mean_window", "before_after_ratio", "minor_peak", "minor_peak_before", "minor_peak_after", "minor_peak_offset",
     "minor_rise", "minor_fall", "minor_slope_angle", "minor_zero_cross", "minor_ms_peak", "minor_ms_window",
     "minor_ms_before", "minor_ms_outside", "minor_mean_window", "minor_swing_up_state"},
    {"swing", "ms_outside"},
    {"swing", "zero_cross", "main_axis", "minor_axis", "fall", "duration", "peak", "ms_before", "ms_after",
     "mean_window", "mean_impact", "minor_peak", "minor_rise", "minor_duration", "minor_slope_angle",
     "minor_zero_cross", "minor_ms_window", "minor_ms_before", "minor_ms_after", "minor_mean_window"},
};

}  // namespace

TEST(ImpactTrees, StagesAndCasesTheTablesName)
{
    IMPACT_FEATURE feat;
    memset(&feat, 0, sizeof feat);
    EXPECT_EQ(process_dt_bma253(feat, 4), 2);
    feat.swing = 1;
    feat.ms_outside = 5.0;
    EXPECT_EQ(process_dt_bma253(feat, 4), 2) << "any record";
    EXPECT_EQ(process_dt_bma253(feat, 0), 0);
    EXPECT_EQ(process_dt_da280b(feat, 6), 0);
    EXPECT_EQ(process_dt_da280b(feat, -1), 0);

    memset(&feat, 0, sizeof feat);
    feat.swing = 1;
    feat.ms_after = 0.001;
    feat.ms_window = 0.0002;
    feat.before_after_ratio = 0.1;
    feat.minor_peak_offset = 2;
    EXPECT_EQ(process_dt_bma253(feat, 1), 2) << "nodes 0, 28, 29, 30, 31";

    memset(&feat, 0, sizeof feat);
    feat.minor_peak_offset = 20;
    feat.minor_peak_after = 0.0001;
    EXPECT_EQ(process_dt_bma253(feat, 1), 2);
    EXPECT_EQ(process_dt_da280b(feat, 1), 2);
    feat.minor_peak_after = 0.0004;   // between the two sets' thresholds
    EXPECT_EQ(process_dt_bma253(feat, 1), 2);
    EXPECT_NE(process_dt_da280b(feat, 1), 2) << "the DA280 threshold is 0.000331027";

    memset(&feat, 0, sizeof feat);
    feat.swing = 1;
    feat.ms_outside = 0.01;
    EXPECT_EQ(process_dt_da280b(feat, 4), 2);
    feat.ms_outside = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(process_dt_da280b(feat, 4), 1) << "not a number takes the if-false side";
    feat.swing = 0;
    EXPECT_EQ(process_dt_da280b(feat, 4), 1);

    // The open stages answer only the labels the classification branches on.
    const int labels[6][8] = {{0}, {1, 2}, {1, 3}, {1, 2, 6}, {1, 2}, {1, 2}};
    int count = 0;
    const IMPACT_TREE_NODE* nodes = ImpactTreeNodes(&count);
    for (int i = 0; i < count; i++) {
        const IMPACT_TREE_NODE& n = nodes[i];
        for (int target : {n.ifTrue, n.ifFalse}) {
            if (target >= 0) continue;
            bool known = false;
            for (int l : labels[n.stage]) known = known || (l != 0 && l == -target);
            EXPECT_TRUE(known) << "stage " << n.stage << " node " << n.node << " label " << -target;
        }
        if (n.origin == IMPACT_ORIGIN_OURS && n.field >= 0) {
            const std::vector<std::string>& fields = kStageFields[n.stage];
            EXPECT_NE(std::find(fields.begin(), fields.end(), ImpactFeatureName(n.field)), fields.end())
                << "stage " << n.stage << " node " << n.node << " tests " << ImpactFeatureName(n.field)
                << ", which its stage does not use";
        }
    }
}

namespace {

// A golden window: 90 still samples, then `shape` over the impact (counts,
// offset-free), then still to the end of the 400.
ref::Window Golden(const std::function<Counts(int)>& shape)
{
    ref::Window window;
    for (int i = 0; i < AI_WINDOW_SIZE; i++) {
        Counts c = i < 90 ? Counts{0, 0, 0} : shape(i - 90);
        window.push_back({c.x / 256.0, c.y / 256.0, c.z / 256.0});
    }
    return window;
}

// The window fed through the analysis from a reset: still until calibrated,
// then its 40 batches; returns the stage and notice of the report.
std::vector<double> EndToEnd(const ref::Window& window, char kind)
{
    return Fresh([&] {
        std::vector<double> out;
        Calibrate(kind);
        int stage = 0;
        for (int b = 0; b < 40; b++) {
            std::vector<Counts> batch;
            for (int i = 0; i < AI_BATCH_SIZE; i++) {
                const auto& s = window[static_cast<size_t>(b * AI_BATCH_SIZE + i)];
                batch.push_back({static_cast<float>(s[0] * 256), static_cast<float>(s[1] * 256 * (kind == 2 ? -1 : 1)),
                                 static_cast<float>(s[2] * 256 + 256)});
            }
            stage = StepWith(kind, batch);
        }
        for (int h = 0; h < 50; h++) stage = Step(kind, kRest);
        out.push_back(stage);
        for (int i = 0; i < AI_NOTICE_SIZE; i++) out.push_back(AI_Notice[i]);
        const DIR_DECISION* d = AI_GetDirDecision();
        out.push_back(d->mag_peak);
        for (int a = 0; a < 3; a++) out.push_back(d->lobe_value[a]);
        for (int a = 0; a < 3; a++) out.push_back(d->lobe_sum[a]);
        out.push_back(d->confidence);
        const IMPACT_FEATURE* f = AI_GetFeature();
        for (int field = 0; field < FEAT_COUNT; field++) out.push_back(ImpactFeatureValue(f, field));
        return out;
    });
}

void CheckGolden(const ref::Window& window, char kind, int expectedClass)
{
    ref::Features features;
    int cls = ref::Classify(window, kind, &features);
    ASSERT_EQ(cls, expectedClass) << "the golden window is of this class by the reference";
    const double noDeviation[3] = {0, 0, 0};
    ref::Direction direction = ref::Decide(window, cls, kind, noDeviation);
    std::array<int, 7> notice = ref::Notice(direction);

    std::vector<double> got = EndToEnd(window, kind);
    ASSERT_EQ(got.size(), 1u + 7u + 8u + FEAT_COUNT);
    EXPECT_EQ(got[0], AI_STAGE_EVENT);
    for (int i = 0; i < 7; i++) EXPECT_EQ(got[1 + i], notice[i]) << "notice byte " << i;
    EXPECT_NEAR(got[8], direction.magPeak, 1e-12);
    for (int a = 0; a < 3; a++) {
        EXPECT_NEAR(got[9 + a], direction.lobeValue[a], 1e-9) << "lobe value " << a;
        EXPECT_NEAR(got[12 + a], direction.lobeSum[a], 1e-9) << "lobe sum " << a;
    }
    EXPECT_NEAR(got[15], direction.confidence, 1e-9);
    if (cls == 5) return;   // a class-5 window has no features
    for (int field = 0; field < FEAT_COUNT; field++) {
        double expected = features.at(ImpactFeatureName(field));
        double value = got[16 + field];
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value)) << ImpactFeatureName(field);
        } else if (std::isinf(expected)) {
            EXPECT_EQ(value, expected) << ImpactFeatureName(field);
        } else {
            EXPECT_NEAR(value, expected, 1e-12 * (1 + std::fabs(expected))) << ImpactFeatureName(field);
        }
    }
}

}  // namespace

TEST(ParkAnalysisGolden, ClassFiveStrongPushEndToEnd)
{
    // 1.5 g along -x with a 0.4 g sideways component for 3 s, then still; z
    // moves 2 counts meanwhile, between the two kinds' onset thresholds.
    ref::Window window = Golden([](int i) { return i < 300 ? Counts{-384, 102, 2} : Counts{0, 0, 0}; });
    CheckGolden(window, 2, 5);
    CheckGolden(window, 1, 5);
}

TEST(ParkAnalysisGolden, ClassFourShortKnockEndToEnd)
{
    // A short knock on x, decaying without swinging back, with a one-sample
    // blip on y at the peak: stage 1 of the first set says 2, and stage 4 of that set is always 2.
    ref::Window window = Golden([](int i) {
        static const int knock[] = {40, 110, 128, 90, 50, 25, 12, 6, 3, 1};
        Counts c = {0, 0, 0};
        if (i < 10) c.x = static_cast<float>(knock[i]);
        if (i == 10) c.y = 5;
        return c;
    });
    CheckGolden(window, 1, 4);
}

namespace {

// What the analysis reports for a motion of the car, felt by a chip with its
// own noise (the board's accelerometer model): -1 when nothing was detected,
// else the stage of the report and the notice.
struct Outcome {
    int stage = -1;
    int level = 0;
    int direction = 0;
};

Outcome Feel(const hw::AccelMotion& motion, const char* chip, char kind)
{
    std::vector<double> got = Fresh([&] {
        std::mt19937 random(1234);
        std::normal_distribution<double> gauss(0.0, hw::AccelChipNoise(chip));
        std::vector<hw::AccelG> profile = hw::AccelMotionProfile(motion);
        // The chip's output at sample k of the motion (before it: at rest;
        // after it: at rest, or where a tilt left the car), in counts.
        auto sample = [&](long k) {
            hw::AccelG g = {0, 0, 1};
            if (k >= 0 && !profile.empty()) {
                bool stays = motion.kind == hw::AccelMotionKind::Tilt;
                if (static_cast<size_t>(k) < profile.size() || stays) {
                    const hw::AccelG& m = profile[std::min(static_cast<size_t>(k), profile.size() - 1)];
                    g = {g.x + m.x, g.y + m.y, g.z + m.z};
                }
            }
            auto counts = [&](double v) {
                long c = std::lround((v + gauss(random)) * 256.0);
                return static_cast<float>(std::max(-512L, std::min(511L, c)));
            };
            return std::array<float, 3>{counts(g.x), counts(g.y), counts(g.z)};
        };
        AI_Reset();
        int detected = 0;
        std::vector<double> out = {-1, 0, 0};
        // Six seconds still, then the motion, then up to twenty seconds more.
        for (int step = 0; step < 260; step++) {
            float batch[AI_BATCH_SIZE][3];
            for (int i = 0; i < AI_BATCH_SIZE; i++) {
                std::array<float, 3> s = sample(step * AI_BATCH_SIZE + i - 600);
                for (int a = 0; a < 3; a++) batch[i][a] = s[a];
            }
            int stage = AI_Processing(batch, kind);
            if (stage == AI_STAGE_DETECT) detected = 1;
            if (stage == AI_STAGE_NO_EVENT || stage == AI_STAGE_EVENT) {
                out = {static_cast<double>(stage), static_cast<double>(AI_Notice[AI_NOTICE_LEVEL]),
                       static_cast<double>(AI_Notice[AI_NOTICE_DIRECTION])};
                break;
            }
        }
        if (!detected) out[0] = -1;
        return out;
    });
    Outcome outcome;
    if (got.size() == 3) {
        outcome.stage = static_cast<int>(got[0]);
        outcome.level = static_cast<int>(got[1]);
        outcome.direction = static_cast<int>(got[2]);
    }
    return outcome;
}

hw::AccelMotion Motion(hw::AccelMotionKind kind, double x, double y, double z, int ms)
{
    hw::AccelMotion motion;
    motion.kind = kind;
    motion.x = x;
    motion.y = y;
    motion.z = z;
    motion.ms = ms;
    return motion;
}

}  // namespace

// Synthetic events through the whole analysis, for the BMA253 (kind 1) and
// the other chips (kind 2; the DA280 and the noisier MXC6655XA): a plain knock
// on any axis or between two is reported with its direction and a level that
// grows with its strength; sensor noise alone is never detected, and a slow
// tilt is detected but not reported. The y axis enters kind 2 negated, so a
// knock on y points the other way there.
TEST(ParkAnalysisEvents, KnocksAreReportedTiltsAndNoiseAreNot)
{
    using K = hw::AccelMotionKind;
    const int kAny = -1;
    const int kNotDetected = -2;
    const struct {
        const char* name;
        hw::AccelMotion motion;
        int level[2];       // per kind; 0: detected, not reported; kNotDetected
        int direction[2];   // per kind; kAny: any
    } cases[] = {
        {"knock +x 0.15 g 50 ms", Motion(K::Ring, 0.15, 0, 0, 50), {2, 2}, {6, 6}},
        {"knock +x 0.3 g 30 ms", Motion(K::Ring, 0.3, 0, 0, 30), {3, 3}, {6, 6}},
        {"knock +x 1.2 g 50 ms", Motion(K::Ring, 1.2, 0, 0, 50), {4, 4}, {6, 6}},
        {"knock +x 3 g 200 ms", Motion(K::Ring, 3, 0, 0, 200), {4, 4}, {6, 6}},
        {"knock -x 1 g 100 ms", Motion(K::Ring, -1, 0, 0, 100), {4, 4}, {2, 2}},
        {"knock +y 1.2 g 50 ms", Motion(K::Ring, 0, 1.2, 0, 50), {4, 4}, {8, 4}},
        {"knock -y 2 g 30 ms", Motion(K::Ring, 0, -2, 0, 30), {4, 4}, {4, 8}},
        {"knock +y 0.5 g 200 ms", Motion(K::Ring, 0, 0.5, 0, 200), {4, 4}, {8, 4}},
        {"knock +x+y 0.8 g 50 ms", Motion(K::Ring, 0.8, 0.8, 0, 50), {4, 4}, {7, 5}},
        {"knock +x-y 0.8 g 80 ms", Motion(K::Ring, 0.8, -0.8, 0, 80), {4, 4}, {5, 7}},
        {"knock -z 1 g 30 ms", Motion(K::Ring, 0, 0, -1, 30), {4, 4}, {kAny, kAny}},
        // The second set's stage 3 takes a slow vertical push for no impact.
        {"push +z 0.6 g 120 ms", Motion(K::Ring, 0, 0, 0.6, 120), {4, 0}, {kAny, kAny}},
        {"push +x 1.2 g 50 ms without ringing", Motion(K::Pulse, 1.2, 0, 0, 50), {4, 4}, {6, 6}},
        {"door shut: the car rocks sideways", Motion(K::Swing, 0, 0.3, 0.1, 330), {4, 4}, {8, 4}},
        {"noise only", Motion(K::Ring, 0, 0, 0, 50), {kNotDetected, kNotDetected}, {kAny, kAny}},
        {"tilt 5 degrees on x over 2 s", Motion(K::Tilt, 5, 0, 0, 2000), {0, 0}, {kAny, kAny}},
        {"tilt 3 degrees on y over 4 s", Motion(K::Tilt, 0, 3, 0, 4000), {0, 0}, {kAny, kAny}},
        {"tilt 20 degrees on x over 3 s", Motion(K::Tilt, 20, 0, 0, 3000), {0, 0}, {kAny, kAny}},
        {"tilt 2 and 2 degrees over 3 s", Motion(K::Tilt, 2, 2, 0, 3000), {0, 0}, {kAny, kAny}},
    };
    const struct {
        const char* chip;
        char kind;
    } chips[] = {{"BMA253", 1}, {"DA280", 2}, {"MXC6655XA", 2}};
    for (const auto& chip : chips) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(chip.chip) + ": " + c.name);
            Outcome got = Feel(c.motion, chip.chip, chip.kind);
            int k = chip.kind - 1;
            if (c.level[k] == kNotDetected) {
                EXPECT_EQ(got.stage, -1) << "nothing to detect";
            } else if (c.level[k] == 0) {
                EXPECT_EQ(got.stage, AI_STAGE_NO_EVENT);
                EXPECT_EQ(got.level, 1) << "a level-1 notice";
            } else {
                EXPECT_EQ(got.stage, AI_STAGE_EVENT);
                EXPECT_EQ(got.level, c.level[k]);
                if (c.direction[k] != kAny) {
                    EXPECT_EQ(got.direction, c.direction[k]);
                }
            }
        }
    }
}
