// The sound of a drive as the recorder's microphone hears it: an engine hum
// whose pitch follows the engine speed (idling when the car stands, rising
// through the gears as it speeds up, louder under throttle), road and wind
// noise that grows with the speed, and the recorder's double beep at given
// moments (when it has detected an event). Unsigned 8-bit mono PCM, cut into
// frames exactly as ToneGenerator cuts its tone.
#pragma once

#include "DrivePath.h"
#include "ToneGenerator.h"

#include <cstdint>
#include <vector>

namespace corvid::mkcard {

class DriveSound {
public:
    // The whole sound of `frames` frames at `fps` frames per second is made
    // at once from the track; beeps at the given seconds from the start, of
    // pitch beepHz. Without the engine only the road and the beeps are heard.
    DriveSound(const std::vector<TrackPoint>& track, int sampleRate, int fps, uint64_t frames,
               const std::vector<double>& beeps, double beepHz, bool engine = true);

    // Frame i's samples (replaces the contents of out); silence past the end.
    void Frame(uint64_t frame, std::vector<uint8_t>& out) const;

    // Engine revolutions per minute at a speed in km/h (gears change at fixed speeds).
    static double EngineRpm(double speedKmh);

private:
    ToneGenerator cut_;   // frame boundaries only
    std::vector<uint8_t> samples_;
};

}  // namespace corvid::mkcard
