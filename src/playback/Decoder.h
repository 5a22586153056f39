// The H.264 decoder of the video and history streams: whole access units in, one
// picture out per access unit. The decoder keeps its state between pictures, so
// that a run of pictures from a key picture decodes each once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
}

namespace corvid {

// Zero bytes that follow the picture's own bytes in every packet.
inline constexpr size_t kPacketTrailingZeros = 16;

// A picture's bytes as the decoder takes them: the data, then zero bytes only (the
// 16 trailing zeros of the packet and the library's read-over padding).
class PacketBuffer {
public:
    // Makes room for n data bytes (capacity grows, never shrinks) and zeroes all
    // bytes after them. Data() then holds n writable bytes.
    uint8_t* Prepare(size_t n);
    uint8_t* Data() { return bytes_.data(); }
    size_t DataSize() const { return size_; }
    // Room for whole sectors: Prepare(n) with the data area rounded up to 512 bytes is
    // writable, and everything after n is zeroed again by SealAfterRead.
    uint8_t* PrepareSectors(size_t n);
    void SealAfterRead();

private:
    std::vector<uint8_t> bytes_;
    size_t size_ = 0;
};

class CH264Decoder {
public:
    CH264Decoder() = default;
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;
    ~CH264Decoder();

    // Opens a fresh decoder context for pictures of width × height (closing any open one).
    bool Open(int width, int height, int threads = 1);
    void Close();
    bool IsOpen() const { return context_ != nullptr; }
    // Drops the decoder's references (before a key picture and before a run from one).
    void Flush();
    // Sends one access unit: the buffer's n data bytes followed by its 16 trailing zero
    // bytes. True when the decoder gave out a picture (then Picture() holds it).
    bool Decode(const PacketBuffer& packet);
    bool Decode(const uint8_t* data, size_t size);
    AVFrame* Picture() { return picture_; }
    // Access units sent since Open (tests count them).
    uint64_t PacketsSent() const { return packetsSent_; }

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    uint64_t packetsSent_ = 0;
};

} // namespace corvid
