// A street seen by the recorder's two fisheye cameras: the front one looking
// along the road, the rear one looking back. The car drives on the left lane
// of a straight street between sidewalks, lamp posts and a row of buildings
// under a sky with clouds; road marks, posts and buildings pass by with the
// distance driven, the horizon leans with the body's roll and pitch, and the
// clouds turn with the heading.
//
// The picture is laid out as the viewer's sphere reads it: the front camera's
// image circle in the left half, the rear camera's in the right half, centred
// in its half, equidistant (the radius grows evenly with the angle from the
// camera's axis; 0.445 × height at 90° for 2:1 pictures, 0.463 × height for
// others). The viewer's default view looks along the axis of the left circle
// with the circle's left side (smaller x) up and its top (smaller y) to the
// right, so the sky is drawn on the left of each circle and the horizon runs
// down through its centre. Outside the circles the picture is dark.
#pragma once

#include "DrivePath.h"
#include "PictureEncoder.h"

#include <cstdint>
#include <vector>

namespace corvid::mkcard {

class DriveScene {
public:
    // Picture size (even, at least 64 × 32).
    DriveScene(int width, int height);

    // Paints the whole picture for the pose into the planes (which must be of
    // the size given at construction). With rear false the rear camera's
    // circle keeps the street of the previous picture (a caller that paints
    // many pictures a second can refresh the rear view at a lower rate).
    void Paint(const DrivePose& pose, const PicturePlanes& planes, bool rear = true) const;

    // Pixel radius of 90° off a camera's axis.
    double RadiusAt90() const { return r90_; }

    // Steps in which the lean (roll, pitch) and the heading are followed, radians.
    static constexpr double kLeanStep = 0.0035;
    static constexpr double kHeadingStep = 0.0175;

    // What a ray meets, apart from the distance driven: the planes of the lamp
    // posts, of the building fronts and of the ground (each where the ray
    // meets it before anything nearer), how much haze lies in front of each,
    // and the sky colour behind them.
    struct Hit {
        enum : uint8_t { kPost = 1, kFront = 2, kGround = 4, kRight = 8 };
        uint32_t pixel = 0;  // chroma row × (width / 2) + chroma column
        float postZ = 0, frontY = 0, frontZ = 0, groundX = 0, groundZ = 0;
        uint8_t postHaze = 0, frontHaze = 0, groundHaze = 0;  // 0..255 for no haze .. all haze
        uint8_t detail = 255;                                 // road marks: 255 sharp .. 0 faded out
        uint8_t flags = 0;
        uint8_t sky[3] = {};
    };

private:
    // Traces the rays for the pose's lean and heading unless they are traced
    // already; true when it traced.
    bool Trace(const DrivePose& pose) const;

    int width_, height_;
    double r90_;
    std::vector<uint32_t> pixels_;  // chroma pixels inside the image circles (row × (width / 2) + column)
    std::vector<float> rays_;       // their rays: x, y, z in the car's frame (x right, y up, z forward)
    std::vector<float> clouds_; // kCloudSize × kCloudSize cloud cover, 0..1, wrapping
    // For the last lean and heading: the picture without the street (sky and
    // the dark outside, at chroma resolution), and the rays that meet the
    // street, of the front camera and of the rear one.
    mutable std::vector<Hit> street_[2];
    mutable std::vector<uint8_t> y_, u_, v_;
    mutable bool traced_ = false;
    mutable int roll_ = 0, pitch_ = 0, heading_ = 0;
};

}  // namespace corvid::mkcard
