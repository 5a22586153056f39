// A card scenario: what the recorder has written on the card. Read from a
// small JSON document (README.md describes every field).
#pragma once

#include "CivilTime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvid::mkcard {

// One point of a recording's track; values between points are interpolated
// linearly (heading the short way round), values after the last point hold.
struct TrackPoint {
    double t = 0;              // seconds from the recording's start
    bool gps = true;           // position fix
    double lat = 0, lon = 0;   // degrees (stored as 1/600000 degree, Tokyo datum as given)
    double height = 0;         // metres (log records only)
    double speed = 0;          // km/h
    double heading = 0;        // degrees clockwise from north
    double acc[3] = {0, 0, 0}; // thousandths of G
};

// A trigger carried by an index record around a segment: record 0 is the end
// record E, record j (1..N) the trailing event record E − j; the start record S
// and the leading event record S + j mirror them.
struct EventMark {
    uint32_t segment = 0;
    uint32_t record = 0;
    double at = 0;             // seconds from the recording's start (the record's time)
    uint8_t eventKind = 0x01;
    uint16_t trigger = 0;
    uint8_t flag = 1;
};

// What the pictures and the sound of a recording show.
enum class SceneKind : uint8_t {
    Grid,    // a test pattern (fisheye grid, a circling dot) and a steady tone
    Drive,   // a street driven along the track, with engine and road sound
    Texture, // texture, noise and motion everywhere (decodes like a real recording) and a steady tone
};

struct VideoRecording {
    uint8_t kind = 1;                    // 1, 4 continuous; 2, 3, 5 event
    CivilTime start;
    std::vector<uint32_t> segments;      // frame count of each segment
    uint16_t rate = 5;                   // frames per unit
    uint8_t rateUnit = 1;                // 1 per second, 2 per minute, 3 per hour
    uint8_t resolution = 19;             // picture size code
    uint32_t keyInterval = 15;           // a key picture every N frames (and at every segment start)
    bool sound = true;
    uint32_t sampleRate = 16000;         // Hz, a multiple of 100
    double toneHz = 440;                 // the tone (grid) or the beeps' pitch (drive)
    SceneKind scene = SceneKind::Grid;
    std::vector<double> beeps;           // drive: seconds from the start at which the recorder beeps
    bool engine = true;                  // drive: the engine runs (off: only road noise and beeps)
    int crf = 26;                        // x264 constant rate factor: higher = smaller, coarser pictures
    uint32_t bitrate = 0;                // > 0: x264 average bitrate in kbit/s instead of crf
    uint32_t pictureCycle = 0;           // >0: encode this many frames once and repeat them
    std::optional<uint32_t> identity;
    std::optional<uint8_t> generation;   // records of another generation
    std::vector<TrackPoint> track;
    std::vector<EventMark> events;
};

struct VideoArea {
    std::optional<uint32_t> pass;        // pass of the oldest recording (default: mark + 1)
    uint32_t startOffset = 0;            // sectors from the area start where the oldest recording begins
    uint32_t firstSequence = 1;          // frame sequence of its first frame
    std::vector<VideoRecording> recordings;   // oldest first
};

struct PictureRef {
    uint8_t area = 1;          // 1 continuous, 2 event
    uint32_t recording = 0;    // index in that area's list
    uint32_t firstFrame = 0;   // frame of the recording named by log record 0
    uint32_t step = 1;         // frames between the pictures of consecutive log records
};

struct HistoryRecording {
    CivilTime start;
    uint32_t records = 0;
    std::optional<PictureRef> pictures;
    std::vector<TrackPoint> track;
    std::vector<std::pair<uint32_t, uint16_t>> triggers;   // (log record index, trigger bits)
    std::optional<uint8_t> generation;
};

struct HistoryArea {
    std::optional<uint32_t> pass;
    uint32_t startOffset = 0;            // log record slots (two per sector) from the area start
    uint32_t firstSequence = 1;
    bool indexRecord = false;            // a history index record in the first half of the first sector
    std::vector<HistoryRecording> recordings;
};

// A byte changed after everything is written.
struct Damage {
    std::string target;        // header1, header2, param1, param2, sector, continuous, event, history
    uint32_t recording = 0, segment = 0, frame = 0;
    std::string record;        // start, end, event, picture, sound, closing, log
    uint64_t sector = 0;       // for target "sector"
    uint32_t offset = 0;
    uint8_t xorValue = 0xFF;
    std::optional<uint8_t> value;
};

struct AreaBounds {
    uint32_t contStart = 0, contEnd = 0, eventStart = 0, eventEnd = 0, histStart = 0, histEnd = 0;
};

struct Scenario {
    uint32_t model = 30;
    uint8_t paramCount = 1;
    uint64_t sectors = 15523840;
    uint8_t generation = 0;
    uint32_t marks[3] = {0, 0, 0};       // continuous, event, history
    std::string cardId;                  // CP932 bytes
    std::string deviceId;                // CP932 bytes
    CivilTime formatTime;
    uint8_t historyClass = 0;
    std::map<std::string, int64_t> header;   // header field overrides by name
    std::optional<AreaBounds> areas;
    VideoArea continuous, event;
    HistoryArea history;
    std::vector<Damage> damage;
};

// Parses the JSON text; on failure returns nullopt and sets `error`.
std::optional<Scenario> ParseScenario(const std::string& json, std::string& error);

}  // namespace corvid::mkcard
