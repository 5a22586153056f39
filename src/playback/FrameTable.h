// The frame table of an open continuous or event recording: one entry per frame
// with where its picture and sound lie, its distance to the key frame, its
// accelerations and its time, and one entry per segment. The table is filled
// lazily by the caller's thread and by the background indexing threads; every
// entry and every segment flag is read and written under the table's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "record/TimeValue.h"
#include "recording/IndexRecord.h"

namespace corvid {

inline constexpr uint16_t kNoSegment = 0xFFFF;
inline constexpr uint32_t kUnknownSector = 0xFFFFFFFF;
// Picture size of a frame that has no picture record ("−1").
inline constexpr uint32_t kFrameNoPicture = 0xFFFFFFFF;
inline constexpr uint16_t kUnknownKeyDistance = 0xFFFF;

struct FrameEntry {
    uint16_t segment = kNoSegment;
    uint32_t pictureSector = kUnknownSector;  // sector of the frame's picture record
    uint32_t pictureSize = 0;                 // 0 not yet indexed, kFrameNoPicture none
    uint16_t keyDistance = kUnknownKeyDistance;
    uint32_t soundSector = kUnknownSector;    // the sound data ends just before this sector
    uint32_t soundSize = 0;
    int16_t accX = 0, accY = 0, accZ = 0;
    TimeValue time = kNullTime;
    // The record's position as stored (Tokyo datum), its speed (cm/s) and GPS status:
    // the map's route is drawn from the indexed frames.
    int32_t latitude = 0, longitude = 0;
    uint32_t speed = 0;
    uint16_t gpsStatus = 0;

    bool Indexed() const { return pictureSize != 0; }
    bool HasPicture() const { return pictureSize != 0 && pictureSize != kFrameNoPicture; }
};

// One segment of the open recording, as the stream uses it.
struct SegmentInfo {
    uint32_t firstFrame = 0;
    uint32_t frameCount = 0;
    uint32_t startSector = 0;        // S: start record
    uint32_t endSector = 0;          // E: end record
    uint32_t firstRecordSector = 0;  // S + N + 1: the first frame's picture record
    // Where the segment's sectors are read: the card, or a backup file at a displacement.
    std::string filePath;
    int64_t displacement = 0;
    uint8_t scrambleIndex = 0;
    CIndexRecord endRecord;          // its kind and information block give the event flags
    CIndexRecord startRecord;

    // The pair that tells two segments' placements apart: a reader switches when it changes.
    bool SamePlacement(const SegmentInfo& o) const {
        return filePath == o.filePath && displacement == o.displacement && startSector == o.startSector;
    }
    uint32_t EndFrame() const { return firstFrame + frameCount; }
};

// Picture width and height of a resolution code; false (size unchanged) for a code
// outside the table (0, 12 to 18, above 21).
bool PictureSizeForCode(uint8_t code, uint32_t& width, uint32_t& height);

class CFrameTable {
public:
    void Reset(uint32_t frameCount);
    void Clear();
    uint32_t Size() const;

    FrameEntry Get(uint32_t f) const;              // a default entry beyond the table
    void Set(uint32_t f, const FrameEntry& entry); // ignored beyond the table
    void SetSegment(uint32_t first, uint32_t count, uint16_t segment);

    // The segment list (fixed once the recording is open) and its indexed flags.
    void SetSegments(std::vector<SegmentInfo> segments);
    const std::vector<SegmentInfo>& Segments() const { return segments_; }
    uint16_t SegmentCount() const { return uint16_t(segments_.size()); }
    bool FullyIndexed(uint16_t segment) const;
    void MarkFullyIndexed(uint16_t segment);
    // The segment that holds frame f (by the segments' frame ranges), or kNoSegment.
    uint16_t SegmentOf(uint32_t f) const;

    // Key distance fill-ins: a frame without picture takes the distance of the nearest
    // earlier known frame (at most 59 back) plus the gap; with forward set, unknown
    // distances of the up to 60 following indexed frames with pictures are derived too.
    void PropagateKeyDistance(uint32_t f, bool forward);

private:
    mutable std::mutex mutex_;
    std::vector<FrameEntry> entries_;
    std::vector<SegmentInfo> segments_;
    std::vector<uint8_t> indexed_;
};

} // namespace corvid
