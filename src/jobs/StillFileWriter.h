// Codes and writes the JPEG files of a still series on a second thread, one picture
// behind the job: while one picture is coded and written, the job decodes and
// samples the next. The pictures are copied, so the caller may reuse its planes.
#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "playback/YuvPlanes.h"

namespace corvid {

class CStillFileWriter {
public:
    struct Outcome {
        std::string file;
        bool written = false;
        int error = 0;   // errno of a failed write (0: nothing was coded)
    };

    CStillFileWriter() = default;
    CStillFileWriter(const CStillFileWriter&) = delete;
    CStillFileWriter& operator=(const CStillFileWriter&) = delete;
    ~CStillFileWriter() { Finish(); }

    // Waits for the picture before and returns its outcome (none when there was no
    // picture in flight), then starts coding these planes into `file`.
    std::optional<Outcome> Start(const YuvPlanes& planes, const std::string& file);
    // Waits for the picture in flight and returns its outcome.
    std::optional<Outcome> Finish();

private:
    std::vector<uint8_t> bytes_;
    YuvPlanes copy_;
    std::future<Outcome> pending_;
};

} // namespace corvid
