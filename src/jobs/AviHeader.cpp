/*
 * Builds the bytes of a Motion-JPEG AVI: the fixed 2060-byte header area and the idx1 chunk of its
 * index entries. The constructor fills the sound-less layout's constant fields. SetStreamInfo,
 * SetSoundFormat and SetLargestChunk then fill in the values of one recording. SetSizes needs the
 * finished file's size and the index chunk's size, so it comes after all chunks are written.
 * hasSound, set by SetStreamInfo, picks the layout that Serialise writes into a zeroed buffer, so
 * gaps and unwritten fields stay zero.
 */
#include "jobs/AviHeader.h"

#include "record/ByteReader.h"

namespace corvid {

CAviIndexEntry CAviIndexEntry::Make(std::string_view fourcc, uint32_t offset, uint32_t size) {
    CAviIndexEntry e;
    e.fourcc.SetText(fourcc);
    e.flags.Set(kAviIndexFlags);
    e.offset.Set(offset);
    e.size.Set(size);
    return e;
}

// Bytes per sample frame, for example 2 channels × 16 bits / 8 = 4; a product of 0, such as 1
// channel of 4 bits, becomes 1, so neither the block align nor BytesPerSecond is ever zero.
uint16_t AviSoundFormat::BlockAlign() const {
    const unsigned align = unsigned(channels) * bitsPerSample / 8;
    return uint16_t(align ? align : 1);
}

AviSoundFormat SoundFormatOf(uint16_t sampleRateCode, uint8_t bitsPerSample, uint8_t channels) {
    AviSoundFormat f;
    // The code is in 100 Hz units, so 80 gives 8000 Hz; a zero keeps the 8000 Hz default, and the
    // same holds for bits and channels.
    if (sampleRateCode) f.samplesPerSecond = uint32_t(sampleRateCode) * 100;
    if (bitsPerSample) f.bitsPerSample = bitsPerSample;
    if (channels) f.channels = channels;
    return f;
}

CAviHeader::CAviHeader() {
    hdrlSize.Set(2028);
    avihSize.Set(56);
    avihFlags.Set(0x910);
    streams.Set(1);
    width.Set(kAviFrameWidth);
    height.Set(kAviFrameHeight);
    videoListSize.Set(1952);
    videoStrhSize.Set(56);
    videoScale.Set(1001);
    videoQuality.Set(10000);
    frameRight.Set(uint16_t(kAviFrameWidth));
    frameBottom.Set(uint16_t(kAviFrameHeight));
    videoStrfSize.Set(40);
    biSize.Set(40);
    biWidth.Set(kAviFrameWidth);
    biHeight.Set(kAviFrameHeight);
    biPlanes.Set(1);
    biBitCount.Set(24);
    soundListSize.Set(1828);
    soundStrhSize.Set(56);
    soundScale.Set(1);
    soundLength.Set(27);
    soundSuggestedBuffer.Set(8317);
    soundQuality.Set(10000);
    soundStrfSize.Set(16);
    formatTag.Set(1);
    junkSize.Set(1828);
    SetSoundFormat(AviSoundFormat{});
}

// Example: rate value 30 with a 1-second step gives 1000000 / 30 = 33333; with a 60-second step
// and no sound it gives 60000000 / 30 = 2000000. With sound, the 60 and 3600 steps fix one second
// per frame. A zero rate returns 0 before any division.
uint32_t MicroSecondsPerFrame(uint32_t rateValue, uint16_t secondsPerStep, bool sound) {
    if (rateValue == 0) return 0;
    switch (secondsPerStep) {
    case 60: return sound ? 1000000u : 60000000u / rateValue;
    case 3600: return sound ? 1000000u : uint32_t(3600000000u / rateValue);
    default: return 1000000u / rateValue;
    }
}

// The rate over the scale 1001: a 1-second step with value 30 gives 30000, that is 30000/1001
// frames per second; a 60-second step with value 30 gives 500.
uint32_t VideoRate(uint32_t rateValue, uint16_t secondsPerStep) {
    switch (secondsPerStep) {
    case 60: return rateValue * 1000u / 60u;
    case 3600: return rateValue * 1000u / 3600u;
    default: return rateValue * 1000u;
    }
}

void CAviHeader::SetStreamInfo(uint32_t videoChunks, uint32_t rateValue, uint16_t secondsPerStep, bool sound,
                               uint32_t pictureWidth, uint32_t pictureHeight) {
    hasSound = sound;
    microSecPerFrame.Set(MicroSecondsPerFrame(rateValue, secondsPerStep, sound));
    videoRate.Set(VideoRate(rateValue, secondsPerStep));
    totalFrames.Set(videoChunks);
    videoLength.Set(videoChunks);
    // The stream count, list size and JUNK size change together, so either layout still ends at
    // 2048. The sound strl takes 100 bytes, so the JUNK shrinks from 1828 to 1728. Without sound,
    // the video list size of 1952 also spans the JUNK chunk: 116 + 8 + 1828.
    streams.Set(sound ? 2 : 1);
    videoListSize.Set(sound ? 116 : 1952);
    junkSize.Set(sound ? 1728 : 1828);
    width.Set(pictureWidth);
    height.Set(pictureHeight);
    biWidth.Set(pictureWidth);
    biHeight.Set(pictureHeight);
    frameRight.Set(uint16_t(pictureWidth));
    frameBottom.Set(uint16_t(pictureHeight));
}

void CAviHeader::SetSoundFormat(const AviSoundFormat& format) {
    soundRate.Set(format.samplesPerSecond);
    soundSampleSize.Set(format.BlockAlign());
    channels.Set(format.channels);
    samplesPerSec.Set(format.samplesPerSecond);
    avgBytesPerSec.Set(format.BytesPerSecond());
    blockAlign.Set(format.BlockAlign());
    bitsPerSample.Set(format.bitsPerSample);
}

void CAviHeader::SetLargestChunk(uint32_t bytes) {
    // Both buffer suggestions are twice the largest video chunk, while the image size and the max
    // bytes per second field take it as it is.
    maxBytesPerSec.Set(bytes);
    suggestedBufferSize.Set(bytes * 2);
    videoSuggestedBuffer.Set(bytes * 2);
    biSizeImage.Set(bytes);
}

void CAviHeader::SetSizes(uint64_t fileSize, uint32_t indexChunkSize) {
    // The RIFF size leaves out "RIFF" and its own size field. The movi size counts from the "movi"
    // fourcc at 2056 to the index. Example: a 1,000,000-byte file with 10 entries (an index chunk
    // of 168) gives 1000000 − 168 − 2056 = 997776.
    riffSize.Set(uint32_t(fileSize - 8));
    moviSize.Set(uint32_t(fileSize - indexChunkSize - kAviMoviBase));
}

std::vector<uint8_t> CAviHeader::Serialise() const {
    // The buffer starts zeroed, so the gaps and the JUNK contents need no writing.
    std::vector<uint8_t> out(kAviHeaderArea, 0);
    WriteTo(out, 0);
    return out;
}

std::vector<uint8_t> AviIndexChunk(std::span<const CAviIndexEntry> entries) {
    // Example: 3 entries give 8 + 48 = 56 bytes with a size field of 48. Each entry writes its own
    // 16 bytes at the writer's position, and skip then moves the writer past them.
    std::vector<uint8_t> out(8 + 16 * entries.size(), 0);
    ByteWriter w(out);
    w.write(reinterpret_cast<const uint8_t*>("idx1"), 4);
    w.u32(uint32_t(16 * entries.size()));
    for (const CAviIndexEntry& e : entries) e.WriteTo(out, w.pos()), w.skip(16);
    return out;
}

} // namespace corvid
