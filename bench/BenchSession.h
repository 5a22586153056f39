// What the bench programs share: a viewer session on the first continuous
// recording of a card image.
#pragma once

#include "card/CardDevice.h"
#include "playback/ViewerSession.h"

namespace corvid::bench {

// Opens the card and loads its first continuous recording; false when it cannot.
inline bool OpenFirstRecording(CViewerSession& session, const char* card) {
    PickSource(session.source, card);
    if (session.BuildLists(AnalyseControl{}) != 0 || session.source.continuous.empty()) return false;
    session.currentKind = kKindContinuous;
    session.currentIndex = 0;
    return session.LoadRecording();
}

} // namespace corvid::bench
