/*
 * Turns batches of raw three-axis accelerometer samples into parking-impact notices. Each
 * AI_Processing call scales one batch into a sample ring, refreshes the rest offsets when the
 * signal is still, and compares batch activity to spot a first disturbance. Once enough later
 * samples are in, the last window is sorted into an accident type, and a real event also gets
 * direction, confidence and strength. The verdict is then held back while activity before and
 * after is compared, and published at the end of that hold. All state sits in file-level statics
 * without a lock, so calls must not overlap, and batches must arrive in time order.
 */
#include "park_analysis.h"

#include <cmath>
#include <cstring>
#include <limits>

#define AI_CALIB_SAMPLES 200
// The oldest 100 samples of the window are passed over, so calibration reads window samples 100 to
// 299.
#define AI_CALIB_SKIP 100
// In scaled units. One raw count is 1/256, so each axis must stay within 3.84 counts of its mean.
#define AI_CALIB_LIMIT 0.015f
// Steps spent waiting after a first detection, so that the window also takes in what follows the
// disturbance.
#define AI_WAIT_BATCHES 29
// Detection steps after which the offsets are measured afresh.
#define AI_CALIB_STEPS 50
// Enough for three groups of ten sums: two become the reference from before the event, the newest
// is left out.
#define AI_SUM_LAG 30

// Samples of the 800-sample ring, the window tail (oldest of the last 400) and
// the batch tail (oldest of the last 10).
typedef struct {
    // Next slot to write; the newest sample is the one before it.
    uint16_t head;
    uint16_t windowTail;
    uint16_t batchTail;
    // Points at rows of x, y, z.
    double (*buff)[3];
    uint16_t size;
} ACC_RAW_BUFF;

// Ring of batch activity sums; the tail lags the head by at most 30.
typedef struct {
    uint16_t head;
    uint16_t tail;
    double* buff;
    uint16_t size;
} ACC_SUM_BUFF;

static double acc_raw_buff[AI_RAW_BUFF_SIZE][3];
static ACC_RAW_BUFF stAccRawBuff = {0, 0, 0, acc_raw_buff, AI_RAW_BUFF_SIZE};
static ACC_RAW_BUFF* pstAccRawBuff = &stAccRawBuff;
static double acc_sum_buff[AI_SUM_BUFF_SIZE];
static ACC_SUM_BUFF stAccSumBuff = {0, 0, acc_sum_buff, AI_SUM_BUFF_SIZE};
static ACC_SUM_BUFF* pstAccSumBuff = &stAccSumBuff;
// Two flags with different lives: calibrated is dropped to ask for a new measurement, while valid
// stays set until AI_Reset. Detection therefore keeps running on the previous offsets while a new
// calibration is still being tried.
static ACC_CALIB stCalib;
static ACC_CALIB* pstCalib = &stCalib;

static double AccData_xyz[AI_BATCH_SIZE][3];
// Activity sums of the five latest examined batches, oldest first.
static double AccWindows[5];
static int WindowIdx;
// Set once all five slots are filled; from then on each new sum shifts the others down.
static unsigned char WindowUpdate;
static unsigned char First_detection;
static uint16_t cntAfterFirstDetect;
static uint16_t cntAfterLastCalib;
static double PreSum[2];
static double AftSum[2];
// 1 while batches go to detection, 0 while a verdict is being held back.
static unsigned char FlagDataBuff = 1;
// Steps into the hold; 0 means no hold is running.
static uint16_t cntFlagBuff;
// The stage the hold will finally return; the check late in the hold may change it.
static unsigned char BuffStatusFlag;
static unsigned char accident_type;

static double target_acc[AI_WINDOW_SIZE][3];
static double acc_x_raw_buf[AI_WINDOW_SIZE];
static double acc_y_raw_buf[AI_WINDOW_SIZE];
static double acc_z_raw_buf[AI_WINDOW_SIZE];
// Main-axis copy that getImpactStart and getImpactEnd read. process_eventdetect must have filled
// it, and the minor copy below, before those are called.
static double acc_raw_buf[AI_WINDOW_SIZE];
static double acc_raw_buf_minor[AI_WINDOW_SIZE];
static IMPACT_FEATURE feat;
static DIR_DECISION stDirDecision;
// The notice waiting for the hold to end. It is back in its resting state between events, so a "no
// event" verdict publishes a resting notice.
static signed char AI_Temp[AI_NOTICE_SIZE] = {1, 0, 0, 0, 0, 0, 0};
// Cleared at the start of each AI_Processing call, so a published notice can be read only until
// the next one.
signed char AI_Notice[AI_NOTICE_SIZE] = {1, 0, 0, 0, 0, 0, 0};

// Work arrays of the direction analysis: three copies of the input axes and
// three filtered axes.
static double dirInput[3][AI_WINDOW_SIZE];
static double dirFiltered[3][AI_WINDOW_SIZE];

// Swing detector counts, carried from the main-axis pass into the minor one.
typedef struct {
    int upPositive;
    int upNegative;
    int upGap;
    int downNegative;
    int downPositive;
    int downGap;
} SWING_COUNTS;

static const double kDirA = 0.3490658503988659;            // 20 degrees
static const double kDirB = 1.1344640137963142;            // 65 degrees
static const double kDegree = 0.0174532;

// Order is b0, b1, b2, a0, a1, a2. Both tables have unit gain for a constant input: here 4 x
// 0.063964 = 0.25586, the same as 1 - 1.16826 + 0.42412.
static const double kLowPass10[6] = {0.063964384855588, 0.127928769711176, 0.063964384855588,
                                     1.0, -1.168260667193264, 0.424118206615616};
static const double kLowPass30[6] = {0.275761796426527, 0.551523592853054, 0.275761796426527,
                                     1.0, -0.06937666530857, 0.172423851014678};

// Level 1 is the resting level; AI_MakeNotice writes 2 to 4 for events.
static void NoticeClear(signed char* notice)
{
    memset(notice, 0, AI_NOTICE_SIZE);
    notice[AI_NOTICE_LEVEL] = 1;
}

static uint16_t increase_point_value(uint16_t value, uint16_t size)
{
    value++;
    return value >= size ? 0 : value;
}

// Adding size keeps the difference from going negative after a wrap: tail 795, head 5, size 800
// gives 10. Equal positions count as empty, so a ring can hold at most size - 1 entries.
static int RingCount(uint16_t tail, uint16_t head, uint16_t size)
{
    return (head + size - tail) % size;
}

// A double turned into a byte value; what is not a number counts as 0.
static int ToInt(double value, int low, int high)
{
    if (!(value == value)) return 0;
    // Limits are applied before the cast because converting a double that does not fit an int is
    // undefined. Values in between lose their fraction.
    if (value <= low) return low;
    if (value >= high) return high;
    return static_cast<int>(value);
}

/* Statistics */

double getMS(const double* v, int start, int n)
{
    // An empty run gives not-a-number instead of 0. Every ordered comparison with it is false, and
    // it carries through later arithmetic.
    if (n <= 0) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (int k = start; k < start + n; k++) sum += v[k] * v[k];
    return sum / n;
}

double getAverage(const double* v, int start, int n)
{
    if (n <= 0) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (int k = start; k < start + n; k++) sum += v[k];
    return sum / n;
}

double getRMS(const double* v, int start, int n)
{
    return std::sqrt(getMS(v, start, n));
}

double getAbsMax(const double* v, int start, int n)
{
    double best = 0.0;
    for (int k = start; k < start + n; k++)
        if (std::fabs(v[k]) > best) best = std::fabs(v[k]);
    return best;
}

// The index counts from start, not from v[0], and the first of several equal peaks wins. An empty
// run gives 0.
double getAbsMaxIdx(const double* v, int start, int n)
{
    double best = -1.0;
    int index = 0;
    for (int k = start; k < start + n; k++) {
        if (std::fabs(v[k]) > best) {
            best = std::fabs(v[k]);
            index = k - start;
        }
    }
    return static_cast<double>(index);
}

int getMaxInt(const int* v, int start, int n)
{
    int best = n > 0 ? v[start] : 0;
    for (int k = start; k < start + n; k++)
        if (v[k] > best) best = v[k];
    return best;
}

/* Scaling, buffering and calibration */

static void Acc_Scaling_Buffering(float samples[AI_BATCH_SIZE][3], char kind)
{
    for (int i = 0; i < AI_BATCH_SIZE; i++) {
        double scaled[3];
        for (int a = 0; a < 3; a++) {
            double value = samples[i][a];
            // For example 3840 becomes -256, which scales to -1.0.
            if (value > 2047) value -= 4096;   // a raw 12-bit two's-complement value
            scaled[a] = value / 256.0;
        }
        // Kind 2 has its y axis reversed, so everything after this point sees one orientation.
        if (kind == 2) scaled[1] = -scaled[1];
        ACC_RAW_BUFF* ring = pstAccRawBuff;
        for (int a = 0; a < 3; a++) ring->buff[ring->head][a] = scaled[a];
        ring->head = increase_point_value(ring->head, ring->size);
        if (RingCount(ring->batchTail, ring->head, ring->size) > AI_BATCH_SIZE)
            ring->batchTail = increase_point_value(ring->batchTail, ring->size);
        if (RingCount(ring->windowTail, ring->head, ring->size) > AI_WINDOW_SIZE)
            ring->windowTail = increase_point_value(ring->windowTail, ring->size);
    }
}

// Takes the mean of a middle stretch of the window as the rest offset, but only if the signal was
// still there. A failed try leaves the old offsets and flags alone, and AI_Processing tries again
// on the next step.
static void Acc_Calibration()
{
    ACC_RAW_BUFF* ring = pstAccRawBuff;
    // A window that is not full yet has no 400 samples to choose from.
    if (RingCount(ring->windowTail, ring->head, ring->size) < AI_WINDOW_SIZE) return;
    double mean[3] = {0.0, 0.0, 0.0};
    uint16_t first = static_cast<uint16_t>((ring->windowTail + AI_CALIB_SKIP) % ring->size);
    uint16_t at = first;
    for (int i = 0; i < AI_CALIB_SAMPLES; i++) {
        for (int a = 0; a < 3; a++) mean[a] += ring->buff[at][a];
        at = increase_point_value(at, ring->size);
    }
    for (int a = 0; a < 3; a++) mean[a] /= AI_CALIB_SAMPLES;
    double deviation[3] = {0.0, 0.0, 0.0};
    at = first;
    for (int i = 0; i < AI_CALIB_SAMPLES; i++) {
        for (int a = 0; a < 3; a++) {
            double d = std::fabs(ring->buff[at][a] - mean[a]);
            if (d > deviation[a]) deviation[a] = d;
        }
        at = increase_point_value(at, ring->size);
    }
    // One restless axis rejects the whole measurement, so offsets of different moments are never
    // mixed. The negated test also rejects not-a-number.
    for (int a = 0; a < 3; a++)
        if (!(deviation[a] < static_cast<double>(AI_CALIB_LIMIT))) return;
    for (int a = 0; a < 3; a++) {
        pstCalib->offset[a] = mean[a];
        pstCalib->deviation[a] = deviation[a];
    }
    pstCalib->calibrated = 1;
    pstCalib->valid = 1;
}

// The counter restarts in AI_Processing on each step that finds calibrated at 0, so this counts
// steps since the last success. Only calibrated is dropped; valid stays, and detection goes on.
static void CheckCalibration()
{
    cntAfterLastCalib++;
    if (cntAfterLastCalib > AI_CALIB_STEPS) pstCalib->calibrated = 0;
}

// Activity of the last batch: the distances of its samples from the offsets.
static double Acc_Sumation()
{
    ACC_RAW_BUFF* ring = pstAccRawBuff;
    double sum = 0.0;
    uint16_t at = ring->head;
    for (int i = 0; i < AI_BATCH_SIZE; i++) {
        // The head is the next free slot, so the walk steps back before reading, and from slot 0
        // it goes to the last slot.
        at = at == 0 ? static_cast<uint16_t>(ring->size - 1) : static_cast<uint16_t>(at - 1);
        double dx = ring->buff[at][0] - pstCalib->offset[0];
        double dy = ring->buff[at][1] - pstCalib->offset[1];
        double dz = ring->buff[at][2] - pstCalib->offset[2];
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return sum;
}

/* First detection */

static void Data_Accumulate()
{
    ACC_RAW_BUFF* ring = pstAccRawBuff;
    uint16_t at = ring->batchTail;
    for (int i = 0; i < AI_BATCH_SIZE; i++) {
        for (int a = 0; a < 3; a++) AccData_xyz[i][a] = ring->buff[at][a] - pstCalib->offset[a];
        at = increase_point_value(at, ring->size);
    }
}

// Fires when the newest batch is both above the threshold and livelier than the one before it. The
// first four calls only fill the slots and return 0.
static unsigned char First_Detection(char kind)
{
    if (WindowUpdate) {
        for (int k = 1; k < 5; k++) AccWindows[k - 1] = AccWindows[k];
        WindowIdx = 4;
    }
    double sum = 0.0;
    for (int i = 0; i < AI_BATCH_SIZE; i++)
        sum += std::sqrt(AccData_xyz[i][0] * AccData_xyz[i][0] + AccData_xyz[i][1] * AccData_xyz[i][1] +
                         AccData_xyz[i][2] * AccData_xyz[i][2]);
    AccWindows[WindowIdx] = sum;
    WindowIdx++;
    if (WindowIdx > 4) WindowUpdate = 1;
    if (WindowIdx <= 4) return 0;
    // A sum over ten sample magnitudes: 0.1 means an average of 0.01 per sample.
    double threshold = kind == 1 ? 0.1 : 0.2;
    return AccWindows[4] > threshold && AccWindows[4] > AccWindows[3] ? 1 : 0;
}

static unsigned char processing(char kind)
{
    Data_Accumulate();
    return First_Detection(kind);
}

/* Impact boundaries */

static int QuietWindow(const double* v, int k, double threshold)
{
    // 4.9e-05 is the square of 0.007, so a window is quiet when its RMS is below 0.007 or when no
    // sample in it reaches the threshold.
    return getMS(v, k, 16) < 4.9e-05 || getAbsMax(v, k, 16) < threshold;
}

// Walks back from p until nine neighbouring windows in a row are quiet and returns the position
// just after that run. With windows 60 down to 52 quiet the result is 61.
static int ImpactStart(const double* v, int p, double threshold, int scan)
{
    if (scan) {
        int quiet = 0;
        for (int k = p; k >= 1; k--) {
            if (QuietWindow(v, k, threshold)) {
                quiet++;
                if (quiet == 9) return k + 9;
            } else {
                quiet = 0;
            }
        }
    }
    // No quiet run was found. If the first samples carry under 4% of the energy around p the
    // impact is taken to span from 0, otherwise it starts right beside p.
    return getMS(v, 0, 15) < 0.04 * getMS(v, p - 7, 16) ? 0 : p - 1;
}

// Mirror of ImpactStart with windows that end at k. If those ending at 150 to 158 are quiet, the
// result is 151. The result is above p in each case, which AxisFeatures relies on when it divides
// by the fall.
static int ImpactEnd(const double* v, int p, double threshold)
{
    int quiet = 0;
    for (int k = p + 1; k <= AI_WINDOW_SIZE - 1; k++) {
        // Keeps the window start k - 15 inside the array.
        if (k <= 20) continue;
        if (QuietWindow(v, k - 15, threshold)) {
            quiet++;
            if (quiet == 9) return k - 7;
        } else {
            quiet = 0;
        }
    }
    return getMS(v, 384, 15) < 0.09 * getMS(v, p - 7, 16) ? AI_WINDOW_SIZE - 1 : p + 1;
}

int getImpactStart(int p)
{
    return ImpactStart(acc_raw_buf, p, 0.032, 399 - p > 20);
}

int getImpactEnd(int p)
{
    return ImpactEnd(acc_raw_buf, p, static_cast<double>(0.032f));
}

int getImpactStartMinor(int p)
{
    return ImpactStart(acc_raw_buf_minor, p, static_cast<double>(0.013f), 400 - p > 20);
}

int getImpactEndMinor(int p)
{
    return ImpactEnd(acc_raw_buf_minor, p, static_cast<double>(0.013f));
}

/* Classification */

// One swing search over i = 89..189, with the zero crossings of 95..118.
static void SwingSearch(const double* v, SWING_COUNTS* counts, int* swing, int* zeroCross, int* upState,
                        int* downState)
{
    *swing = 0;
    *zeroCross = 0;
    *upState = 0;
    *downState = 0;
    // Two detectors run side by side: one wants at least 8 samples above 0.035 and then at least 6
    // below -0.03, the other the same with signs reversed. A phase is accepted on the first sample
    // that fails its level after enough hits. Before that, a second miss clears the count; misses
    // need not be adjacent, since a hit does not reset the gap.
    for (int i = 89; i <= 189; i++) {
        double x = v[i];
        if (*upState == 0) {
            if (x > 0.035) {
                counts->upPositive++;
            } else if (counts->upPositive >= 8) {
                *upState = 1;
            } else if (++counts->upGap >= 2) {
                counts->upPositive = 0;
                counts->upGap = 0;
            }
        } else {
            if (x < -0.03) {
                counts->upNegative++;
            } else if (counts->upNegative >= 6) {
                *swing = 1;
                *downState = 0;
                // Leaving here also ends the zero-crossing count, so after a swing it covers only
                // the samples seen so far.
                return;
            } else if (++counts->upGap >= 2) {
                counts->upNegative = 0;
                counts->upGap = 0;
            }
        }
        if (*downState == 0) {
            if (x < -0.035) {
                counts->downNegative++;
            } else if (counts->downNegative >= 8) {
                *downState = 1;
            } else if (++counts->downGap >= 2) {
                counts->downNegative = 0;
                counts->downGap = 0;
            }
        } else {
            if (x > 0.03) {
                counts->downPositive++;
            } else if (counts->downPositive >= 6) {
                *swing = 1;
                *upState = 0;
                return;
            } else if (++counts->downGap >= 2) {
                counts->downPositive = 0;
                counts->downGap = 0;
            }
        }
        if (i >= 95 && i <= 118 && v[i] * v[i + 1] < 0) (*zeroCross)++;
    }
}

// The features of one axis; `minor` picks the minor-axis boundaries.
typedef struct {
    double peak;
    int rise, fall, duration;
    double slope_angle, ms_peak, ms_impact, ms_window, ms_before, ms_after, ms_outside;
    double peak_before, peak_after, peak_side, mean_window, mean_impact, peak_offset;
    double before_after_ratio, peak_ratio;
} AXIS_FEATURES;

// Finds the peak, asks for the impact boundaries around it, then measures energy and averages over
// stretches placed relative to them. The boundary helpers read the global copies, so v must be
// acc_raw_buf when minor is 0 and acc_raw_buf_minor when it is 1.
static void AxisFeatures(const double* v, int minor, AXIS_FEATURES* out)
{
    out->peak = getAbsMax(v, 14, 101);
    // p is one more than the array index of the peak: a peak at v[100] gives 86 + 15 = 101. It
    // lies between 15 and 115, which keeps the fixed stretches below inside the window.
    int p = static_cast<int>(getAbsMaxIdx(v, 14, 101)) + 15;
    int s = minor ? getImpactStartMinor(p) : getImpactStart(p);
    int e = minor ? getImpactEndMinor(p) : getImpactEnd(p);
    out->rise = p - s;
    out->fall = e - p;
    out->duration = out->rise + out->fall;
    // The fall is at least 1 because the end always lies after p.
    out->slope_angle = std::fabs(std::atan(out->peak / out->fall)) / kDegree;
    out->ms_peak = getMS(v, p - 7, 16);
    // The + 1 makes the stretch include both s and e.
    out->ms_impact = getMS(v, s, out->duration + 1);
    out->ms_window = getMS(v, 0, AI_WINDOW_SIZE);
    out->ms_before = getMS(v, 0, p - 2);
    out->ms_after = getMS(v, p + 3, 48);
    out->ms_outside = ((p - 2) * out->ms_before + (e - p - 2) * getMS(v, p + 3, e - p - 2)) / (e - 5);
    out->peak_before = getAbsMax(v, p - 6, 5);
    out->peak_after = getAbsMax(v, p + 2, 5);
    out->peak_side = out->peak_before > out->peak_after ? out->peak_before : out->peak_after;
    out->mean_window = std::fabs(getAverage(v, 0, AI_WINDOW_SIZE));
    out->mean_impact = std::fabs(getAverage(v, s, out->duration + 1));
    // With the wait used by AI_Processing, a disturbance is expected near sample 100.
    out->peak_offset = std::abs(p - 100);
    out->before_after_ratio = out->ms_before / out->ms_after;
    out->peak_ratio = out->peak / out->peak_side;
}

// Returns 1 for no event and 2 to 5 for accident types. The axis with the most energy is the main
// one, the runner-up the minor one, and their features go through a chain of decision trees. The
// window must already have the rest offsets removed.
int process_eventdetect(double window[AI_WINDOW_SIZE][3], char kind)
{
    for (int i = 0; i < AI_WINDOW_SIZE; i++) {
        acc_x_raw_buf[i] = window[i][0];
        acc_y_raw_buf[i] = window[i][1];
        acc_z_raw_buf[i] = window[i][2];
    }
    double ms[3] = {getMS(acc_x_raw_buf, 0, AI_WINDOW_SIZE), getMS(acc_y_raw_buf, 0, AI_WINDOW_SIZE),
                    getMS(acc_z_raw_buf, 0, AI_WINDOW_SIZE)};
    const double* axes[3] = {acc_x_raw_buf, acc_y_raw_buf, acc_z_raw_buf};
    int mainAxis = 0;
    double best = ms[0];
    // On equal energy x wins over y, and z wins over both. Energies 0.2, 0.5, 0.1 make y the main
    // and x the minor axis.
    if (ms[0] < ms[1]) {
        mainAxis = 1;
        best = ms[1];
    }
    if (ms[2] >= best) mainAxis = 2;
    int minorAxis;
    switch (mainAxis) {
    case 0: minorAxis = ms[1] > ms[2] ? 1 : 2; break;
    case 1: minorAxis = ms[0] > ms[2] ? 0 : 2; break;
    default: minorAxis = ms[0] > ms[1] ? 0 : 1; break;
    }
    memcpy(acc_raw_buf, axes[mainAxis], sizeof(acc_raw_buf));
    memcpy(acc_raw_buf_minor, axes[minorAxis], sizeof(acc_raw_buf_minor));
    // A very strong signal needs no trees. feat is not refreshed on this path and still describes
    // an earlier window.
    if (ms[mainAxis] > 1.3) return 5;

    AXIS_FEATURES main;
    AXIS_FEATURES minor;
    AxisFeatures(acc_raw_buf, 0, &main);
    AxisFeatures(acc_raw_buf_minor, 1, &minor);
    // One set of counts serves both passes, so the main axis has to go first. If it left
    // upPositive at 8 or more, the first minor sample not above 0.035 already completes that
    // phase.
    SWING_COUNTS counts = {0, 0, 0, 0, 0, 0};
    SwingSearch(acc_raw_buf, &counts, &feat.swing, &feat.zero_cross, &feat.swing_up_state, &feat.swing_down_state);
    SwingSearch(acc_raw_buf_minor, &counts, &feat.minor_swing, &feat.minor_zero_cross, &feat.minor_swing_up_state,
                &feat.minor_swing_down_state);

    feat.peak = main.peak;
    feat.rise = main.rise;
    feat.fall = main.fall;
    feat.duration = main.duration;
    feat.slope_angle = main.slope_angle;
    feat.ms_peak = main.ms_peak;
    feat.ms_impact = main.ms_impact;
    feat.ms_window = main.ms_window;
    feat.ms_before = main.ms_before;
    feat.ms_after = main.ms_after;
    feat.ms_outside = main.ms_outside;
    feat.peak_before = main.peak_before;
    feat.peak_after = main.peak_after;
    feat.peak_side = main.peak_side;
    feat.mean_window = main.mean_window;
    feat.mean_impact = main.mean_impact;
    feat.peak_offset = main.peak_offset;
    feat.before_after_ratio = main.before_after_ratio;
    feat.peak_ratio = main.peak_ratio;
    feat.minor_peak = minor.peak;
    feat.minor_rise = minor.rise;
    feat.minor_fall = minor.fall;
    feat.minor_duration = minor.duration;
    feat.minor_slope_angle = minor.slope_angle;
    feat.minor_ms_peak = minor.ms_peak;
    feat.minor_ms_impact = minor.ms_impact;
    feat.minor_ms_window = minor.ms_window;
    feat.minor_ms_before = minor.ms_before;
    feat.minor_ms_after = minor.ms_after;
    feat.minor_ms_outside = minor.ms_outside;
    feat.minor_peak_before = minor.peak_before;
    feat.minor_peak_after = minor.peak_after;
    feat.minor_peak_side = minor.peak_side;
    feat.minor_mean_window = minor.mean_window;
    feat.minor_mean_impact = minor.mean_impact;
    feat.minor_peak_offset = minor.peak_offset;
    feat.minor_before_after_ratio = minor.before_after_ratio;
    feat.minor_peak_ratio = minor.peak_ratio;
    feat.minor_zero_cross_copy = feat.minor_zero_cross;
    // Stored as 1 to 3, not 0 to 2.
    feat.main_axis = mainAxis + 1;
    feat.minor_axis = minorAxis + 1;

    // The second argument picks one tree of the set. Tree 1 lets a window through or sends it to
    // tree 4, which may settle on 4; trees 2 and 3 must then both agree, and tree 5 chooses
    // between 2 and 3. An unexpected label anywhere ends as 1.
    int (*tree)(IMPACT_FEATURE, int) = kind == 1 ? process_dt_bma253 : process_dt_da280b;
    int label = tree(feat, 1);
    if (label == 2) {
        int fourth = tree(feat, 4);
        if (fourth == 2) return 4;
        if (fourth != 1) return 1;
    } else if (label != 1) {
        return 1;
    }
    if (tree(feat, 2) != 3) return 1;
    if (tree(feat, 3) != 2) return 1;
    label = tree(feat, 5);
    if (label == 1) return 2;
    if (label == 2) return 3;
    return 1;
}

/* Direction analysis */

void init_dir_decision(DIR_DECISION* record)
{
    memset(record, 0, sizeof(*record));
    // These defaults stand for a kind other than 1 or 2; dir_decision overrides them for those
    // two.
    record->cutoff_hz = 10;
    record->noise_floor = 0.003;
    record->onset_factor = 2.0;
}

void LowPassCoefficients(double rate, double cutoff, double coefficients[6])
{
    // The stored tables match the formula below at a rate of 100: k = 0.31416 for cutoff 10 gives
    // a first coefficient of 0.06396.
    const double* fixed = cutoff == 10 ? kLowPass10 : (cutoff == 30 ? kLowPass30 : nullptr);
    if (fixed != nullptr) {
        memcpy(coefficients, fixed, 6 * sizeof(double));
        return;
    }
    // Other cutoffs: the same Butterworth design (bilinear, K = pi fc / fs).
    double k = M_PI * cutoff / rate;
    double norm = 1.0 / (1.0 + M_SQRT2 * k + k * k);
    coefficients[0] = k * k * norm;
    coefficients[1] = 2.0 * coefficients[0];
    coefficients[2] = coefficients[0];
    coefficients[3] = 1.0;
    coefficients[4] = 2.0 * (k * k - 1.0) * norm;
    coefficients[5] = (1.0 - M_SQRT2 * k + k * k) * norm;
}

// in and out must be different arrays: the recurrence still reads in[i - 1] and in[i - 2] after
// the outputs at those places are written.
void LowPassFilter(double rate, double cutoff, const double* in, double* out, uint16_t n)
{
    double c[6];
    LowPassCoefficients(rate, cutoff, c);
    // The first two outputs are copied because the recurrence needs two earlier values.
    if (n > 0) out[0] = in[0];
    if (n > 1) out[1] = in[1];
    for (int i = 2; i < n; i++)
        out[i] = (c[0] * in[i] + c[1] * in[i - 1] + c[2] * in[i - 2] - c[4] * out[i - 1] - c[5] * out[i - 2]) / c[3];
}

// Records the raw peaks first, then low-passes each axis and follows its first lobe: the run of
// one sign that begins where the signal clearly leaves the noise. func_pos_decision and
// func_confidence_level work from these results.
void func_dir_analysis(DIR_DECISION* record, const double data[][3], uint16_t n, double rate)
{
    if (n == 0 || n > AI_WINDOW_SIZE) return;   // the work arrays hold one window
    for (int a = 0; a < 3; a++) {
        record->peak_value[a] = 0.0;
        record->peak_index[a] = 0.0;
    }
    record->mag_peak = 0.0;
    record->mag_peak_index = 0.0;
    for (int i = 0; i < n; i++) {
        for (int a = 0; a < 3; a++) {
            dirInput[a][i] = data[i][a];
            if (std::fabs(data[i][a]) > record->peak_value[a]) {
                record->peak_value[a] = std::fabs(data[i][a]);
                record->peak_index[a] = i;
            }
        }
        double magnitude = std::sqrt(data[i][0] * data[i][0] + data[i][1] * data[i][1] + data[i][2] * data[i][2]);
        if (magnitude > record->mag_peak) {
            record->mag_peak = magnitude;
            record->mag_peak_index = i;
        }
    }
    for (int a = 0; a < 3; a++) {
        LowPassFilter(rate, record->cutoff_hz, dirInput[a], dirFiltered[a], n);
        const double* f = dirFiltered[a];
        // A restless calibration raises the bar, and the noise floor keeps it from falling to
        // almost nothing.
        double onset = pstCalib->deviation[a] > record->noise_floor ? pstCalib->deviation[a] : record->noise_floor;
        double largest = 0.0;
        for (int i = 0; i < n; i++)
            if (std::fabs(f[i]) > largest) largest = std::fabs(f[i]);
        // The onset must also pass a tenth of the axis maximum. With deviation 0.005, factor 2 and
        // maximum 0.3, the limits are 0.01 and 0.03, so 0.03 decides. The float constant for x
        // differs from 0.1 in the ninth decimal, so merging the two forms can shift borderline
        // results.
        double share = a == 0 ? static_cast<double>(0.1f) * largest : 0.1 * largest;
        int start = -1;
        for (int i = 0; i < n && start < 0; i++)
            if (std::fabs(f[i]) > record->onset_factor * onset && std::fabs(f[i]) > share) start = i;
        int best = 0;
        double bestValue = 0.0;
        double sum = 0.0;
        // Without an onset the lobe stays at index 0, value 0 and sum 0, and func_confidence_level
        // takes index 0 to mean that there is no lobe.
        if (start >= 0) {
            for (int i = start; i < n; i++) {
                // The running sum has the sign of the lobe, so a negative product marks the first
                // sample of opposite sign. For 0.05, 0.12, 0.04, -0.01 the sum is 0.21 and the
                // value 0.12.
                if (sum * f[i] < 0) break;
                sum += f[i];
                if (std::fabs(f[best]) < std::fabs(f[i])) {
                    best = i;
                    bestValue = f[i];
                }
            }
        }
        record->lobe_index[a] = best;
        record->lobe_value[a] = bestValue;
        record->lobe_sum[a] = sum;
    }
}

// Maps an angle in radians to a sector from 1 to 8, or 0 if none fits. Accident type 2 knows only
// the two sides, 4 and 8, plus the exact axis directions 2 and 6. For the other types the
// half-open limits give each boundary to one sector; 30 degrees lies between 20 and 65 and gives
// 3.
signed char func_direction_code(double angle, char accident)
{
    if (accident == 2) {
        if (angle > 0 && angle < M_PI) return 4;
        if (angle > -M_PI && angle < 0) return 8;
        if (std::fabs(angle) < 0.0001) return 2;
        if (std::fabs(std::fabs(angle) - M_PI) < 0.0001) return 6;
        return 0;
    }
    if (angle >= -kDirB && angle < -kDirA) return 1;
    if (angle >= -kDirA && angle < kDirA) return 2;
    if (angle >= kDirA && angle < kDirB) return 3;
    if (angle >= kDirB && angle < M_PI - kDirB) return 4;
    if (angle >= M_PI - kDirB && angle < M_PI - kDirA) return 5;
    if ((angle >= M_PI - kDirA && angle <= M_PI) || (angle >= -M_PI && angle < -(M_PI - kDirA))) return 6;
    if (angle >= -(M_PI - kDirA) && angle < -(M_PI - kDirB)) return 7;
    if (angle >= -(M_PI - kDirB) && angle < -kDirB) return 8;
    return 0;
}

// Falls in a straight line from 1 at the sector's centre. For 30 degrees in sector 3 the centre is
// 42.5 and the half width 22.5, so the result is 1 - 12.5 / 22.5 = 0.44. The code must come from
// func_direction_code for the same angle.
double func_direction_confidence(double angle, signed char code, char accident)
{
    double reference;
    double width;
    if (accident == 2) {
        if (code == 4) {
            reference = M_PI / 2;
            width = M_PI / 2;
        } else if (code == 8) {
            reference = -M_PI / 2;
            width = M_PI;
        } else {
            return 0.0;
        }
        return 1.0 - std::fabs(angle - reference) / width;
    }
    switch (code) {
    case 1: reference = -(kDirA + kDirB) / 2; width = (kDirB - kDirA) / 2; break;
    case 2: reference = 0.0; width = kDirA; break;
    case 3: reference = (kDirA + kDirB) / 2; width = (kDirB - kDirA) / 2; break;
    case 4: reference = M_PI / 2; width = M_PI / 2 - kDirB; break;
    case 5: reference = M_PI - (kDirA + kDirB) / 2; width = (kDirB - kDirA) / 2; break;
    // Sector 6 straddles the jump from pi to -pi, so the reference takes the sign of the angle. At
    // 170 or -170 degrees the result is 0.5.
    case 6: reference = angle >= 0 ? M_PI : -M_PI; width = kDirA; break;
    case 7: reference = -(M_PI - (kDirA + kDirB) / 2); width = (kDirB - kDirA) / 2; break;
    case 8: reference = -M_PI / 2; width = M_PI / 2 - kDirB; break;
    default: return 0.0;
    }
    return 1.0 - std::fabs(angle - reference) / width;
}

void func_pos_decision(DIR_DECISION* record, char accident)
{
    // Types 2 and 3 use the lobe's peak, the others its sum, which weighs long pushes more
    // heavily.
    const double* v = (accident == 2 || accident == 3) ? record->lobe_value : record->lobe_sum;
    // The signs are turned so that the angle points against the measured acceleration: x = -0.3, y
    // = 0.1 gives about -18 degrees. The z axis plays no part. With both components at zero, atan2
    // of two negative zeros gives -pi, which maps to sector 6.
    record->angle = std::atan2(-v[1], -v[0]);
    double total = std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
    if (!(total > 0)) {   // no component at all: the shares the system reports
        record->position[0] = 0;
        record->position[1] = 0;
        record->position[2] = 100;
    } else {
        for (int a = 0; a < 3; a++)
            record->position[a] = static_cast<signed char>(ToInt(std::fabs(v[a]) / total * 100.0, 0, 100));
        // Truncation can lose a few percent, and z receives them so the shares add up to 100:
        // three equal components give 33, 33 and 34.
        signed char rest = static_cast<signed char>(100 - record->position[0] - record->position[1] - record->position[2]);
        if (rest > 0) record->position[2] = static_cast<signed char>(record->position[2] + rest);
    }
    record->direction = func_direction_code(record->angle, accident);
}

void func_confidence_level(DIR_DECISION* record, char accident, uint16_t n, double rate)
{
    double squares = 0.0;
    for (int a = 0; a < 3; a++) {
        // Seconds between the overall peak and the axis peak, squared below so the sign does not
        // matter. An axis without a lobe counts as half the record: 2 seconds for 400 samples at
        // 100 per second.
        double dt = record->lobe_index[a] == 0 ? (n / rate) / 2 : (record->mag_peak_index - record->lobe_index[a]) / rate;
        squares += dt * dt;
    }
    record->c_time = 1.0 - std::sqrt(squares) / n / rate;
    if (record->c_time > 1.0) record->c_time = 1.0;
    double lobe = std::sqrt(record->lobe_value[0] * record->lobe_value[0] + record->lobe_value[1] * record->lobe_value[1] +
                            record->lobe_value[2] * record->lobe_value[2]);
    record->c_amp = lobe / record->mag_peak;
    // The negated test also catches 0 / 0 from an all-zero record. The resulting 1 does no harm,
    // as c_mag is then 0 and takes the confidence to 0.
    if (!(record->c_amp <= 1.0)) record->c_amp = 1.0;
    record->c_dir = func_direction_confidence(record->angle, record->direction, accident);
    // Holds weak lobes down: a lobe of 0.1 gives 1 - exp(-2) = 0.86, one of 0.01 only 0.18.
    record->c_mag = 1.0 - std::exp(-20.0 * lobe);
    if (record->c_mag > 1.0) record->c_mag = 1.0;
    // The weights 1/7, 3/7 and 3/7 add up to 1, and the size factor scales the whole.
    record->confidence = (record->c_time * 1.0 / 7.0 + record->c_amp * 3.0 / 7.0 + record->c_dir * 3.0 / 7.0) *
                         record->c_mag;
}

// Clears the record, tunes cutoff and onset by sensor kind and accident type, then runs the three
// stages. Their order matters: position reads the lobes, and confidence reads both the lobes and
// the chosen direction. A bad n leaves only the settings filled in.
void dir_decision(DIR_DECISION* out, const double data[][3], uint16_t n, char accident, char kind, double rate)
{
    init_dir_decision(out);
    if (kind == 1) {
        out->cutoff_hz = accident == 2 || accident == 3 ? 30 : 10;
        out->onset_factor = accident == 3 ? 1.2 : 2.0;
    } else if (kind == 2) {
        out->cutoff_hz = accident == 2 || accident == 3 ? 30 : 10;
        out->onset_factor = accident == 2 ? 1.5 : (accident == 3 ? 1.2 : 2.8);
    }
    if (n == 0 || n > AI_WINDOW_SIZE) return;
    func_dir_analysis(out, data, n, rate);
    func_pos_decision(out, accident);
    func_confidence_level(out, accident, n, rate);
}

/* One step */

void AI_Reset()
{
    NoticeClear(AI_Notice);
    pstAccRawBuff->head = 0;
    pstAccRawBuff->windowTail = 0;
    pstAccRawBuff->batchTail = 0;
    pstAccSumBuff->head = 0;
    pstAccSumBuff->tail = 0;
    // Clears valid too, so detection stays off until a full window has been collected again and a
    // calibration succeeds.
    memset(pstCalib, 0, sizeof(*pstCalib));
    cntAfterFirstDetect = 0;
    cntAfterLastCalib = 0;
    First_detection = 0;
    init_dir_decision(&stDirDecision);
}

// Consumes as it reads: a second call continues with the next sums in time.
static double SumRingTake(int count)
{
    double total = 0.0;
    for (int i = 0; i < count; i++) {
        total += pstAccSumBuff->buff[pstAccSumBuff->tail];
        pstAccSumBuff->tail = increase_point_value(pstAccSumBuff->tail, pstAccSumBuff->size);
    }
    return total;
}

void AI_MakeNotice(const DIR_DECISION* record, signed char notice[AI_NOTICE_SIZE])
{
    // A peak of 0.7 counts as full strength, so 0.35 gives 50 and level 3. An event reports at
    // least 1.
    int strength = ToInt(record->mag_peak / 0.7 * 100.0, 0, 1000);
    if (strength < 1) strength = 1;
    if (strength > 100) strength = 100;
    notice[AI_NOTICE_LEVEL] = static_cast<signed char>(strength <= 30 ? 2 : (strength <= 70 ? 3 : 4));
    // The limits are those of a signed char.
    notice[AI_NOTICE_CONFIDENCE] = static_cast<signed char>(ToInt(record->confidence * 100.0, -128, 127));
    notice[AI_NOTICE_DIRECTION] = record->direction;
    notice[AI_NOTICE_STRENGTH] = static_cast<signed char>(strength);
    for (int a = 0; a < 3; a++) notice[AI_NOTICE_POSITION + a] = record->position[a];
}

int AI_Processing(float samples[AI_BATCH_SIZE][3], char kind)
{
    NoticeClear(AI_Notice);
    int stage = AI_STAGE_NONE;
    accident_type = 0;
    Acc_Scaling_Buffering(samples, kind);

    // Runs during detection and during the hold alike. The stage set here is only provisional,
    // because detection or the hold below may replace it.
    if (!pstCalib->calibrated) {
        Acc_Calibration();
        stage = AI_STAGE_CALIB;
        cntAfterLastCalib = 0;
    }

    if (FlagDataBuff == 1) {
        if (pstCalib->valid) {
            if (First_detection == 0) {
                First_detection = processing(kind);
                if (First_detection) {
                    // With 30 sums queued, the first group covers batches 30 to 21 before the
                    // detection and the second 20 to 11. Moving the tail to the head drops the
                    // newest ten, where the event may already be building up, and starts the next
                    // reference afresh.
                    PreSum[0] = SumRingTake(10);
                    PreSum[1] = SumRingTake(10);
                    pstAccSumBuff->tail = pstAccSumBuff->head;
                    stage = AI_STAGE_DETECT;
                } else {
                    // Only batches without a detection are queued, so the disturbance itself stays
                    // out of the reference.
                    pstAccSumBuff->buff[pstAccSumBuff->head] = Acc_Sumation();
                    pstAccSumBuff->head = increase_point_value(pstAccSumBuff->head, pstAccSumBuff->size);
                    if (RingCount(pstAccSumBuff->tail, pstAccSumBuff->head, pstAccSumBuff->size) > AI_SUM_LAG)
                        pstAccSumBuff->tail = increase_point_value(pstAccSumBuff->tail, pstAccSumBuff->size);
                }
            } else if (cntAfterFirstDetect < AI_WAIT_BATCHES) {
                cntAfterFirstDetect++;
                stage = AI_STAGE_WAIT;
            } else {
                // This is the 30th batch after the detecting one, which therefore sits at samples
                // 90 to 99 of the 400, within the range where AxisFeatures looks for the peak.
                uint16_t at = pstAccRawBuff->windowTail;
                for (int i = 0; i < AI_WINDOW_SIZE; i++) {
                    for (int a = 0; a < 3; a++) target_acc[i][a] = pstAccRawBuff->buff[at][a] - pstCalib->offset[a];
                    at = increase_point_value(at, pstAccRawBuff->size);
                }
                accident_type = static_cast<unsigned char>(process_eventdetect(target_acc, kind));
                // Done for every verdict, so a window without an event does not leave the previous
                // direction behind.
                init_dir_decision(&stDirDecision);
                if (accident_type == 1) {
                    stage = AI_STAGE_NO_EVENT;
                } else {
                    DIR_DECISION record;
                    dir_decision(&record, target_acc, AI_WINDOW_SIZE, static_cast<char>(accident_type), kind, 100.0);
                    stDirDecision = record;
                    stage = AI_STAGE_EVENT;
                }
                cntAfterFirstDetect = 0;
                First_detection = 0;
            }
            CheckCalibration();
        }
        if (stage == AI_STAGE_EVENT) AI_MakeNotice(&stDirDecision, AI_Temp);
    }

    // Ordinary steps end here. A verdict, "no event" included, starts a hold, and a running hold
    // continues below whatever the stage is.
    if (cntFlagBuff == 0 && stage != AI_STAGE_NO_EVENT && stage != AI_STAGE_EVENT) return stage;

    // True only on the step that brought the verdict, as the flag is cleared just below.
    if (FlagDataBuff == 1) {
        BuffStatusFlag = static_cast<unsigned char>(stage);
        AftSum[0] = 0.0;
        AftSum[1] = 0.0;
    }
    stage = AI_STAGE_WAIT;
    FlagDataBuff = 0;
    cntFlagBuff++;
    // Asks for fresh offsets before the sums from step 26 on, so that a changed rest position
    // after the impact is not counted as activity. If the signal is not still, the old offsets
    // remain in use.
    if (cntFlagBuff == 20) pstCalib->calibrated = 0;
    if (cntFlagBuff >= 26 && cntFlagBuff <= 35) AftSum[0] += Acc_Sumation();
    if (cntFlagBuff >= 36 && cntFlagBuff <= 45) AftSum[1] += Acc_Sumation();
    if (cntFlagBuff == 49) {
        // A lone impact leaves similar calm on both sides. Sums of 0.2 and 0.25 before and 0.6 and
        // 0.5 after differ by 0.65 in total, which is over 0.5, so the event is withdrawn.
        if (std::fabs(PreSum[1] - PreSum[0]) > 0.4 || std::fabs(AftSum[0] - AftSum[1]) > 0.4 ||
            std::fabs((AftSum[0] + AftSum[1]) - (PreSum[0] + PreSum[1])) > 0.5) {
            NoticeClear(AI_Temp);
            BuffStatusFlag = AI_STAGE_NO_EVENT;
        }
    }
    // Reached on step 51, counting the step of the verdict as 1. Only now do the notice and the
    // stored stage go out, and detection resumes with the next batch.
    if (cntFlagBuff > 50) {
        memcpy(AI_Notice, AI_Temp, AI_NOTICE_SIZE);
        NoticeClear(AI_Temp);
        stage = BuffStatusFlag;
        FlagDataBuff = 1;
        cntFlagBuff = 0;
    }
    return stage;
}

const ACC_CALIB* AI_GetCalib()
{
    return pstCalib;
}

// Points at the live record, which the next classified window overwrites; copy it if it must last.
const IMPACT_FEATURE* AI_GetFeature()
{
    return &feat;
}

const DIR_DECISION* AI_GetDirDecision()
{
    return &stDirDecision;
}
