// Sequential decode + BGR24 conversion of a recording through the viewer session,
// and the median time of random seeks. Also writes the recording's access units, as
// they stand on the card, to an .h264 file for the ffmpeg peer run.
// Usage: decode-bench CARD.img OUT.h264
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "BenchSession.h"
#include "card/CardDevice.h"
#include "playback/ViewerSession.h"

using namespace corvid;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    CViewerSession session;
    if (!bench::OpenFirstRecording(session, argv[1])) return 1;
    const uint32_t frames = session.params.frameCount;

    // Sequential play.
    const auto t0 = Clock::now();
    uint32_t shown = 0;
    for (uint32_t f = 0; f < frames; ++f)
        if (session.ShowFrame(f, kKindContinuous) && session.bitmap.bytes) ++shown;
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("session sequential: %u frames (%u pictures) %ux%u in %.3f s = %.1f fps\n", frames, shown,
                session.params.pictureWidth, session.params.pictureHeight, seconds, frames / seconds);

    // Access units for the peer.
    session.video.WaitForBackground();
    CCardDevice card;
    card.isDrive = true;
    if (!card.Open(argv[1])) return 1;
    std::ofstream out(argv[2], std::ios::binary);
    for (uint32_t f = 0; f < frames; ++f) {
        const FrameEntry e = session.video.Entry(f);
        if (!e.HasPicture()) continue;
        const uint32_t sectors = (e.pictureSize + 511) / 512;
        std::vector<uint8_t> data(size_t(sectors) * 512);
        card.ReadSectors(data, (uint64_t(e.pictureSector) + 1) * 512, sectors);
        out.write(reinterpret_cast<const char*>(data.data()), e.pictureSize);
    }
    out.close();

    // Random seeks.
    std::mt19937 rng(12345);
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
        const uint32_t f = rng() % frames;
        const auto s = Clock::now();
        session.SeekFrame(f, kKindContinuous);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("session random seek: median %.1f ms (min %.1f, max %.1f) over 50 seeks\n", ms[25], ms.front(),
                ms.back());
    std::printf("SESSION_FPS %.2f\n", frames / seconds);
    return 0;
}
