// A recording's sound: one steady sine tone as unsigned 8-bit mono PCM
// (silence is 0x80), cut into one chunk per picture frame.
//
// Frame i holds the samples [Start(i), Start(i + 1)) of the endless tone, with
// Start(i) = floor(i * sampleRate / fps). Frames therefore hold
// floor(sampleRate / fps) samples, or one more where the remainder has piled
// up, so that any run of fps frames holds exactly sampleRate samples (16000 Hz
// at 30 frames per second: 533, 533, 534, ...). The phase runs on across
// frames, so the chunks join without clicks.
#pragma once

#include <cstdint>
#include <vector>

namespace corvid::mkcard {

class ToneGenerator {
public:
    // sampleRate in Hz (> 0), fps frames per second (> 0), toneHz the tone's
    // frequency (0 gives silence), amplitude the peak deviation from 128
    // (clamped to 0..127).
    ToneGenerator(int sampleRate, int fps, double toneHz, int amplitude = 64);

    bool ok() const { return sampleRate_ > 0 && fps_ > 0; }
    int sampleRate() const { return sampleRate_; }
    int fps() const { return fps_; }
    double toneHz() const { return toneHz_; }

    // Index of frame i's first sample in the endless tone.
    uint64_t FirstSample(uint64_t frame) const;
    // Number of samples (= bytes) of frame i.
    uint32_t SamplesInFrame(uint64_t frame) const;
    // floor(sampleRate / fps): the smaller of the two chunk sizes.
    uint32_t NominalSamplesPerFrame() const;

    // Frame i's samples (replaces the contents of out).
    void Frame(uint64_t frame, std::vector<uint8_t>& out) const;
    std::vector<uint8_t> Frame(uint64_t frame) const;

private:
    int sampleRate_;
    int fps_;
    double toneHz_;
    int amplitude_;
};

}  // namespace corvid::mkcard
