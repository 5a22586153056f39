/*
 * Copies one YUV picture into a buffer the writer owns and codes it into a JPEG file on a
 * std::async thread, with at most one picture in flight. Start first collects the previous task
 * through Finish and only then refills bytes_ and copy_, so the worker never reads memory that is
 * being rewritten. The caller gets each outcome one Start late, and the last one from Finish.
 */
#include "jobs/StillFileWriter.h"

#include <cerrno>
#include <cstring>

#include "playback/JpegEncoder.h"

namespace corvid {

std::optional<CStillFileWriter::Outcome> CStillFileWriter::Start(const YuvPlanes& planes, const std::string& file) {
    // This wait must come before bytes_ is resized, because the previous task still reads copy_,
    // whose plane pointers point into bytes_.
    std::optional<Outcome> previous = Finish();
    // Rows of the three planes one after the other, without padding.
    const int chromaWidth = (planes.width + 1) / 2, chromaHeight = (planes.height + 1) / 2;
    const int widths[3] = {planes.width, chromaWidth, chromaWidth};
    const int heights[3] = {planes.height, chromaHeight, chromaHeight};
    size_t total = 0;
    for (int p = 0; p < 3; ++p) total += size_t(widths[p]) * size_t(heights[p]);
    bytes_.resize(total);
    uint8_t* to = bytes_.data();
    copy_ = YuvPlanes{};
    copy_.width = planes.width;
    copy_.height = planes.height;
    for (int p = 0; p < 3; ++p) {
        copy_.data[p] = to;
        copy_.stride[p] = widths[p];
        // Each row is packed at its plane width, dropping the source stride. A missing plane
        // leaves its rows unfilled, and the task then codes nothing.
        for (int y = 0; y < heights[p]; ++y, to += widths[p])
            if (planes.data[p]) std::memcpy(to, planes.data[p] + size_t(y) * size_t(planes.stride[p]), size_t(widths[p]));
    }
    const bool complete = planes.data[0] && planes.data[1] && planes.data[2];
    // The task reaches copy_ through this, so the writer must outlive it; the destructor's Finish
    // waits for it.
    pending_ = std::async(std::launch::async, [this, file, complete] {
        Outcome o;
        o.file = file;
        if (!complete) return o;
        const bool failed = EncodeJpegPlanesToFile(copy_, file);
        // errno is thread-local, so this is the worker's own errno as EncodeJpegPlanesToFile left
        // it.
        o.error = failed ? errno : 0;
        o.written = !failed;
        return o;
    });
    return previous;
}

std::optional<CStillFileWriter::Outcome> CStillFileWriter::Finish() {
    if (!pending_.valid()) return std::nullopt;
    // get() leaves the future invalid, so a second Finish without a Start returns nullopt.
    return pending_.get();
}

} // namespace corvid
