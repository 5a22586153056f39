// The still conversion of a series through the job (decode + memory render of the
// sphere view at 1920x960 + JPEG file), in pictures per second; also writes the
// recording's access units to an .h264 file for the ffmpeg peer run.
// Usage: still-bench CARD.img OUT.h264 OUTDIR SECONDS RATE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "card/CardDevice.h"
#include "jobs/JobContext.h"
#include "jobs/SphereFrameRenderer.h"
#include "jobs/StillConvert.h"
#include "platform/MessageQueue.h"
#include "playback/SphereRenderer.h"
#include "playback/ViewerSession.h"

using namespace corvid;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    CViewerSession session;
    PickSource(session.source, argv[1]);
    if (session.BuildLists(AnalyseControl{}) != 0 || session.source.continuous.empty()) return 1;
    session.currentKind = kKindContinuous;
    session.currentIndex = 0;
    if (!session.LoadRecording()) return 1;
    session.video.WaitForBackground();
    const RecordingParams& p = session.params;

    CSphereRenderer renderer;
    if (!renderer.Create(int(p.pictureWidth), int(p.pictureHeight))) {
        std::fprintf(stderr, "no OpenGL: %s\n", renderer.Error().c_str());
        return 1;
    }
    CSphereFrameRenderer frames(renderer);
    uint32_t rate = 0;
    for (const StillRateItem& item : StillRateItems(p.framesPerSecond, p.secondsPerStep))
        if (item.label == argv[5]) rate = item.value;
    if (!rate) return 1;
    StillSettings settings{argv[3], StillMode::Series, 0, uint32_t(std::atoi(argv[4])), rate};
    CStillConvertJob job(session, frames, nullptr, settings);
    MessageQueue queue, window;
    JobContext context(queue, window, 4);
    const auto t0 = Clock::now();
    const uint8_t r = job.Run(context);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("still job (%s, step %u): %zu pictures %ux%u -> 1920x960 JPEG in %.2f s = %.2f pictures/s (result %d)\n",
                argv[5], job.series.step, job.files.size(), p.pictureWidth, p.pictureHeight, seconds,
                job.files.size() / seconds, r);
    std::printf("STILL_PPS %.3f\n", job.files.size() / seconds);

    // The access units as they stand on the card (the job has located every frame).
    CCardDevice card;
    card.isDrive = true;
    if (!card.Open(argv[1])) return 1;
    std::ofstream out(argv[2], std::ios::binary);
    for (uint32_t f = 0; f < p.frameCount; ++f) {
        const FrameEntry e = session.video.Entry(f);
        if (!e.HasPicture()) continue;
        const uint32_t sectors = (e.pictureSize + 511) / 512;
        std::vector<uint8_t> data(size_t(sectors) * 512);
        card.ReadSectors(data, (uint64_t(e.pictureSector) + 1) * 512, sectors);
        out.write(reinterpret_cast<const char*>(data.data()), e.pictureSize);
    }
    out.close();

    return r;
}
