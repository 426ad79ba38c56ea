// The camera database of the speed-camera library: the text loader and the
// spatial index that answers the nearest camera ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelora {

struct Camera {
    double latitude;
    double longitude;
    int type;        // 0-6
    int limit;       // km/h, 0-255
    int direction;   // degrees 0-359 it applies to; -1 both ways
};

struct Match {
    uint32_t count = 0;   // cameras ahead within the radius
    Camera camera{};      // the nearest of them
    double metres = 0;
};

// The search: cameras within kRadius metres, whose bearing from the car lies
// within kAheadAngle of the course, and whose direction (when it has one)
// lies within kDirectionAngle of the course. The radius lies beyond the
// farthest alarm distance of the engine (300 m, 900 ft) and short of the
// next camera, so that a passed camera is answered with none.
const double kRadius = 500.0;
const double kAheadAngle = 60.0;
const double kDirectionAngle = 45.0;
const size_t kMaxCameras = 2000000;

// The grid cell of a latitude and of a longitude: cells of 0.005 degrees,
// 36000 from the south pole and 72000 from 180 degrees west. Every value
// falls in one, the ends of the grid taking what lies beyond (NaN the first).
int LatCell(double latitude);
int LonCell(double longitude);

class CameraDb {
public:
    // Parses a whole database; empty on success, else what is wrong ("line 7: ...").
    std::string Load(const char* text, size_t size);
    // The same for cameras given directly (benchmarks and tests).
    void Build(std::vector<Camera> cameras);

    const std::string& Code() const { return code_; }
    int SpeedUnit() const { return speedUnit_; }
    int Version() const { return version_; }
    size_t Size() const { return cameras_.size(); }

    Match Nearest(double latitude, double longitude, double course) const;

private:
    std::string code_;
    int speedUnit_ = 0;
    int version_ = 0;
    std::vector<Camera> cameras_;   // in cell order
    std::vector<uint64_t> keys_;    // the cell of each camera, ascending
};

}  // namespace pelora
