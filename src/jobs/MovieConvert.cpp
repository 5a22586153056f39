#include "jobs/MovieConvert.h"

#include <cerrno>
#include <deque>
#include <future>

extern "C" {
#include <libavutil/frame.h>
}

#include "jobs/ExportErrors.h"
#include "jobs/JobContext.h"
#include "jobs/PicturePipeline.h"
#include "jobs/PlanesScope.h"
#include "playback/JpegEncoder.h"
#include "playback/SphereRenderer.h"
#include "playback/ViewerSession.h"

namespace corvid {

CMovieConvertJob::CMovieConvertJob(CViewerSession& session, IFrameRenderer& renderer, ISubtitlePainter* painter,
                                   IUserPrompt* prompt, MovieSettings settings)
    : session_(session), renderer_(renderer), painter_(painter), prompt_(prompt), settings_(std::move(settings)) {}

CMovieConvertJob::~CMovieConvertJob() = default;

void CMovieConvertJob::Tell(const char* text) {
    if (prompt_) prompt_->Tell(kMovieCaption, text);
}

uint8_t CMovieConvertJob::MakePicture(uint32_t f, bool random, JobContext& context) {
    jpeg_.clear();
    uint8_t status = 0;
    const SubtitleLines lines =
        BuildSubtitleLines(settings_.subtitles, session_.frame, session_.params.pictureWidth, kJpegWidth, kJpegHeight);
    if (!(random ? session_.DecodeRandom(f) : session_.DecodeSequential(f))) status |= 1;
    auto poll = [&context] { return context.CheckCancel(); };
    const size_t estimate = size_t(kJpegWidth) * kJpegHeight / 2;
    if (pipeline_) {
        // Made by the pipeline's workers as the pictures after it will be.
        const AVFrame* frame = status == 0 ? session_.video.PlanesFrame() : nullptr;
        if (!frame || !pipeline_->Put(frame, lines)) return uint8_t(status | 1);
        status |= pipeline_->Take(jpeg_);
        return uint8_t(status | poll());
    }
    if (planes_) {
        YuvPlanes planes;
        if (!session_.video.Planes(planes)) return uint8_t(status | 1);
        const uint8_t r = renderer_.RenderPlanes(planes, kJpegWidth, kJpegHeight, poll);
        status |= r;
        if (r != 0) return status;
        status |= session_.EncodeJpegPlanesToMemory(renderer_.ExportPlanes(), jpeg_, poll);
        return status;
    }
    const FrameBitmap& b = session_.bitmap;
    if (b.bytes == 0 || b.pixels.empty()) return uint8_t(status | 1);
    BgrPicture picture{b.pixels.data(), b.width, b.height, b.width * 3};
    // The sphere is drawn straight at the movie's picture size, so the picture is
    // encoded once, subtitles included.
    const uint8_t r = renderer_.RenderToMemory(picture, kJpegWidth, kJpegHeight, poll);
    status |= r;
    if (r != 0) return status;
    uint8_t* pixels = renderer_.ExportPixels();
    if (!pixels || renderer_.ExportByteCount() < size_t(kJpegWidth) * kJpegHeight * 4) return uint8_t(status | 1);
    if (painter_ && settings_.subtitles.Any())
        painter_->Paint(pixels, kJpegWidth, kJpegHeight, kJpegWidth * 4, lines);
    status |= session_.EncodeJpegToMemory(pixels, estimate, kJpegWidth, kJpegHeight, jpeg_, poll);
    return status;
}

uint8_t CMovieConvertJob::ConvertMovie(JobContext& context) {
    const uint8_t r = ConvertSection(context);
    pipeline_.reset();
    return r;
}

uint8_t CMovieConvertJob::ConvertSection(JobContext& context) {
    files.clear();
    picturesWritten = soundChunksWritten = 0;
    soundBytesWritten = 0;
    const RecordingParams& p = session_.params;
    const uint32_t n = p.frameCount;
    if ((session_.currentKind != kKindContinuous && session_.currentKind != kKindEvent) || n == 0) {
        Tell(kMovieFailed);
        return 1;
    }
    uint8_t status = 0;

    // Where the renderer samples the decoder's planes itself, pictures skip the
    // colour conversion to BGR. The renderer prepares the view (draws its map,
    // builds the sampling tables) on a thread of its own while this one searches
    // the section; nothing else uses the renderer until that is done.
    const bool subtitles = painter_ && settings_.subtitles.Any();
    std::future<void> prepared = std::async(std::launch::async, [this, &p] {
        renderer_.TakesPlanes(int(p.pictureWidth), int(p.pictureHeight), kJpegWidth, kJpegHeight);
    });

    // 1. The section.
    MovieSection section;
    auto timeOf = [this](uint32_t f, TimeValue& t) -> uint8_t {
        const bool ok = session_.InfoTextForExport(f);
        t = session_.frame.time;
        return ok ? 0 : 1;
    };
    status |= FindMovieSection(n, settings_.start, settings_.end, settings_.wholeRecording, p.framesPerSecond, timeOf,
                               [&context](int position) { context.Progress(position); }, section);
    startFrame = section.startFrame;
    endFrame = section.endFrame;
    prepared.wait();
    if (status >= 2) return status;

    // The session's bitmap is left as it was when pictures come from the planes.
    // Subtitles are painted on BGRA views, which only the pipeline's workers
    // make from the planes; without workers those pictures go through BGR.
    const bool workers = renderer_.RendersPlanesConcurrently();
    const CPlanesScope scope(session_, renderer_, !subtitles || workers);
    planes_ = scope.On();
    if (planes_ && workers)
        pipeline_ = std::make_unique<CPicturePipeline>(renderer_, kPictureWorkers, subtitles ? painter_ : nullptr);

    // 2. Pictures, sound period, buffers.
    const uint32_t f = settings_.rateValue ? settings_.rateValue : 1;
    const uint32_t step = FrameStep(p.framesPerSecond, uint16_t(f));
    const uint32_t d = endFrame > startFrame ? endFrame - startFrame : 0;
    const bool hasSound = p.hasSound == 1;
    const uint32_t period = p.secondsPerStep == 1 ? f : 1;
    MovieStreamInfo info;
    info.rateValue = f;
    info.secondsPerStep = p.secondsPerStep;
    info.hasSound = hasSound;
    info.sound = SoundFormatOf(p.sampleRateCode, p.bitsPerSample, p.channels);
    CMovieOutput output(settings_.folder + "/" + settings_.fileName, info, settings_.limits);

    auto fail = [&](uint8_t code, const char* text) -> uint8_t {
        renderer_.FreeExportBuffer();
        output.DeleteFiles();
        files = output.Files();
        if (text) Tell(text);
        return code;
    };
    // A file that could not be created or written names the cause and the path; the
    // SD card write-protect text only for a folder on the card itself.
    auto writeFailure = [&](MovieIoError e) -> uint8_t {
        const int err = e == MovieIoError::WriteProtected ? EROFS
                        : e == MovieIoError::DiskFull     ? (output.LastError() ? output.LastError() : ENOSPC)
                                                          : output.LastError();
        const bool onCard = err == EROFS && FolderIsOnCard(settings_.folder, session_.source.sourcePath);
        const std::string path = output.Files().empty() ? CMovieOutput::FilePath(settings_.folder + "/" +
                                                                                     settings_.fileName, 1)
                                                        : output.Files().back();
        const std::string text = ExportWriteErrorText(err, path, onCard);
        return fail(1, text.c_str());
    };

    // 4. The first picture.
    const uint32_t s0 = startFrame;
    status |= session_.InfoTextForExport(s0) ? 0 : 1;
    const uint8_t first = MakePicture(s0, true, context);
    status |= first;
    if (status >= 2) return fail(status, (first & 8) ? kMovieFailed : nullptr);

    // A section that cannot fit the free space is refused before any file is made:
    // its size is estimated from the first picture and the sound of one frame.
    {
        const uint64_t pictures = uint64_t(d) / step + 1;
        uint64_t estimate = pictures * (jpeg_.size() + 8);
        if (hasSound && session_.soundLength > 0) estimate += uint64_t(d) * (session_.soundLength + 8);
        // Pictures vary in size: only a section clearly too large is refused here;
        // the flushes find a full disk soon enough for the rest.
        const uint64_t free = FreeBytes(settings_.folder);
        if (free != UINT64_MAX && free < estimate / 4 * 3) {
            const std::string text = ExportWriteErrorText(
                ENOSPC, CMovieOutput::FilePath(settings_.folder + "/" + settings_.fileName, 1), false);
            return fail(1, text.c_str());
        }
    }

    // 5. File 1.
    if (const MovieIoError e = output.CreateNextFile(); e != MovieIoError::None) return writeFailure(e);
    if (!jpeg_.empty()) {
        if (const MovieIoError e = output.AddVideo(jpeg_); e != MovieIoError::None) return writeFailure(e);
    }
    if (hasSound && session_.LoadSoundChunk(s0) && session_.soundLength > 0) {
        output.GatherSound({session_.soundChunk.data(), session_.soundLength});
        if (period == 1) {
            if (const MovieIoError e = output.WriteSound(); e != MovieIoError::None) return writeFailure(e);
        }
    }

    // 6. The rest of the section. Where pictures go from the decoder's planes, the
    // views and JPEGs are made by the pipeline's workers while this thread reads
    // and decodes the next pictures; the frames from the oldest picture in the
    // making onwards wait in `queued` and are written in order as their pictures
    // come out.
    CPicturePipeline* const pipeline = pipeline_.get();
    struct QueuedFrame {
        uint32_t k = 0;
        bool picture = false;   // a picture of the pipeline (taken out in order)
        bool sound = false;
        std::vector<uint8_t> soundBytes;
    };
    std::deque<QueuedFrame> queued;
    uint64_t progress = 0;
    // Writes the frame's picture (if any) and sound, as the recording orders them.
    auto writeFrame = [&](uint32_t k, bool picture, const uint8_t* sound, size_t soundLength) -> MovieIoError {
        if (picture && !jpeg_.empty()) {
            if (const MovieIoError e = output.AddVideo(jpeg_); e != MovieIoError::None) return e;
        }
        if (sound && soundLength > 0) {
            output.GatherSound({sound, soundLength});
            if (k % period == 0) {
                if (const MovieIoError e = output.WriteSound(); e != MovieIoError::None) return e;
            }
        }
        progress += 50000 / d;
        context.Progress(int(50 + progress / 1000));
        return output.FlushIfFull();
    };
    // Writes the oldest queued picture (waiting for it) and the frames without
    // pictures behind it. 0, a status of 2 or more from the pipeline, or 0x80 |
    // the write error.
    auto drain = [&]() -> uint8_t {
        bool tookPicture = false;
        while (!queued.empty()) {
            QueuedFrame& q = queued.front();
            if (q.picture) {
                if (tookPicture) break;
                tookPicture = true;
                const uint8_t r = pipeline->Take(jpeg_);
                if (r >= 2) return r;
                status |= r;
            }
            const MovieIoError e =
                writeFrame(q.k, q.picture, q.sound ? q.soundBytes.data() : nullptr, q.soundBytes.size());
            queued.pop_front();
            if (e != MovieIoError::None) return uint8_t(0x80 | uint8_t(e));
        }
        return 0;
    };
    auto failDrained = [&](uint8_t r) -> uint8_t {
        if (r & 0x80) return writeFailure(MovieIoError(r & 0x7F));
        return fail(uint8_t(status | r), (r & 8) ? kMovieFailed : nullptr);
    };
    auto queueFrame = [&](uint32_t k, bool picture, bool sound) {
        QueuedFrame q;
        q.k = k;
        q.picture = picture;
        if (sound) {
            q.sound = true;
            q.soundBytes.assign(session_.soundChunk.data(), session_.soundChunk.data() + session_.soundLength);
        }
        queued.push_back(std::move(q));
    };
    for (uint32_t k = 1; k < d; ++k) {
        const uint32_t s = startFrame + k;
        status |= session_.InfoTextForExport(s) ? 0 : 1;
        bool soundOk = false;
        if (hasSound) soundOk = session_.LoadSoundChunk(s);
        status |= context.CheckCancel();
        if (status >= 2) return fail(status, nullptr);
        const bool picture = k % step == 0;
        const bool sound = hasSound && soundOk && session_.soundLength > 0;
        if (picture && pipeline) {
            // Decoded here while the workers make the pictures before it.
            const bool decoded = step != 1 ? session_.DecodeRandom(s) : session_.DecodeSequential(s);
            const AVFrame* frame = decoded ? session_.video.PlanesFrame() : nullptr;
            const bool usable = frame && frame->width > 0 &&
                                renderer_.TakesPlanes(frame->width, frame->height, kJpegWidth, kJpegHeight);
            if (pipeline->Full()) {
                if (const uint8_t r = drain()) return failDrained(r);
            }
            const bool put =
                usable && pipeline->Put(frame, BuildSubtitleLines(settings_.subtitles, session_.frame, p.pictureWidth,
                                                                  kJpegWidth, kJpegHeight));
            status |= put ? 0 : 1;
            queueFrame(k, put, sound);
            continue;
        }
        if (!queued.empty()) {
            queueFrame(k, false, sound);
            continue;
        }
        if (picture) {
            const uint8_t r = MakePicture(s, step != 1, context);
            status |= r;
            if (status >= 2) return fail(status, (r & 8) ? kMovieFailed : nullptr);
        }
        if (const MovieIoError e = writeFrame(k, picture, sound ? session_.soundChunk.data() : nullptr,
                                              sound ? session_.soundLength : 0);
            e != MovieIoError::None)
            return writeFailure(e);
    }
    // The pictures still in the making, each after a look at cancel and card removal.
    while (!queued.empty()) {
        status |= context.CheckCancel();
        if (status >= 2) return fail(status, nullptr);
        if (const uint8_t r = drain()) return failDrained(r);
    }

    // 8. The end.
    if (const MovieIoError e = output.Finish(); e != MovieIoError::None) return writeFailure(e);
    renderer_.FreeExportBuffer();
    files = output.Files();
    picturesWritten = output.TotalVideoChunks();
    soundChunksWritten = output.TotalSoundChunks();
    soundBytesWritten = output.TotalSoundBytes();
    return status;
}

} // namespace corvid
