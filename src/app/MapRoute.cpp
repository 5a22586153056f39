/*
 * Builds the map route, one RoutePoint per frame. It either reads every sample through the session
 * or copies the positions the frame index already holds.
 */
#include "app/MapRoute.h"

#include "playback/RecordingSamples.h"
#include "playback/ViewerSession.h"
#include "record/Position.h"

#include <algorithm>

namespace corvid {

std::vector<RoutePoint> ReadRoute(CViewerSession& session)
{
    std::vector<RoutePoint> route;
    CRecordingSamples samples;
    // When the samples cannot be read, the route is empty and FirstFix finds no position in it.
    if (!samples.Read(session))
        return route;
    route.reserve(samples.Count());
    for (uint32_t i = 0; i < samples.Count(); ++i) {
        RoutePoint p;
        p.frame = i;
        if (samples.FixValid(i)) {
            p.fix = true;
            p.latitude = samples.latitude[i];
            p.longitude = samples.longitude[i];
            p.speed = samples.speedKmh[i];
        }
        route.push_back(p);
    }
    return route;
}

void FillRouteFromIndex(const CViewerSession& session, std::vector<RoutePoint>& route, uint32_t first, uint32_t count)
{
    // The sum is taken in 64 bits and clamped to the route size, so first plus count cannot wrap.
    // For example, first 90 and count 20 on a 100-point route fill frames 90 to 99.
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(first) + count, route.size()));
    for (uint32_t f = first; f < end; ++f) {
        const FrameEntry e = session.video.Entry(f);
        // Frames not indexed yet are skipped and keep their old point, so repeated calls only fill
        // in more of the route.
        if (!e.Indexed())
            continue;
        RoutePoint p;
        p.frame = f;
        // The same values the frame's texts show once it is played (bit 0: a fix).
        if (e.gpsStatus & 1) {
            const Wgs84Position w = TokyoToWgs84(e.latitude, e.longitude);
            p.fix = true;
            p.latitude = w.latitude;
            p.longitude = w.longitude;
            p.speed = SpeedKmh(e.speed);
        }
        route[f] = p;
    }
}

} // namespace corvid
