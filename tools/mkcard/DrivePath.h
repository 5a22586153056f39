// How the car moves during a recording, worked out from the recording's track:
// the distance driven (the integral of the speed), the way the body leans
// under the accelerations the G sensor logged, and the heading. The drive
// scene and the drive sound are made from it.
#pragma once

#include "Scenario.h"

#include <vector>

namespace corvid::mkcard {

struct DrivePose {
    double distance = 0;  // metres driven since the recording's start
    double speed = 0;     // km/h
    double roll = 0;      // radians, right side down (the body leans out of a turn)
    double pitch = 0;     // radians, nose down (braking dives, accelerating squats)
    double heading = 0;   // radians clockwise from north
    double forwardG = 0;  // longitudinal acceleration in G, forward positive
};

class DrivePath {
public:
    // Body lean per G of acceleration, in radians.
    static constexpr double kRollPerG = 0.10;
    static constexpr double kPitchPerG = 0.05;

    // Poses at t = 0, step, 2 step, ... for `count` frames.
    DrivePath(const std::vector<TrackPoint>& track, double step, size_t count);

    size_t size() const { return poses_.size(); }
    const DrivePose& at(size_t frame) const { return poses_[frame < poses_.size() ? frame : poses_.size() - 1]; }

    // The pose at any time (distance integrated from 0 in small steps).
    static DrivePose Sample(const std::vector<TrackPoint>& track, double t, double distance);

private:
    std::vector<DrivePose> poses_;
};

}  // namespace corvid::mkcard
