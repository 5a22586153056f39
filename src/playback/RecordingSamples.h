// Every frame's logged values of one recording, as plain arrays: time, the three
// accelerations, speed, position and heading. Read once through the viewer session's
// streams (the same records and conversions that the frame texts use), then shared by
// the command-line export, the sensor graph, the map's route and the history search.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "record/TimeValue.h"

namespace corvid {

class CViewerSession;

class CRecordingSamples {
public:
    // Reads every frame of the recording that the session has open (its currentKind:
    // continuous, event or history). The session's current-frame values are used as
    // scratch; call it while nothing else uses the session. `cancelled`, when set, is
    // asked every 256 frames. False when no recording is open or it was cancelled.
    bool Read(CViewerSession& session, const std::function<bool()>& cancelled = {});

    // Opens recording `index` (zero-based) of list `kind` (1 continuous, 2 event,
    // 4 history on its own) of the session's analysed source and reads it. False when
    // there is no such recording or it cannot be opened.
    bool Load(CViewerSession& session, uint8_t kind, uint16_t index);

    void Clear();

    uint32_t Count() const { return uint32_t(times.size()); }
    bool FixValid(uint32_t f) const { return f < fix.size() && fix[f] != 0; }

    uint8_t kind = 0;
    uint16_t framesPerSecond = 0;
    // Frames whose records could not be read (their values stay zero, no fix).
    uint32_t unreadFrames = 0;

    // One entry per frame.
    std::vector<TimeValue> times;        // kNullTime for an impossible or unread time
    std::vector<int16_t> x, y, z;        // thousandths of G
    std::vector<uint16_t> speed;         // whole km/h (truncated), whatever the fix
    std::vector<double> speedKmh;        // km/h as logged (cm/s × 0.036)
    std::vector<uint8_t> fix;            // 1: speed, position and heading are valid
    std::vector<double> latitude;        // degrees, WGS 84; 0 without a fix
    std::vector<double> longitude;
    std::vector<double> heading;         // degrees
};

} // namespace corvid
