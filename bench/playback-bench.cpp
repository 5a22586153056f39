// The player on a card's first continuous recording, without a window: plays it at
// x1 for a number of seconds with the sound device SDL offers (SDL_AUDIODRIVER), and
// prints pictures made per second, sound ticks and lost ticks, the picture-to-sound
// offset (median and 95th percentile of the picture's frame time minus the sound's clock), then
// the latency of 30 steps back (stop, random access to the frame before, picture
// ready) as median and worst. Beside each, the process's CPU time (user + system,
// getrusage) per picture: the machine is shared, and CPU time is what other work
// running at the same time disturbs least.
// Usage: playback-bench CARD.img SECONDS
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <sys/resource.h>

#include "BenchSession.h"
#include "jobs/SphereFrameRenderer.h"
#include "playback/PlayMode.h"
#include "playback/PlaybackStats.h"
#include "playback/Player.h"
#include "playback/SdlSoundSink.h"

using namespace corvid;
using Clock = std::chrono::steady_clock;

// User + system CPU seconds of the whole process so far.
static double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: playback-bench CARD.img SECONDS\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    CViewerSession session;
    if (!bench::OpenFirstRecording(session, argv[1])) {
        std::fprintf(stderr, "playback-bench: the card's first continuous recording cannot be opened\n");
        return 1;
    }
    CSdlSoundSink sink;
    CPlayer player(session, &sink);
    std::mutex mutex;
    std::condition_variable woken;
    uint64_t wakes = 0;
    player.wake = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++wakes;
        woken.notify_all();
    };
    // Takes snapshots as the window would until `until` or `done`.
    auto follow = [&](Clock::time_point until, auto&& onSnapshot) {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                woken.wait_until(lock, until, [&] { return wakes != seen; });
                seen = wakes;
            }
            if (Clock::now() >= until)
                return false;
            if (onSnapshot(player.TakeSnapshot()))
                return true;
        }
    };
    const RecordingParams& p = session.params;
    PlaybackRecording recording;
    recording.kind = kKindContinuous;
    recording.frameCount = p.frameCount;
    recording.framesPerSecond = p.framesPerSecond;
    recording.secondsPerStep = p.secondsPerStep;
    recording.hasSound = session.video.HasSound() != 0;
    recording.model = 30;
    player.SetVolumeState(58, false);
    if (!player.Attach(recording)) {
        std::fprintf(stderr, "playback-bench: frame 0 cannot be shown\n");
        return 1;
    }
    const PlaybackSnapshot first = player.TakeSnapshot();
    std::printf("recording: %u frames, %u per second, %ux%u, sound %s (device %s)\n", p.frameCount,
                p.framesPerSecond, p.pictureWidth, p.pictureHeight, recording.hasSound ? "yes" : "no",
                first.soundReady ? "open" : "none: paced by the timer");

    // Play at x1.
    player.Post({350, 0, 0});
    std::vector<double> offsets;
    uint64_t pictures = 0, lastSerial = first.pictureSerial;
    uint32_t firstFrame = UINT32_MAX, lastFrame = 0;
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    follow(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
           [&](const PlaybackSnapshot& s) {
               if (s.pictureSerial != lastSerial) {
                   lastSerial = s.pictureSerial;
                   ++pictures;
                   firstFrame = std::min(firstFrame, s.frame);
                   lastFrame = std::max(lastFrame, s.frame);
                   if (s.audioClockFrame >= 0 && s.framesPerSecond) {
                       const double since = std::chrono::duration<double>(Clock::now() - s.madeAt).count();
                       offsets.push_back((s.frame - (s.audioClockFrame + since * s.framesPerSecond)) *
                                         1000.0 / s.framesPerSecond);
                   }
               }
               return s.mode == kPlayStopped && s.frame + 1 >= s.frameCount;
           });
    const double played = std::chrono::duration<double>(Clock::now() - start).count();
    const double playCpu = CpuSeconds() - cpuStart;
    const PlaybackStats stats = player.Stats();
    std::printf("x1 for %.1f s: %lu pictures = %.2f pictures/s (frames %u..%u), sound ticks %lu, lost %lu\n", played,
                (unsigned long)pictures, pictures / played, firstFrame, lastFrame, (unsigned long)stats.ticks,
                (unsigned long)stats.ticksLost);
    std::printf("PLAY_PPS %.3f\n", pictures / played);
    std::printf("CPU while playing x1: %.2f s user+system = %.2f ms per picture made (%.0f%% of one core)\n", playCpu,
                pictures ? playCpu * 1000.0 / double(pictures) : 0.0, playCpu * 100.0 / played);
    std::printf("A/V offset (picture - sound): median %.1f ms, p95 %.1f ms over %zu pictures\n", MedianAbs(offsets),
                Percentile95Abs(offsets), offsets.size());

    // Steps back from the middle of the recording.
    player.Post({356, 0, 0});
    player.Post({kPlayerJump, p.frameCount / 2 + 31, 0});
    follow(Clock::now() + std::chrono::seconds(5), [&](const PlaybackSnapshot& s) {
        lastSerial = s.pictureSerial;
        return s.frame == p.frameCount / 2 + 31 && s.mode == kPlayStopped;
    });
    std::vector<double> latencies;
    const double stepCpuStart = CpuSeconds();
    for (uint32_t i = 1; i <= 30; ++i) {
        const uint32_t target = p.frameCount / 2 + 31 - i;
        const auto t0 = Clock::now();
        player.Post({354, 0, 0});
        const bool ok = follow(t0 + std::chrono::seconds(5), [&](const PlaybackSnapshot& s) {
            return s.frame == target && s.pictureSerial != lastSerial;
        });
        if (!ok) {
            std::fprintf(stderr, "playback-bench: step back to %u did not arrive\n", target);
            return 1;
        }
        lastSerial = player.TakeSnapshot().pictureSerial;
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double stepCpu = CpuSeconds() - stepCpuStart;
    std::sort(latencies.begin(), latencies.end());
    std::printf("step back (stop, random access, picture ready): median %.1f ms, worst %.1f ms over %zu steps; "
                "CPU %.1f ms per step\n",
                MedianAbs(latencies), latencies.back(), latencies.size(), stepCpu * 1000.0 / double(latencies.size()));
    // The picture view's two ways of drawing, on the last picture shown.
    const PlaybackSnapshot last = player.TakeSnapshot();
    player.Detach();
    if (!last.picture) return 0;
    std::vector<uint8_t> bgr;
    if (!last.picture->ToBgr(bgr)) return 0;
    const BgrPicture picture{bgr.data(), last.picture->Width(), last.picture->Height(), last.picture->Width() * 3};
    CSphereRenderer renderer;
    if (!renderer.Create(picture.width, picture.height)) {
        std::printf("view: no OpenGL (%s)\n", renderer.Error().c_str());
        return 0;
    }
    renderer.SetViewCacheEnabled(false);
    CSphereFrameRenderer sampler(renderer);
    auto timeIt = [&](auto&& draw) {
        std::vector<double> ms;
        for (int i = 0; i < 31; ++i) {
            const auto t0 = Clock::now();
            if (draw() != kDone) return -1.0;
            if (i > 0) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        return MedianAbs(ms);
    };
    const double gl = timeIt([&] { return renderer.RenderToMemory(picture, 1000, 480); });
    const double cpu = timeIt([&] { return sampler.RenderToMemory(picture, 1000, 480, {}); });
    // As the window samples the player's pictures: straight from the decoder's planes.
    std::vector<uint8_t> view(size_t(1000) * 480 * 4);
    const double planes = last.picture->HasPlanes() ? timeIt([&] {
        return sampler.SampleInto(last.picture->Planes(), 1000, 480, view.data());
    }) : -1.0;
    std::printf("view 1000x480 per picture (median of 30): OpenGL draw %.2f ms, sampled through the view's map "
                "%.2f ms from BGR24, %.2f ms from the planes\n", gl, cpu, planes);
    return 0;
}
