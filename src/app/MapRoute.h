// The route of the open recording: every frame's position and speed, read through the
// viewer session before the player takes it over.
#pragma once

#include "app/MapRules.h"

#include <vector>

namespace corvid {

class CViewerSession;

// One point per frame of the session's current recording (fix false where the frame
// has no position). Reads every frame's record: call it while no other thread uses
// the session.
std::vector<RoutePoint> ReadRoute(CViewerSession& session);

} // namespace corvid
