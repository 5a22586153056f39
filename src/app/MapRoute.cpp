#include "app/MapRoute.h"

#include "jobs/KmlConvert.h"
#include "playback/ViewerSession.h"

namespace corvid {

std::vector<RoutePoint> ReadRoute(CViewerSession& session)
{
    std::vector<RoutePoint> route;
    const uint32_t count = session.params.frameCount;
    route.reserve(count);
    KmlFrame frame;
    for (uint32_t i = 0; i < count; ++i) {
        RoutePoint p;
        p.frame = i;
        if (ReadKmlFrame(session, i, frame) && frame.fix) {
            p.fix = true;
            p.latitude = frame.point.latitude;
            p.longitude = frame.point.longitude;
            p.speed = frame.point.speed;
        }
        route.push_back(p);
    }
    return route;
}

} // namespace corvid
