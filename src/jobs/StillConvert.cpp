#include "jobs/StillConvert.h"

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <fstream>
#include <memory>

#include "jobs/ExportErrors.h"
#include "jobs/ExportFrames.h"
#include "jobs/FrameRenderer.h"
#include "jobs/JobContext.h"
#include "jobs/PicturePipeline.h"
#include "jobs/PlanesScope.h"
#include "playback/JpegEncoder.h"
#include "playback/SphereRenderer.h"
#include "playback/ViewerSession.h"
#include "tools/UserPrompt.h"

namespace corvid {

CStillConvertJob::CStillConvertJob(CViewerSession& session, IFrameRenderer& renderer, IUserPrompt* prompt,
                                   StillSettings settings)
    : session_(session), renderer_(renderer), prompt_(prompt), settings_(std::move(settings)),
      frames_(session, renderer) {}

void CStillConvertJob::Tell(const char* text) {
    if (prompt_) prompt_->Tell(kStillCaption, text);
}

void CStillConvertJob::RemoveFiles() {
    for (const std::string& file : files) ::unlink(file.c_str());
    files.clear();
}

namespace {

// True on failure; errno tells why.
bool WriteBytes(const std::vector<uint8_t>& bytes, const std::string& fileName) {
    std::ofstream out(fileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return !out.good();
}

} // namespace

uint8_t CStillConvertJob::SaveFrame(uint32_t f, JobContext& context) {
    auto poll = [&] { return context.CheckCancel(); };
    std::vector<uint8_t> jpeg;
    const uint8_t rendered = frames_.RenderJpeg(jpeg, poll);
    if (rendered != kDone) return rendered;
    return WriteFile(jpeg, StillFileName(settings_.folder, session_.frame.time, f, session_.params.frameCount));
}

uint8_t CStillConvertJob::WriteFile(const std::vector<uint8_t>& jpeg, const std::string& name) {
    errno = 0;
    if (WriteBytes(jpeg, name)) {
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
    frames_.SetPlanes(planes_);
    return RunSeries(context);
}

uint8_t CStillConvertJob::RunSeries(JobContext& context) {
    files.clear();
    lastWriteError_ = 0;
    lastWritePath_.clear();
    frames_.Restart();
    series = StillSeries{};
    const uint32_t frameCount = session_.params.frameCount;

    if (settings_.mode == StillMode::Shown) {
        const uint32_t f = settings_.currentFrame;
        series = StillSeries{1, f, f + 1, 1};
        // A frame that cannot be decoded is not drawn: the bitmap would still hold
        // an older picture, which must not be saved under this frame's name.
        uint8_t status = frames_.Fetch(f);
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
    // Where the renderer makes views on several threads, the pictures' views and
    // JPEGs are made by the pipeline's workers while this thread decodes the next
    // frames; files are written in order as the pictures come out.
    std::unique_ptr<CPicturePipeline> pipeline;
    if (planes_ && renderer_.RendersPlanesConcurrently())
        pipeline = std::make_unique<CPicturePipeline>(renderer_, kPictureWorkers);
    std::deque<std::string> names;   // of the pictures in the pipeline, oldest first
    // Writes the oldest picture of the pipeline; its status.
    auto writeOldest = [&]() -> uint8_t {
        std::vector<uint8_t> jpeg;
        const uint8_t made = pipeline->Take(jpeg);
        const std::string name = std::move(names.front());
        names.pop_front();
        return made == kDone ? WriteFile(jpeg, name) : made;
    };
    // Cancelled, card removed or renderer lost: nothing of the series stays.
    auto stop = [&](uint8_t code) -> uint8_t {
        if (code == kDeviceLost) Tell("変換に失敗しました。");
        pipeline.reset();
        RemoveFiles();
        return result = code;
    };
    for (uint64_t f64 = series.start; f64 < series.end; f64 += series.step) {
        const uint32_t f = uint32_t(f64);
        // Every file written is remembered (even after an earlier frame failed), so
        // that a cancellation removes all of them; a frame that cannot be decoded is
        // skipped and reported at the end.
        uint8_t frameStatus = frames_.Fetch(f);
        status |= frameStatus;
        if (frameStatus == kDone && pipeline) {
            if (pipeline->Full()) {
                const uint8_t written = writeOldest();
                status |= written;
                if (written > kFailed) return stop(uint8_t(status & ~kFailed));
            }
            if (pipeline->Put(session_.video.PlanesFrame())) {
                names.push_back(StillFileName(settings_.folder, session_.frame.time, f, frameCount));
            } else {
                frameStatus = kFailed;
                status |= kFailed;
            }
        } else if (frameStatus == kDone) {
            frameStatus = SaveFrame(f, context);
            status |= frameStatus;
        }
        const uint8_t message = context.CheckCancel();
        status |= message;
        frameStatus |= message;
        if (frameStatus > kFailed) return stop(uint8_t(status & ~kFailed));
        accumulator += increment;
        context.Progress(accumulator / 1000);
    }
    while (pipeline && !pipeline->Empty()) {
        const uint8_t written = writeOldest();
        status |= written;
        if (written > kFailed) return stop(uint8_t(status & ~kFailed));
        if (const uint8_t message = context.CheckCancel()) return stop(uint8_t((status | message) & ~kFailed));
    }
    return result = EndCheck(status);
}

} // namespace corvid
