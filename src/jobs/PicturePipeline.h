// Views and JPEGs of decoded pictures made on worker threads while the job's thread
// reads and decodes the next pictures, with subtitles painted on where asked.
// Pictures come out in the order they went in; at most one picture per worker is
// in the making, so the job's thread (which looks at cancel and card removal
// between pictures) never runs far ahead. The decoder's pictures are taken by
// reference, not copied: the decoder gives out a fresh buffer for the next
// picture while a worker holds one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "jobs/SubtitlePainter.h"

extern "C" {
struct AVFrame;
}

namespace corvid {

class IFrameRenderer;

// Workers of the exports' pipelines, beside the job's thread that decodes. With
// three, both cores of a two-core machine stay busy whichever stage is slower,
// even while one worker waits for the painter or a picture takes longer than
// the others (measured: a few per cent more pictures per second than two).
inline constexpr int kPictureWorkers = 3;

class CPicturePipeline {
public:
    // The renderer must render planes concurrently (RendersPlanesConcurrently) and
    // have been prepared for the pictures and the view (TakesPlanes) on the
    // caller's thread; the view stays as it is while pictures are in the making.
    // With a painter, every picture gets the subtitle lines it was put in with
    // (the workers take turns at the painter).
    CPicturePipeline(const IFrameRenderer& renderer, int workers, ISubtitlePainter* painter = nullptr);
    // Waits for the pictures in the making and drops them.
    ~CPicturePipeline();
    CPicturePipeline(const CPicturePipeline&) = delete;
    CPicturePipeline& operator=(const CPicturePipeline&) = delete;

    // Puts a decoded picture (YUV 4:2:0) in. The caller first takes a picture out
    // while Full(). False when the picture could not be taken (nothing went in).
    bool Put(const AVFrame* picture, SubtitleLines lines = {});
    bool Full() const { return pending_.size() >= size_t(workers_.size()); }
    bool Empty() const { return pending_.empty(); }
    // Waits for the oldest picture put in: its status (0 done, 1 failed, 8
    // renderer lost) and its JPEG (emptied unless done). 1 when none is in.
    uint8_t Take(std::vector<uint8_t>& jpeg);

private:
    struct Picture {
        AVFrame* frame = nullptr;
        SubtitleLines lines;
        std::vector<uint8_t> jpeg;
        uint8_t status = 0;
        bool done = false;
    };
    void Work();
    void Make(Picture& picture, std::vector<uint8_t>& view);

    const IFrameRenderer& renderer_;
    ISubtitlePainter* painter_;
    std::mutex painting_;           // guards the painter and subtitleRows_
    std::vector<uint8_t> subtitleRows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture*> waiting_;   // put in, not yet picked up by a worker
    std::deque<Picture*> pending_;   // put in, not yet taken out (oldest first); owned
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

} // namespace corvid
