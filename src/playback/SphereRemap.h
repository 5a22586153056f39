// Samples pictures through a captured view map on the CPU: the same bilinear,
// clamped-to-edge filtering the strips' drawing applies, the right seam band laid
// over with its alpha and the background where nothing covers. For a series of
// pictures of one view (the exports) this replaces drawing every picture, and it
// works on the decoder's own YUV 4:2:0 planes as well as on BGR24 pictures.
// The drawn view blends the picture's colours as 8-bit RGB, clipped to 0..255; on
// planes, the band's colours are clipped to what RGB holds before they are blended.
#pragma once

#include <cstdint>
#include <vector>

#include "playback/SphereViewMap.h"
#include "playback/YuvPlanes.h"

namespace corvid {

struct BgrPicture;

class CSphereRemap {
public:
    // Prepares the sampling tables of `map` for pictures of pictureWidth ×
    // pictureHeight (at least 2 × 2). False when the map or the size is unusable.
    bool Build(const SphereViewMap& map, int pictureWidth, int pictureHeight);
    bool Ready() const { return width_ > 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }
    // View pixels the right seam band lies over (benchmarks report them).
    size_t BandPixels() const { return luma_.over.size(); }

    // Top-down BGRA rows (Width() × 4 bytes each) of the view of a BGR24 picture of
    // the built size; uncovered pixels are 0xFF3D3D3D. False on a picture of
    // another size.
    bool RemapBgr(const BgrPicture& picture, uint8_t* bgra) const;
    // The view as full-range YUV 4:2:0 planes of Width() × Height() (chroma
    // halved, rounded up) from a picture's planes of the built size. In the seam
    // band, a colour beyond 8-bit RGB (full-range BT.601) is blended as the
    // clipped RGB colour the BGR24 picture of the same planes holds.
    bool RemapYuv(const YuvPlanes& picture, const YuvPlanesOut& out) const { return RemapYuv(picture, out, threads_); }
    // The same on `threads` threads (1: the calling thread alone).
    bool RemapYuv(const YuvPlanes& picture, const YuvPlanesOut& out, int threads) const;
    // The view as BGRA rows (Width() × 4 bytes each) sampled straight from a
    // picture's planes of the built size, without making the BGR24 picture: Y, U and
    // V are sampled at the view's size by the same loop as RemapYuv (the chroma
    // weighted as the BGR24 picture repeats each block's chroma over its 2 × 2
    // texels), then turned into RGB (full-range BT.601, clipped). Where the four
    // texels under a view pixel are colours of 8-bit RGB, this is what RemapBgr gives
    // for the BGR24 picture of those planes, within rounding; where one lies beyond,
    // their blend is clipped rather than each texel. The seam band's colour is taken
    // from the four texels turned into RGB, as RemapBgr takes it.
    bool RemapYuvToBgra(const YuvPlanes& picture, uint8_t* bgra) const;

    // Rows are shared among this many threads (1 works on the calling thread).
    void SetThreads(int threads) { threads_ = threads < 1 ? 1 : threads; }

    static constexpr int kWeightOne = 2048;
    // One sampling position: the top-left texel and the weights (0..kWeightOne) of the
    // right and the lower neighbour. x0 == kUncoveredTap marks the background.
    struct Tap {
        uint16_t x0 = 0, y0 = 0;
        uint16_t wx = 0, wy = 0;
    };
    struct OverTap {
        uint32_t pixel = 0;   // index into the output plane
        uint16_t x = 0, y = 0;   // the same as column and row
        Tap tap;
        uint16_t alpha = 0;   // 0..65535
        uint8_t alpha8 = 0;   // the same, 0..255
    };
    static constexpr uint16_t kUncoveredTap = 0xFFFF;
    // The seam band over one 2 × 2 block of the YUV view: its chroma pixel's band
    // tap (x0 == kUncoveredTap when the band there is too faint for chroma) and the
    // luma band taps of its pixels (indices into the luma taps, -1 for none).
    struct BandBlock {
        uint32_t pixel = 0;   // index into the chroma planes
        uint16_t x = 0, y = 0;
        Tap tap;
        uint16_t alpha = 0;
        uint8_t alpha8 = 0;
        int32_t luma[4] = {-1, -1, -1, -1};
    };

private:
    struct Plane {
        int width = 0, height = 0;   // output size
        std::vector<Tap> taps;       // one per output pixel
        std::vector<OverTap> over;   // sorted by pixel
        // Per output row: 1 when a tap of the row reads the picture's last row so
        // near its end that four-byte reads there would pass the plane's end.
        std::vector<uint8_t> narrowRows;
    };
    static void BuildPlane(const SphereViewMap& map, int scale, int sourceWidth, int sourceHeight, Plane& plane,
                           int threads);
    void BuildBands(int pictureWidth, int pictureHeight);

    int width_ = 0, height_ = 0;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    int threads_ = 2;
    Plane luma_;     // the full-size view (BGR and Y)
    Plane chroma_;   // the halved view (U and V)
    std::vector<BandBlock> bands_;   // sorted by chroma pixel
    std::vector<Tap> bandLumaTaps_;     // the taps of luma_.over
    std::vector<Tap> bandChromaTaps_;   // the taps of bands_
    bool bandWideReads_ = false;        // none of them reads near the picture's end
};

} // namespace corvid
