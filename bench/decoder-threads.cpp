// The decoder's slice threads on a card's first continuous recording, decoding to
// planes as playback does: for 1 and 2 threads, the sequential decode of the first
// frames (wall and process CPU time per picture) and the latency of random accesses
// to the last frame of a key interval (decoding the whole interval).
// Usage: decoder-threads CARD.img [FRAMES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

#include "BenchSession.h"

using namespace corvid;
using Clock = std::chrono::steady_clock;

static double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: decoder-threads CARD.img [FRAMES]\n");
        return 2;
    }
    CViewerSession session;
    if (!bench::OpenFirstRecording(session, argv[1])) return 1;
    const uint32_t frames = std::min<uint32_t>(session.params.frameCount, argc > 2 ? uint32_t(std::atoi(argv[2])) : 600);
    session.SetSharedPictures(true);
    // Index the frames first so that only decoding is timed.
    for (uint32_t f = 0; f < frames; ++f) session.UpdateFrameInfo(f, kKindContinuous);
    session.video.WaitForBackground();
    for (int threads : {1, 2, 1, 2}) {
        session.video.SetDecoderThreads(threads);
        session.video.ReopenDecoder();
        session.video.KeptPictures().SetLimit(0);
        double cpu0 = CpuSeconds();
        auto t0 = Clock::now();
        uint32_t pictures = 0;
        for (uint32_t f = 0; f < frames; ++f) pictures += session.DecodeSequential(f) ? 1 : 0;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0;
        // Random access onto the last frame of each key interval (none kept).
        std::vector<double> ms;
        cpu0 = CpuSeconds();
        for (uint32_t f = 29; f < frames; f += 30) {
            const auto s = Clock::now();
            session.DecodeRandom(f);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
        }
        const double seekCpu = CpuSeconds() - cpu0;
        std::sort(ms.begin(), ms.end());
        std::printf("%d slice thread(s): sequential %u pictures, %.2f ms wall and %.2f ms CPU per picture; "
                    "random access over 30 frames: median %.0f ms wall, %.0f ms CPU\n",
                    threads, pictures, wall * 1000 / pictures, cpu * 1000 / pictures, ms[ms.size() / 2],
                    seekCpu * 1000 / double(ms.size()));
    }
    return 0;
}
