/*
 * Fetches a frame's export texts and picture from the viewer session, then renders the picture at
 * the JPEG size and encodes it in memory. When the frame lies shortly ahead, the fetch reuses the
 * decoder's position, kept in decodedFrame_ between fetches. RenderJpeg reads from planes or from
 * the session bitmap, as SetPlanes chose.
 */
#include "jobs/ExportFrames.h"

#include "jobs/FrameRenderer.h"
#include "playback/JpegEncoder.h"
#include "playback/SphereRenderer.h"
#include "playback/ViewerSession.h"

namespace corvid {

uint8_t CExportFrames::Fetch(uint32_t f) {
    // A failed info text only sets the status; the decode is still attempted.
    uint8_t status = session_.InfoTextForExport(f) ? 0 : 1;
    // A random-access decode starts again at the frame's key picture. When the
    // decoder already stands on an earlier frame after that key picture, feeding it
    // the frames in between gives the same picture for less work.
    const FrameEntry entry = session_.video.Entry(f);
    // Example: decoder on 10, f = 13, keyDistance 5: 3 ≤ 5, so 11 and 12 go through DecodeOnly and
    // 13 through DecodeSequential. The subtraction cannot wrap because decodedFrame_ < f is tested
    // first.
    const bool follows = decodedFrame_ != kNoFrame && decodedFrame_ < f &&
                         entry.keyDistance != kUnknownKeyDistance && f - decodedFrame_ <= entry.keyDistance;
    bool decoded = false;
    if (follows) {
        for (uint32_t g = decodedFrame_ + 1; g < f; ++g) session_.DecodeOnly(g);
        decoded = session_.DecodeSequential(f);
    } else {
        decoded = session_.DecodeRandom(f);
    }
    // A failed decode forgets the position, so the next fetch decodes from the key picture.
    decodedFrame_ = decoded ? f : kNoFrame;
    status |= decoded ? 0 : 1;
    return status;
}

uint8_t CExportFrames::RenderJpeg(std::vector<uint8_t>& jpeg, const std::function<uint8_t()>& poll) {
    if (!planes_) return RenderBitmapJpeg(session_.bitmap, jpeg, poll);
    YuvPlanes picture;
    if (!session_.video.Planes(picture)) return kFailed;
    const uint8_t rendered = renderer_.RenderPlanes(picture, kJpegWidth, kJpegHeight, poll);
    // Cancel, card-removed and device-lost codes from the renderer pass through unchanged; any
    // encode failure becomes kFailed.
    if (rendered != kDone) return rendered;
    return session_.EncodeJpegPlanesToMemory(renderer_.ExportPlanes(), jpeg) == kDone ? kDone : kFailed;
}

uint8_t CExportFrames::RenderBitmapJpeg(const FrameBitmap& bitmap, std::vector<uint8_t>& jpeg,
                                        const std::function<uint8_t()>& poll) {
    if (bitmap.bytes == 0 || bitmap.pixels.empty()) return kFailed;
    const BgrPicture picture{bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width * 3};
    const uint8_t rendered = renderer_.RenderToMemory(picture, kJpegWidth, kJpegHeight, poll);
    if (rendered != kDone) return rendered;
    const uint8_t encoded = session_.EncodeJpegToMemory(renderer_.ExportPixels(), renderer_.ExportByteCount(),
                                                        kJpegWidth, kJpegHeight, jpeg);
    // Reached only after a completed render; the buffer is freed whatever the encoder returned.
    renderer_.FreeExportBuffer();
    return encoded == kDone ? kDone : kFailed;
}

} // namespace corvid
