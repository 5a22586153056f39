// The video stream of an open continuous or event recording: its frame table
// (filled lazily around the frame being shown and by background threads), H.264
// decoding of a frame as the successor of the previous one or from its key frame,
// the night view, conversion to top-down BGR24, the frame's sound, and JPEG stills.
//
// One thread at a time calls the stream's operations. The background threads (one
// segment indexer, short look-ahead threads) only fill frame-table entries and
// segment flags, under the table's lock, each through a reader of its own, and
// report to the owner window with WM_INDEX_SEGMENT and WM_INDEX_DONE.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "card/CardBlockReader.h"
#include "platform/Messages.h"
#include "platform/Outcome.h"
#include "playback/Decoder.h"
#include "playback/FrameTable.h"
#include "playback/JpegEncoder.h"
#include "playback/NightFilter.h"
#include "playback/PictureCache.h"
#include "playback/PictureConverter.h"
#include "playback/YuvPlanes.h"
#include "recording/FrameWalk.h"
#include "recording/KVRecList.h"

extern "C" {
struct AVFrame;
}

namespace corvid {

// Decode results.
inline constexpr uint8_t kPictureReady = 0;
inline constexpr uint8_t kNoPictureResult = 1;

// A checkpoint of the calling job: 0 go on, 2 cancelled, 4 card removed.
using StreamPoll = CheckpointPoll;

// One trigger of the recording: when, where it starts, and its trigger word (the
// record's trigger bits, low byte first, with 0x10 added for a one-touch record).
struct StreamTriggerPoint {
    TimeValue time = kNullTime;
    uint32_t frame = 0;
    uint16_t word = 0;
};

// The event information of a frame, from the end record of its segment. The flag word
// is the recorder viewer's packed form: (H << 8) | (kind << 6) | L, 0x10 for one-touch,
// 0x800 | (P << 12) for the second external-trigger form. The packed word overlays
// the segment kind on the trigger bits 0x40 and 0x80, so the phase and the triggers
// are also kept apart here, and the event text is built from those.
struct EventFlags {
    uint16_t word = 0;
    uint8_t segmentKind = 0;   // the end record's kind byte (2 before a trigger, 3 after, ...)
    uint16_t phase = 0;        // (kind << 6) & 0xC0: 0x80 before, 0xC0 after, 0x40 continuous
    uint16_t triggers = 0;     // the trigger bits (L, H), 0x10 one-touch, 0x800 | (P << 12)
};

EventFlags EventFlagsOf(const CIndexRecord& endRecord);

// The values of the last located frame.
struct LastFrameValues {
    TimeValue time = kNullTime;
    uint16_t gpsStatus = 0;
    double latitude = 0, longitude = 0;   // degrees, WGS 84
    double speed = 0;                     // km/h
    double heading = 0;                   // degrees
    int16_t accX = 0, accY = 0, accZ = 0;
    uint8_t pictureType = 0;
    bool haveRecord = false;              // the frame's picture record was read
    EventFlags event;
};

class CVideoStream {
public:
    CVideoStream();
    CVideoStream(const CVideoStream&) = delete;
    CVideoStream& operator=(const CVideoStream&) = delete;
    // As Close, but waits at most 5000 ms for the background threads.
    ~CVideoStream();

    // Copies the recording description and its segments. False when poll reports a
    // cancellation or card removal before a segment copy.
    bool Open(const CKVRecList& entry, const StreamPoll& poll = {});
    // Pre-fills the frame table, collects trigger points and the first GPS position,
    // sets the picture size and has-sound flag, opens the decoder and the night filter.
    // 1 on success, 0 on failure or cancellation.
    uint8_t BuildFrameTable(IMessageTarget* owner, const StreamPoll& poll = {});

    // Locate the frame (indexing around it), fill the last-frame values, decode, and
    // start background indexing. True when the frame was located.
    bool FetchSequential(uint32_t f);
    bool FetchRandom(uint32_t f);
    bool LocateOnly(uint32_t f);
    // The frame-by-frame paths: as FetchSequential / FetchRandom with the block reader's
    // look-back (a backward step near a segment's start prefetches the previous one).
    bool FetchStep(uint32_t f, bool random);

    uint8_t DecodeSequential(uint32_t f);
    uint8_t DecodeRandom(uint32_t f);
    // Feeds the frame to the decoder without converting (up to five attempts).
    uint8_t DecodeRaw(uint32_t f);

    // The frame's sound data: ⌈size / 512⌉ whole sectors before its sound sector, into
    // buffer (resized to hold them). False when the frame has no known sound or the read fails.
    bool ReadSound(uint32_t f, std::vector<uint8_t>& buffer);

    bool ReopenDecoder();
    // Slice threads of the decoder from the next ReopenDecoder on (2 unless set). The
    // recorder's pictures come in slices, and slice threads give one picture per
    // access unit as a single thread does, so stepping is not delayed.
    void SetDecoderThreads(int threads) { decoderThreads_ = threads < 1 ? 1 : threads; }
    // One 1920 × 960 JPEG of a BGRA picture into the output picture buffer.
    uint8_t EncodeJpeg(const uint8_t* bgra, size_t sizeEstimate, int width, int height,
                       const JpegPoll& poll = {});

    // Stops the background threads (waiting for them), frees the table, the decoder and
    // the buffers, and turns the night view off.
    void Close();
    // Waits until no background thread runs (tests and exports).
    void WaitForBackground();

    // Recording description.
    bool IsOpen() const { return open_; }
    uint32_t FrameCount() const { return frameCount_; }
    uint16_t FramesPerSecond() const { return framesPerSecond_; }
    uint8_t IntervalCode() const { return intervalCode_; }
    uint8_t ExtraCount() const { return extraCount_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint8_t HasSound() const { return hasSound_; }
    const std::vector<SegmentInfo>& Segments() const { return segments_; }
    const std::vector<StreamTriggerPoint>& TriggerPoints() const { return triggers_; }
    bool FirstGpsFound() const { return firstGpsFound_; }
    double FirstLatitude() const { return firstLatitude_; }
    double FirstLongitude() const { return firstLongitude_; }
    FrameEntry Entry(uint32_t f) const { return shared_->table.Get(f); }
    bool SegmentFullyIndexed(uint16_t s) const { return shared_->table.FullyIndexed(s); }
    bool IndexingRunning() const { return shared_->running.load() != 0; }

    // The last located frame.
    const LastFrameValues& Last() const { return last_; }

    // The output picture: top-down BGR24 of DecodedWidth × DecodedHeight, or a JPEG after
    // EncodeJpeg; OutputBytes 0 = no picture.
    const std::vector<uint8_t>& Output() const { return output_; }
    size_t OutputBytes() const { return outputBytes_; }
    int DecodedWidth() const { return decodedWidth_; }
    int DecodedHeight() const { return decodedHeight_; }

    // Planes only: decoded pictures stay as the decoder's YUV 4:2:0 planes (night
    // view applied) and are not converted to BGR24; Output() is then left empty and
    // Planes() gives the picture until the next decode. For exports that sample the
    // planes themselves.
    void SetPlanesOnly(bool on) { planesOnly_ = on; }
    bool PlanesOnly() const { return planesOnly_; }
    // The planes of the last decode in planes-only mode; false when there are none.
    bool Planes(YuvPlanes& out) const;
    // The same picture as the decoder's frame (a reference the stream keeps until the
    // next decode); null or empty when there is none.
    const AVFrame* PlanesFrame() const { return planes_; }

    void SetNight(bool on) { night_ = on; }
    bool Night() const { return night_; }
    // Access units given to the decoder since it was opened (tests).
    uint64_t PacketsDecoded() const { return decoder_.PacketsSent(); }
    // The decoded pictures kept for stepping back (dropped when the recording or the
    // decoder changes). A random access to a kept frame decodes nothing; the next
    // sequential decode then brings the decoder back to the frame shown.
    CPictureCache& KeptPictures() { return kept_; }

private:
    enum class Path { Sequential, Random, Locate, StepForward, StepBackward, Decode };

    // State the background threads share with the stream (they hold it alive).
    struct Shared {
        CFrameTable table;
        std::atomic<uint8_t> running{0};
        std::atomic<bool> stop{false};
        std::mutex mutex;              // guards active, the owner and indexDonePosted
        std::condition_variable idle;
        int active = 0;
        IMessageTarget* owner = nullptr;
        bool indexDonePosted = false;
        // How the threads open their readers.
        std::string sourcePath;
        bool isCard = true;
        uint8_t extraCount = 0;
        void Post(const Message& m);
    };

    bool Locate(uint32_t f, Path path);
    void PositionReader(uint16_t segment, uint32_t f, Path path);
    bool OpenReaderOn(const SegmentInfo& s);
    RecordReadFn BlockRead(uint16_t segment);
    void FillLast(uint32_t f, const FrameEntry& e);
    bool ReadPicture(const FrameEntry& e, PacketBuffer& buffer);
    uint8_t Finish(const AVFrame* picture);
    bool DecodeOne(uint32_t k);
    // After a picture came from the kept ones, the decoder is not at the frame shown:
    // brings it to just before f (decoding forward within the key interval when it
    // is behind there). False when only a random access can.
    bool Resync(uint32_t f, const FrameEntry& e);
    void StartBackgroundIndexing(uint32_t f, bool random);
    void StartIndexer(uint16_t target);
    void StartLookAhead(uint16_t segment, uint32_t first, uint32_t last);
    void JoinFinishedThreads();
    void StopThreads(bool bounded);

    static void RunIndexer(std::shared_ptr<Shared> shared, uint16_t target);
    static void RunLookAhead(std::shared_ptr<Shared> shared, uint16_t segment, uint32_t first, uint32_t last);

    std::shared_ptr<Shared> shared_;
    bool open_ = false;
    std::string path_;
    bool isCard_ = true;
    uint8_t scrambleIndex_ = 0;
    uint32_t frameCount_ = 0;
    uint16_t framesPerSecond_ = 0;
    uint8_t intervalCode_ = 1;
    uint8_t extraCount_ = 0;
    std::vector<SegmentInfo> segments_;
    std::vector<StreamTriggerPoint> triggers_;
    bool firstGpsFound_ = false;
    double firstLatitude_ = 0, firstLongitude_ = 0;
    uint32_t width_ = 0, height_ = 0;
    uint8_t hasSound_ = 0;

    CCardBlockReader reader_;
    uint16_t openSegment_ = kNoSegment;   // the segment whose placement the reader is on
    std::string openFile_;

    LastFrameValues last_;
    CH264Decoder decoder_;
    CNightFilter filter_;
    CPictureConverter converter_;
    AVFrame* filtered_ = nullptr;
    AVFrame* planes_ = nullptr;   // planes-only mode: a reference to the last picture
    bool planesOnly_ = false;
    PacketBuffer packet_;
    CPictureCache kept_;
    int decoderThreads_ = 1;
    static constexpr uint32_t kNoFrame = 0xFFFFFFFF;
    uint32_t decoderAt_ = kNoFrame;   // the frame the decoder decoded last
    uint32_t shownAt_ = kNoFrame;     // the frame of the last picture given out
    bool inRun_ = false;              // the decoder went through every frame since a key one
    std::vector<uint8_t> output_;
    size_t outputBytes_ = 0;
    int decodedWidth_ = 0, decodedHeight_ = 0;
    bool night_ = false;

    std::thread indexer_;
    struct LookAhead {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<LookAhead> lookAheads_;
    uint32_t lastLookAheadFirst_ = 0xFFFFFFFF;
};

} // namespace corvid
