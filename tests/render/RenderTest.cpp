#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <epoxy/gl.h>

#include "ProjectionReference.h"
#include "RenderFixture.h"
#include "WindowStandIn.h"
#include "jobs/JobContext.h"
#include "platform/MessageQueue.h"
#include "playback/SphereRenderer.h"
#include "playback/SphereRendererEgl.h"

namespace corvid {
namespace {

using test::Expected;
using test::ExpectedPixel;
using test::MakePattern;
using test::PatternPicture;
using test::Region;
using test::SphereRender;
using test::ViewKind;
using test::ApplyView;
using test::View;

// A GL channel may differ from the reference by this much: linear filtering inside
// a cell is exact, 8-bit blending rounds, and the alpha steps of the seam are 7/255.
constexpr double kTolerance = 4.0;
// Texture points closer than this to a cell border are not judged: the mesh is made
// of flat facets, so its texture mapping strays from the exact sphere by a few texels.
constexpr double kMarginTexels = 6.0;
constexpr int kOutWidth = 480, kOutHeight = 240, kSampleStep = 3;

struct PatternCase {
    const char* name;
    int width, height;
    bool mirrored;
};

class SphereRenderPattern : public SphereRender, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(SphereRenderPattern, MatchesTheCpuProjection) {
    const PatternCase pc = GetParam();
    const PatternPicture pattern = MakePattern(pc.width, pc.height);
    int judged[4] = {0, 0, 0, 0};
    for (ViewKind kind : {ViewKind::Initial, ViewKind::ZoomedOut, ViewKind::Dragged, ViewKind::UpsideDown,
                          ViewKind::SwappedWide}) {
        CSphereRenderer& r = *renderer_;
        r.LoadPicture(pc.width, pc.height);
        if (pc.mirrored) r.ToggleMirror();
        ApplyView(r, kind);
        ASSERT_EQ(r.RenderToMemory(View(pattern), kOutWidth, kOutHeight), kDone) << r.Error();
        const std::vector<uint8_t>& out = r.ExportBuffer();
        ASSERT_EQ(out.size(), size_t(kOutWidth) * kOutHeight * 4);

        int mismatches = 0;
        std::string first;
        for (int y = 1; y < kOutHeight; y += kSampleStep) {
            for (int x = 1; x < kOutWidth; x += kSampleStep) {
                const Expected e = ExpectedPixel(r.Camera(), pattern, x, y, kOutWidth, kOutHeight, kMarginTexels);
                if (!e.decided) continue;
                ++judged[int(e.region)];
                const uint8_t* px = &out[(size_t(y) * kOutWidth + x) * 4];
                bool ok = px[3] == 255;
                for (int c = 0; c < 3; ++c) ok = ok && std::fabs(px[c] - e.bgr[c]) <= kTolerance;
                if (!ok && mismatches++ == 0) {
                    first = "view " + std::to_string(int(kind)) + " pixel (" + std::to_string(x) + ", " +
                            std::to_string(y) + ") region " + std::to_string(int(e.region)) + ": got " +
                            std::to_string(px[0]) + "," + std::to_string(px[1]) + "," + std::to_string(px[2]) +
                            " expected " + std::to_string(e.bgr[0]) + "," + std::to_string(e.bgr[1]) + "," +
                            std::to_string(e.bgr[2]);
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << first;
    }
    // Every part of the sphere was judged: both bodies and the seam bands.
    EXPECT_GT(judged[int(Region::LeftBody)], 1000);
    EXPECT_GT(judged[int(Region::RightBody)], 1000);
    EXPECT_GT(judged[int(Region::Band)], 100);
    // Zoomed far out, the corners come nearer than the near plane and show the background.
    EXPECT_GT(judged[int(Region::Background)], 10);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SphereRenderPattern,
                         ::testing::Values(PatternCase{"TwoToOne", 1280, 640, false},
                                           PatternCase{"TwoToOneMirrored", 1280, 640, true},
                                           PatternCase{"SixteenToNine", 1280, 720, false},
                                           PatternCase{"SixteenToNineMirrored", 1280, 720, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SphereRender, MirrorFlipsThePictureLeftToRight) {
    const PatternPicture pattern = MakePattern(1280, 640);
    renderer_->LoadPicture(1280, 640);
    ASSERT_EQ(renderer_->RenderToMemory(View(pattern), kOutWidth, kOutHeight), kDone);
    const std::vector<uint8_t> plain = renderer_->ExportBuffer();
    renderer_->ToggleMirror();
    ASSERT_EQ(renderer_->RenderToMemory(View(pattern), kOutWidth, kOutHeight), kDone);
    const std::vector<uint8_t>& mirrored = renderer_->ExportBuffer();
    // The initial camera looks along the sphere's axis with x across the screen, so
    // the mirrored view is the plain one reversed in x (away from the cell borders).
    int compared = 0, same = 0;
    for (int y = 20; y < kOutHeight - 20; y += 7)
        for (int x = 20; x < kOutWidth - 20; x += 7) {
            const uint8_t* a = &plain[(size_t(y) * kOutWidth + x) * 4];
            const uint8_t* b = &mirrored[(size_t(y) * kOutWidth + (kOutWidth - 1 - x)) * 4];
            ++compared;
            same += std::abs(a[0] - b[0]) <= 4 && std::abs(a[1] - b[1]) <= 4 && std::abs(a[2] - b[2]) <= 4;
        }
    EXPECT_GT(same, compared * 95 / 100);
    EXPECT_NE(plain, mirrored);
}

TEST_F(SphereRender, StrideAndStateOfTheExportBuffer) {
    const PatternPicture pattern = MakePattern(640, 320);
    renderer_->LoadPicture(640, 320);
    ASSERT_EQ(renderer_->RenderToMemory(View(pattern), 200, 100), kDone);
    const std::vector<uint8_t> tight = renderer_->ExportBuffer();
    EXPECT_EQ(renderer_->ExportByteCount(), 200u * 100 * 4);

    // The same picture with padded rows (a stride that is no multiple of 3 too).
    for (int stride : {640 * 3 + 12, 640 * 3 + 7}) {
        std::vector<uint8_t> padded(size_t(stride) * 320, 0xEE);
        for (int y = 0; y < 320; ++y)
            std::memcpy(&padded[size_t(y) * stride], &pattern.bgr[size_t(y) * 640 * 3], 640 * 3);
        ASSERT_EQ(renderer_->RenderToMemory(BgrPicture{padded.data(), 640, 320, stride}, 200, 100), kDone);
        EXPECT_EQ(renderer_->ExportBuffer(), tight) << stride;
    }
    renderer_->FreeExportBuffer();
    EXPECT_EQ(renderer_->ExportByteCount(), 0u);
    EXPECT_EQ(renderer_->RenderToMemory(BgrPicture{nullptr, 640, 320, 1920}, 200, 100), kFailed);
    EXPECT_EQ(renderer_->RenderToMemory(BgrPicture{pattern.bgr.data(), 640, 320, 100}, 200, 100), kFailed);
    EXPECT_EQ(renderer_->RenderToMemory(View(pattern), 0, 100), kFailed);
}

TEST_F(SphereRender, WaitingCancelOrRemovalStopsBeforeTheCopy) {
    const PatternPicture pattern = MakePattern(640, 320);
    renderer_->LoadPicture(640, 320);
    MessageQueue jobQueue, window;
    JobContext context(jobQueue, window);
    auto poll = [&] { return context.CheckCancel(); };

    struct Case {
        uint32_t message;
        uint8_t result;
    };
    for (Case c : {Case{WM_JOB_CANCEL, kCancelled}, Case{WM_CARD_REMOVED, kCardRemoved},
                   Case{WM_JOB_PROGRESS, kDone}}) {
        renderer_->FreeExportBuffer();
        jobQueue.Post(Message{c.message, 0, 0});
        EXPECT_EQ(renderer_->RenderToMemory(View(pattern), 160, 80, poll), c.result) << c.message;
        EXPECT_EQ(renderer_->ExportByteCount(), c.result == kDone ? 160u * 80 * 4 : 0u);
        EXPECT_EQ(jobQueue.Size(), 0u);   // exactly one message was taken
    }
    // An empty queue renders.
    EXPECT_EQ(renderer_->RenderToMemory(View(pattern), 160, 80, poll), kDone);
}

// The window path draws into a context that its caller owns; here a second headless
// context with a framebuffer object stands in for a window.
TEST_F(SphereRender, WindowContextDrawsTheSamePicture) {
    const PatternPicture pattern = MakePattern(1280, 720);
    renderer_->LoadPicture(1280, 720);
    ApplyView(*renderer_, ViewKind::Dragged);
    ASSERT_EQ(renderer_->RenderToMemory(View(pattern), kOutWidth, kOutHeight), kDone);
    const std::vector<uint8_t> memory = renderer_->ExportBuffer();

    test::WindowStandIn window;
    ASSERT_EQ(window.Open(kOutWidth, kOutHeight), "");
    const GLuint fbo = window.Framebuffer();
    glViewport(0, 0, 17, 19);

    ASSERT_TRUE(renderer_->RenderToWindow(View(pattern), kOutWidth, kOutHeight, fbo)) << renderer_->Error();
    // The caller's viewport is restored.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 17);
    EXPECT_EQ(viewport[3], 19);

    const std::vector<uint8_t> shown = window.Read(kOutWidth, kOutHeight);
    renderer_->ReleaseWindowResources();
    window.Close();

    // A window shows its first framebuffer row at the bottom.
    size_t differing = 0;
    for (int y = 0; y < kOutHeight; ++y)
        for (int x = 0; x < kOutWidth; ++x)
            for (int c = 0; c < 4; ++c)
                differing += std::abs(int(shown[(size_t(kOutHeight - 1 - y) * kOutWidth + x) * 4 + c]) -
                                      int(memory[(size_t(y) * kOutWidth + x) * 4 + c])) > 2;
    EXPECT_LT(differing, size_t(kOutWidth) * kOutHeight * 4 / 1000);
}

} // namespace
} // namespace corvid
