// The pictures of the still and print exports, as the viewer shows them: a frame is
// fetched (its export texts refreshed and its picture decoded), drawn through the
// renderer into memory at 1920 × 960 and encoded as a JPEG in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "playback/ViewerSessionFrames.h"

namespace corvid {

class CViewerSession;
class IFrameRenderer;

class CExportFrames {
public:
    CExportFrames(CViewerSession& session, IFrameRenderer& renderer) : session_(session), renderer_(renderer) {}

    // Pictures go from the decoder's planes to the renderer (the session decodes into
    // planes only, see CPlanesScope) instead of through the session's bitmap.
    void SetPlanes(bool on) { planes_ = on; }
    // Forgets where the decoder stands (before a new series).
    void Restart() { decodedFrame_ = kNoFrame; }

    // InfoTextForExport and the decode of frame f into the session's bitmap (or
    // planes): 0 done, 1 when either failed. A frame shortly after the one decoded
    // last is reached by decoding forward instead of from its key picture.
    uint8_t Fetch(uint32_t f);

    // The fetched picture drawn and encoded: 0 done (jpeg holds the file's bytes),
    // 1 failed, 2 cancelled, 4 card removed, 8 renderer lost (as `poll` and the
    // renderer report).
    uint8_t RenderJpeg(std::vector<uint8_t>& jpeg, const std::function<uint8_t()>& poll);
    // The same for a picture already decoded into `bitmap` (a print slot).
    uint8_t RenderBitmapJpeg(const FrameBitmap& bitmap, std::vector<uint8_t>& jpeg,
                             const std::function<uint8_t()>& poll);

private:
    static constexpr uint32_t kNoFrame = 0xFFFFFFFFu;
    CViewerSession& session_;
    IFrameRenderer& renderer_;
    uint32_t decodedFrame_ = kNoFrame;   // the frame the decoder stands on
    bool planes_ = false;
};

} // namespace corvid
