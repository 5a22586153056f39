// Sampling pictures through a captured view map on the CPU must show what drawing
// the strips shows, for BGR pictures and for the decoder's YUV planes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "RenderFixture.h"
#include "playback/PictureConverter.h"
#include "playback/SphereRemap.h"
#include "playback/SphereRenderer.h"

namespace corvid {
namespace {

using test::ApplyView;
using test::Compare;
using test::ExpectSamePicture;
using test::PatternPicture;
using test::SphereRender;
using test::Texels;
using test::View;
using test::ViewKind;

struct RemapCase {
    const char* name;
    int pictureWidth, pictureHeight;
    int outWidth, outHeight;
    bool mirrored;
    ViewKind view;
};

class RemapView : public SphereRender, public ::testing::WithParamInterface<RemapCase> {};

TEST_P(RemapView, ShowsWhatTheStripsShow) {
    const RemapCase c = GetParam();
    CSphereRenderer& r = *renderer_;
    r.LoadPicture(c.pictureWidth, c.pictureHeight);
    if (c.mirrored) r.ToggleMirror();
    ApplyView(r, c.view);
    r.SetViewCacheEnabled(false);

    SphereViewMap map;
    ASSERT_EQ(r.CaptureViewMap(c.outWidth, c.outHeight, map), kDone) << r.Error();
    ASSERT_TRUE(map.Valid());
    CSphereRemap remap;
    ASSERT_TRUE(remap.Build(map, c.pictureWidth, c.pictureHeight));
    for (int seed = 0; seed < 2; ++seed) {
        const PatternPicture picture = Texels(c.pictureWidth, c.pictureHeight, seed);
        ASSERT_EQ(r.RenderToMemory(View(picture), c.outWidth, c.outHeight), kDone) << r.Error();
        std::vector<uint8_t> sampled(size_t(c.outWidth) * c.outHeight * 4, 0);
        remap.SetThreads(seed + 1);
        ASSERT_TRUE(remap.RemapBgr(View(picture), sampled.data()));
        // The seam bands' blend rounds on the rasteriser's own terms: there, a few
        // pixels in a thousand may differ by 2.
        ExpectSamePicture(sampled, r.ExportBuffer(), std::string(c.name) + " picture " + std::to_string(seed), 5);
    }
    // A picture of another size is refused, not over-read.
    const PatternPicture other = Texels(c.pictureWidth / 2, c.pictureHeight / 2, 0);
    std::vector<uint8_t> out(size_t(c.outWidth) * c.outHeight * 4);
    EXPECT_FALSE(remap.RemapBgr(View(other), out.data()));
}

INSTANTIATE_TEST_SUITE_P(
    Views, RemapView,
    ::testing::Values(RemapCase{"TwoToOne", 2560, 1280, 960, 480, false, ViewKind::Initial},
                      RemapCase{"SixteenToNineDragged", 1280, 720, 640, 360, false, ViewKind::Dragged},
                      RemapCase{"MirroredSwappedWide", 1280, 640, 800, 400, true, ViewKind::SwappedWide},
                      RemapCase{"ZoomedOutShowsBackground", 1280, 720, 640, 320, false, ViewKind::ZoomedOut},
                      RemapCase{"UpsideDown", 1280, 640, 640, 320, false, ViewKind::UpsideDown}),
    [](const auto& info) { return std::string(info.param.name); });

// The YUV planes are sampled at the same places: the Y plane of a grey picture is
// what the BGR remap makes of the picture with B = G = R = Y, and the halved chroma
// planes follow their own smooth patterns as a full-size remap of them does.
TEST_F(SphereRender, YuvPlanesSampleWhereTheBgrPictureDoes) {
    CSphereRenderer& r = *renderer_;
    const int w = 1280, h = 640, ow = 640, oh = 320;
    r.LoadPicture(w, h);
    ApplyView(r, ViewKind::ZoomedOut);
    SphereViewMap map;
    ASSERT_EQ(r.CaptureViewMap(ow, oh, map), kDone) << r.Error();
    CSphereRemap remap;
    ASSERT_TRUE(remap.Build(map, w, h));

    const int cw = w / 2, ch = h / 2;
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(cw) * ch, 128), v(size_t(cw) * ch, 128);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) y[size_t(j) * w + i] = uint8_t((i * 5 + j * 3) ^ (j >> 2));
    YuvPlanes in;
    in.data[0] = y.data(), in.data[1] = u.data(), in.data[2] = v.data();
    in.stride[0] = w, in.stride[1] = cw, in.stride[2] = cw;
    in.width = w, in.height = h;
    const int ocw = ow / 2, och = oh / 2;
    std::vector<uint8_t> oy(size_t(ow) * oh), ou(size_t(ocw) * och), ov(size_t(ocw) * och);
    YuvPlanesOut out;
    out.data[0] = oy.data(), out.data[1] = ou.data(), out.data[2] = ov.data();
    out.stride[0] = ow, out.stride[1] = ocw, out.stride[2] = ocw;
    ASSERT_TRUE(remap.RemapYuv(in, out));

    // Y against the BGR remap of the grey picture: the same taps, so the same bytes
    // (grey fits 8-bit RGB, so the seam band blends Y on its own).
    std::vector<uint8_t> grey(size_t(w) * h * 3);
    for (size_t i = 0; i < y.size(); ++i) grey[i * 3] = grey[i * 3 + 1] = grey[i * 3 + 2] = y[i];
    std::vector<uint8_t> bgra(size_t(ow) * oh * 4);
    ASSERT_TRUE(remap.RemapBgr(BgrPicture{grey.data(), w, h, w * 3}, bgra.data()));
    size_t lumaMismatches = 0;
    for (size_t i = 0; i < oy.size(); ++i) lumaMismatches += oy[i] != bgra[i * 4];
    EXPECT_EQ(lumaMismatches, 0u);
    // The zoomed-out view shows the background: Y 61 (the 0x3D grey), chroma neutral.
    EXPECT_EQ(oy[0], 0x3D);
    EXPECT_EQ(ou[0], 128);
    EXPECT_EQ(ov[0], 128);

    // Chroma against a full-size remap of the upsampled U and V, averaged per 2 × 2.
    for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i) {
            u[size_t(j) * cw + i] = uint8_t(40 + i * 150 / cw);
            v[size_t(j) * cw + i] = uint8_t(200 - j * 150 / ch);
        }
    ASSERT_TRUE(remap.RemapYuv(in, out));
    std::vector<uint8_t> chroma(size_t(w) * h * 3);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            uint8_t* p = &chroma[(size_t(j) * w + i) * 3];
            p[0] = u[size_t(j / 2) * cw + i / 2];
            p[1] = v[size_t(j / 2) * cw + i / 2];
        }
    ASSERT_TRUE(remap.RemapBgr(BgrPicture{chroma.data(), w, h, w * 3}, bgra.data()));
    int worst = 0;
    size_t compared = 0;
    auto inside = [&](int i, int j) {
        // Blocks wholly on one body: at the rim the block mixes sphere and
        // background, in the seam bands two pictures.
        for (int d = 0; d < 4; ++d) {
            const size_t m = size_t(j * 2 + d / 2) * ow + size_t(i * 2 + d % 2);
            if (!(map.base[m * 2] > kViewMapUncovered) || map.over[m * 3 + 2] > 0.0f) return false;
        }
        return true;
    };
    for (int j = 0; j < och; ++j)
        for (int i = 0; i < ocw; ++i)
            for (int c = 0; c < 2 && inside(i, j); ++c) {
                ++compared;
                int sum = 0;
                for (int d = 0; d < 4; ++d)
                    sum += bgra[(size_t(j * 2 + d / 2) * ow + size_t(i * 2 + d % 2)) * 4 + size_t(c)];
                const int plane = (c == 0 ? ou : ov)[size_t(j) * ocw + i];
                worst = std::max(worst, std::abs(plane - (sum + 2) / 4));
            }
    // Nearest upsampling against bilinear at half size: within a few levels where
    // the patterns change by about one level per chroma texel.
    EXPECT_GT(compared, size_t(ocw) * och / 2);
    EXPECT_LE(worst, 4);
}

// Full-range YUV 4:2:0 planes of one size, kept together.
struct Planes {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
    Planes(int w, int h)
        : width(w), height(h), y(size_t(w) * h), u(size_t((w + 1) / 2) * ((h + 1) / 2)), v(u.size()) {}
    int ChromaWidth() const { return (width + 1) / 2; }
    YuvPlanes In() const {
        YuvPlanes p;
        p.data[0] = y.data(), p.data[1] = u.data(), p.data[2] = v.data();
        p.stride[0] = width, p.stride[1] = p.stride[2] = ChromaWidth();
        p.width = width, p.height = height;
        return p;
    }
    YuvPlanesOut Out() {
        YuvPlanesOut p;
        p.data[0] = y.data(), p.data[1] = u.data(), p.data[2] = v.data();
        p.stride[0] = width, p.stride[1] = p.stride[2] = ChromaWidth();
        return p;
    }
    // BGR24 through the player's own conversion (libswscale, full range): what the
    // drawn view takes as its texture.
    std::vector<uint8_t> Bgr() const {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUVJ420P;
        frame->width = width;
        frame->height = height;
        frame->data[0] = const_cast<uint8_t*>(y.data());
        frame->data[1] = const_cast<uint8_t*>(u.data());
        frame->data[2] = const_cast<uint8_t*>(v.data());
        frame->linesize[0] = width;
        frame->linesize[1] = frame->linesize[2] = ChromaWidth();
        std::vector<uint8_t> bgr;
        CPictureConverter converter;
        const bool converted = converter.ToBgr24(frame, bgr);
        av_frame_free(&frame);
        if (!converted) bgr.clear();
        return bgr;
    }
};

// A BGRA picture as 4:2:0 planes, as every export stores its pictures: full-range
// BT.601 (JFIF) per pixel, chroma the mean of each 2 x 2 block.
Planes Subsampled(const std::vector<uint8_t>& bgra, int width, int height) {
    Planes p(width, height);
    std::vector<double> cb(p.u.size(), 0.0), cr(p.v.size(), 0.0), count(p.u.size(), 0.0);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const uint8_t* px = &bgra[(size_t(j) * width + i) * 4];
            const double b = px[0], g = px[1], r = px[2];
            const double y = 0.299 * r + 0.587 * g + 0.114 * b;
            p.y[size_t(j) * width + i] = uint8_t(std::lround(y));
            const size_t c = size_t(j / 2) * p.ChromaWidth() + i / 2;
            cb[c] += 128.0 + (b - y) / 1.772;
            cr[c] += 128.0 + (r - y) / 1.402;
            count[c] += 1.0;
        }
    for (size_t c = 0; c < cb.size(); ++c) {
        p.u[c] = uint8_t(std::clamp(std::lround(cb[c] / count[c]), 0L, 255L));
        p.v[c] = uint8_t(std::clamp(std::lround(cr[c] / count[c]), 0L, 255L));
    }
    return p;
}

struct SaturatedCase {
    const char* name;
    int pictureWidth, pictureHeight;
    int outWidth, outHeight;
    ViewKind view;
    std::array<uint8_t, 3> left, right;   // Y, U, V of each half
};

void PrintTo(const SaturatedCase& c, std::ostream* os) { *os << c.name; }

class SaturatedSeam : public SphereRender, public ::testing::WithParamInterface<SaturatedCase> {};

// A picture of two colours beyond what 8-bit RGB holds, one per half: the drawn view
// blends them as their clipped RGB colours in the seam band, and the view sampled
// from the planes must show the same colours there.
TEST_P(SaturatedSeam, BandBlendsTheColoursTheDrawnViewShows) {
    const SaturatedCase c = GetParam();
    CSphereRenderer& r = *renderer_;
    r.LoadPicture(c.pictureWidth, c.pictureHeight);
    ApplyView(r, c.view);
    r.SetViewCacheEnabled(false);

    Planes picture(c.pictureWidth, c.pictureHeight);
    for (int j = 0; j < picture.height; ++j)
        for (int i = 0; i < picture.width; ++i)
            picture.y[size_t(j) * picture.width + i] = (i < picture.width / 2 ? c.left : c.right)[0];
    for (int j = 0; j < (picture.height + 1) / 2; ++j)
        for (int i = 0; i < picture.ChromaWidth(); ++i) {
            const auto& colour = i < picture.ChromaWidth() / 2 ? c.left : c.right;
            picture.u[size_t(j) * picture.ChromaWidth() + i] = colour[1];
            picture.v[size_t(j) * picture.ChromaWidth() + i] = colour[2];
        }
    const std::vector<uint8_t> texture = picture.Bgr();
    ASSERT_FALSE(texture.empty());
    // Both colours clip in RGB (a channel at 0 or 255 in the texture).
    for (const int x : {0, picture.width - 1}) {
        const uint8_t* px = &texture[size_t(picture.height / 2 * picture.width + x) * 3];
        EXPECT_TRUE(px[0] == 0 || px[0] == 255 || px[1] == 0 || px[1] == 255 || px[2] == 0 || px[2] == 255)
            << "column " << x << " does not clip";
    }
    ASSERT_EQ(r.RenderToMemory(BgrPicture{texture.data(), picture.width, picture.height, picture.width * 3},
                               c.outWidth, c.outHeight),
              kDone)
        << r.Error();
    // The drawn view as an export keeps it: in 4:2:0, which shares chroma across
    // the steps of the band's alpha from one ring to the next.
    const std::vector<uint8_t> drawn = Subsampled(r.ExportBuffer(), c.outWidth, c.outHeight).Bgr();
    ASSERT_FALSE(drawn.empty());

    SphereViewMap map;
    ASSERT_EQ(r.CaptureViewMap(c.outWidth, c.outHeight, map), kDone) << r.Error();
    CSphereRemap remap;
    ASSERT_TRUE(remap.Build(map, picture.width, picture.height));
    Planes view(c.outWidth, c.outHeight);
    ASSERT_TRUE(remap.RemapYuv(picture.In(), view.Out()));
    const std::vector<uint8_t> shown = view.Bgr();
    ASSERT_FALSE(shown.empty());

    // Pixels of 2 x 2 blocks wholly under the band (a block shares its chroma, so
    // one astride the band's edge mixes what lies on both sides).
    auto banded = [&](int i, int j) {
        for (int d = 0; d < 4; ++d) {
            const size_t m = size_t(j - j % 2 + d / 2) * c.outWidth + size_t(i - i % 2 + d % 2);
            if (!(map.over[m * 3 + 2] > 0.0f)) return false;
        }
        return true;
    };
    std::array<double, 3> sum{};
    int worst = 0;
    size_t compared = 0;
    for (int j = 0; j < c.outHeight; ++j)
        for (int i = 0; i < c.outWidth; ++i) {
            if (!banded(i, j)) continue;
            ++compared;
            const size_t p = size_t(j) * c.outWidth + i;
            for (int ch = 0; ch < 3; ++ch) {
                const int d = std::abs(int(shown[p * 3 + ch]) - int(drawn[p * 3 + ch]));
                sum[ch] += d;
                worst = std::max(worst, d);
            }
        }
    ASSERT_GT(compared, size_t(c.outWidth) * c.outHeight / 100) << "too little of the band in view";
    // Within the rounding of the blend and of the chroma's mean: a few levels at
    // worst, as for the chroma planes of smooth pictures.
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_LE(sum[ch] / double(compared), 0.5) << "channel " << "BGR"[ch] << " mean difference";
    EXPECT_LE(worst, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, SaturatedSeam,
    ::testing::Values(
        SaturatedCase{"BlueBesideRed", 2560, 1280, 960, 480, ViewKind::Initial, {110, 230, 110}, {170, 70, 235}},
        SaturatedCase{"RedBesideBlue", 1280, 640, 640, 320, ViewKind::ZoomedOut, {170, 70, 235}, {110, 230, 110}},
        SaturatedCase{"GreenBesideMagenta", 1280, 640, 640, 320, ViewKind::Dragged, {200, 40, 40}, {60, 200, 210}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvid
