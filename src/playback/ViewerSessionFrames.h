// The playback side of the viewer session: the current frame's values and texts,
// the frame bitmaps, the trigger-point labels and the text builders they use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "playback/VideoStream.h"
#include "record/TimeValue.h"

namespace corvid {

// RecordingKind.
inline constexpr uint8_t kKindNone = 0;
inline constexpr uint8_t kKindContinuous = 1;
inline constexpr uint8_t kKindEvent = 2;
inline constexpr uint8_t kKindHistory = 4;

// The current frame.
struct FrameInfo {
    TimeValue time = kNullTime;
    uint8_t gpsValid = 0;
    double latitude = 0, longitude = 0;          // the last valid position
    double previousLatitude = 0, previousLongitude = 0;
    uint32_t positionChanged = 0;                 // the map view clears it
    std::string accX, accY, accZ;
    std::string latitudeText, longitudeText;
    std::string headingText, speedText;
    std::string eventText;
};

// A top-down BGR24 picture (the UI wraps it); bytes 0 = no picture.
struct FrameBitmap {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    size_t bytes = 0;
    void Free() {
        pixels.clear();
        pixels.shrink_to_fit();
        bytes = 0;
    }
};

// The parameters of the open recording.
struct RecordingParams {
    uint8_t framesPerSecond = 0;
    uint16_t secondsPerStep = 1;
    uint32_t frameCount = 0;
    uint32_t pictureWidth = 0, pictureHeight = 0;
    uint32_t bitmapWidth = 0, bitmapHeight = 0;
    uint16_t sampleRateCode = 0;   // units of 100 Hz
    uint8_t bitsPerSample = 0;
    uint8_t channels = 0;
    uint8_t hasSound = 0;
};

// "[衝撃], [急ハンドル]" …: the trigger names of a trigger point's word.
std::string TriggerNames(uint16_t word);
// A trigger point's label: its time "%Y/%m/%d %H:%M:%S" followed by its trigger names.
std::string TriggerLabel(TimeValue time, uint16_t word);
// The export event text of a frame's event flags: "" / "イベント前" / "イベント後" + triggers.
std::string EventText(const EventFlags& flags);

} // namespace corvid
