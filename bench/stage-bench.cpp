// Where an export's time goes, stage by stage, on one thread: the read and decode
// of the recording's pictures (sequential, planes only), the view of a decoded picture
// sampled through the export view's map (RemapYuv, 2560x1280 -> 1920x960 4:2:0),
// its JPEG, and beside them a plain copy of the 1920x960 4:2:0 planes (the memory
// ceiling of any pass over the picture). Medians in milliseconds, every stage
// timed in turn within each round so that all see the same machine load.
// Usage: stage-bench CARD.img [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchSession.h"
#include "playback/JpegEncoder.h"
#include "playback/SphereRemap.h"
#include "playback/SphereRenderer.h"
#include "playback/ViewerSession.h"

using namespace corvid;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class F>
double Ms(const F& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    CViewerSession session;
    if (!bench::OpenFirstRecording(session, argv[1])) return 1;
    session.video.WaitForBackground();
    session.SetDecodePlanesOnly(true);
    const RecordingParams& p = session.params;
    const int w = int(p.pictureWidth), h = int(p.pictureHeight);

    CSphereRenderer renderer;
    if (!renderer.Create(w, h)) {
        std::fprintf(stderr, "no OpenGL: %s\n", renderer.Error().c_str());
        return 1;
    }
    SphereViewMap map;
    CSphereRemap remap;
    double build = 0;
    if (renderer.CaptureViewMap(kJpegWidth, kJpegHeight, map) != kDone) return 1;
    build = Ms([&] { remap.Build(map, w, h); });
    if (!remap.Ready()) return 1;
    remap.SetThreads(1);

    const size_t luma = size_t(kJpegWidth) * kJpegHeight, chroma = luma / 4;
    std::vector<uint8_t> out(luma + 2 * chroma), copy(out.size());
    const YuvPlanesOut planesOut{{out.data(), out.data() + luma, out.data() + luma + chroma},
                                 {kJpegWidth, kJpegWidth / 2, kJpegWidth / 2}};
    const YuvPlanes view{{out.data(), out.data() + luma, out.data() + luma + chroma},
                         {kJpegWidth, kJpegWidth / 2, kJpegWidth / 2}, kJpegWidth, kJpegHeight};

    std::vector<double> decode, sample, jpeg, memcopy;
    std::vector<uint8_t> bytes;
    size_t jpegBytes = 0;
    uint32_t f = 0;
    for (int i = 0; i < rounds; ++i, f = (f + 1) % p.frameCount) {
        bool ok = true;
        decode.push_back(Ms([&] { ok = session.InfoTextForExport(f) && session.DecodeSequential(f); }));
        YuvPlanes picture;
        if (!ok || !session.video.Planes(picture)) return 1;
        sample.push_back(Ms([&] { ok = remap.RemapYuv(picture, planesOut); }));
        if (!ok) return 1;
        jpeg.push_back(Ms([&] { ok = EncodeJpegPlanes(view, luma / 2, bytes) == kDone; }));
        if (!ok) return 1;
        jpegBytes += bytes.size();
        memcopy.push_back(Ms([&] { std::memcpy(copy.data(), out.data(), out.size()); }));
    }
    std::printf("stages of one picture, %dx%d -> %dx%d, one thread, medians of %d (tables built in %.1f ms, "
                "seam band over %zu pixels):\n",
                w, h, kJpegWidth, kJpegHeight, rounds, build, remap.BandPixels());
    std::printf("  read + decode (h264, planes)        %6.2f ms\n", Median(decode));
    std::printf("  view sampled from planes (RemapYuv) %6.2f ms\n", Median(sample));
    std::printf("  JPEG from planes (quality %d)       %6.2f ms, %zu bytes a picture\n", kJpegQuality, Median(jpeg),
                jpegBytes / size_t(rounds));
    std::printf("  copy of the 4:2:0 view (memcpy)     %6.2f ms\n", Median(memcopy));
    std::printf("view sampling / copy: %.1f\n", Median(sample) / std::max(1e-6, Median(memcopy)));
    return 0;
}
