// The pages of a printout with their pictures: for a page of a layout, each picture
// of the series is fetched with its export texts, drawn as the viewer shows it and
// kept as a JPEG, ready for the layout and the painter. The preview and the print
// job make their pages here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "jobs/ExportFrames.h"
#include "jobs/PrintLayout.h"
#include "jobs/PrintPlan.h"

namespace corvid {

class CViewerSession;
class IFrameRenderer;

struct PrintPageContent {
    PrintPageInput input;                     // for LayoutPreviewPage / LayoutPaperPage
    std::vector<std::vector<uint8_t>> jpegs;  // one per picture (empty: no picture)
};

class CPrintPages {
public:
    CPrintPages(CViewerSession& session, IFrameRenderer& renderer, PrintSeries series);

    const PrintSeries& Series() const { return series_; }
    uint32_t PageCount(uint8_t layout) const { return PrintPageCount(layout, series_.count); }

    // Print the acceleration line and the GPS lines (both on when printing starts).
    bool accelerationLine = true;
    bool gpsLines = true;

    // Page `page` (from 1) of the layout: one-up decodes into the session's bitmap,
    // four-up into its four extra slots. A picture that cannot be decoded or drawn is
    // an empty frame with its texts. 0 done, or 2 cancelled, 4 card removed, 8
    // renderer lost as `poll` and the renderer report.
    uint8_t Make(uint8_t layout, uint32_t page, PrintPageContent& out, const std::function<uint8_t()>& poll = {});

private:
    void TakeTexts(PrintPicture& picture) const;

    CViewerSession& session_;
    CExportFrames frames_;
    PrintSeries series_;
};

} // namespace corvid
