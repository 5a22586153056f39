#include "DrivePath.h"

#include "InfoBlock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvid::mkcard {

DrivePose DrivePath::Sample(const std::vector<TrackPoint>& track, double t, double distance)
{
    InfoValues v;
    SampleTrack(track, t, v);
    DrivePose p;
    p.distance = distance;
    p.speed = v.speed * 0.036;
    p.heading = v.heading * 1e-5 * std::numbers::pi / 180.0;
    const double lateral = v.acc[0] / 1000.0, forward = v.acc[1] / 1000.0;
    p.forwardG = forward;
    // A turn to the right (positive lateral G) leans the body to the left;
    // braking dips the nose.
    p.roll = std::clamp(-lateral * kRollPerG, -0.2, 0.2);
    p.pitch = std::clamp(-forward * kPitchPerG, -0.1, 0.1);
    return p;
}

DrivePath::DrivePath(const std::vector<TrackPoint>& track, double step, size_t count)
{
    poses_.reserve(std::max<size_t>(count, 1));
    double distance = 0;
    double t = 0;
    // Integrate the speed in steps of at most a tenth of a second, so that
    // coarse frame steps (interval recordings) still follow the track's curve.
    const int sub = std::max(1, static_cast<int>(std::ceil(step / 0.1)));
    for (size_t i = 0; i < std::max<size_t>(count, 1); ++i) {
        poses_.push_back(Sample(track, t, distance));
        const double h = step / sub;
        for (int k = 0; k < sub; ++k) {
            InfoValues a, b;
            SampleTrack(track, t + k * h, a);
            SampleTrack(track, t + (k + 1) * h, b);
            distance += (a.speed + b.speed) * 0.5 / 100.0 * h;   // cm/s to m
        }
        t += step;
    }
}

}  // namespace corvid::mkcard
