// What the car does to the accelerometer: knocks that ring, pulses, the car
// rocking after a door is shut, a slow tilt, and each chip's own noise.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hw_files.h"
#include "hw_sim.h"

namespace hw {

namespace {

const double kRate = 100.0;     // samples per second
const double kRingDamping = 0.12;   // damping ratio of a knock's ringing: about three cycles
const double kSwingDamping = 0.08;  // of the car rocking on its springs
const double kSwingDefaultMs = 330; // half a rocking period: about 1.5 Hz

// A damped sine of half-period `ms` whose largest sample is 1.
std::vector<double> DampedRinging(double halfPeriodMs, double damping)
{
    double frequency = 500.0 / halfPeriodMs;
    double omega = 2.0 * M_PI * frequency;
    std::vector<double> shape;
    double largest = 0.0;
    for (int k = 0;; ++k) {
        double t = (k + 0.5) / kRate;
        double envelope = std::exp(-damping * omega * t);
        if (envelope < 0.01) break;
        double value = envelope * std::sin(omega * t);
        shape.push_back(value);
        largest = std::max(largest, std::fabs(value));
    }
    if (largest > 0)
        for (double& v : shape) v /= largest;
    return shape;
}

std::vector<double> HalfSine(int ms)
{
    int n = ms / 10 < 1 ? 1 : ms / 10;
    std::vector<double> shape(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) shape[static_cast<size_t>(k)] = std::sin(M_PI * (k + 0.5) / n);
    return shape;
}

}  // namespace

const char* AccelMotionName(AccelMotionKind kind)
{
    switch (kind) {
    case AccelMotionKind::Ring: return "ring";
    case AccelMotionKind::Pulse: return "pulse";
    case AccelMotionKind::Swing: return "swing";
    case AccelMotionKind::Tilt: return "tilt";
    }
    return "ring";
}

bool ParseAccelMotionKind(const std::string& word, AccelMotionKind* kind)
{
    for (AccelMotionKind k : {AccelMotionKind::Ring, AccelMotionKind::Pulse, AccelMotionKind::Swing,
                              AccelMotionKind::Tilt}) {
        if (word == AccelMotionName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

std::vector<AccelG> AccelMotionProfile(const AccelMotion& motion)
{
    std::vector<AccelG> profile;
    const double peak[3] = {motion.x, motion.y, motion.z};
    switch (motion.kind) {
    case AccelMotionKind::Ring:
    case AccelMotionKind::Pulse: {
        int ms = motion.ms > 0 ? motion.ms : 50;
        std::vector<double> shape = motion.kind == AccelMotionKind::Ring ? DampedRinging(ms, kRingDamping) : HalfSine(ms);
        for (double s : shape) profile.push_back({peak[0] * s, peak[1] * s, peak[2] * s});
        break;
    }
    case AccelMotionKind::Swing: {
        // The jolt of the door, then the body rocking on its springs.
        double halfPeriod = motion.ms > 0 ? motion.ms : kSwingDefaultMs;
        std::vector<double> jolt = HalfSine(30);
        std::vector<double> rock = DampedRinging(halfPeriod, kSwingDamping);
        size_t n = std::max(jolt.size(), rock.size());
        for (size_t k = 0; k < n; k++) {
            double s = (k < rock.size() ? rock[k] : 0.0) + (k < jolt.size() ? 1.5 * jolt[k] : 0.0);
            profile.push_back({peak[0] * s, peak[1] * s, peak[2] * s});
        }
        break;
    }
    case AccelMotionKind::Tilt: {
        // Gravity turns by the angles toward +x and +y, smoothly over `ms`;
        // the last sample is the new rest, which stays.
        double ax = motion.x * M_PI / 180.0;
        double ay = motion.y * M_PI / 180.0;
        double gx = std::sin(ax), gy = std::sin(ay);
        double gz = std::sqrt(std::max(0.0, 1.0 - gx * gx - gy * gy)) - 1.0;
        int n = motion.ms / 10 < 1 ? 1 : motion.ms / 10;
        for (int k = 1; k <= n; k++) {
            double u = static_cast<double>(k) / n;
            double s = u * u * (3.0 - 2.0 * u);
            profile.push_back({gx * s, gy * s, gz * s});
        }
        break;
    }
    }
    return profile;
}

double AccelChipNoise(const std::string& chip)
{
    // Per-axis RMS noise at 100 samples a second, from each part's noise
    // density over its output bandwidth.
    static const struct {
        const char* chip;
        double g;
    } noise[] = {
        {"DA280", 0.0015}, {"DA280S", 0.0015}, {"BMA253", 0.0015}, {"BMA250E", 0.0020},
        {"MC3416P", 0.0025}, {"MXC6655XA", 0.0030}, {"ADXL345", 0.0020},
    };
    for (const auto& n : noise)
        if (chip == n.chip) return n.g;
    return 0.0;
}

bool WriteAccelMotion(const AccelMotion& motion)
{
    std::string path = SimPath("accel.knock");
    if (path.empty()) return false;
    char text[160];
    snprintf(text, sizeof text, "%.3f %.3f %.3f %d %s\n", motion.x, motion.y, motion.z, motion.ms,
             AccelMotionName(motion.kind));
    return WriteWholeFile(path, text);
}

bool WriteKnock(double x, double y, double z, int ms)
{
    AccelMotion motion;
    motion.x = x;
    motion.y = y;
    motion.z = z;
    motion.ms = ms;
    return WriteAccelMotion(motion);
}

bool WriteTilt(double degreesX, double degreesY, int ms)
{
    AccelMotion motion;
    motion.kind = AccelMotionKind::Tilt;
    motion.x = degreesX;
    motion.y = degreesY;
    motion.ms = ms;
    return WriteAccelMotion(motion);
}

}  // namespace hw
