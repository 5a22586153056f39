// The route of the open recording: every frame's position and speed, read through the
// viewer session before the player takes it over (history recordings), or taken from
// the frames the background indexing has read (continuous and event recordings).
#pragma once

#include "app/MapRules.h"

#include <vector>

namespace corvid {

class CViewerSession;

// One point per frame of the session's current recording (fix false where the frame
// has no position). Reads every frame's record: call it while no other thread uses
// the session.
std::vector<RoutePoint> ReadRoute(CViewerSession& session);

// Frames [first, first + count) of the session's video recording as the indexing has
// read them so far into `route` (one point per frame, sized by the caller): frames
// not indexed yet keep their point. Reads the frame table under its own lock, so it
// may run while the player uses the session.
void FillRouteFromIndex(const CViewerSession& session, std::vector<RoutePoint>& route, uint32_t first, uint32_t count);

} // namespace corvid
