// The inner loop of the view sampling: a run of taps of one 8-bit plane sampled
// into a run of output bytes. Where the CPU has AVX-512 or AVX2 (asked once at run
// time), sixteen or eight taps go at once through gathered loads; otherwise one at
// a time. All give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "playback/SphereRemap.h"

namespace corvid {

// Samples taps[0 .. count) of the plane `source` (rows `stride` bytes apart) into
// out[0 .. count): clamped bilinear with CSphereRemap::kWeightOne weights, the
// background byte where a tap is uncovered. `wideReads` allows reading four bytes
// at every tap's texel pairs (two bytes beyond the pair; the caller knows that
// they lie inside the plane's buffer and that every texel's offset, y0 × stride +
// x0, fits 31 bits).
void SampleTapRun(const CSphereRemap::Tap* taps, size_t count, const uint8_t* source, int stride,
                  uint8_t background, uint8_t* out, bool wideReads);

// The same for two planes of one layout (rows `stride` bytes apart in both) that
// share the taps, as the chroma planes do: each tap is read once for both.
void SampleTapRunPair(const CSphereRemap::Tap* taps, size_t count, const uint8_t* sourceA, const uint8_t* sourceB,
                      int stride, uint8_t background, uint8_t* outA, uint8_t* outB, bool wideReads);

// True when SampleTapRun takes a wide path on this CPU (benchmarks say so).
bool TapRunsAreVectored();

// The ways through a run, for tests that hold them against each other on one CPU.
enum class TapPath { OneByOne, Avx2, Avx512 };
bool TapPathAvailable(TapPath path);
// A run of `planes` planes (1 or more; 2 share each tap's reads) through `path`
// (one by one where this CPU lacks it), with wide reads.
void SampleTapRunOn(TapPath path, const CSphereRemap::Tap* taps, size_t count, const uint8_t* const* sources,
                    int planes, int stride, uint8_t background, uint8_t* const* outs);

} // namespace corvid
