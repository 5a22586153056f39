// Renders of an unchanged view go through the cached coordinate map; they must show
// what drawing the strips shows, and any change of the view must draw it anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "RenderFixture.h"
#include "WindowStandIn.h"
#include "playback/SphereRendererEgl.h"
#include "playback/SphereRenderer.h"

namespace corvid {
namespace {

using test::ApplyView;
using test::Compare;
using test::ExpectSamePicture;
using test::Texels;
using test::PatternPicture;
using test::SphereRender;
using test::View;
using test::ViewKind;

struct CacheCase {
    const char* name;
    int pictureWidth, pictureHeight;
    int outWidth, outHeight;
    bool mirrored;
    ViewKind view;
};

class ViewCache : public SphereRender, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(ViewCache, ShowsWhatTheStripsShow) {
    const CacheCase c = GetParam();
    CSphereRenderer& r = *renderer_;
    r.LoadPicture(c.pictureWidth, c.pictureHeight);
    if (c.mirrored) r.ToggleMirror();
    ApplyView(r, c.view);
    const PatternPicture first = Texels(c.pictureWidth, c.pictureHeight, 0);
    const PatternPicture second = Texels(c.pictureWidth, c.pictureHeight, 1);

    r.SetViewCacheEnabled(false);
    ASSERT_EQ(r.RenderToMemory(View(first), c.outWidth, c.outHeight), kDone) << r.Error();
    const std::vector<uint8_t> directFirst = r.ExportBuffer();
    ASSERT_EQ(r.RenderToMemory(View(second), c.outWidth, c.outHeight), kDone) << r.Error();
    const std::vector<uint8_t> directSecond = r.ExportBuffer();
    EXPECT_FALSE(r.LastRenderCached());

    r.SetViewCacheEnabled(true);
    // A view's first render draws the strips, the second builds the map and shows
    // the picture through it, the later ones use the map (with whatever picture).
    ASSERT_EQ(r.RenderToMemory(View(first), c.outWidth, c.outHeight), kDone) << r.Error();
    EXPECT_FALSE(r.LastRenderCached());
    EXPECT_EQ(r.ExportBuffer(), directFirst);
    ASSERT_EQ(r.RenderToMemory(View(first), c.outWidth, c.outHeight), kDone) << r.Error();
    ASSERT_TRUE(r.LastRenderCached()) << r.Error();
    ExpectSamePicture(r.ExportBuffer(), directFirst, "map built");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(r.RenderToMemory(View(second), c.outWidth, c.outHeight), kDone) << r.Error();
        ASSERT_TRUE(r.LastRenderCached());
        ExpectSamePicture(r.ExportBuffer(), directSecond, "map reused " + std::to_string(i));
    }
    // The two pictures do differ where the sphere shows them.
    EXPECT_GT(Compare(directFirst, directSecond).pixelsAboveOne, size_t(c.outWidth) * c.outHeight / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Views, ViewCache,
    ::testing::Values(CacheCase{"TwoToOne", 2560, 1280, 960, 480, false, ViewKind::Initial},
                      CacheCase{"SixteenToNine", 1280, 720, 640, 360, false, ViewKind::Dragged},
                      CacheCase{"TwoToOneMirrored", 1280, 640, 800, 400, true, ViewKind::SwappedWide},
                      CacheCase{"SixteenToNineMirrored", 1920, 1080, 640, 320, true, ViewKind::Initial},
                      CacheCase{"UpsideDown", 1280, 640, 640, 320, false, ViewKind::UpsideDown},
                      CacheCase{"ZoomedOut", 1280, 720, 640, 320, false, ViewKind::ZoomedOut},
                      CacheCase{"ZoomedIn", 1280, 640, 640, 320, true, ViewKind::ZoomedIn}),
    [](const auto& info) { return std::string(info.param.name); });

// Every change of what the map depends on draws the strips again: the render after
// the change is the direct one of the new view (another renderer, never cached, is
// given the same changes), and the next render builds a map of the new view.
TEST_F(SphereRender, AnyViewChangeDrawsAnew) {
    CSphereRenderer direct;
    ASSERT_TRUE(direct.Create(1280, 640)) << direct.Error();
    direct.SetViewCacheEnabled(false);
    CSphereRenderer& cached = *renderer_;
    cached.LoadPicture(1280, 640);
    const PatternPicture picture = Texels(1280, 640, 3);
    const PatternPicture wide = Texels(1280, 720, 4);

    struct Change {
        const char* name;
        std::function<void(CSphereRenderer&)> apply;
        int outWidth, outHeight;
        bool widePicture;
    };
    const Change changes[] = {
        {"zoom in", [](CSphereRenderer& r) { r.ZoomIn(); }, 480, 240, false},
        {"wheel", [](CSphereRenderer& r) { r.ZoomWheel(false); }, 480, 240, false},
        {"drag", [](CSphereRenderer& r) {
             r.Camera().MoveDrag(100, 100);
             r.Camera().MoveDrag(130, 60);
             r.UpdateView();
         }, 480, 240, false},
        {"mirror", [](CSphereRenderer& r) { r.ToggleMirror(); }, 480, 240, false},
        {"upside down", [](CSphereRenderer& r) { r.ToggleUpsideDown(); }, 480, 240, false},
        {"front and back", [](CSphereRenderer& r) { r.SwapFrontBack(); }, 480, 240, false},
        {"target size", [](CSphereRenderer&) {}, 400, 240, false},
        {"picture shape", [](CSphereRenderer& r) { r.LoadPicture(1280, 720); }, 400, 240, true},
        {"standard", [](CSphereRenderer& r) { r.ResetToStandard(); }, 400, 240, true},
    };
    int width = 480, height = 240;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(cached.RenderToMemory(View(picture), width, height), kDone);
    ASSERT_TRUE(cached.LastRenderCached());
    std::vector<uint8_t> before = cached.ExportBuffer();
    for (const Change& change : changes) {
        const PatternPicture& p = change.widePicture ? wide : picture;
        change.apply(cached);
        change.apply(direct);
        width = change.outWidth;
        height = change.outHeight;
        ASSERT_EQ(cached.RenderToMemory(View(p), width, height), kDone) << change.name;
        EXPECT_FALSE(cached.LastRenderCached()) << change.name;
        ASSERT_EQ(direct.RenderToMemory(View(p), width, height), kDone) << change.name;
        EXPECT_EQ(cached.ExportBuffer(), direct.ExportBuffer()) << change.name;
        EXPECT_NE(cached.ExportBuffer(), before) << change.name;
        ASSERT_EQ(cached.RenderToMemory(View(p), width, height), kDone) << change.name;
        EXPECT_TRUE(cached.LastRenderCached()) << change.name;
        ExpectSamePicture(cached.ExportBuffer(), direct.ExportBuffer(), change.name);
        before = cached.ExportBuffer();
    }
}

// Window renders keep a map of their own, in the window's context; a second
// headless context with a framebuffer object stands in for the window.
TEST_F(SphereRender, WindowRendersOfAnUnchangedViewUseTheMap) {
    constexpr int kWidth = 500, kHeight = 240;
    CSphereRenderer& r = *renderer_;
    r.LoadPicture(1280, 720);
    ApplyView(r, ViewKind::Dragged);
    const PatternPicture first = Texels(1280, 720, 5);
    const PatternPicture second = Texels(1280, 720, 6);

    test::WindowStandIn window;
    ASSERT_EQ(window.Open(kWidth, kHeight), "");
    auto show = [&](const PatternPicture& p, bool& cached) {
        EXPECT_TRUE(r.RenderToWindow(View(p), kWidth, kHeight, window.Framebuffer())) << r.Error();
        cached = r.LastRenderCached();
        return window.Read(kWidth, kHeight);
    };

    bool cached = true;
    r.SetViewCacheEnabled(false);
    const std::vector<uint8_t> directFirst = show(first, cached);
    EXPECT_FALSE(cached);
    const std::vector<uint8_t> directSecond = show(second, cached);
    EXPECT_FALSE(cached);
    r.SetViewCacheEnabled(true);
    EXPECT_EQ(show(first, cached), directFirst);
    EXPECT_FALSE(cached);
    ExpectSamePicture(show(first, cached), directFirst, "window map built");
    EXPECT_TRUE(cached);
    ExpectSamePicture(show(second, cached), directSecond, "window map reused");
    EXPECT_TRUE(cached);
    // A turn of the view draws the strips again.
    r.ZoomIn();
    show(second, cached);
    EXPECT_FALSE(cached);

    r.ReleaseWindowResources();
    window.Close();
    EXPECT_GT(Compare(directFirst, directSecond).pixelsAboveOne, size_t(kWidth) * kHeight / 2);
}

} // namespace
} // namespace corvid
