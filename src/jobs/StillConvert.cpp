#include "jobs/StillConvert.h"

#include <unistd.h>

#include <cerrno>

#include "jobs/ExportErrors.h"
#include "jobs/FrameRenderer.h"
#include "jobs/JobContext.h"
#include "jobs/PlanesScope.h"
#include "playback/JpegEncoder.h"
#include "playback/SphereRenderer.h"
#include "playback/ViewerSession.h"
#include "tools/UserPrompt.h"

namespace corvid {

CStillConvertJob::CStillConvertJob(CViewerSession& session, IFrameRenderer& renderer, IUserPrompt* prompt,
                                   StillSettings settings)
    : session_(session), renderer_(renderer), prompt_(prompt), settings_(std::move(settings)) {}

void CStillConvertJob::Tell(const char* text) {
    if (prompt_) prompt_->Tell(kStillCaption, text);
}

void CStillConvertJob::RemoveFiles() {
    for (const std::string& file : files) ::unlink(file.c_str());
    files.clear();
}

uint8_t CStillConvertJob::Fetch(uint32_t f) {
    uint8_t status = session_.InfoTextForExport(f) ? 0 : 1;
    // A random-access decode starts again at the frame's key picture. When the
    // decoder already stands on an earlier frame after that key picture, feeding it
    // the frames in between gives the same picture for less work.
    const FrameEntry entry = session_.video.Entry(f);
    const bool follows = decodedFrame_ != kNoFrame && decodedFrame_ < f &&
                         entry.keyDistance != kUnknownKeyDistance && f - decodedFrame_ <= entry.keyDistance;
    bool decoded = false;
    if (follows) {
        for (uint32_t g = decodedFrame_ + 1; g < f; ++g) session_.DecodeOnly(g);
        decoded = session_.DecodeSequential(f);
    } else {
        decoded = session_.DecodeRandom(f);
    }
    decodedFrame_ = decoded ? f : kNoFrame;
    status |= decoded ? 0 : 1;
    return status;
}

uint8_t CStillConvertJob::SaveFrame(uint32_t f, JobContext& context) {
    auto poll = [&] { return context.CheckCancel(); };
    const std::string name =
        StillFileName(settings_.folder, session_.frame.time, f, session_.params.frameCount);
    bool failed = false;
    if (planes_) {
        YuvPlanes picture;
        if (!session_.video.Planes(picture)) return kFailed;
        const uint8_t rendered = renderer_.RenderPlanes(picture, kJpegWidth, kJpegHeight, poll);
        if (rendered != kDone) return rendered;
        errno = 0;
        failed = EncodeJpegPlanesToFile(renderer_.ExportPlanes(), name);
    } else {
        const FrameBitmap& bitmap = session_.bitmap;
        if (bitmap.bytes == 0 || bitmap.pixels.empty()) return kFailed;
        const BgrPicture picture{bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width * 3};
        const uint8_t rendered = renderer_.RenderToMemory(picture, kJpegWidth, kJpegHeight, poll);
        if (rendered != kDone) return rendered;
        errno = 0;
        failed = session_.EncodeJpegToFile(renderer_.ExportPixels(), renderer_.ExportByteCount(), kJpegWidth,
                                           kJpegHeight, name);
        renderer_.FreeExportBuffer();
    }
    if (failed) {
        // A write that began and failed leaves a partial file of ours behind.
        lastWriteError_ = errno;
        lastWritePath_ = name;
        if (lastWriteError_ != 0) ::unlink(name.c_str());
        return kFailed;
    }
    files.push_back(name);
    return kDone;
}

uint8_t CStillConvertJob::EndCheck(uint8_t status) {
    // A file that could not be written says why: a full disk loses every file of the
    // conversion, a read-only medium asks for the switch.
    if (status != kDone && (lastWriteError_ == ENOSPC || lastWriteError_ == EDQUOT)) {
        RemoveFiles();
        Tell(ExportWriteErrorText(lastWriteError_, lastWritePath_, false).c_str());
        return kFailed;
    }
    if (status != kDone && lastWriteError_ != 0) {
        // The SD card write-protect text only for a folder on the card itself.
        const bool onCard = FolderIsOnCard(settings_.folder, session_.source.sourcePath);
        Tell(ExportWriteErrorText(lastWriteError_, lastWritePath_, onCard).c_str());
        return lastWriteError_ == EROFS ? kFailed : status;
    }
    if (status != kDone) {
        Tell("変換に失敗しました。");
        return status;
    }
    return kDone;
}

uint8_t CStillConvertJob::Run(JobContext& context) {
    // Where the renderer samples the decoder's planes itself, pictures skip the
    // BGR conversion; the session's bitmap is left as it was.
    const CPlanesScope scope(session_, renderer_, true);
    planes_ = scope.On();
    return RunSeries(context);
}

uint8_t CStillConvertJob::RunSeries(JobContext& context) {
    files.clear();
    lastWriteError_ = 0;
    lastWritePath_.clear();
    decodedFrame_ = kNoFrame;
    series = StillSeries{};
    const uint32_t frameCount = session_.params.frameCount;

    if (settings_.mode == StillMode::Shown) {
        const uint32_t f = settings_.currentFrame;
        series = StillSeries{1, f, f + 1, 1};
        // A frame that cannot be decoded is not drawn: the bitmap would still hold
        // an older picture, which must not be saved under this frame's name.
        uint8_t status = Fetch(f);
        if (status == kDone) {
            status = SaveFrame(f, context);
        }
        if (status == kDeviceLost) Tell("変換に失敗しました。");
        if (status > kFailed) return result = status;
        return result = EndCheck(status);
    }

    series = PlanStillSeries(session_.params.framesPerSecond, session_.params.secondsPerStep, frameCount,
                             settings_.currentFrame, settings_.seconds, settings_.rateValue);
    const int increment = series.count ? int(100000 / series.count) : 1;
    int accumulator = int(series.count);
    uint8_t status = kDone;
    for (uint64_t f64 = series.start; f64 < series.end; f64 += series.step) {
        const uint32_t f = uint32_t(f64);
        // Every file written is remembered (even after an earlier frame failed), so
        // that a cancellation removes all of them; a frame that cannot be decoded is
        // skipped and reported at the end.
        uint8_t frameStatus = Fetch(f);
        status |= frameStatus;
        if (frameStatus == kDone) {
            frameStatus = SaveFrame(f, context);
            status |= frameStatus;
        }
        const uint8_t message = context.CheckCancel();
        status |= message;
        frameStatus |= message;
        if (frameStatus > kFailed) {
            // Cancelled, card removed or renderer lost: nothing of the series stays.
            const uint8_t code = uint8_t(status & ~kFailed);
            if (code == kDeviceLost) Tell("変換に失敗しました。");
            RemoveFiles();
            return result = code;
        }
        accumulator += increment;
        context.Progress(accumulator / 1000);
    }
    return result = EndCheck(status);
}

} // namespace corvid
