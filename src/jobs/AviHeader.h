// CAviHeader: the 2048-byte RIFF/AVI header of a Motion-JPEG movie file (one video
// stream of 1920 × 960 pictures, and one PCM sound stream when the recording has
// sound), followed by the "movi" list header, and the index entries of the chunks.
//
// Layout of the first 2060 bytes: "RIFF" size "AVI ", "LIST" 2028 "hdrl" with
// "avih" (56 bytes), the video "strl" list ("strh" 56, "strf" 40), then either
// "JUNK" 1828 at 212 (no sound) or the sound "strl" list at 212 ("strh" 56,
// "strf" 16) and "JUNK" 1728 at 312; "LIST" movi-size "movi" at 2048.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

inline constexpr uint32_t kAviHeaderSize = 2048;      // header, up to the movi list
inline constexpr uint32_t kAviHeaderArea = 2060;      // header + "LIST" size "movi"
inline constexpr uint32_t kAviMoviBase = 2056;        // index offsets count from here
inline constexpr uint32_t kAviIndexFlags = 0x10;      // AVIIF_KEYFRAME, on every entry
inline constexpr uint32_t kAviFrameWidth = 1920;
inline constexpr uint32_t kAviFrameHeight = 960;

// A FOURCC as a 4-byte text field.
class CFourCC : public CUnitTypeString {
public:
    CFourCC() : CUnitTypeString(4) {}
    explicit CFourCC(std::string_view text) : CUnitTypeString(4) { SetText(text); }
};

// One index entry; its first and last field are also the 8-byte header written in
// front of the chunk's data.
struct CAviIndexEntry : CRecord<CAviIndexEntry> {
    CFourCC fourcc;
    CUnitTypeUInt flags;
    CUnitTypeUInt offset;   // chunk position in the file − 2056
    CUnitTypeUInt size;     // data bytes, without the pad byte

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.fourcc);
        v.field(s.flags);
        v.field(s.offset);
        v.field(s.size);
    }

    static CAviIndexEntry Make(std::string_view fourcc, uint32_t offset, uint32_t size);
};

// The PCM format of the sound stream.
struct AviSoundFormat {
    uint16_t channels = 1;
    uint32_t samplesPerSecond = 8000;
    uint16_t bitsPerSample = 8;
    uint16_t BlockAlign() const;
    uint32_t BytesPerSecond() const { return uint32_t(BlockAlign()) * samplesPerSecond; }
};

// The recording's sound format (sample rate in units of 100 Hz, bits, channels), with
// 8000 Hz, 8 bits and 1 channel standing in for values that are zero.
AviSoundFormat SoundFormatOf(uint16_t sampleRateCode, uint8_t bitsPerSample, uint8_t channels);

class CAviHeader : public CRecord<CAviHeader> {
public:
    CAviHeader();

    // Which layout the header serialises to (two streams or one).
    bool hasSound = false;

    // RIFF
    CFourCC riff{"RIFF"};
    CUnitTypeUInt riffSize;               // file size − 8
    CFourCC aviType{"AVI "};
    CFourCC hdrlList{"LIST"};
    CUnitTypeUInt hdrlSize;               // 2028
    CFourCC hdrl{"hdrl"};
    // avih
    CFourCC avih{"avih"};
    CUnitTypeUInt avihSize;               // 56
    CUnitTypeUInt microSecPerFrame;
    CUnitTypeUInt maxBytesPerSec;         // the largest video chunk
    CUnitTypeUInt paddingGranularity;     // 0
    CUnitTypeUInt avihFlags;              // 0x910
    CUnitTypeUInt totalFrames;
    CUnitTypeUInt initialFrames;          // 0
    CUnitTypeUInt streams;                // 2 with sound, 1 without
    CUnitTypeUInt suggestedBufferSize;    // 2 × the largest video chunk
    CUnitTypeUInt width;
    CUnitTypeUInt height;
    // 16 reserved bytes (gap)
    // video strl
    CFourCC videoList{"LIST"};
    CUnitTypeUInt videoListSize;          // 116 with sound, 1952 without
    CFourCC videoStrl{"strl"};
    CFourCC videoStrh{"strh"};
    CUnitTypeUInt videoStrhSize;          // 56
    CFourCC vids{"vids"};
    CFourCC videoHandler{"MJPG"};
    // 12 zero bytes (flags, priority, language, initial frames)
    CUnitTypeUInt videoScale;             // 1001
    CUnitTypeUInt videoRate;
    CUnitTypeUInt videoStart;             // 0
    CUnitTypeUInt videoLength;            // video chunks
    CUnitTypeUInt videoSuggestedBuffer;   // 2 × the largest video chunk
    CUnitTypeUInt videoQuality;           // 10000
    CUnitTypeUInt videoSampleSize;        // 0
    CUnitTypeUShort frameLeft, frameTop, frameRight, frameBottom;
    CFourCC videoStrf{"strf"};
    CUnitTypeUInt videoStrfSize;          // 40
    CUnitTypeUInt biSize;                 // 40
    CUnitTypeUInt biWidth;
    CUnitTypeUInt biHeight;
    CUnitTypeUShort biPlanes;             // 1
    CUnitTypeUShort biBitCount;           // 24
    CFourCC biCompression{"MJPG"};
    CUnitTypeUInt biSizeImage;            // the largest video chunk
    // 16 zero bytes
    // sound strl (with sound)
    CFourCC soundList{"LIST"};
    CUnitTypeUInt soundListSize;          // 1828
    CFourCC soundStrl{"strl"};
    CFourCC soundStrh{"strh"};
    CUnitTypeUInt soundStrhSize;          // 56
    CFourCC auds{"auds"};
    // 16 zero bytes (handler, flags, priority, language, initial frames)
    CUnitTypeUInt soundScale;             // 1
    CUnitTypeUInt soundRate;              // samples per second
    CUnitTypeUInt soundStart;             // 0
    CUnitTypeUInt soundLength;            // 27
    CUnitTypeUInt soundSuggestedBuffer;   // 8317
    CUnitTypeUInt soundQuality;           // 10000
    CUnitTypeUInt soundSampleSize;        // block align
    // 8 zero bytes (frame rectangle)
    CFourCC soundStrf{"strf"};
    CUnitTypeUInt soundStrfSize;          // 16
    CUnitTypeUShort formatTag;            // 1 (PCM)
    CUnitTypeUShort channels;
    CUnitTypeUInt samplesPerSec;
    CUnitTypeUInt avgBytesPerSec;
    CUnitTypeUShort blockAlign;
    CUnitTypeUShort bitsPerSample;
    // JUNK up to 2048
    CFourCC junk{"JUNK"};
    CUnitTypeUInt junkSize;               // 1828 without sound, 1728 with
    // movi list header at 2048
    CFourCC moviList{"LIST"};
    CUnitTypeUInt moviSize;               // file size − index chunk size − 2056
    CFourCC movi{"movi"};

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.riff); v.field(s.riffSize); v.field(s.aviType);
        v.field(s.hdrlList); v.field(s.hdrlSize); v.field(s.hdrl);
        v.field(s.avih); v.field(s.avihSize); v.field(s.microSecPerFrame); v.field(s.maxBytesPerSec);
        v.field(s.paddingGranularity); v.field(s.avihFlags); v.field(s.totalFrames);
        v.field(s.initialFrames); v.field(s.streams); v.field(s.suggestedBufferSize);
        v.field(s.width); v.field(s.height); v.gap(16);
        v.field(s.videoList); v.field(s.videoListSize); v.field(s.videoStrl);
        v.field(s.videoStrh); v.field(s.videoStrhSize); v.field(s.vids); v.field(s.videoHandler);
        v.gap(12);
        v.field(s.videoScale); v.field(s.videoRate); v.field(s.videoStart); v.field(s.videoLength);
        v.field(s.videoSuggestedBuffer); v.field(s.videoQuality); v.field(s.videoSampleSize);
        v.field(s.frameLeft); v.field(s.frameTop); v.field(s.frameRight); v.field(s.frameBottom);
        v.field(s.videoStrf); v.field(s.videoStrfSize); v.field(s.biSize); v.field(s.biWidth);
        v.field(s.biHeight); v.field(s.biPlanes); v.field(s.biBitCount); v.field(s.biCompression);
        v.field(s.biSizeImage); v.gap(16);
        if (s.hasSound) {
            v.field(s.soundList); v.field(s.soundListSize); v.field(s.soundStrl);
            v.field(s.soundStrh); v.field(s.soundStrhSize); v.field(s.auds); v.gap(16);
            v.field(s.soundScale); v.field(s.soundRate); v.field(s.soundStart); v.field(s.soundLength);
            v.field(s.soundSuggestedBuffer); v.field(s.soundQuality); v.field(s.soundSampleSize);
            v.gap(8);
            v.field(s.soundStrf); v.field(s.soundStrfSize); v.field(s.formatTag); v.field(s.channels);
            v.field(s.samplesPerSec); v.field(s.avgBytesPerSec); v.field(s.blockAlign);
            v.field(s.bitsPerSample);
            v.field(s.junk); v.field(s.junkSize); v.gap(1728);
        } else {
            v.field(s.junk); v.field(s.junkSize); v.gap(1828);
        }
        v.field(s.moviList); v.field(s.moviSize); v.field(s.movi);
    }

    // The timing and stream fields of one file: its video chunk count, the chosen
    // frame-rate value f, the seconds per frame step (1, 60, 3600), the sound flag,
    // and the picture size.
    void SetStreamInfo(uint32_t videoChunks, uint32_t rateValue, uint16_t secondsPerStep, bool sound,
                       uint32_t pictureWidth, uint32_t pictureHeight);
    void SetSoundFormat(const AviSoundFormat& format);
    void SetLargestChunk(uint32_t bytes);
    // RIFF and movi sizes from the finished file's size and its index chunk's size
    // (8 + 16 × entries).
    void SetSizes(uint64_t fileSize, uint32_t indexChunkSize);

    // The 2060 bytes of the header area (zero where nothing is stored).
    std::vector<uint8_t> Serialise() const;
};

// The timing fields: microseconds per frame (avih) and the video rate over scale 1001.
uint32_t MicroSecondsPerFrame(uint32_t rateValue, uint16_t secondsPerStep, bool sound);
uint32_t VideoRate(uint32_t rateValue, uint16_t secondsPerStep);

// The "idx1" chunk of the entries.
std::vector<uint8_t> AviIndexChunk(std::span<const CAviIndexEntry> entries);

} // namespace corvid
