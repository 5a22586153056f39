// The view state of the sphere view and its camera model: a camera on the unit
// sphere looking at the centre, turned by vertical drags, rolled (together with the
// sphere) by horizontal drags, zoomed by the field of view.
//
// Matrices follow the row-vector convention (p' = p * M) of a left-handed frame:
// x right, y up, z into the screen, depth 0 at the near plane and 1 at the far one.
// A renderer that uses column vectors takes them as they are stored: read
// column-major, the 16 floats are the transposed matrix.
#pragma once

#include <array>
#include <cstdint>
#include <numbers>

namespace corvid {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

Vec3 Add(Vec3 a, Vec3 b);
Vec3 Scale(Vec3 a, float s);
float Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
float Length(Vec3 a);
// The unit vector along a; the zero vector stays zero.
Vec3 Normalise(Vec3 a);
// Rotates v about the unit axis by angle radians (a right-hand turn in numbers).
Vec3 RotateAbout(Vec3 v, Vec3 axis, float angle);

// 4 x 4 matrix, rows stored one after the other: m[row * 4 + column].
using Mat4 = std::array<float, 16>;

Mat4 Identity();
Mat4 Multiply(const Mat4& a, const Mat4& b);          // a then b for row vectors
Mat4 RotationZ(float angle);
Mat4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Mat4 LookAtLH(Vec3 eye, Vec3 at, Vec3 up);
// The point p (w = 1) times m, divided by w.
Vec3 TransformCoord(Vec3 p, const Mat4& m);

// Rows 0 to 2 of a camera basis, and its position row.
Vec3 BasisRow(const Mat4& basis, int row);

// The camera basis (right, up, look, position) that `position` gives when the
// previous up direction is `up`.
Mat4 BasisFromPosition(Vec3 position, Vec3 up);

struct DragPoints {
    int32_t previousX = 0, previousY = 0, currentX = 0, currentY = 0;
};

// ViewStateFlags bits.
inline constexpr uint32_t kViewTurned = 1;       // basis differs from the upright one
inline constexpr uint32_t kViewUpsideDown = 2;
inline constexpr uint32_t kViewMirrored = 4;
inline constexpr uint32_t kViewZoomedIn = 8;     // zoom < 1.5

inline constexpr float kInitialZoom = 1.2f;
inline constexpr float kMinZoom = 0.1f;
inline constexpr float kMaxZoom = std::numbers::pi_v<float>;
inline constexpr Vec3 kInitialCameraPosition{0.0f, -0.9999640f, -0.0063030f};
// Fixed aspect of the view (the picture area's 1000 x 480).
inline constexpr float kViewAspect = 2.0833333f;
inline constexpr float kViewNear = 0.1f;
inline constexpr float kViewFar = 10.0f;
// Radians of camera turn per pixel of vertical drag; degrees of roll per pixel of
// horizontal drag.
inline constexpr float kTurnPerPixel = 0.0025f;
inline constexpr float kRollDegreesPerPixel = 0.140625f;

class CSphereCamera {
public:
    // View state (kept in the view-state file).
    bool mirrored = false;
    bool upsideDown = false;
    DragPoints drag;
    Mat4 basis = Identity();
    Vec3 position = kInitialCameraPosition;
    float zoom = kInitialZoom;
    float roll = 0.0f;
    // Texture scale: picture height / picture width, and 1.
    float uScale = 1.0f;
    float vScale = 1.0f;

    // Transforms set by ResetView and UpdateView.
    Mat4 view = Identity();
    Mat4 projection = Identity();
    Mat4 world = Identity();

    // A plain first view (eye (0, 0, -4) at the origin, field of view 45 degrees,
    // aspect 1), no roll, drag points cleared. UpdateView replaces it.
    void ResetView();
    // Basis, position, zoom and roll back to their initial values.
    void ResetCamera();
    // Applies the pending drag (vertical: turn the camera position; horizontal:
    // roll) and sets the view, projection and world transforms.
    void UpdateView();
    uint32_t ViewStateFlags() const;

    void ClearDrag() { drag = DragPoints{}; }
    // Shifts the drag points: previous = current, current = (x, y).
    void MoveDrag(int32_t x, int32_t y);

    // Zoom plus delta, held to 0.1 .. pi; drag points cleared; view updated.
    void ZoomBy(float delta);
    // Roll plus pi (front and back swapped); view updated.
    void SwapFrontBack();
    // The two synthetic drags that follow toggling upside down: half a turn of
    // roll, then the camera turned by two updates of the same vertical drag.
    void ApplyUpsideDownDrags();

    // world * view * projection.
    Mat4 WorldViewProjection() const;
};

} // namespace corvid
