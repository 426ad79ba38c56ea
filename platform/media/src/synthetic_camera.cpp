/*
 * Makes moving NV21 pictures cheaply: the constructor paints one texture, wider than the picture,
 * and a frame is a window copied out of it at an offset that grows with the frame number. A box
 * and a text label are then drawn over the copy. Render changes no member and takes everything
 * that moves from the frame number.
 */
#include "synthetic_camera.h"

#include "app_font.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qmr {

namespace {

const int kScrollStep = 4;   // pixels per frame

uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

}  // namespace

// Width and height are rounded down to even, 321 to 320, because NV21 shares one V/U pair among
// four pixels.
SyntheticCamera::SyntheticCamera(int width, int height, int channel)
    : width_(width & ~1), height_(height & ~1), channel_(channel), span_(512)
{
    int tileWidth = width_ + span_;
    lumaTile_.resize(static_cast<size_t>(tileWidth) * height_);
    chromaTile_.resize(static_cast<size_t>(tileWidth) * (height_ / 2));
    double phase = channel * 1.7;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < tileWidth; ++x) {
            // Smooth waves with a faint block texture, periodic over the scroll span.
            double wave = std::sin(2 * M_PI * x / span_ * 3 + phase) * std::cos(2 * M_PI * y / 97.0);
            // The low three bits give 0 to 7, so a 16-pixel block shifts the brightness by -4 to
            // 3. Taking x modulo the span makes the texture repeat where the scroll wraps.
            int block = static_cast<int>(Hash(static_cast<uint32_t>(((x % span_) / 16) * 131071 + (y / 16) + channel * 7919)) & 7) - 4;
            int v = 128 + static_cast<int>(70 * wave) + block;
            lumaTile_[static_cast<size_t>(y) * tileWidth + x] = static_cast<uint8_t>(v < 16 ? 16 : v > 235 ? 235 : v);
        }
    }
    for (int y = 0; y < height_ / 2; ++y) {
        for (int x = 0; x < tileWidth; x += 2) {
            double a = 2 * M_PI * x / span_ + phase;
            size_t at = static_cast<size_t>(y) * tileWidth + x;
            chromaTile_[at] = static_cast<uint8_t>(128 + 40 * std::sin(a) + 20.0 * y / height_);       // V
            chromaTile_[at + 1] = static_cast<uint8_t>(128 + 40 * std::cos(a + y * 0.01));            // U
        }
    }
}

void SyntheticCamera::Render(int64_t n, uint8_t* frame) const
{
    int tileWidth = width_ + span_;
    // Frame 130 gives 520 % 512 = 8. The offset stays below the span, so a row copy ends inside
    // the tile; it must be even or V and U would swap.
    int offset = static_cast<int>((n * kScrollStep) % span_) & ~1;
    uint8_t* luma = frame;
    uint8_t* chroma = frame + static_cast<size_t>(width_) * height_;
    for (int y = 0; y < height_; ++y)
        memcpy(luma + static_cast<size_t>(y) * width_, lumaTile_.data() + static_cast<size_t>(y) * tileWidth + offset, width_);
    for (int y = 0; y < height_ / 2; ++y)
        memcpy(chroma + static_cast<size_t>(y) * width_, chromaTile_.data() + static_cast<size_t>(y) * tileWidth + offset, width_);

    // A bright box that crosses the picture every few seconds.
    int box = height_ / 6 > 8 ? height_ / 6 : 8;
    int travel = width_ + box;
    // Runs from -box to width_ - 1, so the box slides in from beyond the left edge. At 320x240 the
    // box is 40 wide and bx goes from -40 to 319.
    int bx = static_cast<int>((n * 7) % travel) - box;
    int by = height_ / 3 + static_cast<int>((height_ / 4) * std::sin(n / 40.0));
    for (int y = by; y < by + box; ++y) {
        if (y < 0 || y >= height_) continue;
        for (int x = bx; x < bx + box; ++x) {
            if (x < 0 || x >= width_) continue;
            luma[static_cast<size_t>(y) * width_ + x] = 220;
            uint8_t* vu = chroma + static_cast<size_t>(y / 2) * width_ + (x & ~1);
            vu[0] = 200;
            vu[1] = 90;
        }
    }

    // The channel and the frame number, so each picture can be told apart.
    char label[48];
    snprintf(label, sizeof label, "CH%d %06lld", channel_, static_cast<long long>(n));
    APP_FONT_LAYOUT layout{16, height_ - 40 > 0 ? height_ - 40 : 0, 0xFFE0, 0, width_, height_};
    AppFontDraw_YUV_Scaled(frame, label, &layout, height_ >= 720 ? 3 : 1);
}

}  // namespace qmr
