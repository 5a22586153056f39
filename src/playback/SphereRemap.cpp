#include "playback/SphereRemap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <thread>

#include "playback/SphereRenderer.h"

namespace corvid {

namespace {

using Tap = CSphereRemap::Tap;

// The background 0x3D grey: as BGR and as full-range Y, U, V.
constexpr uint8_t kBackgroundGrey = 0x3D;
constexpr uint8_t kBackgroundChroma = 128;
// Weights are fixed-point with this one: fine enough that a step of 255 between
// neighbours still rounds as the rasteriser's filtering does.
constexpr int kOne = CSphereRemap::kWeightOne;
constexpr int kShift = 11;
static_assert(1 << kShift == kOne);

// One axis of a clamped bilinear sample: texel centres sit at (i + 0.5) / size.
// Returns the first texel (always size - 2 at most, so that the second one exists)
// and the second one's weight 0..kOne.
void Axis(float coordinate, int size, uint16_t& first, uint16_t& weight) {
    const float x = coordinate * float(size) - 0.5f;
    const float floor = std::floor(std::clamp(x, -1.0f, float(size)));
    int x0 = int(floor);
    int w = int(std::lround((x - floor) * float(kOne)));
    if (x0 < 0) {
        x0 = 0;   // both neighbours clamp to the first texel
        w = 0;
    } else if (x0 >= size - 1) {
        x0 = size - 2;   // both clamp to the last texel
        w = kOne;
    }
    first = uint16_t(x0);
    weight = uint16_t(std::clamp(w, 0, kOne));
}

Tap MakeTap(float u, float v, int width, int height) {
    Tap t;
    if (!(u > kViewMapUncovered) || !(v > kViewMapUncovered) || !std::isfinite(u) || !std::isfinite(v)) {
        t.x0 = CSphereRemap::kUncoveredTap;
        return t;
    }
    Axis(u, width, t.x0, t.wx);
    Axis(v, height, t.y0, t.wy);
    return t;
}

// Samples `channels` channels of a picture (texels of `step` bytes) into output
// pixels of `outStep` bytes for the rows [rowBegin, rowEnd) of a plane, then lays
// the over taps of those rows on.
struct PlaneJob {
    const std::vector<Tap>* taps;
    const std::vector<CSphereRemap::OverTap>* over;
    int width;
    const uint8_t* source;
    int sourceStride, step, channels;
    uint8_t* out;
    int outStride, outStep;
    const uint8_t* background;   // per channel
    int alphaChannel;            // written 0xFF when >= 0

    void Rows(int rowBegin, int rowEnd) const {
        if (channels == 3 && step == 3 && outStep == 4) {
            SampleRows<3, 3, 4>(rowBegin, rowEnd);
            OverRows<3, 3, 4>(rowBegin, rowEnd);
        } else if (channels == 1 && step == 1 && outStep == 1) {
            SampleRows<1, 1, 1>(rowBegin, rowEnd);
            OverRows<1, 1, 1>(rowBegin, rowEnd);
        }
    }

    // The base layer. Everything the loop needs is held in locals: the byte stores
    // could alias any member as far as the compiler knows.
    template <int kChannels, int kStep, int kOutStep>
    void SampleRows(int rowBegin, int rowEnd) const {
        const Tap* const tapBase = taps->data();
        const uint8_t* const src = source;
        const int srcStride = sourceStride;
        const size_t w = size_t(width);
        uint8_t back[kChannels];
        for (int c = 0; c < kChannels; ++c) back[c] = background[c];
        const bool alpha = alphaChannel >= 0;
        // Tiles of 64 x 16 pixels: neighbours in both directions read neighbouring
        // texels, so the picture's rows stay in the cache across a tile.
        constexpr int kTileRows = 16;
        constexpr size_t kTileColumns = 64;
        for (int ty = rowBegin; ty < rowEnd; ty += kTileRows)
        for (size_t tx = 0; tx < w; tx += kTileColumns)
        for (int y = ty; y < std::min(rowEnd, ty + kTileRows); ++y) {
            const Tap* tap = tapBase + size_t(y) * w;
            const size_t xEnd = std::min(w, tx + kTileColumns);
            uint8_t* o = out + size_t(y) * size_t(outStride) + tx * kOutStep;
            for (size_t x = tx; x < xEnd; ++x, o += kOutStep) {
                const Tap t = tap[x];
                if (t.x0 == CSphereRemap::kUncoveredTap) {
                    for (int c = 0; c < kChannels; ++c) o[c] = back[c];
                } else {
                    const uint8_t* p = src + size_t(t.y0) * size_t(srcStride) + size_t(t.x0) * kStep;
                    // a (1 - w) + b w as a + (b - a) w: the same value, fewer products.
                    const int32_t wx = t.wx, wy = t.wy;
                    for (int c = 0; c < kChannels; ++c) {
                        const int32_t p00 = p[c], p01 = p[c + kStep];
                        const int32_t p10 = p[srcStride + c], p11 = p[srcStride + c + kStep];
                        const int32_t top = (p00 << kShift) + (p01 - p00) * wx;
                        const int32_t bottom = (p10 << kShift) + (p11 - p10) * wx;
                        o[c] = uint8_t(((top << kShift) + (bottom - top) * wy + (1 << (2 * kShift - 1))) >>
                                       (2 * kShift));
                    }
                }
                if (kOutStep == 4 && alpha) o[3] = 0xFF;
            }
        }
    }

    // The right seam band laid over the base layer, as the premultiplied band is
    // blended over what lies below: its colour (the sample times alpha) and the rest
    // of the pixel below, each rounded to 8 bits on the way, as an 8-bit target
    // keeps them.
    template <int kChannels, int kStep, int kOutStep>
    void OverRows(int rowBegin, int rowEnd) const {
        const uint32_t first = uint32_t(rowBegin) * uint32_t(width), last = uint32_t(rowEnd) * uint32_t(width);
        auto it = std::lower_bound(over->begin(), over->end(), first,
                                   [](const CSphereRemap::OverTap& a, uint32_t p) { return a.pixel < p; });
        const auto end = over->end();
        const uint8_t* const src = source;
        const int srcStride = sourceStride;
        uint8_t* const target = out;
        const size_t targetStride = size_t(outStride);
        for (; it != end && it->pixel < last; ++it) {
            const CSphereRemap::OverTap& band = *it;
            uint8_t* o = target + size_t(band.y) * targetStride + size_t(band.x) * kOutStep;
            const uint8_t* p = src + size_t(band.tap.y0) * size_t(srcStride) + size_t(band.tap.x0) * kStep;
            const int32_t wx = band.tap.wx, wy = band.tap.wy;
            const uint32_t alpha = band.alpha, rest = 255u - band.alpha8;
            for (int c = 0; c < kChannels; ++c) {
                const int32_t p00 = p[c], p01 = p[c + kStep];
                const int32_t p10 = p[srcStride + c], p11 = p[srcStride + c + kStep];
                const int32_t top = (p00 << kShift) + (p01 - p00) * wx;
                const int32_t bottom = (p10 << kShift) + (p11 - p10) * wx;
                const uint32_t s =
                    uint32_t(((top << kShift) + (bottom - top) * wy + (1 << (2 * kShift - 1))) >> (2 * kShift));
                const uint32_t value = (s * alpha + 32767u) / 65535u;
                const uint32_t below = (uint32_t(o[c]) * rest + 127u) / 255u;
                o[c] = uint8_t(std::min(255u, value + below));
            }
        }
    }
};

// Shares the rows of every plane among the threads: thread i takes the i-th part of
// each (one set of threads for all planes of a picture).
void RunRows(int threads, std::initializer_list<std::pair<const PlaneJob*, int>> planes) {
    int fewest = INT_MAX;
    for (const auto& [job, rows] : planes) fewest = std::min(fewest, rows);
    const int n = std::clamp(threads, 1, std::max(1, fewest / 16));
    auto part = [&planes, n](int i) {
        for (const auto& [job, rows] : planes) job->Rows(rows * i / n, rows * (i + 1) / n);
    };
    std::vector<std::thread> workers;
    workers.reserve(size_t(n - 1));
    for (int i = 1; i < n; ++i) workers.emplace_back(part, i);
    part(0);
    for (std::thread& w : workers) w.join();
}

} // namespace

void CSphereRemap::BuildPlane(const SphereViewMap& map, int scale, int sourceWidth, int sourceHeight,
                              Plane& plane, int threads) {
    plane.width = (map.width + scale - 1) / scale;
    plane.height = (map.height + scale - 1) / scale;
    plane.taps.assign(size_t(plane.width) * size_t(plane.height), Tap{});
    plane.over.clear();
    // Rows are shared among the threads; each keeps its band taps, which are then
    // joined in row order.
    const int n = std::clamp(threads, 1, std::max(1, plane.height / 16));
    std::vector<std::vector<OverTap>> overs(static_cast<size_t>(n));
    auto rows = [&](int part) {
        std::vector<OverTap>& overOut = overs[size_t(part)];
        const int rowEnd = plane.height * (part + 1) / n;
        for (int y = plane.height * part / n; y < rowEnd; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                // The output pixel covers scale × scale pixels of the map: its
                // coordinate is their mean (chroma sits at the centre of its block).
                double bu = 0, bv = 0, ou = 0, ov = 0, alpha = 0;
                int base = 0, over = 0, cells = 0;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int mx = x * scale + dx, my = y * scale + dy;
                        if (mx >= map.width || my >= map.height) continue;
                        ++cells;
                        const size_t i = size_t(my) * size_t(map.width) + size_t(mx);
                        const float u = map.base[i * 2], v = map.base[i * 2 + 1];
                        if (u > kViewMapUncovered && v > kViewMapUncovered) {
                            bu += u;
                            bv += v;
                            ++base;
                        }
                        const float a = map.over[i * 3 + 2];
                        if (a > 0.0f) {
                            ou += map.over[i * 3];
                            ov += map.over[i * 3 + 1];
                            alpha += std::min(a, 1.0f);
                            ++over;
                        }
                    }
                }
                const size_t pixel = size_t(y) * size_t(plane.width) + size_t(x);
                plane.taps[pixel] = base ? MakeTap(float(bu / base), float(bv / base), sourceWidth, sourceHeight)
                                         : MakeTap(kViewMapUncovered * 2, 0, sourceWidth, sourceHeight);
                if (over && cells) {
                    const double a = alpha / cells;
                    const Tap t = MakeTap(float(ou / over), float(ov / over), sourceWidth, sourceHeight);
                    // A band this faint changes no byte (its share rounds to 0 and all
                    // of the pixel below stays): it is left out.
                    if (std::lround(a * 65535.0) > 128 && t.x0 != kUncoveredTap)
                        overOut.push_back(OverTap{uint32_t(pixel), uint16_t(x), uint16_t(y), t,
                                                  uint16_t(std::lround(a * 65535.0)), uint8_t(std::lround(a * 255.0))});
                }
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < n; ++i) workers.emplace_back(rows, i);
    rows(0);
    for (std::thread& w : workers) w.join();
    for (const std::vector<OverTap>& part : overs) plane.over.insert(plane.over.end(), part.begin(), part.end());
}

bool CSphereRemap::Build(const SphereViewMap& map, int pictureWidth, int pictureHeight) {
    width_ = height_ = 0;
    if (!map.Valid() || pictureWidth < 4 || pictureHeight < 4 || pictureWidth > 0xFFF0 ||
        pictureHeight > 0xFFF0)
        return false;
    BuildPlane(map, 1, pictureWidth, pictureHeight, luma_, threads_);
    BuildPlane(map, 2, (pictureWidth + 1) / 2, (pictureHeight + 1) / 2, chroma_, threads_);
    width_ = map.width;
    height_ = map.height;
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
    return true;
}

bool CSphereRemap::RemapBgr(const BgrPicture& picture, uint8_t* bgra) const {
    if (!Ready() || !bgra || !picture.data || picture.width != pictureWidth_ ||
        picture.height != pictureHeight_ || picture.stride < picture.width * 3)
        return false;
    static const uint8_t background[3] = {kBackgroundGrey, kBackgroundGrey, kBackgroundGrey};
    const PlaneJob job{&luma_.taps, &luma_.over, luma_.width, picture.data, picture.stride, 3, 3,
                       bgra, width_ * 4, 4, background, 3};
    RunRows(threads_, {{&job, luma_.height}});
    return true;
}

bool CSphereRemap::RemapYuv(const YuvPlanes& picture, const YuvPlanesOut& out) const {
    if (!Ready() || picture.width != pictureWidth_ || picture.height != pictureHeight_) return false;
    const int chromaWidth = (pictureWidth_ + 1) / 2;
    for (int p = 0; p < 3; ++p) {
        if (!picture.data[p] || !out.data[p]) return false;
        if (picture.stride[p] < (p == 0 ? pictureWidth_ : chromaWidth)) return false;
        if (out.stride[p] < (p == 0 ? luma_.width : chroma_.width)) return false;
    }
    static const uint8_t lumaBackground[1] = {kBackgroundGrey};
    static const uint8_t chromaBackground[1] = {kBackgroundChroma};
    auto job = [&](int p) {
        const Plane& plane = p == 0 ? luma_ : chroma_;
        return PlaneJob{&plane.taps, &plane.over, plane.width, picture.data[p], picture.stride[p], 1, 1,
                        out.data[p], out.stride[p], 1, p == 0 ? lumaBackground : chromaBackground, -1};
    };
    const PlaneJob y = job(0), u = job(1), v = job(2);
    RunRows(threads_, {{&y, luma_.height}, {&u, chroma_.height}, {&v, chroma_.height}});
    return true;
}

} // namespace corvid
