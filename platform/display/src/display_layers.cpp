#include "display_layers.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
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

Rect Intersect(const Rect& a, const Rect& b)
{
    Rect c;
    c.x = std::max(a.x, b.x);
    c.y = std::max(a.y, b.y);
    c.w = std::min(a.x + a.w, b.x + b.w) - c.x;
    c.h = std::min(a.y + a.h, b.y + b.h) - c.y;
    return c;
}

bool Same(const Rect& a, const Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The part of a window on the display.
Rect OnDisplay(const Rect& r)
{
    return Intersect(r, Rect{0, 0, kWidth, kHeight});
}

int Aligned(int n, int to)
{
    return (n + to - 1) / to * to;
}

// The smallest even number of window pixels that an even number of picture
// pixels fills exactly, when `from` picture pixels fill `to` window pixels.
int Step(int from, int to)
{
    int g = std::gcd(from, to);
    int step = to / g;
    if ((from / g) % 2) step *= 2;
    return step % 2 ? step * 2 : step;
}

// The scalers' SIMD writes up to 15 pixels past the end of a row: the rows
// of the buffers they write have that much room behind them.
int RowBytes(int pixels, int bytesPerPixel)
{
    return Aligned(pixels + 16, 16) * bytesPerPixel;
}
const size_t kSlack = 64;

// libswscale's AVX2 horizontal scalers gather, and gathers are slow on AMD
// cores (and on Intel's since the gather microcode fix): its SSSE3 scalers
// give the same pixels in a third of the time. Only libswscale looks at the
// flag, when a scaler is made.
void AvoidGatheringScalers()
{
    static std::once_flag once;
    std::call_once(once, [] { av_force_cpu_flags(av_get_cpu_flags() | AV_CPU_FLAG_SLOW_GATHER); });
}

}  // namespace

void VideoLayers::ScalerFree::operator()(SwsContext* c) const
{
    sws_freeContext(c);
}

VideoLayers::VideoLayers() : composed_(static_cast<size_t>(kWidth) * kHeight * 4, 0)
{
    AvoidGatheringScalers();
}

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
        if (!Same(l.window.rect, windows[i].rect)) l.filled = false;
        l.window = windows[i];
    }
    for (size_t i = 0; i < layers_.size(); i++) {
        Layer& l = *layers_[i];
        std::vector<Rect> parts = Uncovered(i);
        std::lock_guard<std::mutex> picture(l.lock);
        bool same = parts.size() == l.parts.size();
        for (size_t k = 0; same && k < parts.size(); k++) same = Same(parts[k], l.parts[k].rect);
        if (same) continue;
        // What another window uncovered was never scaled: nothing until the next picture.
        l.filled = false;
        l.parts.clear();
        l.parts.resize(parts.size());
        for (size_t k = 0; k < parts.size(); k++) l.parts[k].rect = parts[k];
    }
}

std::vector<Window> VideoLayers::Windows() const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Window> windows;
    for (const auto& l : layers_) windows.push_back(l->window);
    return windows;
}

std::vector<Rect> VideoLayers::Uncovered(size_t i) const
{
    const Window& w = layers_[i]->window;
    const Rect& r = w.rect;
    Rect shown = OnDisplay(r);
    if (!w.shown || shown.Empty()) return {};
    // In the window: what is on the display widened to even pixels, the
    // covers narrowed to them.
    auto inWindow = [&](const Rect& d, bool widen) {
        int x0 = d.x - r.x, y0 = d.y - r.y, x1 = x0 + d.w, y1 = y0 + d.h;
        x0 = widen ? x0 & ~1 : Aligned(x0, 2);
        y0 = widen ? y0 & ~1 : Aligned(y0, 2);
        x1 = widen || x1 == r.w ? std::min(Aligned(x1, 2), r.w) : x1 & ~1;
        y1 = widen || y1 == r.h ? std::min(Aligned(y1, 2), r.h) : y1 & ~1;
        return Rect{x0, y0, x1 - x0, y1 - y0};
    };
    Rect mine = inWindow(shown, true);
    std::vector<Rect> covers;
    std::vector<int> edges = {mine.y, mine.y + mine.h};
    for (size_t k = 0; k < layers_.size(); k++) {
        const Window& o = layers_[k]->window;
        bool higher = o.layer > w.layer || (o.layer == w.layer && k > i);
        if (k == i || !higher || !o.shown) continue;
        Rect cover = Intersect(OnDisplay(o.rect), shown);
        if (cover.Empty()) continue;
        cover = inWindow(cover, false);
        if (cover.Empty()) continue;
        covers.push_back(cover);
        edges.push_back(cover.y);
        edges.push_back(cover.y + cover.h);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Bands between the covers' top and bottom edges; in each, left to right,
    // the spans no cover reaches, each joined to the same span of the band above.
    std::vector<Rect> parts;
    for (size_t b = 0; b + 1 < edges.size(); b++) {
        int y0 = edges[b], y1 = edges[b + 1];
        std::vector<std::pair<int, int>> covered;
        for (const Rect& c : covers)
            if (c.y <= y0 && c.y + c.h >= y1) covered.emplace_back(c.x, c.x + c.w);
        std::sort(covered.begin(), covered.end());
        covered.emplace_back(mine.x + mine.w, mine.x + mine.w);
        int x = mine.x;
        for (const auto& span : covered) {
            if (span.first > x) {
                Rect part{x, y0, span.first - x, y1 - y0};
                auto above = std::find_if(parts.begin(), parts.end(), [&](const Rect& p) {
                    return p.x == part.x && p.w == part.w && p.y + p.h == y0;
                });
                if (above != parts.end())
                    above->h += part.h;
                else
                    parts.push_back(part);
            }
            x = std::max(x, span.second);
        }
    }
    return parts;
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
        if (!Ready() || i < 0 || static_cast<size_t>(i) >= layers_.size()) return false;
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
    return !layer->parts.empty() && Scale(*layer, picture, crop);
}

bool VideoLayers::Scale(Layer& l, const Picture& picture, const Rect& crop)
{
    const Rect& r = l.window.rect;
    bool planar = picture.format == Picture::YUV420P || picture.format == Picture::YUVJ420P;
    AVPixelFormat yuv = picture.format == Picture::YUVJ420P ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    // Step one, unless the picture already is planar YUV of the window's size.
    bool resize = !planar || crop.w != r.w || crop.h != r.h;
    int sx = Step(crop.w, r.w), sy = Step(crop.h, r.h);
    l.pixelStride = RowBytes(r.w, 4);
    l.pixels.resize(static_cast<size_t>(l.pixelStride) * r.h + kSlack);
    // In each band the parts go left to right: step two may write a few
    // pixels past a part's right edge, where a later part or nothing shows.
    for (Part& part : l.parts) {
        const Rect& p = part.rect;
        const uint8_t* source[4] = {nullptr, nullptr, nullptr, nullptr};
        int stride[4] = {0, 0, 0, 0};
        if (resize) {
            // Each part is scaled into a picture of its own, widened by a step
            // past where window and picture pixels meet: so the scaler's
            // edges fall outside the part, and the parts together show what
            // the window scaled whole would.
            Rect& q = part.scaled;
            q.x = std::max(0, (p.x / sx - 1) * sx);
            q.y = std::max(0, (p.y / sy - 1) * sy);
            q.w = std::min(Aligned(p.x + p.w, sx) + sx, r.w) - q.x;
            q.h = std::min(Aligned(p.y + p.h, sy) + sy, r.h) - q.y;
            auto at = [](int v, int from, int to) {
                return v == to ? from : static_cast<int>(static_cast<int64_t>(v) * from / to);
            };
            int x0 = crop.x + at(q.x, crop.w, r.w), x1 = crop.x + at(q.x + q.w, crop.w, r.w);
            int y0 = crop.y + at(q.y, crop.h, r.h), y1 = crop.y + at(q.y + q.h, crop.h, r.h);
            const uint8_t* from[4] = {picture.data[0] + static_cast<size_t>(y0) * picture.stride[0] + x0, nullptr,
                                      nullptr, nullptr};
            int fromStride[4] = {picture.stride[0], picture.stride[1], picture.stride[2], 0};
            if (planar) {
                for (int c = 1; c < 3; c++)
                    from[c] = picture.data[c] + static_cast<size_t>(y0 / 2) * picture.stride[c] + x0 / 2;
            } else {
                from[1] = picture.data[1] + static_cast<size_t>(y0 / 2) * picture.stride[1] + x0;
            }
            part.lumaStride = RowBytes(q.w, 1);
            part.chromaStride = RowBytes((q.w + 1) / 2, 1);
            size_t luma = static_cast<size_t>(part.lumaStride) * q.h;
            size_t chroma = static_cast<size_t>(part.chromaStride) * ((q.h + 1) / 2);
            part.yuv.resize(luma + 2 * chroma + kSlack);
            uint8_t* planes[4] = {part.yuv.data(), part.yuv.data() + luma, part.yuv.data() + luma + chroma, nullptr};
            int strides[4] = {part.lumaStride, part.chromaStride, part.chromaStride, 0};
            part.resize.reset(sws_getCachedContext(part.resize.release(), x1 - x0, y1 - y0, FormatOf(picture.format),
                                                   q.w, q.h, yuv, SWS_AREA, nullptr, nullptr, nullptr));
            if (!part.resize) return false;
            sws_scale(part.resize.get(), from, fromStride, 0, y1 - y0, planes, strides);
            int dx = p.x - q.x, dy = p.y - q.y;
            source[0] = planes[0] + static_cast<size_t>(dy) * part.lumaStride + dx;
            source[1] = planes[1] + static_cast<size_t>(dy / 2) * part.chromaStride + dx / 2;
            source[2] = planes[2] + static_cast<size_t>(dy / 2) * part.chromaStride + dx / 2;
            stride[0] = part.lumaStride;
            stride[1] = stride[2] = part.chromaStride;
        } else {
            int x = crop.x + p.x, y = crop.y + p.y;
            source[0] = picture.data[0] + static_cast<size_t>(y) * picture.stride[0] + x;
            stride[0] = picture.stride[0];
            for (int c = 1; c < 3; c++) {
                source[c] = picture.data[c] + static_cast<size_t>(y / 2) * picture.stride[c] + x / 2;
                stride[c] = picture.stride[c];
            }
        }
        part.convert.reset(sws_getCachedContext(part.convert.release(), p.w, p.h, yuv, p.w, p.h, AV_PIX_FMT_BGR0,
                                                SWS_POINT, nullptr, nullptr, nullptr));
        if (!part.convert) return false;
        uint8_t* target[4] = {l.pixels.data() + static_cast<size_t>(p.y) * l.pixelStride + static_cast<size_t>(p.x) * 4,
                              nullptr, nullptr, nullptr};
        int targetStride[4] = {l.pixelStride, 0, 0, 0};
        sws_scale(part.convert.get(), source, stride, 0, p.h, target, targetStride);
    }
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
    for (const auto& l : layers_) {
        // A picture is put under the layer's own lock, while this compose runs.
        std::lock_guard<std::mutex> picture(l->lock);
        covered |= l->window.shown && l->filled && Contains(OnDisplay(l->window.rect), Rect{0, 0, kWidth, kHeight});
    }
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
        for (const Part& part : l.parts) {
            Rect c = OnDisplay(Rect{r.x + part.rect.x, r.y + part.rect.y, part.rect.w, part.rect.h});
            for (int row = 0; row < c.h; row++)
                memcpy(composed_.data() + (static_cast<size_t>(c.y + row) * kWidth + c.x) * 4,
                       l.pixels.data() + static_cast<size_t>(c.y - r.y + row) * l.pixelStride +
                           static_cast<size_t>(c.x - r.x) * 4,
                       static_cast<size_t>(c.w) * 4);
        }
    }
}

void VideoLayers::Show()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!Ready()) return;
    // With every window switched off the plane stays dark, even for a
    // compose that began with a picture put before the switch.
    if (std::none_of(layers_.begin(), layers_.end(), [](const auto& l) { return l->window.shown; })) {
        if (wrote_) plane_.Blank();
        wrote_ = false;
        return;
    }
    plane_.Write(composed_.data());
    wrote_ = true;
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
