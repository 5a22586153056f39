// Memory renders of a 2560x1280 dual-fisheye picture into 1920x960 through the sphere
// renderer's headless context: milliseconds per render (upload + draw + read back,
// which waits for the drawing to finish), drawing the strips every time (direct)
// beside the cached coordinate map of an unchanged view (cached), alternating render
// by render in the same run so that both see the same machine load. Also the cost of
// the render that builds the map (the second one of a view).
// Build (Release): c++ -O2 -std=c++20 -Isrc bench/render-bench.cpp BUILD/libcorvid_render.a
//   BUILD/libcorvid_core.a $(pkg-config --libs epoxy egl libavcodec libavformat libavutil
//   libswscale libavfilter) -lpthread
// Usage: render-bench [COUNT] [WIDTH HEIGHT]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

#include "playback/SphereRenderer.h"

using namespace corvid;
using Clock = std::chrono::steady_clock;

namespace {

// CPU time of the whole process (llvmpipe's threads included), less disturbed by
// other programs on the machine than the wall clock.
double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Series {
    std::vector<double> ms, cpu;
    double Median() {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0.0 : ms[ms.size() / 2];
    }
    double Mean() const {
        double sum = 0;
        for (double v : ms) sum += v;
        return ms.empty() ? 0.0 : sum / double(ms.size());
    }
    double MedianCpu() {
        std::sort(cpu.begin(), cpu.end());
        return cpu.empty() ? 0.0 : cpu[cpu.size() / 2];
    }
};

double TimedRender(CSphereRenderer& r, const BgrPicture& picture, int w, int h, bool& ok,
                   double* cpu = nullptr) {
    const double c0 = CpuMs();
    const auto t0 = Clock::now();
    ok = r.RenderToMemory(picture, w, h) == kDone;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (cpu) *cpu = CpuMs() - c0;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 30;
    const int outW = argc > 3 ? std::atoi(argv[2]) : 1920;
    const int outH = argc > 3 ? std::atoi(argv[3]) : 960;
    const int w = 2560, h = 1280;
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    CSphereRenderer direct, cached;
    if (!direct.Create(w, h) || !cached.Create(w, h)) {
        std::fprintf(stderr, "no OpenGL: %s %s\n", direct.Error().c_str(), cached.Error().c_str());
        return 1;
    }
    direct.SetViewCacheEnabled(false);
    const BgrPicture picture{pixels.data(), w, h, w * 3};

    const char* names[] = {"initial view", "zoomed out x2"};
    for (int view = 0; view < 2; ++view) {
        if (view == 1) {
            for (CSphereRenderer* r : {&direct, &cached}) {
                r->ZoomOut();
                r->ZoomOut();
            }
        }
        bool ok = true, ok2 = true;
        // The first render of a view draws the strips; the second builds the map.
        TimedRender(direct, picture, outW, outH, ok);
        TimedRender(cached, picture, outW, outH, ok2);
        const double build = TimedRender(cached, picture, outW, outH, ok);
        if (!ok || !ok2 || !cached.LastRenderCached()) {
            std::fprintf(stderr, "render failed or not cached: %s\n", cached.Error().c_str());
            return 1;
        }
        Series d, c;
        for (int i = 0; i < count; ++i) {
            pixels[size_t(i) * 3] ^= 0xFF;   // a changed picture every time
            double cpu = 0;
            d.ms.push_back(TimedRender(direct, picture, outW, outH, ok, &cpu));
            d.cpu.push_back(cpu);
            if (!ok) return 1;
            c.ms.push_back(TimedRender(cached, picture, outW, outH, ok, &cpu));
            c.cpu.push_back(cpu);
            if (!ok || !cached.LastRenderCached()) return 1;
        }
        std::printf("%s, %d renders each %dx%d -> %dx%d, alternating:\n", names[view], count, w, h, outW, outH);
        std::printf("  direct: median %.1f ms, mean %.1f ms per render; CPU time median %.1f ms\n", d.Median(),
                    d.Mean(), d.MedianCpu());
        std::printf("  cached: median %.1f ms, mean %.1f ms per render; CPU time median %.1f ms"
                    " (map built in a render of %.1f ms)\n",
                    c.Median(), c.Mean(), c.MedianCpu(), build);
        const bool same = direct.ExportBuffer().size() == cached.ExportBuffer().size();
        int worst = 0;
        size_t aboveOne = 0;
        for (size_t i = 0; same && i < direct.ExportBuffer().size(); ++i) {
            const int diff = std::abs(int(direct.ExportBuffer()[i]) - int(cached.ExportBuffer()[i]));
            worst = std::max(worst, diff);
            aboveOne += diff > 1;
        }
        std::printf("  last pictures: max channel difference %d, %zu channels above 1\n", worst, aboveOne);
    }
    return 0;
}
