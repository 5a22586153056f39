/*
 * Decodes a history frame's picture. It finds the frame's record through the stream, steps back to
 * the key record when the record is not itself type 2, and feeds every record from there up to the
 * target into the decoder. The last decoded picture is then converted to BGR24. The decoder is
 * flushed before each walk and reopened only when the resolution code gives a new size, and that
 * size is also written to the stream.
 */
#include "playback/HistoryDecoder.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

#include "playback/FrameTable.h"
#include "recording/FrameWalk.h"

namespace corvid {

void CHistoryDecoder::Close() {
    decoder_.Close();
    output_.clear();
    outputBytes_ = 0;
    width_ = height_ = openWidth_ = openHeight_ = 0;
}

bool CHistoryDecoder::DecodeRecord(CHistoryStream& stream, const CFrameRecord& record) {
    // Copies the picture bytes into the packet buffer. A record whose size is zero, or larger than
    // the bytes read, is rejected without reaching the decoder.
    if (!stream.ReadPictureData(record, data_)) return false;
    const size_t n = record.pictureSize.Get();
    if (n == 0 || n > data_.size()) return false;
    std::memcpy(packet_.Prepare(n), data_.data(), n);
    return decoder_.Decode(packet_);
}

uint8_t CHistoryDecoder::Decode(CHistoryStream& stream, uint32_t f, uint8_t extraCount) {
    CFrameRecord target;
    if (!stream.PictureRecordOf(f, target)) return 1;
    const uint32_t targetSequence = target.frameSequence.Get();
    const RecordReadFn read = RecordReaderFor(stream.Reader());

    CFrameRecord rec = target;
    uint32_t sector = target.pictureSector.Get();
    if (target.info.pictureType.Get() != 2 && target.keyRecordSector.Get() != 0) {
        sector = target.keyRecordSector.Get();
        if (!ReadPictureRecord(read, sector, rec)) return 1;
        // A key record later than the target cannot lead to it.
        if (rec.frameSequence.Get() > targetSequence) return 1;
    }
    uint32_t w = width_, h = height_;
    // An unknown resolution code leaves the previous size in w and h.
    PictureSizeForCode(rec.info.resolution.Get(), w, h);
    if (!decoder_.IsOpen() || w != openWidth_ || h != openHeight_) {
        if (!decoder_.Open(int(w), int(h))) return 1;
        openWidth_ = w;
        openHeight_ = h;
    }
    width_ = w;
    height_ = h;
    stream.pictureWidth = w;
    stream.pictureHeight = h;

    decoder_.Flush();
    FrameWalkOptions options;
    options.extraCount = extraCount;
    bool got = false;
    // Each pass decodes one record, and got holds only the last decode's result. The walk is
    // bounded at 4096 records; reaching a sequence beyond the target means the target's record was
    // passed over.
    for (uint32_t steps = 0; steps < 4096; ++steps) {
        got = DecodeRecord(stream, rec);
        if (rec.frameSequence.Get() == targetSequence) break;
        CFrameRecord next;
        const uint32_t at = NextFrameRecord(read, sector, rec, options, &next);
        if (at == kNoFrameSector || next.frameSequence.Get() > targetSequence) return 1;
        sector = at;
        rec = next;
    }
    if (!got || rec.frameSequence.Get() != targetSequence) return 1;
    if (!converter_.ToBgr24(decoder_.Picture(), output_)) {
        outputBytes_ = 0;
        return 1;
    }
    // The size is taken from the decoded picture, which may differ from the size the resolution
    // code gave.
    width_ = uint32_t(decoder_.Picture()->width);
    height_ = uint32_t(decoder_.Picture()->height);
    outputBytes_ = output_.size();
    return 0;
}

} // namespace corvid
