#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "playback/SphereCamera.h"
#include "playback/SphereRenderer.h"

namespace corvid {
namespace {

constexpr double kPi = std::numbers::pi;

double Angle(Vec3 a, Vec3 b) {
    double d = (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z) / (Length(a) * Length(b));
    return std::acos(std::fmax(-1.0, std::fmin(1.0, d)));
}

// A renderer that loaded a 2560 x 1280 recording (no OpenGL needed for the view math).
struct Loaded : CSphereRenderer {
    Loaded() { LoadPicture(2560, 1280); }
};

TEST(SphereCamera, InitialStateAndProjection) {
    CSphereRenderer r;
    r.LoadPicture(2560, 1280);
    const CSphereCamera& c = r.Camera();
    EXPECT_FLOAT_EQ(c.zoom, 1.2f);
    EXPECT_FLOAT_EQ(c.roll, 0.0f);
    EXPECT_FLOAT_EQ(c.position.y, -0.9999640f);
    EXPECT_FLOAT_EQ(c.position.z, -0.0063030f);
    // Left-handed perspective: field of view zoom * pi/4, aspect 2.0833333, near 0.1, far 10.
    const double yScale = 1.0 / std::tan(1.2 * kPi / 8);
    EXPECT_NEAR(c.projection[5], yScale, 1e-5);
    EXPECT_NEAR(c.projection[0], yScale / 2.0833333, 1e-5);
    EXPECT_NEAR(c.projection[10], 10.0 / 9.9, 1e-5);
    EXPECT_EQ(c.projection[11], 1.0f);
    EXPECT_NEAR(c.projection[14], -0.1 * 10.0 / 9.9, 1e-5);
    // The camera looks from its position at the centre: the centre lies straight
    // ahead at distance 1 in view space.
    Vec3 centre = TransformCoord({0, 0, 0}, c.view);
    EXPECT_NEAR(centre.x, 0.0, 1e-5);
    EXPECT_NEAR(centre.y, 0.0, 1e-5);
    EXPECT_NEAR(centre.z, Length(kInitialCameraPosition), 1e-6);
}

TEST(SphereCamera, ZoomCommandsClamp) {
    Loaded r;
    const float expected[] = {0.7f, 0.2f, 0.1f};
    for (float z : expected) {
        r.ZoomIn();
        EXPECT_NEAR(r.Camera().zoom, z, 1e-6);
    }
    EXPECT_FALSE(r.CanZoomIn());
    r.Camera().zoom = 3.0f;
    r.ZoomOut();
    EXPECT_FLOAT_EQ(r.Camera().zoom, std::numbers::pi_v<float>);
    EXPECT_FALSE(r.CanZoomOut());
    EXPECT_TRUE(r.CanZoomIn());
    // The wheel moves by 0.1 within the same range, and the projection follows.
    r.ZoomWheel(false);
    EXPECT_NEAR(r.Camera().zoom, kPi - 0.1, 1e-6);
    EXPECT_NEAR(r.Camera().projection[5], 1.0 / std::tan((kPi - 0.1) * kPi / 8), 1e-4);
}

TEST(SphereCamera, CommandsClearTheDragPoints) {
    Loaded r;
    r.Camera().drag = DragPoints{1, 2, 3, 4};
    r.ZoomOut();
    EXPECT_EQ(r.Camera().drag.currentX, 0);
    r.Camera().drag = DragPoints{1, 2, 3, 4};
    r.ToggleMirror();
    EXPECT_EQ(r.Camera().drag.currentY, 0);
}

TEST(SphereCamera, SameDragPointChangesNothing) {
    Loaded r;
    CSphereCamera& c = r.Camera();
    const Mat4 basis = c.basis;
    const Vec3 position = c.position;
    const float roll = c.roll;
    c.drag = DragPoints{300, 200, 300, 200};
    c.UpdateView();
    EXPECT_EQ(c.basis, basis);
    EXPECT_EQ(c.position.x, position.x);
    EXPECT_EQ(c.position.y, position.y);
    EXPECT_EQ(c.position.z, position.z);
    EXPECT_EQ(c.roll, roll);
}

TEST(SphereCamera, VerticalDragTurnsThePositionAboutTheCameraRight) {
    Loaded r;
    CSphereCamera& c = r.Camera();
    const Vec3 before = c.position;
    const Vec3 right = BasisRow(c.basis, 0);
    c.MoveDrag(10, 400);
    c.MoveDrag(10, 200);   // 200 pixels upwards
    c.UpdateView();
    EXPECT_NEAR(Angle(before, c.position), 200 * 0.0025, 1e-4);
    EXPECT_NEAR(Length(c.position), Length(before), 1e-6);
    // The turn is about the camera's right axis: the position keeps its right component.
    EXPECT_NEAR(Dot(c.position, right), Dot(before, right), 1e-5);
    // The rebuilt basis looks at the centre and stays orthonormal.
    const Vec3 look = BasisRow(c.basis, 2);
    EXPECT_NEAR(Dot(look, Normalise(Scale(c.position, -1))), 1.0, 1e-5);
    EXPECT_NEAR(Dot(look, BasisRow(c.basis, 1)), 0.0, 1e-5);
    EXPECT_NEAR(Dot(look, BasisRow(c.basis, 0)), 0.0, 1e-5);
    // A pending drag applies again on the next update.
    c.UpdateView();
    EXPECT_NEAR(Angle(before, c.position), 400 * 0.0025, 1e-4);
}

TEST(SphereCamera, HorizontalDragRollsBySignOfUpsideDown) {
    for (bool upsideDown : {false, true}) {
        Loaded r;
        CSphereCamera& c = r.Camera();
        c.upsideDown = upsideDown;
        c.drag = DragPoints{100, 50, 180, 50};
        c.UpdateView();
        const double step = 80 * 0.140625 * kPi / 180;
        EXPECT_NEAR(c.roll, upsideDown ? step : -step, 1e-6);
        EXPECT_NEAR(c.world[0], std::cos(c.roll), 1e-6);
        EXPECT_NEAR(c.world[1], std::sin(c.roll), 1e-6);
    }
}

TEST(SphereCamera, FrontBackSwapAddsHalfTurns) {
    Loaded r;
    r.SwapFrontBack();
    EXPECT_NEAR(r.Camera().roll, kPi, 1e-6);
    r.SwapFrontBack();
    EXPECT_NEAR(r.Camera().roll, 2 * kPi, 1e-5);
}

TEST(SphereCamera, StateFlags) {
    Loaded r;
    // Zoom 1.2 is below 1.5.
    EXPECT_EQ(r.ViewStateFlags(), kViewZoomedIn);
    r.ZoomOut();
    EXPECT_EQ(r.ViewStateFlags(), 0u);
    r.ToggleMirror();
    EXPECT_EQ(r.ViewStateFlags(), kViewMirrored);
    // A horizontal drag only rolls: the basis stays upright.
    r.Camera().drag = DragPoints{0, 0, 50, 0};
    r.UpdateView();
    EXPECT_EQ(r.ViewStateFlags(), kViewMirrored);
    // Upside down: half a turn of roll, then the camera turned over to the other pole.
    r.ToggleUpsideDown();
    EXPECT_EQ(r.ViewStateFlags(), kViewMirrored | kViewUpsideDown | kViewTurned);
    EXPECT_NEAR(Angle(kInitialCameraPosition, r.Camera().position), 2 * 628 * 0.0025, 1e-3);
    // "標準に戻す" restores everything but the zoom bit of the initial zoom.
    r.ResetToStandard();
    EXPECT_EQ(r.ViewStateFlags(), kViewZoomedIn);
    EXPECT_FALSE(r.Camera().mirrored);
    EXPECT_FLOAT_EQ(r.Camera().zoom, 1.2f);
    EXPECT_FLOAT_EQ(r.Camera().roll, 0.0f);
    EXPECT_FLOAT_EQ(r.Camera().position.y, -0.9999640f);
}

TEST(SphereCamera, CameraTurnedOverThePoleSetsTheTurnedBit) {
    Loaded r;
    r.ZoomOut();
    CSphereCamera& c = r.Camera();
    // Upwards drags turn the camera away from its pole (0.0063 rad off it)...
    c.drag = DragPoints{0, 100, 0, 0};
    c.UpdateView();
    EXPECT_NEAR(Angle(kInitialCameraPosition, c.position), 0.25, 1e-4);
    // ...while it stays on this side of the sphere's axis the basis is the upright one.
    EXPECT_EQ(r.ViewStateFlags() & kViewTurned, 0u);
    // Twelve more updates of the pending drag, three radians in all: past the other pole.
    for (int i = 0; i < 12; ++i) c.UpdateView();
    EXPECT_NEAR(Angle(kInitialCameraPosition, c.position), 2 * std::numbers::pi - 3.25, 1e-3);
    EXPECT_EQ(r.ViewStateFlags() & kViewTurned, kViewTurned);
    // A small downward drag from the start crosses the near pole at once.
    Loaded other;
    other.Camera().drag = DragPoints{0, 0, 0, 10};
    other.UpdateView();
    EXPECT_EQ(other.ViewStateFlags() & kViewTurned, kViewTurned);
}

} // namespace
} // namespace corvid
