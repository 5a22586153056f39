// Full-range YUV 4:2:0 pictures to top-down BGR24 (rows of width × 3 bytes, no
// padding) through libswscale with bilinear scaling at the same size.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace corvid {

class CPictureConverter {
public:
    CPictureConverter() = default;
    CPictureConverter(const CPictureConverter&) = delete;
    CPictureConverter& operator=(const CPictureConverter&) = delete;
    ~CPictureConverter();

    // Converts picture into out (resized to width × height × 3 only when the size
    // changes). False when the picture is not 4:2:0 or the scaler cannot be made.
    bool ToBgr24(const AVFrame* picture, std::vector<uint8_t>& out);

private:
    SwsContext* scaler_ = nullptr;
};

} // namespace corvid
