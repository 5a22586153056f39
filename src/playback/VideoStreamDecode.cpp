// Decoding frames of the video stream, the frame's sound and JPEG stills.
#include "playback/VideoStream.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
}

#include "playback/FrameTableIndex.h"

namespace corvid {

// Clears the kept pictures and the decoder position because they belong to the previous decoder.
// Then it opens the decoder at the recording's size with the chosen slice thread count, allocates
// the night-filter target once, builds the filter, and pre-sizes the BGR24 output for a 640-wide
// picture.
bool CVideoStream::ReopenDecoder() {
    kept_.Clear();
    decoderAt_ = shownAt_ = kNoFrame;
    inRun_ = false;
    if (!decoder_.Open(int(width_), int(height_), decoderThreads_)) return false;
    if (!filtered_) filtered_ = av_frame_alloc();
    if (!filtered_) return false;
    filter_.Build(int(width_), int(height_));
    if (width_ > 0) {
        // The height is scaled to a width of 640. For a 1920 × 960 recording this gives 640 × 320
        // × 3 = 614400 bytes; a width of 0 leaves the buffer as it was.
        const size_t bytes = size_t(640) * (size_t(height_) * 640 / width_) * 3;
        output_.assign(bytes, 0);
    }
    outputBytes_ = 0;
    return true;
}

// Reads the whole picture, which starts in the sector after pictureSector. For example, a
// 1000-byte picture at sector 40 reads 2 sectors from byte offset 41 × 512. The buffer is sealed
// even when the read fails.
bool CVideoStream::ReadPicture(const FrameEntry& e, PacketBuffer& buffer) {
    if (!e.HasPicture() || e.pictureSector == kUnknownSector || e.segment >= segments_.size()) return false;
    // Every sector of the picture is read, however large it is.
    const size_t n = e.pictureSize;
    const uint32_t sectors = uint32_t((uint64_t(n) + 511) / 512);
    uint8_t* data = buffer.PrepareSectors(n);
    const bool ok = reader_.ReadSectorsInBlock(std::span<uint8_t>(data, size_t(sectors) * 512), e.segment,
                                               (uint64_t(e.pictureSector) + 1) * 512, sectors);
    buffer.SealAfterRead();
    return ok;
}

// The night filter is rebuilt whenever the picture size differs from the filter's. A filter
// failure resets the decoder and forgets its position, so the next decode starts from a key frame.
// The reported size is always the decoded picture's, not the filtered one's.
uint8_t CVideoStream::Finish(const AVFrame* picture) {
    const AVFrame* source = picture;
    if (night_) {
        if (!filter_.IsBuilt() || filter_.Width() != picture->width || filter_.Height() != picture->height)
            filter_.Build(picture->width, picture->height);
        if (!filter_.Apply(picture, filtered_)) {
            outputBytes_ = 0;
            decoder_.Flush();
            decoderAt_ = shownAt_ = kNoFrame;
            inRun_ = false;
            return kNoPictureResult;
        }
        source = filtered_;
    }
    if (planesOnly_) {
        if (!planes_) planes_ = av_frame_alloc();
        if (planes_) av_frame_unref(planes_);
        // Planes-only mode keeps only 4:2:0 planar pictures of at least 2 × 2. The reference taken
        // in planes_ keeps the data alive after filtered_ is released for the next Apply.
        const bool planar = source->format == AV_PIX_FMT_YUV420P || source->format == AV_PIX_FMT_YUVJ420P;
        const bool kept = planes_ && planar && source->width >= 2 && source->height >= 2 &&
                          av_frame_ref(planes_, source) == 0;
        if (source == filtered_) av_frame_unref(filtered_);
        outputBytes_ = 0;
        if (!kept) return kNoPictureResult;
        decodedWidth_ = picture->width;
        decodedHeight_ = picture->height;
        return kPictureReady;
    }
    // In BGR mode the planes reference is dropped, so Planes() reports no picture.
    if (planes_) av_frame_unref(planes_);
    const bool ok = converter_.ToBgr24(source, output_);
    if (source == filtered_) av_frame_unref(filtered_);
    if (!ok) {
        outputBytes_ = 0;
        return kNoPictureResult;
    }
    decodedWidth_ = picture->width;
    decodedHeight_ = picture->height;
    outputBytes_ = output_.size();
    return kPictureReady;
}

// The follow-on check is taken before the position is reset, so a failed read or decode leaves the
// decoder at an unknown frame. For example, with a key at 100, decoding 100, 101 and 102 in order
// keeps all three. After a failure at 104, decoding 105 is not in the run and is not kept.
bool CVideoStream::DecodeOne(uint32_t k) {
    const FrameEntry e = shared_->table.Get(k);
    const bool follows = inRun_ && decoderAt_ != kNoFrame && decoderAt_ + 1 == k;
    decoderAt_ = shownAt_ = kNoFrame;
    inRun_ = false;
    if (e.segment >= segments_.size()) return false;
    PositionReader(e.segment, k, Path::Decode);
    if (!ReadPicture(e, packet_) || !decoder_.Decode(packet_)) return false;
    decoderAt_ = shownAt_ = k;
    // Only a picture decoded from its key picture on is the one a random access gives.
    inRun_ = e.keyDistance == 0 || follows;
    if (inRun_) kept_.Put(k, decoder_.Picture());
    return true;
}

// Succeeds without decoding when the decoder already holds the shown frame, when f is a key frame,
// or when the decoder is in a run just before f. Otherwise it decodes the gap, but only from a run
// inside f's key interval. For example, with f 110 and key distance 10 (key 100), a decoder at 104
// decodes 105..109, while a decoder at 98 fails.
bool CVideoStream::Resync(uint32_t f, const FrameEntry& e) {
    if (shownAt_ == decoderAt_) return true;
    if (e.keyDistance == 0 || (decoderAt_ != kNoFrame && decoderAt_ + 1 == f && inRun_)) return true;
    if (decoderAt_ == kNoFrame || !inRun_ || decoderAt_ >= f || e.keyDistance == kUnknownKeyDistance ||
        decoderAt_ < f - e.keyDistance)
        return false;
    for (uint32_t k = decoderAt_ + 1; k < f; ++k) {
        const FrameEntry ek = shared_->table.Get(k);
        if (!ek.HasPicture() || ek.pictureSector == kUnknownSector || !DecodeOne(k)) return false;
    }
    return true;
}

// All three plane pointers must be present.
bool CVideoStream::Planes(YuvPlanes& out) const {
    if (!planes_ || !planes_->data[0] || !planes_->data[1] || !planes_->data[2]) return false;
    for (int p = 0; p < 3; ++p) {
        out.data[p] = planes_->data[p];
        out.stride[p] = planes_->linesize[p];
    }
    out.width = planes_->width;
    out.height = planes_->height;
    return true;
}

// When a kept picture was shown and f is not a key frame, the kept copy of f is used first; this
// moves shownAt_ but not decoderAt_. Otherwise Resync runs, and if that fails the frame is decoded
// by random access. A key frame flushes the decoder before it is decoded.
uint8_t CVideoStream::DecodeSequential(uint32_t f) {
    if (planes_) av_frame_unref(planes_);   // no stale picture after a failure
    if (!decoder_.IsOpen() || f >= frameCount_) return kNoPictureResult;
    const FrameEntry e = shared_->table.Get(f);
    if (!e.HasPicture() || e.pictureSector == kUnknownSector) return kNoPictureResult;
    if (shownAt_ != decoderAt_ && e.keyDistance != 0) {
        // The picture shown came from the kept ones.
        if (const AVFrame* kept = kept_.Find(f)) {
            shownAt_ = f;
            return Finish(kept);
        }
        if (!Resync(f, e)) return DecodeRandom(f);
    }
    if (e.keyDistance == 0) decoder_.Flush();
    if (!DecodeOne(f)) {
        outputBytes_ = 0;
        return kNoPictureResult;
    }
    return Finish(decoder_.Picture());
}

// The segment comes from the entry or, when the entry has none, from the table. An unindexed f is
// indexed on its own first.
uint8_t CVideoStream::DecodeRandom(uint32_t f) {
    if (planes_) av_frame_unref(planes_);
    if (!decoder_.IsOpen() || f >= frameCount_) return kNoPictureResult;
    CFrameTable& table = shared_->table;
    FrameEntry e = table.Get(f);
    const uint16_t segment = e.segment != kNoSegment ? e.segment : table.SegmentOf(f);
    if (segment >= segments_.size()) return kNoPictureResult;
    const SegmentInfo& s = segments_[segment];
    if (!e.Indexed()) {
        PositionReader(segment, f, Path::Decode);
        IndexFrames(table, segment, f, f + 1, extraCount_, BlockRead(segment));
        e = table.Get(f);
    }
    if (!e.HasPicture()) return kNoPictureResult;
    // Stepping back within a key interval: the run to this frame was decoded before.
    if (const AVFrame* kept = kept_.Find(f)) {
        shownAt_ = f;
        return Finish(kept);
    }

    uint32_t key = f;
    // Without a known key distance, the 60 frames before f are indexed and scanned for a key. For
    // example, f 200 in a segment starting at 170 searches 170..200, and f 30 searches from the
    // segment start.
    if (e.keyDistance != kUnknownKeyDistance && e.keyDistance <= f) {
        key = f - e.keyDistance;
    } else {
        // Search back for the key frame, at most 60 frames, within the segment.
        const uint32_t lowest = std::max(s.firstFrame, f >= 60 ? f - 60 : 0u);
        PositionReader(segment, f, Path::Decode);
        IndexFrames(table, segment, lowest, f + 1, extraCount_, BlockRead(segment));
        bool found = false;
        // The post-decrement visits f down to lowest inclusive.
        for (uint32_t k = f + 1; k-- > lowest;) {
            if (table.Get(k).keyDistance == 0) {
                key = k;
                found = true;
                break;
            }
        }
        if (!found) return kNoPictureResult;
    }

    // Decodes from the key through f. An unindexed frame is indexed from its own segment up to f +
    // 1, so the run may cross segments. Failing to index the key or any later key frame fails the
    // whole decode.
    decoder_.Flush();
    bool got = false;
    for (uint32_t k = key; k <= f; ++k) {
        FrameEntry ek = table.Get(k);
        if (!ek.Indexed()) {
            const uint16_t sk = ek.segment != kNoSegment ? ek.segment : table.SegmentOf(k);
            if (sk < segments_.size()) {
                PositionReader(sk, k, Path::Decode);
                IndexFrames(table, sk, k, f + 1, extraCount_, BlockRead(sk));
            }
            ek = table.Get(k);
            if (!ek.Indexed() && (k == key || ek.keyDistance == 0)) {
                outputBytes_ = 0;
                decoder_.Flush();
                return kNoPictureResult;
            }
        }
        // A frame without a picture breaks the run, and a frame whose sector is unknown is
        // skipped. got reflects only the last decode.
        if (ek.pictureSize == kFrameNoPicture) return kNoPictureResult;  // the run is broken here
        if (ek.pictureSector == kUnknownSector) continue;
        got = DecodeOne(k);
        if (!got) {
            outputBytes_ = 0;
            return kNoPictureResult;
        }
    }
    return got ? Finish(decoder_.Picture()) : kNoPictureResult;
}

// The decode position bookkeeping matches DecodeOne's. When the decoder cannot be brought to f,
// the random path is used and the size is taken from the decoder's picture.
uint8_t CVideoStream::DecodeRaw(uint32_t f) {
    if (!decoder_.IsOpen() || f >= frameCount_) return kNoPictureResult;
    const FrameEntry e = shared_->table.Get(f);
    if (!e.HasPicture() || e.segment >= segments_.size()) return kNoPictureResult;
    if (shownAt_ != decoderAt_ && !Resync(f, e)) {
        // The decoder is elsewhere (the picture shown came from the kept ones).
        if (DecodeRandom(f) != kPictureReady) return kNoPictureResult;
        decodedWidth_ = decoder_.Picture()->width;
        decodedHeight_ = decoder_.Picture()->height;
        return kPictureReady;
    }
    const bool follows = inRun_ && decoderAt_ != kNoFrame && decoderAt_ + 1 == f;
    decoderAt_ = shownAt_ = kNoFrame;
    inRun_ = false;
    PositionReader(e.segment, f, Path::Decode);
    if (!ReadPicture(e, packet_)) {
        outputBytes_ = 0;
        return kNoPictureResult;
    }
    // Sends the same packet up to five times. Only a picture from the first attempt counts as part
    // of a run and is kept.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (decoder_.Decode(packet_)) {
            decodedWidth_ = decoder_.Picture()->width;
            decodedHeight_ = decoder_.Picture()->height;
            decoderAt_ = shownAt_ = f;
            inRun_ = attempt == 0 && (e.keyDistance == 0 || follows);
            if (inRun_) kept_.Put(f, decoder_.Picture());
            return kPictureReady;
        }
    }
    outputBytes_ = 0;
    return kNoPictureResult;
}

// The sound lies in the n sectors ending just before soundSector. For example, 1500 bytes at
// sector 1000 gives n = 3, reading sectors 997..999. Checking n against soundSector prevents
// wrap-around, and the range must lie within the segment's sectors. The buffer only grows, so it
// may be longer than the data.
bool CVideoStream::ReadSound(uint32_t f, std::vector<uint8_t>& buffer) {
    if (f >= frameCount_) return false;
    const FrameEntry e = shared_->table.Get(f);
    if (e.soundSize == 0 || e.soundSector == kUnknownSector || e.segment >= segments_.size()) return false;
    const uint32_t n = uint32_t((uint64_t(e.soundSize) + 511) / 512);
    if (n > e.soundSector) return false;
    const SegmentInfo& s = segments_[e.segment];
    if (e.soundSector - n < s.startSector || e.soundSector > s.endSector) return false;
    if (buffer.size() < size_t(n) * 512) buffer.resize(size_t(n) * 512);
    PositionReader(e.segment, f, Path::Decode);
    return reader_.ReadSectorsInBlock(buffer, e.segment, uint64_t(e.soundSector - n) * 512, n);
}

// Encodes into a local buffer, so the output picture is left as it was when encoding fails or is
// cancelled; the encoder's code is then returned.
uint8_t CVideoStream::EncodeJpeg(const uint8_t* bgra, size_t sizeEstimate, int width, int height,
                                 const JpegPoll& poll) {
    std::vector<uint8_t> jpeg;
    const uint8_t r = corvid::EncodeJpeg(bgra, sizeEstimate, width, height, jpeg, poll);
    if (r != kDone) return r;
    output_ = std::move(jpeg);
    outputBytes_ = output_.size();
    return kDone;
}

} // namespace corvid
