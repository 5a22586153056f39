/*
 * Fills one array per logged value by locating every frame of the open recording through the
 * session's video or history stream and copying out that frame's values. Read does the work for
 * whatever the session has open; Load first opens a listed recording, then reads it.
 */
#include "playback/RecordingSamples.h"

#include "playback/ViewerSession.h"

namespace corvid {

namespace {

struct FrameValues {
    TimeValue time = kNullTime;
    int16_t x = 0, y = 0, z = 0;
    double speed = 0, latitude = 0, longitude = 0, heading = 0;
    bool fix = false;
};

// The frame's values as the session's info refresh takes them from the located records.
bool LocateValues(CViewerSession& session, uint8_t kind, uint32_t f, FrameValues& out) {
    // Continuous and event recordings take the fix from bit 0 of their GPS status, history records
    // from bit 1.
    if (kind == kKindContinuous || kind == kKindEvent) {
        if (!session.video.LocateOnly(f)) return false;
        const LastFrameValues& v = session.video.Last();
        out.time = v.time;
        out.x = v.accX;
        out.y = v.accY;
        out.z = v.accZ;
        out.fix = (v.gpsStatus & 1) != 0;
        out.speed = v.speed;
        out.latitude = v.latitude;
        out.longitude = v.longitude;
        out.heading = v.heading;
        return true;
    }
    if (kind == kKindHistory) {
        if (!session.history.LocateFrame(f)) return false;
        const CLogRecord& r = session.history.Current();
        out.time = r.time;
        out.x = r.accX.Get();
        out.y = r.accY.Get();
        out.z = r.accZ.Get();
        out.fix = (r.gpsStatus.Get() & 2) != 0;
        out.speed = r.speedKmh;
        out.latitude = r.latitudeDeg;
        out.longitude = r.longitudeDeg;
        out.heading = r.headingDeg;
        return true;
    }
    return false;
}

} // namespace

void CRecordingSamples::Clear() { *this = CRecordingSamples{}; }

bool CRecordingSamples::Read(CViewerSession& session, const std::function<bool()>& cancelled) {
    Clear();
    const uint8_t k = session.currentKind;
    if (k != kKindContinuous && k != kKindEvent && k != kKindHistory) return false;
    const uint32_t n = session.params.frameCount;
    kind = k;
    framesPerSecond = session.params.framesPerSecond;
    // All arrays are sized before the loop, so a frame that cannot be located keeps kNullTime,
    // zeros and no fix.
    times.assign(n, kNullTime);
    x.assign(n, 0);
    y.assign(n, 0);
    z.assign(n, 0);
    speed.assign(n, 0);
    speedKmh.assign(n, 0);
    fix.assign(n, 0);
    latitude.assign(n, 0);
    longitude.assign(n, 0);
    heading.assign(n, 0);
    for (uint32_t f = 0; f < n; ++f) {
        // Checked when f is a multiple of 256, frame 0 included; a cancel clears every array and
        // count.
        if ((f & 255) == 0 && cancelled && cancelled()) {
            Clear();
            return false;
        }
        FrameValues v;
        if (!LocateValues(session, k, f, v)) {
            ++unreadFrames;
            continue;
        }
        times[f] = v.time;
        x[f] = v.x;
        y[f] = v.y;
        z[f] = v.z;
        speedKmh[f] = v.speed;
        // Truncated only inside the uint16 range: 87.9 gives 87, and a negative or too large speed
        // gives 0, while speedKmh keeps the logged value.
        speed[f] = v.speed >= 0 && v.speed < 65536 ? uint16_t(v.speed) : 0;
        // Position and heading are stored only with a fix; without one they stay 0.
        if (v.fix) {
            fix[f] = 1;
            latitude[f] = v.latitude;
            longitude[f] = v.longitude;
            heading[f] = v.heading;
        }
    }
    return true;
}

bool CRecordingSamples::Load(CViewerSession& session, uint8_t k, uint16_t index) {
    Clear();
    if (k != kKindContinuous && k != kKindEvent && k != kKindHistory) return false;
    if (index >= session.source.Count(k)) return false;
    // The session's current kind and index stay changed even if the load then fails.
    session.currentKind = k;
    session.currentIndex = index;
    const bool loaded = k == kKindHistory ? session.LoadHistory() : session.LoadRecording();
    return loaded && Read(session);
}

} // namespace corvid
