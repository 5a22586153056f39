#include "app/MapRoute.h"

#include "playback/RecordingSamples.h"

namespace corvid {

std::vector<RoutePoint> ReadRoute(CViewerSession& session)
{
    std::vector<RoutePoint> route;
    CRecordingSamples samples;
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

} // namespace corvid
