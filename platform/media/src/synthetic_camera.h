// A camera for the simulated board: a textured picture that scrolls, a box
// that moves across it and the channel number, as NV21 frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qmr {

class SyntheticCamera {
public:
    SyntheticCamera(int width, int height, int channel);
    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t FrameBytes() const { return static_cast<size_t>(width_) * height_ * 3 / 2; }
    // Frame n into `frame` (FrameBytes() bytes).
    void Render(int64_t n, uint8_t* frame) const;

private:
    int width_;
    int height_;
    int channel_;
    int span_;                        // scroll range in pixels
    std::vector<uint8_t> lumaTile_;   // (width + span) x height
    std::vector<uint8_t> chromaTile_; // (width + span) x height / 2, V/U pairs
};

}  // namespace qmr
