/*
 * Scores a window of three-axis samples against decision trees held as text, and works out a
 * direction from the same kind of window. Classify turns the window into named features, walks a
 * stage 1 tree and, depending on kind, a stage 4 tree; feature names are the link between both
 * sides, so a renamed feature must also change in the tree text. Decide works on its own from the
 * raw window and a class given by the caller, and Notice packs its result into integers. The
 * feature code indexes samples up to 399 without a check, so a window needs at least 400 samples.
 */
#include "park_reference.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace ref {

namespace {

// "node field threshold true false", targets as a node number or L<label>.
Tree Parse(const char* text)
{
    Tree tree;
    std::istringstream lines(text);
    std::string line;
    // Leaves are stored as negated labels, so "L2" becomes -2 while "12" stays node 12. The sign
    // alone tells them apart, which is why labels start at 1 and why the root, node 0, can't be a
    // target.
    auto target = [](const std::string& word) { return word[0] == 'L' ? -std::stoi(word.substr(1)) : std::stoi(word); };
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        int node;
        std::string field, yes, no;
        double threshold;
        // A line without all five fields is skipped, which covers the empty line right after the
        // opening of each raw string. A repeated node number would overwrite the earlier entry.
        if (!(words >> node >> field >> threshold >> yes >> no)) continue;
        tree[node] = {field, threshold, target(yes), target(no)};
    }
    return tree;
}

// The root splits on swing, which is 0 or 1: 0 is below 0.5 and leads to node 1, 1 leads to node
// 28. Classify goes on only from leaf 2; leaf 1 ends in result 0.
const char* const kStage1Bma253 = R"(
0 swing 0.5 1 28
1 swing_up_state 0.5 2 23
2 minor_peak_offset 43.5 3 14
3 minor_peak_after 0.000421572 L2 4
4 peak_ratio 5.47076 5 12
5 swing_down_state 0.5 6 10
6 duration 115.5 7 9
7 minor_peak_before 0.212074 L1 8
8 peak_after 0.0705013 L2 L1
9 minor_peak_offset 16.5 L1 L2
10 ms_impact 0.000612638 11 L1
11 ms_window 0.000317208 L2 L1
12 mean_impact 0.0157966 L1 13
13 peak 0.566302 L2 L1
14 ms_window 0.00137913 15 18
15 mean_window 1.6609e-05 L2 16
16 minor_before_after_ratio 17.28 L1 17
17 peak 0.0216953 L2 L1
18 mean_impact 0.0131152 19 L1
19 minor_ms_window 0.00129962 20 L1
20 before_after_ratio 3.76113 21 L1
21 minor_mean_window 0.000135149 L1 22
22 minor_before_after_ratio 0.258338 L1 L2
23 mean_impact 0.00919925 24 27
24 ms_after 0.0014728 25 26
25 peak 0.0228847 L2 L1
26 minor_peak 0.126732 L2 L1
27 ms_before 0.00877868 L1 L2
28 ms_after 0.00152972 29 32
29 ms_window 0.000243207 30 L1
30 before_after_ratio 0.152942 31 L1
31 minor_peak_offset 1.5 L1 L2
32 minor_ms_after 7.59764e-05 L1 33
33 ms_outside 0.000677614 L1 34
34 peak_ratio 1.69952 35 L1
35 mean_window 0.0107493 36 39
36 minor_peak 0.00859324 L1 37
37 minor_slope_angle 0.0112492 38 L2
38 ms_impact 0.00272359 L1 L2
39 peak 0.573108 L1 L2
)";

// Example: swing 0 goes to node 1, swing_up_state 1 to node 24, minor_ms_after 0.0004 to node 27,
// and peak_ratio 1.2 ends at L1.
const char* const kStage1Da280 = R"(
0 swing 0.5 1 29
1 swing_up_state 0.5 2 24
2 minor_peak_offset 43.5 3 15
3 minor_peak_after 0.000331027 L2 4
4 swing_down_state 0.5 5 12
5 peak_ratio 5.47076 6 10
6 duration 115.5 7 9
7 minor_peak_before 0.212251 L1 8
8 peak_after 0.0705013 L2 L1
9 minor_peak_offset 16.5 L1 L2
10 mean_impact 0.0157966 L1 11
11 peak 0.566302 L2 L1
12 ms_impact 0.000612638 13 L1
13 ms_window 0.000317208 14 L1
14 peak 0.0180898 L1 L2
15 ms_window 0.00137913 16 19
16 mean_window 1.6609e-05 L2 17
17 minor_before_after_ratio 16.9789 L1 18
18 peak 0.0216953 L2 L1
19 mean_impact 0.0131152 20 L1
20 minor_ms_window 0.00129962 21 L1
21 minor_before_after_ratio 0.258338 L1 22
22 before_after_ratio 3.76113 23 L1
23 minor_mean_window 0.000135149 L1 L2
24 minor_ms_after 0.000308438 25 27
25 zero_cross 6.5 L1 26
26 ms_window 0.000403532 L1 L2
27 peak_ratio 1.14164 28 L1
28 mean_window 0.011744 L2 L1
29 ms_after 0.00152972 30 34
30 ms_window 0.000243207 31 L1
31 peak_before 0.0605319 32 L1
32 ms_window 0.000137422 L1 33
33 minor_peak_offset 1.5 L1 L2
34 minor_ms_after 7.59764e-05 L1 35
35 ms_outside 0.0006637 L1 36
36 peak_ratio 1.69952 37 L1
37 mean_impact 0.0448736 38 L1
38 rise 64.5 39 L1
39 minor_peak 0.00859324 L1 L2
)";

// Reaches leaf 2 only with a swing and ms_outside below 0.0196177. A NaN ms_outside fails the
// comparison and ends at L1.
const char* const kStage4Da280 = R"(
0 swing 0.5 L1 1
1 ms_outside 0.0196177 L2 L1
)";

double MeanSquare(const std::vector<double>& v, int from, int count)
{
    // NaN marks an empty stretch. It spreads through later arithmetic and makes each "<" in
    // Evaluate false, so such a feature takes the ifFalse branch.
    if (count <= 0) return std::nan("");
    double total = 0;
    for (int k = 0; k < count; k++) total += v[from + k] * v[from + k];
    return total / count;
}

// Unlike MeanSquare this has no guard for an empty range, so count must be positive; AxisFeatures
// passes 400 or duration + 1, which is at least 1.
double Mean(const std::vector<double>& v, int from, int count)
{
    double total = 0;
    for (int k = 0; k < count; k++) total += v[from + k];
    return total / count;
}

// The position written to at is relative to from, and the strict comparison keeps the earliest of
// equal values.
double LargestAbs(const std::vector<double>& v, int from, int count, int* at = nullptr)
{
    // Starting below zero lets a first sample of 0 win, so at is set even when the whole range is
    // zero. An empty range returns 0 and leaves at untouched.
    double best = -1;
    for (int k = 0; k < count; k++) {
        if (std::fabs(v[from + k]) > best) {
            best = std::fabs(v[from + k]);
            if (at != nullptr) *at = k;
        }
    }
    return best < 0 ? 0 : best;
}

// The impact start and end around the peak mark p, with the quiet threshold of the axis.
int Start(const std::vector<double>& v, int p, double quiet, bool scan)
{
    if (scan) {
        int run = 0;
        // Walks back from the peak until nine neighbouring 16-sample windows are still. With
        // windows starting at 80 to 88 still and 89 not, the ninth hit comes at k = 80 and the
        // result is 89, just past the quiet run. A run beginning at p itself gives p + 1.
        for (int k = p; k >= 1; k--) {
            bool still = MeanSquare(v, k, 16) < 4.9e-05 || LargestAbs(v, k, 16) < quiet;
            run = still ? run + 1 : 0;
            if (run == 9) return k + 9;
        }
    }
    // Without a quiet run, the start is the window's first sample if its opening 15 samples carry
    // under 4% of the mean square around the peak, otherwise the sample before p.
    return MeanSquare(v, 0, 15) < 0.04 * MeanSquare(v, p - 7, 16) ? 0 : p - 1;
}

int End(const std::vector<double>& v, int p, double quiet)
{
    int run = 0;
    for (int k = p + 1; k <= 399; k++) {
        // The tested window ends at k and starts at k - 15. Skipping up to 20 matters only for an
        // early peak, with p below 20.
        if (k <= 20) continue;
        bool still = MeanSquare(v, k - 15, 16) < 4.9e-05 || LargestAbs(v, k - 15, 16) < quiet;
        run = still ? run + 1 : 0;
        // Nine still windows ending at 150 to 158 give 151, one past the end of the first of them.
        // The earliest result here is p + 2 and the fallback below gives at least p + 1, so the
        // end lies after p.
        if (run == 9) return k - 7;
    }
    return MeanSquare(v, 384, 15) < 0.09 * MeanSquare(v, p - 7, 16) ? 399 : p + 1;
}

// Run lengths and gap counts for Swing, kept outside it because they carry over from one call to
// the next.
struct Lobes {
    int upPos = 0, upNeg = 0, upGap = 0, downNeg = 0, downPos = 0, downGap = 0;
};

// Looks for a positive lobe followed by a negative one (up) and, in parallel, the mirrored order
// (down); whichever completes first sets swing and clears the other's state. Without a swing both
// states may be 1. The states start at 0 on each call but the counters in lobes do not, so earlier
// calls influence the result.
void Swing(const std::vector<double>& v, Lobes* lobes, const std::string& prefix, Features* out)
{
    int up = 0, down = 0, swing = 0, crossings = 0;
    for (int i = 89; i <= 189 && !swing; i++) {
        double x = v[i];
        bool found = false;
        if (up == 0) {
            // The first lobe needs 8 samples above 0.035, and the sample that ends it moves to the
            // next phase. One miss is tolerated, the second clears the count: 7 hits and two
            // misses start again from zero. Hits do not clear the gap count.
            if (x > 0.035) lobes->upPos++;
            else if (lobes->upPos >= 8) up = 1;
            else if (++lobes->upGap == 2) lobes->upPos = lobes->upGap = 0;
        } else {
            if (x < -0.03) lobes->upNeg++;
            else if (lobes->upNeg >= 6) { swing = 1; down = 0; found = true; }
            else if (++lobes->upGap == 2) lobes->upNeg = lobes->upGap = 0;
        }
        if (found) break;
        if (down == 0) {
            if (x < -0.035) lobes->downNeg++;
            else if (lobes->downNeg >= 8) down = 1;
            else if (++lobes->downGap == 2) lobes->downNeg = lobes->downGap = 0;
        } else {
            if (x > 0.03) lobes->downPos++;
            else if (lobes->downPos >= 6) { swing = 1; up = 0; found = true; }
            else if (++lobes->downGap == 2) lobes->downPos = lobes->downGap = 0;
        }
        if (found) break;
        // Counts sign changes between neighbours from 95 to 118. An exact zero gives product 0 and
        // is not counted, and counting stops once a swing is found.
        if (i >= 95 && i <= 118 && v[i] * v[i + 1] < 0) crossings++;
    }
    (*out)[prefix + "swing"] = swing;
    (*out)[prefix + "zero_cross"] = crossings;
    (*out)[prefix + "swing_up_state"] = up;
    (*out)[prefix + "swing_down_state"] = down;
}

void AxisFeatures(const std::vector<double>& v, bool minor, const std::string& prefix, Features* out)
{
    Features& f = *out;
    int at = 0;
    double peak = LargestAbs(v, 14, 101, &at);
    // The search starts at sample 14, so p is one past the peak's index: a peak at sample 100
    // gives at = 86 and p = 101. It ranges from 15 to 115, which keeps the fixed offsets around p
    // inside the 400 samples.
    int p = at + 15;
    // A float literal widened to double is not the same number as the double literal. The main
    // axis uses 0.032 for the start and 0.032f for the end, so unifying them can move an edge for
    // samples right at the limit.
    double quiet = minor ? static_cast<double>(0.013f) : 0.032;
    int s = Start(v, p, quiet, minor ? 400 - p > 20 : 399 - p > 20);
    int e = End(v, p, minor ? static_cast<double>(0.013f) : static_cast<double>(0.032f));
    int rise = p - s, fall = e - p, duration = rise + fall;
    f[prefix + "peak"] = peak;
    f[prefix + "rise"] = rise;
    f[prefix + "fall"] = fall;
    f[prefix + "duration"] = duration;
    // End returns at least p + 1, so fall is at least 1 and the division is defined.
    f[prefix + "slope_angle"] = std::fabs(std::atan(peak / fall)) / 0.0174532;
    f[prefix + "ms_peak"] = MeanSquare(v, p - 7, 16);
    f[prefix + "ms_impact"] = MeanSquare(v, s, duration + 1);
    f[prefix + "ms_window"] = MeanSquare(v, 0, 400);
    double before = MeanSquare(v, 0, p - 2);
    double after = MeanSquare(v, p + 3, 48);
    f[prefix + "ms_before"] = before;
    f[prefix + "ms_after"] = after;
    // Joins samples 0 to p - 3 with p + 3 to e, leaving out the peak. If e is below p + 3 the
    // second stretch is empty and the feature becomes NaN.
    f[prefix + "ms_outside"] = ((p - 2) * before + (e - p - 2) * MeanSquare(v, p + 3, e - p - 2)) / (e - 5);
    double pb = LargestAbs(v, p - 6, 5), pa = LargestAbs(v, p + 2, 5);
    f[prefix + "peak_before"] = pb;
    f[prefix + "peak_after"] = pa;
    f[prefix + "peak_side"] = std::max(pb, pa);
    f[prefix + "mean_window"] = std::fabs(Mean(v, 0, 400));
    f[prefix + "mean_impact"] = std::fabs(Mean(v, s, duration + 1));
    f[prefix + "peak_offset"] = std::abs(p - 100);
    f[prefix + "before_after_ratio"] = before / after;
    f[prefix + "peak_ratio"] = peak / std::max(pb, pa);
}

// The recursion of the second-order low-pass with the listed coefficients.
std::vector<double> Filter(const std::vector<double>& x, int cutoff)
{
    const double c10[5] = {0.063964384855588, 0.127928769711176, 0.063964384855588, -1.168260667193264,
                           0.424118206615616};
    const double c30[5] = {0.275761796426527, 0.551523592853054, 0.275761796426527, -0.06937666530857,
                           0.172423851014678};
    const double* c = cutoff == 30 ? c30 : c10;
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); i++)
        y[i] = i < 2 ? x[i] : c[0] * x[i] + c[1] * x[i - 1] + c[2] * x[i - 2] - c[3] * y[i - 1] - c[4] * y[i - 2];
    return y;
}

}  // namespace

// Parsed on the first call and kept, so the returned reference stays valid for later calls.
const Tree& Stage1Bma253()
{
    static const Tree tree = Parse(kStage1Bma253);
    return tree;
}

const Tree& Stage1Da280()
{
    static const Tree tree = Parse(kStage1Da280);
    return tree;
}

const Tree& Stage4Da280()
{
    static const Tree tree = Parse(kStage4Da280);
    return tree;
}

// Lists the root-to-leaf routes depth first, true branch before false. The stage 4 tree gives
// three: node 0 true to label 1; node 0 false, node 1 true to label 2; both false to label 1.
std::vector<Path> Paths(const Tree& tree)
{
    std::vector<Path> paths;
    std::function<void(int, std::vector<Step>)> walk = [&](int node, std::vector<Step> steps) {
        const Node& n = tree.at(node);
        for (bool taken : {true, false}) {
            // Each branch extends its own copy, so steps of one side don't leak into its sibling.
            std::vector<Step> next = steps;
            next.push_back({node, taken});
            int target = taken ? n.ifTrue : n.ifFalse;
            if (target < 0) {
                paths.push_back({next, -target});
            } else {
                walk(target, next);
            }
        }
    };
    walk(0, {});
    return paths;
}

Features ComputeFeatures(const Window& window)
{
    std::vector<double> axes[3];
    for (int a = 0; a < 3; a++)
        for (const auto& s : window) axes[a].push_back(s[a]);
    double ms[3];
    for (int a = 0; a < 3; a++) ms[a] = MeanSquare(axes[a], 0, 400);
    // The main axis has the largest mean square. On ties index 2 wins, and index 0 wins over 1:
    // {0.2, 0.5, 0.5} picks 1 first, then 2, leaving 1 as the minor axis.
    int main = 0;
    if (ms[0] < ms[1]) main = 1;
    if (ms[2] >= ms[main]) main = 2;
    int a = (main + 1) % 3, b = (main + 2) % 3;   // the other two, in axis order
    if (a > b) std::swap(a, b);
    // A tie goes to the higher index, which depends on the swap above.
    int minor = ms[a] > ms[b] ? a : b;
    Features f;
    f["main_ms"] = ms[main];
    AxisFeatures(axes[main], false, "", &f);
    AxisFeatures(axes[minor], true, "minor_", &f);
    // One Lobes serves both calls, so the minor axis continues from the counts the main axis left.
    // Swapping the calls or giving each its own Lobes changes the minor swing features.
    Lobes lobes;
    Swing(axes[main], &lobes, "", &f);
    Swing(axes[minor], &lobes, "minor_", &f);
    f["minor_zero_cross_copy"] = f["minor_zero_cross"];
    f["main_axis"] = main + 1;
    f["minor_axis"] = minor + 1;
    return f;
}

int Evaluate(const Tree& tree, const Features& features)
{
    int node = 0;
    for (;;) {
        const Node& n = tree.at(node);
        // The comparison is strict, so a value equal to the threshold takes the false branch, as
        // does NaN.
        int target = features.at(n.field) < n.threshold ? n.ifTrue : n.ifFalse;
        if (target < 0) return -target;
        node = target;
    }
}

// Returns 5, 4 or 0. Kind 1 uses the Bma253 tree and needs no fourth stage; other kinds use the
// Da280 trees and must reach leaf 2 in both.
int Classify(const Window& window, int kind, Features* features)
{
    Features f = ComputeFeatures(window);
    // Copied out before the early return, so the caller gets the features for result 5 as well.
    if (features != nullptr) *features = f;
    if (f["main_ms"] > 1.3) return 5;
    int first = Evaluate(kind == 1 ? Stage1Bma253() : Stage1Da280(), f);
    if (first != 2) return 0;
    int fourth = kind == 1 ? 2 : Evaluate(Stage4Da280(), f);
    return fourth == 2 ? 4 : 0;
}

// Finds the first lobe on each filtered axis, turns the first two axes into an angle and a
// direction code, and rates the result. Classes 2 and 3 use the 30 filter and the lobe's peak
// value; others use the 10 filter and the lobe's sum.
Direction Decide(const Window& window, int accidentClass, int kind, const double deviation[3])
{
    int cutoff = accidentClass == 2 || accidentClass == 3 ? 30 : 10;
    double onset = 2.0;
    if (kind == 1 && accidentClass == 3) onset = 1.2;
    if (kind == 2) onset = accidentClass == 2 ? 1.5 : (accidentClass == 3 ? 1.2 : 2.8);
    const double noise = 0.003;
    const int n = static_cast<int>(window.size());

    Direction d;
    for (int i = 0; i < n; i++) {
        double m = std::sqrt(window[i][0] * window[i][0] + window[i][1] * window[i][1] + window[i][2] * window[i][2]);
        if (m > d.magPeak) {
            d.magPeak = m;
            d.magPeakIndex = i;
        }
    }
    for (int a = 0; a < 3; a++) {
        std::vector<double> x;
        for (const auto& s : window) x.push_back(s[a]);
        std::vector<double> f = Filter(x, cutoff);
        double top = 0;
        for (double v : f) top = std::max(top, std::fabs(v));
        double t = std::max(deviation[a], noise);
        // An onset must exceed both the noise limit and a tenth of the axis maximum. For kind 2,
        // class 4, deviation 0.001 and top 0.5, the limits are 2.8 * 0.003 = 0.0084 and 0.05, so
        // 0.05 decides.
        double share = (a == 0 ? static_cast<double>(0.1f) : 0.1) * top;
        int start = -1;
        for (int i = 0; i < n; i++)
            if (std::fabs(f[i]) > onset * t && std::fabs(f[i]) > share) {
                start = i;
                break;
            }
        int best = 0;
        double bestValue = 0, sum = 0;
        for (int i = start; start >= 0 && i < n; i++) {
            // The sum keeps the lobe's sign, so a negative product means the signal has crossed
            // zero and the lobe is over. With no onset the loop doesn't run and index, value and
            // sum stay 0.
            if (sum * f[i] < 0) break;
            sum += f[i];
            if (std::fabs(f[i]) > std::fabs(f[best])) {
                best = i;
                bestValue = f[i];
            }
        }
        d.lobeIndex[a] = best;
        d.lobeValue[a] = bestValue;
        d.lobeSum[a] = sum;
    }
    const double* v = accidentClass == 2 || accidentClass == 3 ? d.lobeValue : d.lobeSum;
    // Both components are negated, so the angle points against the measured lobe: v = (0, -1)
    // gives 90 degrees.
    double theta = std::atan2(-v[1], -v[0]);
    double deg = theta * 180.0 / M_PI;
    d.angleDegrees = deg;
    double total = std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
    if (total == 0) {
        d.position[0] = 0;
        d.position[1] = 0;
        d.position[2] = 100;
    } else {
        for (int a = 0; a < 3; a++) d.position[a] = static_cast<int>(std::fabs(v[a]) / total * 100);
        // Truncation can leave the shares short of 100, and the third takes the remainder: equal
        // parts give 33, 33, 34.
        int rest = 100 - d.position[0] - d.position[1] - d.position[2];
        if (rest > 0) d.position[2] += rest;
    }
    // Codes and their reference angles and widths in degrees.
    double reference = 0, width = 1;
    if (accidentClass == 2) {
        if (deg > 0 && deg < 180) { d.direction = 4; reference = 90; width = 90; }
        else if (deg < 0 && deg > -180) { d.direction = 8; reference = -90; width = 180; }
        else d.direction = std::fabs(deg) < 1 ? 2 : 6;
    } else {
        struct { int code; double from, to, reference, width; } sectors[] = {
            {1, -65, -20, -42.5, 22.5}, {2, -20, 20, 0, 20},      {3, 20, 65, 42.5, 22.5},
            {4, 65, 115, 90, 25},       {5, 115, 160, 137.5, 22.5}, {7, -160, -115, -137.5, 22.5},
            {8, -115, -65, -90, 25},
        };
        // Code 6 is the default because its range wraps around 180 and fits no single from-to
        // pair. The reference follows the sign of the angle, so 170 and -170 are both 10 degrees
        // off.
        d.direction = 6;
        reference = deg >= 0 ? 180 : -180;
        width = 20;
        for (const auto& s : sectors)
            if (deg >= s.from && deg < s.to) {
                d.direction = s.code;
                reference = s.reference;
                width = s.width;
            }
    }
    double cDir = (accidentClass == 2 && d.direction != 4 && d.direction != 8) ? 0
                                                                                : 1 - std::fabs(deg - reference) / width;
    double squares = 0;
    for (int a = 0; a < 3; a++) {
        // Index 0 is read as no lobe and counts as half the window, 2.0 for 400 samples.
        double dt = d.lobeIndex[a] == 0 ? (n / 100.0) / 2 : (d.magPeakIndex - d.lobeIndex[a]) / 100.0;
        squares += dt * dt;
    }
    double cTime = std::min(1.0, 1 - std::sqrt(squares) / n / 100.0);
    double lobe = std::sqrt(d.lobeValue[0] * d.lobeValue[0] + d.lobeValue[1] * d.lobeValue[1] +
                            d.lobeValue[2] * d.lobeValue[2]);
    double cAmp = std::min(1.0, lobe / d.magPeak);
    double cMag = std::min(1.0, 1 - std::exp(-20 * lobe));
    // The weights 1/7, 3/7 and 3/7 add up to 1, and cMag scales the whole: with no lobe it is 0
    // and so is the confidence, while a lobe of 0.2 gives about 0.98.
    d.confidence = (cTime / 7 + 3 * cAmp / 7 + 3 * cDir / 7) * cMag;
    return d;
}

std::array<int, 7> Notice(const Direction& d)
{
    // Strength is the percentage of 0.7, held to 1 to 100: a magPeak of 0.35 gives 50 and level 3.
    int strength = std::clamp(static_cast<int>(d.magPeak / 0.7 * 100), 1, 100);
    int level = strength <= 30 ? 2 : (strength <= 70 ? 3 : 4);
    return {level, static_cast<int>(d.confidence * 100), d.direction, strength, d.position[0], d.position[1],
            d.position[2]};
}

}  // namespace ref
