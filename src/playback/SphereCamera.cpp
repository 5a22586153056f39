/*
 * Vector and row-major 4 x 4 matrix math for a camera orbiting the sphere's centre, and the camera
 * state that uses it. MoveDrag records drag points, and UpdateView reads them without clearing
 * them. UpdateView turns the position about an axis taken from the vertical drag, rebuilds the
 * basis, derives view and projection, and rolls the world about z from the horizontal drag.
 * ZoomBy, SwapFrontBack and ApplyUpsideDownDrags each change state and then call UpdateView.
 */
#include "playback/SphereCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvid {

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalise(Vec3 a) {
    float len = Length(a);
    return len > 0.0f ? Scale(a, 1.0f / len) : Vec3{};
}

Vec3 RotateAbout(Vec3 v, Vec3 axis, float angle) {
    // Rodrigues: v cos a + (k x v) sin a + k (k . v)(1 - cos a).
    const float c = std::cos(angle), s = std::sin(angle);
    return Add(Add(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, Dot(axis, v) * (1.0f - c)));
}

Mat4 Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            // Entry (i, j) is row i of a times column j of b, so for row vectors p * a * b applies
            // a first.
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    return r;
}

Mat4 RotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Mat4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    const float xScale = yScale / aspect;
    // q puts view depth zNear at 0 and zFar at 1 once divided by w, and w takes view z from the 1
    // in row 2: with near 0.1 and far 10, q is about 1.0101.
    const float q = zFar / (zFar - zNear);
    return {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zNear * q, 0};
}

Mat4 LookAtLH(Vec3 eye, Vec3 at, Vec3 up) {
    // z points from eye to target, up x z gives right in a left-handed frame, and z x x is already
    // unit length.
    Vec3 z = Normalise(Add(at, Scale(eye, -1.0f)));
    Vec3 x = Normalise(Cross(up, z));
    Vec3 y = Cross(z, x);
    return {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0,
            -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
}

Vec3 TransformCoord(Vec3 p, const Mat4& m) {
    float out[4];
    for (int j = 0; j < 4; ++j) out[j] = p.x * m[j] + p.y * m[4 + j] + p.z * m[8 + j] + m[12 + j];
    // A w of 0 is taken as 1 instead of dividing by zero.
    const float w = out[3] != 0.0f ? out[3] : 1.0f;
    return {out[0] / w, out[1] / w, out[2] / w};
}

Vec3 BasisRow(const Mat4& basis, int row) {
    return {basis[row * 4], basis[row * 4 + 1], basis[row * 4 + 2]};
}

Mat4 BasisFromPosition(Vec3 position, Vec3 up) {
    Vec3 look = Normalise(Scale(position, -1.0f));
    Vec3 right = Normalise(Cross(up, look));
    Vec3 newUp = Normalise(Cross(look, right));
    return {right.x, right.y, right.z, 0, newUp.x, newUp.y, newUp.z, 0,
            look.x, look.y, look.z, 0, position.x, position.y, position.z, 1};
}

namespace {

// Inverse of an orthonormal camera basis: the view transform.
Mat4 ViewFromBasis(const Mat4& b) {
    Vec3 r = BasisRow(b, 0), u = BasisRow(b, 1), l = BasisRow(b, 2), p = BasisRow(b, 3);
    return {r.x, u.x, l.x, 0, r.y, u.y, l.y, 0, r.z, u.z, l.z, 0,
            -Dot(p, r), -Dot(p, u), -Dot(p, l), 1};
}

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

} // namespace

void CSphereCamera::ResetView() {
    view = LookAtLH({0, 0, -4}, {0, 0, 0}, {0, 1, 0});
    projection = PerspectiveFovLH(std::numbers::pi_v<float> / 4.0f, 1.0f, 1.0f, 100.0f);
    world = Identity();
    ClearDrag();
}

void CSphereCamera::ResetCamera() {
    basis = Identity();
    position = kInitialCameraPosition;
    zoom = kInitialZoom;
    roll = 0.0f;
}

void CSphereCamera::UpdateView() {
    // Vertical drag: turn the camera position about the axis across the drag.
    const float dy = float(drag.previousY - drag.currentY);
    if (dy != 0.0f) {
        // The drag as a vector of the camera's frame (its up row scaled by dy).
        Vec3 moved = Scale(BasisRow(basis, 1), dy);
        // The axis follows the sign of dy, so the angle uses |dy|: a 40-pixel drag turns 0.1
        // radians. When up and look are parallel the axis is zero and no turn is made.
        Vec3 axis = Normalise(Cross(moved, BasisRow(basis, 2)));
        if (Length(axis) > 0.0f) position = RotateAbout(position, axis, std::fabs(dy) * kTurnPerPixel);
    }
    // Rebuild the basis around the new position, keeping the previous up direction.
    basis = BasisFromPosition(position, BasisRow(basis, 1));
    view = ViewFromBasis(basis);
    projection = PerspectiveFovLH(zoom * std::numbers::pi_v<float> / 4.0f, kViewAspect, kViewNear, kViewFar);
    // Horizontal drag: roll the sphere about z.
    const float s = upsideDown ? -1.0f : 1.0f;
    // A 64-pixel horizontal drag rolls 9 degrees, and upsideDown reverses the direction.
    roll -= s * float(drag.currentX - drag.previousX) * Radians(kRollDegreesPerPixel);
    world = RotationZ(roll);
}

uint32_t CSphereCamera::ViewStateFlags() const {
    uint32_t flags = 0;
    if (zoom < 1.5f) flags |= kViewZoomedIn;
    if (mirrored) flags |= kViewMirrored;
    if (upsideDown) flags |= kViewUpsideDown;
    Mat4 upright = BasisFromPosition(position, {0.0f, 1.0f, 0.0f});
    // Only the rotation rows are compared, not the position row.
    for (int i = 0; i < 12; ++i) {
        if (std::fabs(upright[i] - basis[i]) > 1e-4f) {
            flags |= kViewTurned;
            break;
        }
    }
    return flags;
}

void CSphereCamera::MoveDrag(int32_t x, int32_t y) {
    drag.previousX = drag.currentX;
    drag.previousY = drag.currentY;
    drag.currentX = x;
    drag.currentY = y;
}

void CSphereCamera::ZoomBy(float delta) {
    // Clearing the drag keeps UpdateView from applying the last drag again.
    zoom = std::clamp(zoom + delta, kMinZoom, kMaxZoom);
    ClearDrag();
    UpdateView();
}

void CSphereCamera::SwapFrontBack() {
    roll += std::numbers::pi_v<float>;
    UpdateView();
}

void CSphereCamera::ApplyUpsideDownDrags() {
    drag = DragPoints{0, 0, 1256, 0};
    UpdateView();
    // The first drag rolled 1256 x 0.140625 = 176.625 degrees. With x now fixed at 1256 there is
    // no further roll, and dy is -628, so each of the two updates turns the position 1.57 radians,
    // about pi together.
    drag = DragPoints{1256, 0, 1256, 628};
    UpdateView();
    UpdateView();
}

Mat4 CSphereCamera::WorldViewProjection() const {
    return Multiply(Multiply(world, view), projection);
}

} // namespace corvid
