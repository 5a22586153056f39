// Sampling pictures through a captured view map on the CPU must show what drawing
// the strips shows, for BGR pictures and for the decoder's YUV planes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderFixture.h"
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
    ASSERT_EQ(r.CaptureViewMap(c.outWidth, c.outHeight, map), kRenderDone) << r.Error();
    ASSERT_TRUE(map.Valid());
    CSphereRemap remap;
    ASSERT_TRUE(remap.Build(map, c.pictureWidth, c.pictureHeight));
    for (int seed = 0; seed < 2; ++seed) {
        const PatternPicture picture = Texels(c.pictureWidth, c.pictureHeight, seed);
        ASSERT_EQ(r.RenderToMemory(View(picture), c.outWidth, c.outHeight), kRenderDone) << r.Error();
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

// The YUV planes are sampled at the same places: the Y plane of a picture is what
// the BGR remap makes of the grey picture with B = G = R = Y, and the halved chroma
// planes follow their own smooth patterns as a full-size remap of them does.
TEST_F(SphereRender, YuvPlanesSampleWhereTheBgrPictureDoes) {
    CSphereRenderer& r = *renderer_;
    const int w = 1280, h = 640, ow = 640, oh = 320;
    r.LoadPicture(w, h);
    ApplyView(r, ViewKind::ZoomedOut);
    SphereViewMap map;
    ASSERT_EQ(r.CaptureViewMap(ow, oh, map), kRenderDone) << r.Error();
    CSphereRemap remap;
    ASSERT_TRUE(remap.Build(map, w, h));

    const int cw = w / 2, ch = h / 2;
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(cw) * ch), v(size_t(cw) * ch);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) y[size_t(j) * w + i] = uint8_t((i * 5 + j * 3) ^ (j >> 2));
    for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i) {
            u[size_t(j) * cw + i] = uint8_t(40 + i * 150 / cw);
            v[size_t(j) * cw + i] = uint8_t(200 - j * 150 / ch);
        }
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

    // Y against the BGR remap of the grey picture: the same taps, so the same bytes.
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

} // namespace
} // namespace corvid
