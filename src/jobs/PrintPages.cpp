/*
 * Builds one page's content for a layout. The series gives the page's frames, each frame is
 * decoded and drawn into a JPEG, and its data texts are copied from the session. The result pairs
 * an input for the layout functions with JPEGs in the same order, so picture i of the input goes
 * with jpegs[i].
 */
#include "jobs/PrintPages.h"

#include "platform/Outcome.h"
#include "playback/ViewerSession.h"
#include "record/TimeText.h"

namespace corvid {

CPrintPages::CPrintPages(CViewerSession& session, IFrameRenderer& renderer, PrintSeries series)
    : session_(session), frames_(session, renderer), series_(series) {}

// Reads the session's current frame info, so it must run after that frame was fetched or refreshed
// for export, as Make does.
void CPrintPages::TakeTexts(PrintPicture& p) const {
    const FrameInfo& info = session_.frame;
    p.time = FormatTime(info.time, TimeForm::SlashWeekday);
    p.accX = info.accX;
    p.accY = info.accY;
    p.accZ = info.accZ;
    p.latitude = info.latitudeText;
    p.longitude = info.longitudeText;
    p.speed = info.speedText;
}

uint8_t CPrintPages::Make(uint8_t layout, uint32_t page, PrintPageContent& out,
                          const std::function<uint8_t()>& poll) {
    const RecordingParams& params = session_.params;
    out = PrintPageContent{};
    PrintPageInput& in = out.input;
    in.layout = layout;
    in.page = page;
    in.pageCount = PageCount(layout);
    in.frameCount = params.frameCount;
    in.accelerationLine = accelerationLine;
    in.gpsLines = gpsLines;
    if (params.pictureWidth > 0 && params.pictureHeight > 0) {
        in.pictureWidth = int(params.pictureWidth);
        in.pictureHeight = int(params.pictureHeight);
    }
    const std::vector<uint32_t> pictures = PrintPagePictures(layout, page, series_.count);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const uint32_t f = series_.Frame(pictures[i]);
        // The series never passes the recording's last frame.
        if (f >= params.frameCount) break;
        PrintPicture picture;
        picture.frame = f;
        std::vector<uint8_t> jpeg;
        // Stays failed unless a render ran, and a failed picture is kept as an empty frame rather
        // than ending the page.
        uint8_t drawn = kFailed;
        if (layout == kPrintFourUp) {
            session_.InfoTextForExport(f);
            // A four-up page has at most four pictures, so i picks one of the session's four extra
            // slots.
            const uint8_t slot = uint8_t(i);
            if (session_.DecodeIntoSlot(f, slot))
                drawn = frames_.RenderBitmapJpeg(session_.slots[slot], jpeg, poll);
        } else if (frames_.Fetch(f) == kDone) {
            drawn = frames_.RenderJpeg(jpeg, poll);
        }
        // Codes above failed (cancelled, card removed, renderer lost) end the page at once and
        // leave out only partly filled.
        if (drawn > kFailed) return drawn;
        TakeTexts(picture);
        picture.hasPicture = drawn == kDone && !jpeg.empty();
        if (!picture.hasPicture) jpeg.clear();
        in.pictures.push_back(std::move(picture));
        out.jpegs.push_back(std::move(jpeg));
    }
    return kDone;
}

} // namespace corvid
