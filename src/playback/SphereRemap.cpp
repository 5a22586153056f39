#include "playback/SphereRemap.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <type_traits>

#include "playback/SphereRemapRows.h"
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
    const float x = std::clamp(coordinate * float(size) - 0.5f, -1.0f, float(size));
    int x0 = int(x);
    if (float(x0) > x) --x0;   // the floor, without a library call
    if (x0 < 0) {
        first = 0;   // both neighbours clamp to the first texel
        weight = 0;
    } else if (x0 >= size - 1) {
        first = uint16_t(size - 2);   // both clamp to the last texel
        weight = kOne;
    } else {
        // The fraction rounded to the nearest step (halves up), as lround would.
        first = uint16_t(x0);
        weight = uint16_t(std::min(kOne, int((x - float(x0)) * float(kOne) + 0.5f)));
    }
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

// One channel of a clamped bilinear sample: p points at the channel of the top-left
// texel, texels are kStep bytes apart. a (1 - w) + b w as a + (b - a) w: the same
// value, fewer products.
inline uint32_t BilinearOf(int32_t p00, int32_t p01, int32_t p10, int32_t p11, int32_t wx, int32_t wy) {
    const int32_t top = (p00 << kShift) + (p01 - p00) * wx;
    const int32_t bottom = (p10 << kShift) + (p11 - p10) * wx;
    return uint32_t(((top << kShift) + (bottom - top) * wy + (1 << (2 * kShift - 1))) >> (2 * kShift));
}

template <int kStep>
inline uint32_t Bilinear(const uint8_t* p, int stride, int32_t wx, int32_t wy) {
    return BilinearOf(p[0], p[kStep], p[stride], p[stride + kStep], wx, wy);
}

inline uint32_t SampleAt(const uint8_t* plane, int stride, const Tap& t) {
    return Bilinear<1>(plane + size_t(t.y0) * size_t(stride) + t.x0, stride, t.wx, t.wy);
}

// The premultiplied band (sample s at alpha 0..65535) over the pixel below (rest =
// 255 - alpha in 8 bits), each part rounded to 8 bits on the way, as an 8-bit target
// keeps them.
inline uint8_t Over(uint32_t s, uint32_t alpha, uint32_t rest, uint32_t below) {
    return uint8_t(std::min(255u, (s * alpha + 32767u) / 65535u + (below * rest + 127u) / 255u));
}

// Samples `channels` channels of a picture (texels of `step` bytes) into output
// pixels of `outStep` bytes for rows of a plane (SampleRows); on BGR pictures,
// BgrRows then lays the over taps of those rows on.
// The tap as it is stored.
struct SameTap {
    Tap operator()(const Tap& t) const { return t; }
};

// The tap of chroma planes (4:2:0, chromaWidth × chromaHeight) that weighs each
// block's chroma as the luma tap `t` weighs its texels, every texel taking the
// chroma of its 2 × 2 block: the texels' offsets blended = the offset of the
// blended chroma, within rounding.
struct ChromaOfLumaTap {
    int chromaWidth, chromaHeight;
    static void Axis(uint16_t& first, uint16_t& weight, int size) {
        const int texel = first;
        int block = texel >> 1;
        int w = (texel & 1) ? weight : 0;   // an even texel and its right neighbour share a block
        if (block > size - 2) {
            block = size - 2;   // the last block alone
            w = kOne;
        }
        first = uint16_t(block);
        weight = uint16_t(w);
    }
    Tap operator()(Tap t) const {
        if (t.x0 == CSphereRemap::kUncoveredTap) return t;
        Axis(t.x0, t.wx, chromaWidth);
        Axis(t.y0, t.wy, chromaHeight);
        return t;
    }
};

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
    int outFirstRow = 0;         // the output row that `out` points at
    // Rows whose taps may not read four bytes at a texel pair (null: none may).
    const std::vector<uint8_t>* narrowRows = nullptr;

    void BgrRows(int rowBegin, int rowEnd) const {
        SampleRows<3, 3, 4>(rowBegin, rowEnd);
        OverRows<3, 3, 4>(rowBegin, rowEnd);
    }

    // The base layer. Everything the loop needs is held in locals: the byte stores
    // could alias any member as far as the compiler knows.
    template <int kChannels, int kStep, int kOutStep, class TapOf = SameTap>
    void SampleRows(int rowBegin, int rowEnd, const TapOf& tapOf = {}) const {
        const Tap* const tapBase = taps->data();
        const uint8_t* const src = source;
        const int srcStride = sourceStride;
        const size_t w = size_t(width);
        uint8_t back[kChannels];
        for (int c = 0; c < kChannels; ++c) back[c] = background[c];
        const bool alpha = alphaChannel >= 0;
        // Tiles of 64 x 16 pixels: neighbours in both directions read neighbouring
        // texels, so the picture's rows stay in the cache across a tile. Runs of
        // vectored taps go better row by row: the tap table then streams.
        constexpr bool kRuns = kChannels == 1 && kStep == 1 && kOutStep == 1 && std::is_same_v<TapOf, SameTap>;
        constexpr int kTileRows = 16;
        const size_t kTileColumns = kRuns && TapRunsAreVectored() ? w : 64;
        for (int ty = rowBegin; ty < rowEnd; ty += kTileRows)
        for (size_t tx = 0; tx < w; tx += kTileColumns)
        for (int y = ty; y < std::min(rowEnd, ty + kTileRows); ++y) {
            const Tap* tap = tapBase + size_t(y) * w;
            const size_t xEnd = std::min(w, tx + kTileColumns);
            uint8_t* o = out + size_t(y - outFirstRow) * size_t(outStride) + tx * kOutStep;
            if constexpr (kRuns) {
                SampleTapRun(tap + tx, xEnd - tx, src, srcStride, back[0], o,
                             narrowRows && !(*narrowRows)[size_t(y)]);
                continue;
            }
            for (size_t x = tx; x < xEnd; ++x, o += kOutStep) {
                const Tap t = tapOf(tap[x]);
                if (t.x0 == CSphereRemap::kUncoveredTap) {
                    for (int c = 0; c < kChannels; ++c) o[c] = back[c];
                } else {
                    const uint8_t* p = src + size_t(t.y0) * size_t(srcStride) + size_t(t.x0) * kStep;
                    for (int c = 0; c < kChannels; ++c) o[c] = uint8_t(Bilinear<kStep>(p + c, srcStride, t.wx, t.wy));
                }
                if (kOutStep == 4 && alpha) o[3] = 0xFF;
            }
        }
    }

    // The vectored base layer of two planes that share the taps (and the rows'
    // wide reads), this job's and `other`'s, row by row.
    void SampleRowsWith(const PlaneJob& other, int rowBegin, int rowEnd) const {
        const size_t w = size_t(width);
        for (int y = rowBegin; y < rowEnd; ++y) {
            const size_t row = size_t(y - outFirstRow);
            SampleTapRunPair(taps->data() + size_t(y) * w, w, source, other.source, sourceStride, background[0],
                             out + row * size_t(outStride), other.out + row * size_t(other.outStride),
                             narrowRows && !(*narrowRows)[size_t(y)]);
        }
    }

    // The right seam band laid over the base layer.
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
            for (int c = 0; c < kChannels; ++c)
                o[c] = Over(Bilinear<kStep>(p + c, srcStride, band.tap.wx, band.tap.wy), band.alpha,
                            255u - band.alpha8, o[c]);
        }
    }
};

// What a chroma pair adds to Y in R, G and B when the BGR24 pictures are made
// (libswscale, full-range BT.601): each channel is Y plus whole steps of its chroma
// terms, each term rounded down.
struct ChromaOffsets {
    int r, g, b;
};

struct ChromaTables {
    int r[256], gu[256], gv[256], b[256];
    ChromaTables() {
        for (int i = 0; i < 256; ++i) {
            const double c = double(i - 128);
            r[i] = int(std::floor(1.402 * c));
            gu[i] = int(std::floor(-0.344136 * c));
            gv[i] = int(std::floor(-0.714136 * c));
            b[i] = int(std::floor(1.772 * c));
        }
    }
};

inline ChromaOffsets Offsets(uint32_t u, uint32_t v) {
    static const ChromaTables tables;
    return {tables.r[v], tables.gu[u] + tables.gv[v], tables.b[u]};
}

// Whether Y with these offsets is a colour of 8-bit RGB.
inline bool InGamut(uint32_t y, const ChromaOffsets& o) {
    const int fy = int(y);
    return unsigned(fy + o.r) <= 255u && unsigned(fy + o.g) <= 255u && unsigned(fy + o.b) <= 255u;
}

struct YuvColour {
    float y, u, v;
};

// The colour as the BGR24 picture holds it (clipped to 0..255), as full-range YUV
// again (JFIF, as the JPEG files are read).
inline YuvColour Clipped(uint32_t y, const ChromaOffsets& o) {
    const int fy = int(y);
    const float r = float(std::clamp(fy + o.r, 0, 255));
    const float g = float(std::clamp(fy + o.g, 0, 255));
    const float b = float(std::clamp(fy + o.b, 0, 255));
    const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
    return {luma, 128.0f + (b - luma) * (1.0f / 1.772f), 128.0f + (r - luma) * (1.0f / 1.402f)};
}

// Rounded to the nearest byte.
inline uint8_t Byte(float value) { return uint8_t(std::clamp(value, 0.0f, 255.0f) + 0.5f); }

// The right seam band laid over the base layer of YUV planes, one 2 x 2 block (a
// chroma pixel and its four luma pixels) at a time. Where the band's and the base's
// colours all fit 8-bit RGB, each plane is blended on its own, as the BGR path
// blends each channel; otherwise the colours are clipped to RGB and blended as such,
// the block's chroma being the mean of its blended pixels'.
struct BandJob {
    const std::vector<CSphereRemap::BandBlock>* bands;
    const std::vector<CSphereRemap::OverTap>* lumaOver;
    const std::vector<Tap>* lumaTaps;     // the taps of lumaOver, one after another
    const std::vector<Tap>* chromaTaps;   // the blocks' chroma taps, one after another
    bool wideReads;                       // all these taps may read four bytes
    int lumaWidth, lumaHeight;
    const YuvPlanes* picture;
    const YuvPlanesOut* out;

    // Blocks of the chroma rows [rowBegin, rowEnd); the base layer of their luma
    // and chroma rows must be sampled. The band's own colours are sampled first,
    // run after run, then laid over block by block.
    void Rows(int rowBegin, int rowEnd) const {
        const auto first = std::lower_bound(bands->begin(), bands->end(), rowBegin,
                                            [](const CSphereRemap::BandBlock& b, int row) { return b.y < row; });
        const auto last = std::lower_bound(first, bands->end(), rowEnd,
                                           [](const CSphereRemap::BandBlock& b, int row) { return b.y < row; });
        if (first == last) return;
        auto lumaAt = [&](int row) {
            const uint32_t pixel = uint32_t(std::min(row, lumaHeight)) * uint32_t(lumaWidth);
            return size_t(std::lower_bound(lumaOver->begin(), lumaOver->end(), pixel,
                                           [](const CSphereRemap::OverTap& t, uint32_t p) { return t.pixel < p; }) -
                          lumaOver->begin());
        };
        const size_t lumaFirst = lumaAt(rowBegin * 2), lumaLast = lumaAt(rowEnd * 2);
        const size_t blockFirst = size_t(first - bands->begin()), blocks = size_t(last - first);
        std::vector<uint8_t> sampled(lumaLast - lumaFirst + 2 * blocks);
        uint8_t* const y = sampled.data();
        uint8_t* const u = y + (lumaLast - lumaFirst);
        uint8_t* const v = u + blocks;
        const YuvPlanes& p = *picture;
        SampleTapRun(lumaTaps->data() + lumaFirst, lumaLast - lumaFirst, p.data[0], p.stride[0], 0, y, wideReads);
        SampleTapRun(chromaTaps->data() + blockFirst, blocks, p.data[1], p.stride[1], 0, u, wideReads);
        SampleTapRun(chromaTaps->data() + blockFirst, blocks, p.data[2], p.stride[2], 0, v, wideReads);
        for (size_t b = 0; b < blocks; ++b) Block(first[ptrdiff_t(b)], y - lumaFirst, u[b], v[b]);
    }

    // `lumaBand` holds the band's luma at every index of lumaOver the block names;
    // uBand, vBand are its chroma where the block has a chroma tap.
    void Block(const CSphereRemap::BandBlock& block, const uint8_t* lumaBand, uint32_t uBand,
               uint32_t vBand) const {
        struct Pixel {
            uint8_t* o;
            uint32_t band, below;
            const CSphereRemap::OverTap* tap;
        };
        // In locals: the byte stores below could alias any member as far as the
        // compiler knows.
        const YuvPlanesOut o = *out;
        const CSphereRemap::OverTap* const over = lumaOver->data();
        Pixel pixels[4];
        int count = 0;
        for (const int32_t index : block.luma) {
            if (index < 0) continue;
            const CSphereRemap::OverTap& t = over[index];
            uint8_t* p = o.data[0] + size_t(t.y) * size_t(o.stride[0]) + t.x;
            pixels[count++] = Pixel{p, lumaBand[index], *p, &t};
        }
        uint8_t* const uOut = o.data[1] + size_t(block.y) * size_t(o.stride[1]) + block.x;
        uint8_t* const vOut = o.data[2] + size_t(block.y) * size_t(o.stride[2]) + block.x;
        const uint32_t uBelow = *uOut, vBelow = *vOut;
        const bool chroma = block.tap.x0 != CSphereRemap::kUncoveredTap;
        if (!chroma) uBand = uBelow, vBand = vBelow;
        bool inGamut = true;
        ChromaOffsets band{}, below{};
        if (chroma) {
            band = Offsets(uBand, vBand);
            below = Offsets(uBelow, vBelow);
            for (int i = 0; i < count && inGamut; ++i)
                inGamut = InGamut(pixels[i].band, band) && InGamut(pixels[i].below, below);
        }
        if (inGamut) {
            for (int i = 0; i < count; ++i) {
                const Pixel& p = pixels[i];
                *p.o = Over(p.band, p.tap->alpha, 255u - p.tap->alpha8, p.below);
            }
            if (chroma) {
                *uOut = Over(uBand, block.alpha, 255u - block.alpha8, uBelow);
                *vOut = Over(vBand, block.alpha, 255u - block.alpha8, vBelow);
            }
            return;
        }
        YuvColour bandMean{0, 0, 0}, belowMean{0, 0, 0};
        for (int i = 0; i < count; ++i) {
            const Pixel& p = pixels[i];
            const YuvColour b = Clipped(p.band, band), under = Clipped(p.below, below);
            const float alpha = float(p.tap->alpha) / 65535.0f;
            *p.o = Byte(b.y * alpha + under.y * (1.0f - alpha));
            bandMean.u += b.u, bandMean.v += b.v;
            belowMean.u += under.u, belowMean.v += under.v;
        }
        const float alpha = float(block.alpha) / 65535.0f, share = 1.0f / float(count);
        *uOut = Byte((bandMean.u * alpha + belowMean.u * (1.0f - alpha)) * share);
        *vOut = Byte((bandMean.v * alpha + belowMean.v * (1.0f - alpha)) * share);
    }
};

// Full-range BT.601 chroma offsets of R, G and B in fixed point (16 fraction bits).
struct RgbTables {
    int32_t r[256], gu[256], gv[256], b[256];
    RgbTables() {
        for (int i = 0; i < 256; ++i) {
            const double c = double(i - 128) * 65536.0;
            r[i] = int32_t(std::lround(1.402 * c));
            gu[i] = int32_t(std::lround(-0.344136 * c));
            gv[i] = int32_t(std::lround(-0.714136 * c));
            b[i] = int32_t(std::lround(1.772 * c));
        }
    }
};

// One channel of one texel: Y (times 2^16) plus its chroma offset, rounded and
// clipped to 8 bits as the BGR24 picture holds it.
inline int32_t Texel(int32_t y, int32_t offset) { return std::clamp((y + offset + 32768) >> 16, 0, 255); }

// The colour at one tap of YUV 4:2:0 planes, written as B, G, R: the four texels
// converted as the BGR24 picture converts them (each with the chroma of its 2 × 2
// block), then blended as RemapBgr blends them.
inline void SampleBgr(const YuvPlanes& p, const Tap& t, uint8_t* bgr) {
    static const RgbTables tables;
    const int sy = p.stride[0];
    const uint8_t* y = p.data[0] + size_t(t.y0) * size_t(sy) + t.x0;
    const int32_t ys[4] = {int32_t(y[0]) << 16, int32_t(y[1]) << 16, int32_t(y[sy]) << 16, int32_t(y[sy + 1]) << 16};
    const size_t c0 = size_t(t.x0 >> 1), c1 = size_t((t.x0 + 1) >> 1);
    const size_t r0 = size_t(t.y0 >> 1), r1 = size_t((t.y0 + 1) >> 1);
    const uint8_t* u0 = p.data[1] + r0 * size_t(p.stride[1]);
    const uint8_t* u1 = p.data[1] + r1 * size_t(p.stride[1]);
    const uint8_t* v0 = p.data[2] + r0 * size_t(p.stride[2]);
    const uint8_t* v1 = p.data[2] + r1 * size_t(p.stride[2]);
    const uint8_t us[4] = {u0[c0], u0[c1], u1[c0], u1[c1]};
    const uint8_t vs[4] = {v0[c0], v0[c1], v1[c0], v1[c1]};
    int32_t b[4], g[4], r[4];
    for (int i = 0; i < 4; ++i) {
        b[i] = Texel(ys[i], tables.b[us[i]]);
        g[i] = Texel(ys[i], tables.gu[us[i]] + tables.gv[vs[i]]);
        r[i] = Texel(ys[i], tables.r[vs[i]]);
    }
    bgr[0] = uint8_t(BilinearOf(b[0], b[1], b[2], b[3], t.wx, t.wy));
    bgr[1] = uint8_t(BilinearOf(g[0], g[1], g[2], g[3], t.wx, t.wy));
    bgr[2] = uint8_t(BilinearOf(r[0], r[1], r[2], r[3], t.wx, t.wy));
}

// The view of YUV planes as BGRA: strips of rows are sampled as Y, U and V at the
// view's size (the chroma through ChromaOfLumaTap) by the planes' own sampling loop,
// then turned into BGRA at once; the right seam band is laid over as on BGR
// pictures. A view pixel whose four texels are all colours of 8-bit RGB comes out
// as RemapBgr gives it within rounding; where a texel lies beyond RGB, the blend
// of the texels is clipped instead of each texel.
struct YuvToBgraJob {
    const std::vector<Tap>* taps;
    const std::vector<CSphereRemap::OverTap>* over;
    int width;
    const YuvPlanes* picture;
    uint8_t* out;

    static constexpr int kStripRows = 16;

    void Rows(int rowBegin, int rowEnd) const {
        static const RgbTables tables;
        static const uint8_t lumaBackground[1] = {kBackgroundGrey};
        static const uint8_t chromaBackground[1] = {kBackgroundChroma};
        const YuvPlanes planes = *picture;
        const size_t w = size_t(width);
        std::vector<uint8_t> strip(w * kStripRows * 3);
        uint8_t* const ys = strip.data();
        uint8_t* const us = ys + w * kStripRows;
        uint8_t* const vs = us + w * kStripRows;
        const ChromaOfLumaTap chromaTap{(planes.width + 1) / 2, (planes.height + 1) / 2};
        auto job = [&](int p, uint8_t* target) {
            return PlaneJob{taps, nullptr, width, planes.data[p], planes.stride[p], 1, 1, target, width, 1,
                            p == 0 ? lumaBackground : chromaBackground, -1};
        };
        for (int first = rowBegin; first < rowEnd; first += kStripRows) {
            const int last = std::min(rowEnd, first + kStripRows);
            PlaneJob y = job(0, ys), u = job(1, us), v = job(2, vs);
            y.outFirstRow = u.outFirstRow = v.outFirstRow = first;
            y.SampleRows<1, 1, 1>(first, last);
            u.SampleRows<1, 1, 1>(first, last, chromaTap);
            v.SampleRows<1, 1, 1>(first, last, chromaTap);
            const size_t count = size_t(last - first) * w;
            uint8_t* o = out + size_t(first) * w * 4;
            for (size_t i = 0; i < count; ++i, o += 4) {
                const int32_t luma = int32_t(ys[i]) << 16;
                o[0] = uint8_t(Texel(luma, tables.b[us[i]]));
                o[1] = uint8_t(Texel(luma, tables.gu[us[i]] + tables.gv[vs[i]]));
                o[2] = uint8_t(Texel(luma, tables.r[vs[i]]));
                o[3] = 0xFF;
            }
        }
        const uint32_t first = uint32_t(rowBegin) * uint32_t(width), last = uint32_t(rowEnd) * uint32_t(width);
        auto it = std::lower_bound(over->begin(), over->end(), first,
                                   [](const CSphereRemap::OverTap& a, uint32_t p) { return a.pixel < p; });
        for (const auto end = over->end(); it != end && it->pixel < last; ++it) {
            uint8_t colour[3];
            SampleBgr(planes, it->tap, colour);
            uint8_t* o = out + size_t(it->pixel) * 4;
            for (int c = 0; c < 3; ++c) o[c] = Over(colour[c], it->alpha, 255u - it->alpha8, o[c]);
        }
    }
};

// How many parts `rows` rows are shared in among at most `threads` threads (each
// part at least 16 rows).
int Parts(int threads, int rows) { return std::clamp(threads, 1, std::max(1, rows / 16)); }

// Runs part(i, n) for i = 0 .. n - 1, each on a thread of its own (the first on the
// calling thread).
template <class Part>
void RunParts(int n, const Part& part) {
    std::vector<std::thread> workers;
    workers.reserve(size_t(std::max(0, n - 1)));
    for (int i = 1; i < n; ++i) workers.emplace_back([&part, i, n] { part(i, n); });
    part(0, n);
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
    const int n = Parts(threads, plane.height);
    std::vector<std::vector<OverTap>> overs(static_cast<size_t>(n));
    auto rows = [&](int part, int) {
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
    RunParts(n, rows);
    for (const std::vector<OverTap>& part : overs) plane.over.insert(plane.over.end(), part.begin(), part.end());
    plane.narrowRows.assign(size_t(plane.height), 0);
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x) {
            const Tap& t = plane.taps[size_t(y) * size_t(plane.width) + size_t(x)];
            if (t.x0 != kUncoveredTap && t.y0 + 2 >= sourceHeight && t.x0 + 4 > sourceWidth)
                plane.narrowRows[size_t(y)] = 1;
        }
}

bool CSphereRemap::Build(const SphereViewMap& map, int pictureWidth, int pictureHeight) {
    width_ = height_ = 0;
    if (!map.Valid() || pictureWidth < 4 || pictureHeight < 4 || pictureWidth > 0xFFF0 ||
        pictureHeight > 0xFFF0)
        return false;
    BuildPlane(map, 1, pictureWidth, pictureHeight, luma_, threads_);
    BuildPlane(map, 2, (pictureWidth + 1) / 2, (pictureHeight + 1) / 2, chroma_, threads_);
    BuildBands(pictureWidth, pictureHeight);
    width_ = map.width;
    height_ = map.height;
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
    return true;
}

void CSphereRemap::BuildBands(int pictureWidth, int pictureHeight) {
    // A block for every chroma band tap, then the luma band taps put into theirs
    // (a block of its own where the band is too faint for chroma).
    bands_.clear();
    bands_.reserve(chroma_.over.size());
    std::vector<int32_t> blockOf(size_t(chroma_.width) * size_t(chroma_.height), -1);
    for (const OverTap& t : chroma_.over) {
        blockOf[t.pixel] = int32_t(bands_.size());
        BandBlock b;
        b.pixel = t.pixel;
        b.x = t.x, b.y = t.y;
        b.tap = t.tap;
        b.alpha = t.alpha, b.alpha8 = t.alpha8;
        bands_.push_back(b);
    }
    bool sorted = true;
    for (size_t i = 0; i < luma_.over.size(); ++i) {
        const OverTap& t = luma_.over[i];
        const uint16_t x = uint16_t(t.x / 2), y = uint16_t(t.y / 2);
        const uint32_t pixel = uint32_t(y) * uint32_t(chroma_.width) + x;
        int32_t& block = blockOf[pixel];
        if (block < 0) {
            block = int32_t(bands_.size());
            BandBlock b;
            b.pixel = pixel;
            b.x = x, b.y = y;
            b.tap.x0 = kUncoveredTap;
            bands_.push_back(b);
            sorted = false;
        }
        bands_[size_t(block)].luma[(t.y % 2) * 2 + t.x % 2] = int32_t(i);
    }
    if (!sorted)
        std::sort(bands_.begin(), bands_.end(),
                  [](const BandBlock& a, const BandBlock& b) { return a.pixel < b.pixel; });
    // The band's taps in runs of their own, for the sampling loop.
    bandLumaTaps_.clear();
    bandChromaTaps_.clear();
    bandWideReads_ = true;
    auto wide = [](const Tap& t, int width, int height) {
        return t.x0 == kUncoveredTap || !(t.y0 + 2 >= height && t.x0 + 4 > width);
    };
    for (const OverTap& t : luma_.over) {
        bandLumaTaps_.push_back(t.tap);
        bandWideReads_ = bandWideReads_ && wide(t.tap, pictureWidth, pictureHeight);
    }
    for (const BandBlock& b : bands_) {
        bandChromaTaps_.push_back(b.tap);
        bandWideReads_ = bandWideReads_ && wide(b.tap, (pictureWidth + 1) / 2, (pictureHeight + 1) / 2);
    }
}

bool CSphereRemap::RemapBgr(const BgrPicture& picture, uint8_t* bgra) const {
    if (!Ready() || !bgra || !picture.data || picture.width != pictureWidth_ ||
        picture.height != pictureHeight_ || picture.stride < picture.width * 3)
        return false;
    static const uint8_t background[3] = {kBackgroundGrey, kBackgroundGrey, kBackgroundGrey};
    const PlaneJob job{&luma_.taps, &luma_.over, luma_.width, picture.data, picture.stride, 3, 3,
                       bgra, width_ * 4, 4, background, 3};
    RunParts(Parts(threads_, luma_.height), [&job, rows = luma_.height](int i, int n) {
        job.BgrRows(rows * i / n, rows * (i + 1) / n);
    });
    return true;
}

bool CSphereRemap::RemapYuvToBgra(const YuvPlanes& picture, uint8_t* bgra) const {
    if (!Ready() || !bgra || picture.width != pictureWidth_ || picture.height != pictureHeight_) return false;
    const int chromaWidth = (pictureWidth_ + 1) / 2;
    for (int p = 0; p < 3; ++p)
        if (!picture.data[p] || picture.stride[p] < (p == 0 ? pictureWidth_ : chromaWidth)) return false;
    const YuvToBgraJob job{&luma_.taps, &luma_.over, luma_.width, &picture, bgra};
    RunParts(Parts(threads_, luma_.height), [&job, rows = luma_.height](int i, int n) {
        job.Rows(rows * i / n, rows * (i + 1) / n);
    });
    return true;
}

bool CSphereRemap::RemapYuv(const YuvPlanes& picture, const YuvPlanesOut& out, int threads) const {
    if (!Ready() || picture.width != pictureWidth_ || picture.height != pictureHeight_) return false;
    const int chromaWidth = (pictureWidth_ + 1) / 2;
    for (int p = 0; p < 3; ++p) {
        if (!picture.data[p] || !out.data[p]) return false;
        if (picture.stride[p] < (p == 0 ? pictureWidth_ : chromaWidth)) return false;
        if (out.stride[p] < (p == 0 ? luma_.width : chroma_.width)) return false;
    }
    static const uint8_t lumaBackground[1] = {kBackgroundGrey};
    static const uint8_t chromaBackground[1] = {kBackgroundChroma};
    // The wide reads address texels by 32-bit offsets within a plane.
    bool offsetsFit = true;
    for (int p = 0; p < 3; ++p)
        offsetsFit = offsetsFit && uint64_t(picture.stride[p]) * uint64_t(pictureHeight_) < (uint64_t(1) << 31);
    auto job = [&](int p) {
        const Plane& plane = p == 0 ? luma_ : chroma_;
        PlaneJob job{&plane.taps, nullptr, plane.width, picture.data[p], picture.stride[p], 1, 1,
                     out.data[p], out.stride[p], 1, p == 0 ? lumaBackground : chromaBackground, -1};
        if (offsetsFit) job.narrowRows = &plane.narrowRows;
        return job;
    };
    const PlaneJob y = job(0), u = job(1), v = job(2);
    // U and V share their taps: where both take the wide path with one stride, each
    // tap is read once for both.
    const bool pairedChroma = offsetsFit && TapRunsAreVectored() && picture.stride[1] == picture.stride[2];
    const BandJob bands{&bands_, &luma_.over, &bandLumaTaps_, &bandChromaTaps_, bandWideReads_ && offsetsFit,
                        luma_.width, luma_.height, &picture, &out};
    // Each part takes chroma rows and the luma rows under them, so that the band's
    // blocks find their base layer sampled by the same thread.
    const int lumaRows = luma_.height, chromaRows = chroma_.height;
    // Strip by strip, so that the band finds the rows it lays over, and the
    // picture's rows under them, still in the cache.
    constexpr int kStripRows = 32;   // chroma rows
    RunParts(Parts(threads, chromaRows), [&](int i, int n) {
        const int partEnd = chromaRows * (i + 1) / n;
        for (int begin = chromaRows * i / n; begin < partEnd; begin += kStripRows) {
            const int end = std::min(partEnd, begin + kStripRows);
            y.SampleRows<1, 1, 1>(std::min(lumaRows, begin * 2), std::min(lumaRows, end * 2));
            if (pairedChroma) {
                u.SampleRowsWith(v, begin, end);
            } else {
                u.SampleRows<1, 1, 1>(begin, end);
                v.SampleRows<1, 1, 1>(begin, end);
            }
            bands.Rows(begin, end);
        }
    });
    return true;
}

} // namespace corvid
