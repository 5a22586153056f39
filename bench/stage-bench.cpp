// Where an export's time goes, stage by stage, on one thread: the read and decode
// of the recording's pictures (sequential, planes only), the view of a decoded picture
// sampled through the export view's map (RemapYuv, 2560x1280 -> 1920x960 4:2:0),
// its JPEG, and beside them a plain copy of the 1920x960 4:2:0 planes (the memory
// ceiling of any pass over the picture). Medians of the thread's CPU time in
// milliseconds (work the decoder hands to threads of its own is not in it), every
// stage timed in turn within each round.
// Build (Release): c++ -O2 -std=c++20 -Isrc -Ibench bench/stage-bench.cpp BUILD/libcorvid_render.a
//   BUILD/libcorvid_core.a $(pkg-config --libs epoxy egl libavcodec libavformat libavutil libswscale
//   libavfilter libturbojpeg libsystemd) -lpthread
// Usage: stage-bench CARD.img [ROUNDS]   (the card: corvid-mkcard bench/export-bench.json CARD.img)
#include <algorithm>
#include <chrono>
#include <ctime>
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

// CPU time of the calling thread: less moved by other programs on the machine than
// the wall clock.
double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <class F>
double Ms(const F& f) {
    const double t0 = ThreadMs();
    f();
    return ThreadMs() - t0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    // Start-up, in wall-clock time (the renderer's work runs on llvmpipe's threads).
    const auto wall0 = Clock::now();
    auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
    CViewerSession session;
    if (!bench::OpenFirstRecording(session, argv[1])) return 1;
    const double open = since(wall0);
    session.video.WaitForBackground();
    session.SetDecodePlanesOnly(true);
    const RecordingParams& p = session.params;
    const int w = int(p.pictureWidth), h = int(p.pictureHeight);

    const auto wall1 = Clock::now();
    CSphereRenderer renderer;
    if (!renderer.Create(w, h)) {
        std::fprintf(stderr, "no OpenGL: %s\n", renderer.Error().c_str());
        return 1;
    }
    const double create = since(wall1);
    SphereViewMap map;
    CSphereRemap remap;
    const auto wall2 = Clock::now();
    if (renderer.CaptureViewMap(kJpegWidth, kJpegHeight, map) != kDone) return 1;
    const double capture = since(wall2);
    remap.SetThreads(1);
    const auto wall3 = Clock::now();
    remap.Build(map, w, h);
    const double build = since(wall3);
    if (!remap.Ready()) return 1;
    std::printf("start-up (wall clock): analysis and recording %.1f ms, renderer %.1f ms, view map %.1f ms, "
                "sampling tables %.1f ms (one thread)\n",
                open, create, capture, build);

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
    std::printf("stages of one picture, %dx%d -> %dx%d, CPU time of one thread, medians of %d (seam band over "
                "%zu pixels):\n",
                w, h, kJpegWidth, kJpegHeight, rounds, remap.BandPixels());
    std::printf("  read + decode (h264, planes)        %6.2f ms\n", Median(decode));
    std::printf("  view sampled from planes (RemapYuv) %6.2f ms\n", Median(sample));
    std::printf("  JPEG from planes (quality %d)       %6.2f ms, %zu bytes a picture\n", kJpegQuality, Median(jpeg),
                jpegBytes / size_t(rounds));
    std::printf("  copy of the 4:2:0 view (memcpy)     %6.2f ms\n", Median(memcopy));
    std::printf("view sampling / copy: %.1f\n", Median(sample) / std::max(1e-6, Median(memcopy)));
    return 0;
}
