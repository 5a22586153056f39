/*
 * Turns runs of sampling taps into output bytes. Each tap names a top-left texel and two 11-bit
 * weights, and its byte is the bilinear blend of that texel's 2 × 2 neighbourhood in one 8-bit
 * plane, or a background byte for uncovered taps. One scalar routine defines the result. The AVX2
 * and AVX-512 paths do the same integer arithmetic on eight or sixteen taps at once and hand their
 * leftover taps to it, so every path gives identical bytes. Several planes of one layout can share
 * a run, so the taps are decoded once.
 */
#include "playback/SphereRemapRows.h"

#include <immintrin.h>

namespace corvid {

namespace {

using Tap = CSphereRemap::Tap;
// Weights are fixed-point with 11 fraction bits, so kWeightOne (2048) stands for a weight of 1;
// the assertion keeps this shift and the header's constant in step.
constexpr int kShift = 11;
static_assert(1 << kShift == CSphereRemap::kWeightOne);

// Blends across first, keeping 11 extra bits, then down, rounding once at the end. Example: p00 =
// 10, p01 = 20, wx = 1024, equal rows, wy = 0 give top = 30720, then (30720 << 11 + 2^21) >> 22 =
// 15.
inline uint8_t SampleOne(const Tap& t, const uint8_t* source, int stride, uint8_t background) {
    if (t.x0 == CSphereRemap::kUncoveredTap) return background;
    // Reads the texel, its right neighbour and the two below them, so x0 + 1 and y0 + 1 must lie
    // inside the plane for every covered tap.
    const uint8_t* p = source + size_t(t.y0) * size_t(stride) + t.x0;
    const int32_t p00 = p[0], p01 = p[1], p10 = p[stride], p11 = p[stride + 1];
    // top stays at most 255 × 2048, so shifting it by 11 more bits keeps the final sum near
    // 1.07e9, below 2^31, and the signed arithmetic cannot overflow.
    const int32_t top = (p00 << kShift) + (p01 - p00) * int32_t(t.wx);
    const int32_t bottom = (p10 << kShift) + (p11 - p10) * int32_t(t.wx);
    return uint8_t(((top << kShift) + (bottom - top) * int32_t(t.wy) + (1 << (2 * kShift - 1))) >> (2 * kShift));
}

// Used for the tails of the vector paths and wherever wide reads are not allowed; it reads each
// texel on its own, never past the right neighbour.
void SampleScalar(const Tap* taps, size_t count, const uint8_t* source, int stride, uint8_t background,
                  uint8_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = SampleOne(taps[i], source, stride, background);
}

#if defined(__x86_64__) || defined(__i386__)
#define CORVID_TAP_RUNS_AVX2 1

// Eight taps at a time: the texel pairs of both rows come in as gathered 32-bit
// words (the low two bytes are the pair), the blend is the scalar one in 32-bit
// lanes, so the bytes are the same. N planes of one layout share the taps.
template <int N>
__attribute__((target("avx2"))) void SampleAvx2(const Tap* taps, size_t count, const uint8_t* const* sources,
                                                int stride, uint8_t background, uint8_t* const* outs) {
    // A Tap is four 16-bit fields, so each tap is two 32-bit words and 32 bytes hold four taps;
    // the shuffles below rely on this layout.
    static_assert(sizeof(Tap) == 8);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i uncovered = _mm256_set1_epi32(CSphereRemap::kUncoveredTap);
    const __m256i strides = _mm256_set1_epi32(stride);
    const __m256i round = _mm256_set1_epi32(1 << (2 * kShift - 1));
    const __m256i back = _mm256_set1_epi32(background);
    // Even words (x0 | y0 << 16) to the low half, odd ones (wx | wy << 16) to the high.
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i a = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + i)), split);
        const __m256i b = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + i + 4)), split);
        // The low lanes of both permuted loads hold the x0/y0 words of taps i..i+7 in order, and
        // the high lanes hold their weights.
        const __m256i xy = _mm256_permute2x128_si256(a, b, 0x20);
        const __m256i w = _mm256_permute2x128_si256(a, b, 0x31);
        const __m256i x0 = _mm256_and_si256(xy, lowHalf);
        const __m256i y0 = _mm256_srli_epi32(xy, 16);
        const __m256i wx = _mm256_and_si256(w, lowHalf);
        const __m256i wy = _mm256_srli_epi32(w, 16);
        const __m256i none = _mm256_cmpeq_epi32(x0, uncovered);
        // Uncovered lanes get offset 0, so their gathers read the plane's first bytes rather than
        // an address built from 0xFFFF; the background replaces those results later. y0 × stride
        // is a 32-bit product, so offsets must fit in an int.
        const __m256i offset = _mm256_andnot_si256(none, _mm256_add_epi32(_mm256_mullo_epi32(y0, strides), x0));
        for (int p = 0; p < N; ++p) {
            const __m256i top = _mm256_i32gather_epi32(reinterpret_cast<const int*>(sources[p]), offset, 1);
            const __m256i bottom = _mm256_i32gather_epi32(reinterpret_cast<const int*>(sources[p] + stride), offset, 1);
            // Little-endian words put the texel at the offset in the lowest byte and its right
            // neighbour in the next; the two upper bytes are discarded.
            const __m256i p00 = _mm256_and_si256(top, lowByte);
            const __m256i p01 = _mm256_and_si256(_mm256_srli_epi32(top, 8), lowByte);
            const __m256i p10 = _mm256_and_si256(bottom, lowByte);
            const __m256i p11 = _mm256_and_si256(_mm256_srli_epi32(bottom, 8), lowByte);
            const __m256i t = _mm256_add_epi32(_mm256_slli_epi32(p00, kShift),
                                               _mm256_mullo_epi32(_mm256_sub_epi32(p01, p00), wx));
            const __m256i u = _mm256_add_epi32(_mm256_slli_epi32(p10, kShift),
                                               _mm256_mullo_epi32(_mm256_sub_epi32(p11, p10), wx));
            __m256i v =
                _mm256_add_epi32(_mm256_slli_epi32(t, kShift), _mm256_mullo_epi32(_mm256_sub_epi32(u, t), wy));
            // A logical shift is enough because a blend of non-negative texels is never negative.
            v = _mm256_srli_epi32(_mm256_add_epi32(v, round), 2 * kShift);
            // Compare masks are all ones or all zeros in each 32-bit lane, so this byte-wise blend
            // swaps whole lanes for the background.
            v = _mm256_blendv_epi8(v, back, none);
            // Eight 32-bit lanes to eight bytes.
            const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            // Every lane is already 0..255, so the saturating packs only narrow the values, and
            // the low eight bytes hold the eight outputs.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(outs[p] + i), _mm_packus_epi16(words, words));
        }
    }
    // The fewer than eight remaining taps of each plane go through the scalar loop.
    for (int p = 0; p < N; ++p) SampleScalar(taps + i, count - i, sources[p], stride, background, outs[p] + i);
}

// Sixteen taps at a time where the CPU has AVX-512 (F and BW): the same blend.
// (GCC 12's AVX-512 headers start some vectors undefined on purpose.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <int N>
__attribute__((target("avx512f,avx512bw"))) void SampleAvx512(const Tap* taps, size_t count,
                                                               const uint8_t* const* sources, int stride,
                                                               uint8_t background, uint8_t* const* outs) {
    const __m512i lowHalf = _mm512_set1_epi32(0xFFFF);
    const __m512i lowByte = _mm512_set1_epi32(0xFF);
    const __m512i uncovered = _mm512_set1_epi32(CSphereRemap::kUncoveredTap);
    const __m512i strides = _mm512_set1_epi32(stride);
    const __m512i round = _mm512_set1_epi32(1 << (2 * kShift - 1));
    const __m512i back = _mm512_set1_epi32(background);
    // Even words (x0 | y0 << 16) of both loads to one vector, odd ones (wx | wy << 16) to the other.
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // Two 64-byte loads cover sixteen taps; permutex2var gathers the even words of both into
        // xy and the odd words into w, in tap order.
        const __m512i a = _mm512_loadu_si512(taps + i);
        const __m512i b = _mm512_loadu_si512(taps + i + 8);
        const __m512i xy = _mm512_permutex2var_epi32(a, evens, b);
        const __m512i w = _mm512_permutex2var_epi32(a, odds, b);
        const __m512i x0 = _mm512_and_si512(xy, lowHalf);
        const __m512i y0 = _mm512_srli_epi32(xy, 16);
        const __m512i wx = _mm512_and_si512(w, lowHalf);
        const __m512i wy = _mm512_srli_epi32(w, 16);
        const __mmask16 covered = _mm512_cmpneq_epi32_mask(x0, uncovered);
        // As in the AVX2 path, uncovered lanes gather from offset 0, and the same mask later puts
        // the background in their place.
        const __m512i offset = _mm512_maskz_add_epi32(covered, _mm512_mullo_epi32(y0, strides), x0);
        for (int p = 0; p < N; ++p) {
            const __m512i top = _mm512_i32gather_epi32(offset, sources[p], 1);
            const __m512i bottom = _mm512_i32gather_epi32(offset, sources[p] + stride, 1);
            const __m512i p00 = _mm512_and_si512(top, lowByte);
            const __m512i p01 = _mm512_and_si512(_mm512_srli_epi32(top, 8), lowByte);
            const __m512i p10 = _mm512_and_si512(bottom, lowByte);
            const __m512i p11 = _mm512_and_si512(_mm512_srli_epi32(bottom, 8), lowByte);
            const __m512i t = _mm512_add_epi32(_mm512_slli_epi32(p00, kShift),
                                               _mm512_mullo_epi32(_mm512_sub_epi32(p01, p00), wx));
            const __m512i u = _mm512_add_epi32(_mm512_slli_epi32(p10, kShift),
                                               _mm512_mullo_epi32(_mm512_sub_epi32(p11, p10), wx));
            __m512i v =
                _mm512_add_epi32(_mm512_slli_epi32(t, kShift), _mm512_mullo_epi32(_mm512_sub_epi32(u, t), wy));
            v = _mm512_srli_epi32(_mm512_add_epi32(v, round), 2 * kShift);
            v = _mm512_mask_blend_epi32(covered, back, v);
            // cvtepi32_epi8 truncates each lane to a byte, which loses nothing because every lane
            // already lies in 0..255.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[p] + i), _mm512_cvtepi32_epi8(v));
        }
    }
    for (int p = 0; p < N; ++p) SampleScalar(taps + i, count - i, sources[p], stride, background, outs[p] + i);
}
#pragma GCC diagnostic pop

// The CPU query runs once and is cached in a function-local static, which C++ initialises
// thread-safely.
bool HaveAvx512() {
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return have;
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

} // namespace

// On other architectures only the scalar path exists; any path other than OneByOne is reported
// unavailable there.
bool TapPathAvailable(TapPath path) {
#ifdef CORVID_TAP_RUNS_AVX2
    if (path == TapPath::Avx2) return HaveAvx2();
    if (path == TapPath::Avx512) return HaveAvx512();
#endif
    return path == TapPath::OneByOne;
}

bool TapRunsAreVectored() { return TapPathAvailable(TapPath::Avx512) || TapPathAvailable(TapPath::Avx2); }

namespace {

// N is the number of planes sampled together. A path the build lacks falls through to the scalar
// loop for each plane.
template <int N>
void SampleRun(TapPath path, const Tap* taps, size_t count, const uint8_t* const* sources, int stride,
               uint8_t background, uint8_t* const* outs) {
#ifdef CORVID_TAP_RUNS_AVX2
    if (path == TapPath::Avx512) return SampleAvx512<N>(taps, count, sources, stride, background, outs);
    if (path == TapPath::Avx2) return SampleAvx2<N>(taps, count, sources, stride, background, outs);
#endif
    for (int p = 0; p < N; ++p) SampleScalar(taps, count, sources[p], stride, background, outs[p]);
}

// The widest path this CPU has, where wide reads are allowed.
TapPath Best(bool wideReads) {
    // The vector paths gather four bytes at each texel's offset, two bytes past the right
    // neighbour. Where that could pass a plane's end, only the scalar path is used.
    if (!wideReads) return TapPath::OneByOne;
    // Chosen once per process, preferring AVX-512 over AVX2.
    static const TapPath best = TapPathAvailable(TapPath::Avx512) ? TapPath::Avx512
                                : TapPathAvailable(TapPath::Avx2) ? TapPath::Avx2
                                                                  : TapPath::OneByOne;
    return best;
}

} // namespace

void SampleTapRunOn(TapPath path, const Tap* taps, size_t count, const uint8_t* const* sources, int planes,
                    int stride, uint8_t background, uint8_t* const* outs) {
    // A requested path the CPU lacks falls back to the scalar one. No wideReads flag is taken
    // here, so keeping four-byte reads inside the planes is left to the caller.
    if (!TapPathAvailable(path)) path = TapPath::OneByOne;
    // Two planes share one decode of the taps per block. Any other count samples each plane on its
    // own, and zero planes writes nothing.
    if (planes == 2) return SampleRun<2>(path, taps, count, sources, stride, background, outs);
    for (int p = 0; p < planes; ++p) SampleRun<1>(path, taps, count, sources + p, stride, background, outs + p);
}

void SampleTapRun(const Tap* taps, size_t count, const uint8_t* source, int stride, uint8_t background,
                  uint8_t* out, bool wideReads) {
    SampleRun<1>(Best(wideReads), taps, count, &source, stride, background, &out);
}

void SampleTapRunPair(const Tap* taps, size_t count, const uint8_t* sourceA, const uint8_t* sourceB, int stride,
                      uint8_t background, uint8_t* outA, uint8_t* outB, bool wideReads) {
    // Both planes are read with one stride and one set of taps, so they must share a layout.
    const uint8_t* const sources[2] = {sourceA, sourceB};
    uint8_t* const outs[2] = {outA, outB};
    SampleRun<2>(Best(wideReads), taps, count, sources, stride, background, outs);
}

} // namespace corvid
