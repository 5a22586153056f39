#include "DriveSound.h"

#include "InfoBlock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvid::mkcard {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBeepSeconds = 0.12, kBeepGap = 0.08;   // two beeps of 0.12 s, 0.08 s apart

}  // namespace

double DriveSound::EngineRpm(double speedKmh)
{
    // Speeds at which each gear starts; between them the engine runs from
    // 1100 to 2700 rpm, below the first gear's range it idles.
    static constexpr double kGearFrom[] = {0, 18, 32, 48, 65};
    const double v = std::max(0.0, speedKmh);
    if (v < 3.0) return 800.0;
    int g = 0;
    while (g + 1 < static_cast<int>(std::size(kGearFrom)) && v >= kGearFrom[g + 1]) ++g;
    const double to = g + 1 < static_cast<int>(std::size(kGearFrom)) ? kGearFrom[g + 1] : 120.0;
    return 1100.0 + 1600.0 * (v - kGearFrom[g]) / (to - kGearFrom[g]);
}

DriveSound::DriveSound(const std::vector<TrackPoint>& track, int sampleRate, int fps, uint64_t frames,
                       const std::vector<double>& beeps, double beepHz, bool engine)
    : cut_(sampleRate, fps, 0.0)
{
    if (!cut_.ok()) return;
    const uint64_t count = cut_.FirstSample(frames);
    samples_.resize(count);
    const double dt = 1.0 / sampleRate;
    double phase = 0, beepPhase = 0, noise = 0, rumble = 0;
    uint32_t seed = 0x2545F491u;
    InfoValues v;
    double speed = 0, forward = 0;
    const uint64_t every = static_cast<uint64_t>(std::max(1, sampleRate / 100));
    for (uint64_t n = 0; n < count; ++n) {
        const double t = n * dt;
        if (n % every == 0) {   // the track is followed every 10 ms
            SampleTrack(track, t, v);
            speed = v.speed * 0.036;
            forward = v.acc[1] / 1000.0;
        }
        // Engine: firing frequency of a four-cylinder engine (two pulses per
        // revolution) with its harmonics; louder when accelerating.
        const double f0 = EngineRpm(speed) / 60.0 * 2.0;
        phase = std::fmod(phase + f0 * dt, 1.0);
        const double p = kTwoPi * phase;
        const double hum = std::sin(p) + 0.6 * std::sin(2 * p) + 0.45 * std::sin(3 * p) + 0.3 * std::sin(4 * p) +
                           0.15 * std::sin(6 * p);
        const double throttle = std::clamp(0.55 + forward * 3.0, 0.35, 1.0);
        // Road and wind: noise through two low passes, growing with the speed.
        seed = seed * 1664525u + 1013904223u;
        const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        noise += (white - noise) * 0.25;
        rumble += (noise - rumble) * 0.08;
        const double road = (0.5 * noise + rumble) * std::min(1.0, speed / 60.0);
        double s = (engine ? 14.0 * throttle * hum : 0.0) + 36.0 * road;
        for (double b : beeps) {
            const double since = t - b;
            const bool on = (since >= 0 && since < kBeepSeconds) ||
                            (since >= kBeepSeconds + kBeepGap && since < 2 * kBeepSeconds + kBeepGap);
            if (on) s += 40.0 * (std::sin(kTwoPi * beepPhase) > 0 ? 1.0 : -1.0) * 0.8;
        }
        beepPhase = std::fmod(beepPhase + beepHz * dt, 1.0);
        samples_[n] = static_cast<uint8_t>(std::clamp(128L + std::lround(s), 0L, 255L));
    }
}

void DriveSound::Frame(uint64_t frame, std::vector<uint8_t>& out) const
{
    out.assign(cut_.SamplesInFrame(frame), 0x80);
    const uint64_t first = cut_.FirstSample(frame);
    for (size_t j = 0; j < out.size() && first + j < samples_.size(); ++j) out[j] = samples_[first + j];
}

}  // namespace corvid::mkcard
