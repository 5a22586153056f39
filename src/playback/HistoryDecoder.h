// Pictures of history recordings: the picture record a history frame names, decoded
// from its key picture (walking the frame records forward to it) with a decoder that
// is re-opened whenever the picture size changes, converted to top-down BGR24.
#pragma once

#include <cstdint>
#include <vector>

#include "playback/Decoder.h"
#include "playback/PictureConverter.h"
#include "recording/HistoryStream.h"

namespace corvid {

class CHistoryDecoder {
public:
    // Decodes history frame f of the stream. extraCount is the extra-record count of the
    // video recordings the pictures lie in (the walk passes over 2·N + 2 sectors at a
    // segment boundary). 0 picture ready, 1 no picture.
    uint8_t Decode(CHistoryStream& stream, uint32_t f, uint8_t extraCount);
    void Close();

    const std::vector<uint8_t>& Output() const { return output_; }
    size_t OutputBytes() const { return outputBytes_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint64_t PacketsDecoded() const { return decoder_.PacketsSent(); }

private:
    bool DecodeRecord(CHistoryStream& stream, const CFrameRecord& record);

    CH264Decoder decoder_;
    CPictureConverter converter_;
    PacketBuffer packet_;
    std::vector<uint8_t> data_;
    std::vector<uint8_t> output_;
    size_t outputBytes_ = 0;
    uint32_t width_ = 0, height_ = 0;
    uint32_t openWidth_ = 0, openHeight_ = 0;
};

} // namespace corvid
