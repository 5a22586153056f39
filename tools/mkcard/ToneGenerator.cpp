#include "ToneGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvid::mkcard {

ToneGenerator::ToneGenerator(int sampleRate, int fps, double toneHz, int amplitude)
    : sampleRate_(sampleRate > 0 ? sampleRate : 0),
      fps_(fps > 0 ? fps : 0),
      toneHz_(toneHz > 0 ? toneHz : 0.0),
      amplitude_(std::clamp(amplitude, 0, 127)) {}

uint64_t ToneGenerator::FirstSample(uint64_t frame) const {
    if (!ok()) return 0;
    // Split to keep frame * sampleRate from overflowing for any frame number.
    const uint64_t rate = static_cast<uint64_t>(sampleRate_);
    const uint64_t fps = static_cast<uint64_t>(fps_);
    return (frame / fps) * rate + ((frame % fps) * rate) / fps;
}

uint32_t ToneGenerator::SamplesInFrame(uint64_t frame) const {
    return static_cast<uint32_t>(FirstSample(frame + 1) - FirstSample(frame));
}

uint32_t ToneGenerator::NominalSamplesPerFrame() const {
    return ok() ? static_cast<uint32_t>(sampleRate_ / fps_) : 0;
}

void ToneGenerator::Frame(uint64_t frame, std::vector<uint8_t>& out) const {
    out.assign(SamplesInFrame(frame), 0x80);
    if (!ok() || toneHz_ <= 0.0 || amplitude_ == 0) return;
    // The phase of sample n is 2*pi*f*n/rate; only its fraction of a cycle
    // matters, kept in long double so it stays exact after hours of sound.
    const uint64_t first = FirstSample(frame);
    const long double step = static_cast<long double>(toneHz_) / sampleRate_;
    for (size_t j = 0; j < out.size(); ++j) {
        const long double c = step * static_cast<long double>(first + j);
        const double cycles = static_cast<double>(c - std::floor(c));
        const double s = std::sin(2.0 * std::numbers::pi * cycles);
        const long v = 128 + std::lround(amplitude_ * s);
        out[j] = static_cast<uint8_t>(std::clamp(v, 0L, 255L));
    }
}

std::vector<uint8_t> ToneGenerator::Frame(uint64_t frame) const {
    std::vector<uint8_t> out;
    Frame(frame, out);
    return out;
}

}  // namespace corvid::mkcard
