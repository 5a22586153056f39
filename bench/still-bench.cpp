// The still conversion of a series through the job (decode + memory render of the
// sphere view at 1920x960 + JPEG file), in pictures per second.
// Usage: still-bench CARD.img OUTDIR SECONDS RATE
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BenchSession.h"
#include "jobs/JobContext.h"
#include "jobs/SphereFrameRenderer.h"
#include "jobs/StillConvert.h"
#include "platform/MessageQueue.h"
#include "playback/SphereRenderer.h"
#include "playback/ViewerSession.h"

using namespace corvid;
using Clock = std::chrono::steady_clock;

// Runs the still job once over a series of the first continuous recording and prints the JPEG
// files it wrote per second of wall time. It exits with 2 on too few arguments, with 1 when the
// recording, the renderer or the rate cannot be had, and otherwise with the job's result.
int main(int argc, char** argv) {
    if (argc < 5) return 2;
    CViewerSession session;
    if (!bench::OpenFirstRecording(session, argv[1])) return 1;
    // Waiting here, before t0 is taken, keeps the session's background work out of the timed run.
    session.video.WaitForBackground();
    const RecordingParams& p = session.params;

    CSphereRenderer renderer;
    if (!renderer.Create(int(p.pictureWidth), int(p.pictureHeight))) {
        std::fprintf(stderr, "no OpenGL: %s\n", renderer.Error().c_str());
        return 1;
    }
    CSphereFrameRenderer frames(renderer);
    uint32_t rate = 0;
    // RATE must equal one of the labels StillRateItems offers for this recording's frame rate and
    // step. An unmatched label leaves rate at 0, and the bench exits with 1.
    for (const StillRateItem& item : StillRateItems(p.framesPerSecond, p.secondsPerStep))
        if (item.label == argv[4]) rate = item.value;
    if (!rate) return 1;
    // SECONDS goes through atoi, so a non-number gives 0.
    StillSettings settings{argv[2], StillMode::Series, 0, uint32_t(std::atoi(argv[3])), rate};
    CStillConvertJob job(session, frames, nullptr, settings);
    MessageQueue queue, window;
    JobContext context(queue, window, 4);
    const auto t0 = Clock::now();
    const uint8_t r = job.Run(context);
    // The rate is files written over elapsed seconds: for example, 120 files in 8 s prints 15.00
    // pictures/s.
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("still job (%s, step %u): %zu pictures %ux%u -> 1920x960 JPEG in %.2f s = %.2f pictures/s (result %d)\n",
                argv[4], job.series.step, job.files.size(), p.pictureWidth, p.pictureHeight, seconds,
                job.files.size() / seconds, r);
    std::printf("STILL_PPS %.3f\n", job.files.size() / seconds);

    return r;
}
