// libFuzzer target: the camera-database loader over any bytes; a database it
// takes is then searched around a few points.
#include <cstddef>
#include <cstdint>

#include "camera_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pelora::CameraDb db;
    if (!db.Load(reinterpret_cast<const char*>(data), size).empty()) return 0;
    const double points[][3] = {{37.5, 127.0, 0}, {-90, -180, 359.9}, {90, 180, 180}, {0, 0, 45}};
    for (const auto& p : points) db.Nearest(p[0], p[1], p[2]);
    return 0;
}
