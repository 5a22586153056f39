/*
 * Wraps libavcodec's H.264 decoder and the buffers that feed it. PacketBuffer keeps a picture's
 * bytes followed by zeroed tail bytes: the packet's trailing zeros plus the library's input
 * padding. Open allocates the context, frame and packet; Decode points the packet at caller bytes,
 * sends it and tries to take one frame back at once.
 */
#include "playback/Decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace corvid {

namespace {
// Zeroed room kept past every data area.
constexpr size_t kTail = kPacketTrailingZeros + AV_INPUT_BUFFER_PADDING_SIZE;
}

uint8_t* PacketBuffer::Prepare(size_t n) {
    if (bytes_.size() < n + kTail) bytes_.resize(n + kTail);
    size_ = n;
    // Zeroes the whole rest of the vector, including bytes a larger earlier packet left behind.
    std::memset(bytes_.data() + n, 0, bytes_.size() - n);
    return bytes_.data();
}

uint8_t* PacketBuffer::PrepareSectors(size_t n) {
    // Rounds up to a multiple of 512: n = 1000 gives 1024, so a whole-sector read fits; nothing is
    // zeroed until SealAfterRead.
    const size_t whole = (n + 511) / 512 * 512;
    if (bytes_.size() < whole + kTail) bytes_.resize(whole + kTail);
    size_ = n;
    return bytes_.data();
}

void PacketBuffer::SealAfterRead() { std::memset(bytes_.data() + size_, 0, bytes_.size() - size_); }

CH264Decoder::~CH264Decoder() { Close(); }

bool CH264Decoder::Open(int width, int height, int threads) {
    Close();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return false;
    context_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // Close frees whichever of the three allocations did succeed.
    if (!context_ || !picture_ || !packet_) {
        Close();
        return false;
    }
    context_->width = width;
    context_->height = height;
    // One picture out for every access unit in: no frame threading delay.
    context_->thread_count = std::max(1, threads);
    context_->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        Close();
        return false;
    }
    packetsSent_ = 0;
    return true;
}

void CH264Decoder::Close() {
    if (context_) avcodec_free_context(&context_);
    if (picture_) av_frame_free(&picture_);
    if (packet_) av_packet_free(&packet_);
}

void CH264Decoder::Flush() {
    if (context_) avcodec_flush_buffers(context_);
}

bool CH264Decoder::Decode(const PacketBuffer& packet) {
    // The size passed includes the trailing zeros, which Prepare and SealAfterRead keep zeroed.
    return Decode(const_cast<PacketBuffer&>(packet).Data(), packet.DataSize() + kPacketTrailingZeros);
}

bool CH264Decoder::Decode(const uint8_t* data, size_t size) {
    if (!context_ || size == 0 || size > size_t(INT32_MAX)) return false;
    av_packet_unref(packet_);
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = int(size);
    // Counted before sending, so rejected packets count too.
    ++packetsSent_;
    const int sent = avcodec_send_packet(context_, packet_);
    // Cleared so that the packet holds no pointer to the caller's bytes after the send.
    packet_->data = nullptr;
    packet_->size = 0;
    // EAGAIN is not a failure: a pending frame may still be received below.
    if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
    av_frame_unref(picture_);
    return avcodec_receive_frame(context_, picture_) == 0;
}

} // namespace corvid
