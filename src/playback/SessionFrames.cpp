/*
 * Forwards each frame fetch to the viewer session, tagged with the kind set by SetKind, and
 * records whether any fetch produced a new picture. That flag stays set across fetches until
 * TakePictureChanged reads and clears it.
 */
#include "playback/SessionFrames.h"

#include "playback/ViewerSession.h"

namespace corvid {

bool CSessionFrames::Picture(bool fetched)
{
    // Sticky OR: several fetches before one take still report a single change.
    pictureChanged_ = pictureChanged_ || fetched;
    return fetched;
}

bool CSessionFrames::ShowFrame(uint32_t f)
{
    return Picture(session_.ShowFrame(f, kind_));
}

bool CSessionFrames::SeekFrame(uint32_t f)
{
    return Picture(session_.SeekFrame(f, kind_));
}

bool CSessionFrames::DecodeOnly(uint32_t f)
{
    // Only event and continuous recordings have a decoder to feed; a history
    // picture is whole in itself.
    return kind_ == kKindHistory || session_.DecodeOnly(f);
}

bool CSessionFrames::DecodeRandom(uint32_t f)
{
    // A history recording has no decoder, so a random decode just shows the frame.
    if (kind_ == kKindHistory)
        return Picture(session_.ShowFrame(f, kind_));
    return Picture(session_.DecodeRandom(f));
}

int64_t CSessionFrames::UpdateFrameInfoForSkip(uint32_t f)
{
    uint32_t shown = f;
    return session_.UpdateFrameInfoForSkip(f, kind_, shown);
}

void CSessionFrames::SetNight(bool on)
{
    session_.video.SetNight(on);
}

bool CSessionFrames::TakePictureChanged()
{
    // Clearing on read makes each change report true exactly once.
    const bool changed = pictureChanged_;
    pictureChanged_ = false;
    return changed;
}

} // namespace corvid
