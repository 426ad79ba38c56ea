#include "display_layers.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <numeric>

#include "display_view.h"

namespace kddisplay {

namespace {

const int kWidth = BOARD_PLANE_WIDTH;
const int kHeight = BOARD_PLANE_HEIGHT;

AVPixelFormat FormatOf(Picture::Format format)
{
    switch (format) {
    case Picture::NV21: return AV_PIX_FMT_NV21;
    case Picture::NV12: return AV_PIX_FMT_NV12;
    case Picture::YUVJ420P: return AV_PIX_FMT_YUVJ420P;
    case Picture::YUV420P: break;
    }
    return AV_PIX_FMT_YUV420P;
}

bool Contains(const Rect& outer, const Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The part of a window on the display.
Rect OnDisplay(const Rect& r)
{
    Rect c;
    c.x = std::max(r.x, 0);
    c.y = std::max(r.y, 0);
    c.w = std::min(r.x + r.w, kWidth) - c.x;
    c.h = std::min(r.y + r.h, kHeight) - c.y;
    return c;
}

}  // namespace

VideoLayers::Layer::~Layer()
{
    sws_freeContext(resize);
    sws_freeContext(convert);
}

VideoLayers::VideoLayers() : composed_(static_cast<size_t>(kWidth) * kHeight * 4, 0) {}

VideoLayers::~VideoLayers()
{
    if (wrote_) plane_.Blank();
}

void VideoLayers::SetWindows(const std::vector<Window>& windows)
{
    std::lock_guard<std::mutex> hold(lock_);
    layers_.resize(windows.size());
    for (size_t i = 0; i < windows.size(); i++) {
        if (!layers_[i]) layers_[i] = std::make_shared<Layer>();
        Layer& l = *layers_[i];
        std::lock_guard<std::mutex> picture(l.lock);
        const Rect& was = l.window.rect;
        const Rect& now = windows[i].rect;
        if (was.x != now.x || was.y != now.y || was.w != now.w || was.h != now.h) l.filled = false;
        l.window = windows[i];
    }
}

std::vector<Window> VideoLayers::Windows() const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Window> windows;
    for (const auto& l : layers_) windows.push_back(l->window);
    return windows;
}

bool VideoLayers::Hidden(size_t i) const
{
    const Window& w = layers_[i]->window;
    Rect mine = OnDisplay(w.rect);
    if (!w.shown || mine.Empty()) return true;
    for (size_t k = 0; k < layers_.size(); k++) {
        const Window& o = layers_[k]->window;
        bool above = o.layer > w.layer || (o.layer == w.layer && k > i);
        if (k != i && above && o.shown && Contains(OnDisplay(o.rect), mine)) return true;
    }
    return false;
}

bool VideoLayers::Ready()
{
    if (!planeTried_) {
        planeTried_ = true;
        if (plane_.Open()) ShowPlaneWhenAlone(plane_);
    }
    return plane_.IsOpen();
}

bool VideoLayers::Put(int i, const Picture& picture, Rect crop)
{
    std::shared_ptr<Layer> layer;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!Ready() || i < 0 || static_cast<size_t>(i) >= layers_.size() || Hidden(i)) return false;
        layer = layers_[i];
    }
    if (picture.width <= 0 || picture.height <= 0 || !picture.data[0] || !picture.data[1]) return false;
    if (picture.format != Picture::NV21 && picture.format != Picture::NV12 && !picture.data[2]) return false;

    // The crop on even pixels, inside the picture.
    if (crop.Empty()) crop = Rect{0, 0, picture.width, picture.height};
    crop.x = std::clamp(crop.x, 0, picture.width - 2) & ~1;
    crop.y = std::clamp(crop.y, 0, picture.height - 2) & ~1;
    crop.w = std::min(crop.w, picture.width - crop.x);
    crop.h = std::min(crop.h, picture.height - crop.y);
    if (crop.w < 2 || crop.h < 2) return false;
    std::lock_guard<std::mutex> hold(layer->lock);
    return Scale(*layer, picture, crop);
}

bool VideoLayers::Scale(Layer& l, const Picture& picture, const Rect& crop)
{
    const Rect& r = l.window.rect;
    bool planar = picture.format == Picture::YUV420P || picture.format == Picture::YUVJ420P;
    const uint8_t* source[4] = {picture.data[0] + static_cast<size_t>(crop.y) * picture.stride[0] + crop.x, nullptr,
                                nullptr, nullptr};
    int stride[4] = {picture.stride[0], picture.stride[1], picture.stride[2], 0};
    if (planar) {
        for (int p = 1; p < 3; p++)
            source[p] = picture.data[p] + static_cast<size_t>(crop.y / 2) * picture.stride[p] + crop.x / 2;
    } else {
        source[1] = picture.data[1] + static_cast<size_t>(crop.y / 2) * picture.stride[1] + crop.x;
    }

    // Step one, unless the picture already is planar YUV of the window's size.
    AVPixelFormat yuv = picture.format == Picture::YUVJ420P ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    if (!planar || crop.w != r.w || crop.h != r.h) {
        int cw = (r.w + 1) / 2, ch = (r.h + 1) / 2;
        l.yuv.resize(static_cast<size_t>(r.w) * r.h + 2 * static_cast<size_t>(cw) * ch);
        uint8_t* planes[4] = {l.yuv.data(), l.yuv.data() + static_cast<size_t>(r.w) * r.h,
                              l.yuv.data() + static_cast<size_t>(r.w) * r.h + static_cast<size_t>(cw) * ch, nullptr};
        int strides[4] = {r.w, cw, cw, 0};
        l.resize = sws_getCachedContext(l.resize, crop.w, crop.h, FormatOf(picture.format), r.w, r.h, yuv,
                                        SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!l.resize) return false;
        sws_scale(l.resize, source, stride, 0, crop.h, planes, strides);
        for (int p = 0; p < 4; p++) {
            source[p] = planes[p];
            stride[p] = strides[p];
        }
    }
    l.convert = sws_getCachedContext(l.convert, r.w, r.h, yuv, r.w, r.h, AV_PIX_FMT_BGR0, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    if (!l.convert) return false;
    l.pixels.resize(static_cast<size_t>(r.w) * r.h * 4);
    uint8_t* target[4] = {l.pixels.data(), nullptr, nullptr, nullptr};
    int targetStride[4] = {r.w * 4, 0, 0, 0};
    sws_scale(l.convert, source, stride, 0, r.h, target, targetStride);
    l.filled = true;
    return true;
}

void VideoLayers::Forget(int i)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (i < 0 || static_cast<size_t>(i) >= layers_.size()) return;
    std::lock_guard<std::mutex> picture(layers_[i]->lock);
    layers_[i]->filled = false;
}

void VideoLayers::Compose()
{
    Draw();
    Show();
}

void VideoLayers::Draw()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Black where no window is; a window over the whole display leaves none.
    bool covered = false;
    for (const auto& l : layers_)
        covered |= l->window.shown && l->filled && Contains(OnDisplay(l->window.rect), Rect{0, 0, kWidth, kHeight});
    if (!covered) std::fill(composed_.begin(), composed_.end(), 0);
    std::vector<size_t> order(layers_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return layers_[a]->window.layer < layers_[b]->window.layer; });
    for (size_t i : order) {
        const Layer& l = *layers_[i];
        std::lock_guard<std::mutex> picture(layers_[i]->lock);
        if (!l.window.shown || !l.filled) continue;
        const Rect& r = l.window.rect;
        Rect c = OnDisplay(r);
        for (int row = 0; row < c.h; row++)
            memcpy(composed_.data() + (static_cast<size_t>(c.y + row) * kWidth + c.x) * 4,
                   l.pixels.data() + (static_cast<size_t>(c.y - r.y + row) * r.w + (c.x - r.x)) * 4,
                   static_cast<size_t>(c.w) * 4);
    }
}

void VideoLayers::Show()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (Ready()) {
        plane_.Write(composed_.data());
        wrote_ = true;
    }
}

void VideoLayers::Clear()
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& l : layers_) {
        std::lock_guard<std::mutex> picture(l->lock);
        l->filled = false;
    }
    std::fill(composed_.begin(), composed_.end(), 0);
    if (wrote_) plane_.Blank();
    wrote_ = false;
}

std::vector<uint8_t> VideoLayers::Composed() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return composed_;
}

}  // namespace kddisplay
