// The drive scene and drive sound of corvid-mkcard, read back from the card
// the way the viewer reads them: the pictures decoded by the ffmpeg program
// and looked at through the viewer's own sphere mesh and default camera, the
// sound taken from the frame chunks.
#include "CardImage.h"
#include "FrameMark.h"
#include "RecordingWalk.h"

#include "playback/SphereCamera.h"
#include "playback/SphereMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace mkcardtest;

namespace {

constexpr int kW = 1280, kH = 640;   // resolution code 19

// A level drive at a steady speed along the street; three frames.
const char* kLevelDrive = R"({"model": 30, "continuous": {"recordings": [
  {"start": "2024-05-01 10:00:00", "segments": [3], "rate": 5, "keyInterval": 3, "resolution": 19,
   "scene": "drive", "sound": false,
   "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90, "acc": [0, 0, 1000]}]}]}})";

struct Picture {
    std::vector<uint8_t> y, u, v;
    uint8_t Y(int x, int yy) const { return y[static_cast<size_t>(yy) * kW + x]; }
    uint8_t U(int x, int yy) const { return u[static_cast<size_t>(yy / 2) * (kW / 2) + x / 2]; }
};

// Decodes the recording's access units with the ffmpeg program (full-range 4:2:0).
std::vector<Picture> DecodeWithFfmpeg(const TempDir& dir, const WalkedRecording& r)
{
    {
        std::ofstream es(dir / "rec.h264", std::ios::binary);
        for (const WalkedFrame& f : r.frames)
            es.write(reinterpret_cast<const char*>(f.accessUnit.data()), static_cast<long>(f.accessUnit.size()));
    }
    std::string out;
    EXPECT_EQ(RunShell("ffmpeg -nostdin -v error -f h264 -i '" + (dir / "rec.h264").string() +
                           "' -f rawvideo -pix_fmt yuvj420p -y '" + (dir / "rec.yuv").string() + "' 2>&1",
                       &out),
              0);
    EXPECT_EQ(out, "");
    std::vector<Picture> pictures;
    std::ifstream in(dir / "rec.yuv", std::ios::binary);
    for (;;) {
        Picture p;
        p.y.resize(static_cast<size_t>(kW) * kH);
        p.u.resize(p.y.size() / 4);
        p.v.resize(p.y.size() / 4);
        if (!in.read(reinterpret_cast<char*>(p.y.data()), static_cast<long>(p.y.size())) ||
            !in.read(reinterpret_cast<char*>(p.u.data()), static_cast<long>(p.u.size())) ||
            !in.read(reinterpret_cast<char*>(p.v.data()), static_cast<long>(p.v.size())))
            break;
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// The picture position (pixels) that the viewer's default view shows `degrees`
// above the middle of the view (negative: below): the camera's ray through
// that point meets the unit sphere, and the nearest vertex of the left body
// of the sphere mesh gives its texture coordinates.
void PictureAtViewAngle(float degrees, double& px, double& py)
{
    corvid::CSphereCamera camera;
    camera.uScale = float(kH) / float(kW);
    camera.ResetCamera();
    camera.UpdateView();
    const corvid::Vec3 eye = corvid::BasisRow(camera.basis, 3);
    const corvid::Vec3 up = corvid::BasisRow(camera.basis, 1), look = corvid::BasisRow(camera.basis, 2);
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    const corvid::Vec3 dir = corvid::Normalise(corvid::Add(corvid::Scale(look, std::cos(a)), corvid::Scale(up, std::sin(a))));
    // |eye + t dir| = 1, the far root.
    const float b = corvid::Dot(eye, dir), c = corvid::Dot(eye, eye) - 1.0f;
    const float t = -b + std::sqrt(b * b - c);
    const corvid::Vec3 onSphere = corvid::Add(eye, corvid::Scale(dir, t));
    float best = 1e9f;
    for (int ring = 0; ring < corvid::kMeshRingSteps; ++ring) {
        for (int n = 0; n < corvid::kRingPoints; ++n) {
            const corvid::BodyVertex v = corvid::MeshPoint(corvid::SphereHalf::Left, ring, n, camera.uScale, 1.0f, false);
            const float dx = v.x - onSphere.x, dy = v.y - onSphere.y, dz = v.z - onSphere.z;
            const float d = dx * dx + dy * dy + dz * dz;
            if (d < best) {
                best = d;
                px = v.u * kW;
                py = v.v * kH;
            }
        }
    }
}

struct Means {
    double y = 0, u = 0;
    long n = 0;
};

}  // namespace

// Seen through the default view, the front camera's picture has the sky up
// and the ground down: everything on the view's upper side of the horizon
// is brighter and bluer than on its lower side.
TEST(DriveScene, DefaultViewShowsSkyAboveAndGroundBelowTheHorizon)
{
    TempDir dir;
    std::string messages;
    ASSERT_EQ(BuildImage(dir, kLevelDrive, "card.img", &messages), 0) << messages;
    Image img(dir / "card.img");
    const Areas a = ReadAreas(img.Read(ReadPartition2(img).start));
    const WalkedRecording r = WalkRecording(img, a.contStart, 1);
    ASSERT_EQ(r.frames.size(), 3u);
    const std::vector<Picture> pictures = DecodeWithFfmpeg(dir, r);
    ASSERT_EQ(pictures.size(), 3u);

    // The view's up and down directions in the picture, from the viewer's mesh and camera.
    double cx = 0, cy = 0, upX = 0, upY = 0, downX = 0, downY = 0;
    PictureAtViewAngle(0.0f, cx, cy);
    PictureAtViewAngle(20.0f, upX, upY);
    PictureAtViewAngle(-20.0f, downX, downY);
    const double ux = upX - cx, uy = upY - cy;
    const double len = std::hypot(ux, uy);
    ASSERT_GT(len, 50.0);
    EXPECT_NEAR(std::hypot(downX - cx, downY - cy), len, 3.0);   // symmetric about the view's centre

    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        const Picture& p = pictures[i];
        EXPECT_EQ(corvid::mkcard::DecodeFrameMark(p.y.data(), kW, kH, kW), static_cast<long>(i));
        // The disc within twice the 20° points' distance of the centre, less a band along the horizon.
        Means above, below;
        const double reach = 2.0 * len;
        for (int yy = 0; yy < kH; yy += 2) {
            for (int xx = 0; xx < kW / 2; xx += 2) {
                const double dx = xx - cx, dy = yy - cy;
                if (dx * dx + dy * dy > reach * reach)
                    continue;
                const double along = (dx * ux + dy * uy) / len;   // towards the view's up
                if (std::fabs(along) < 0.15 * len)
                    continue;
                Means& m = along > 0 ? above : below;
                m.y += p.Y(xx, yy);
                m.u += p.U(xx, yy);
                ++m.n;
            }
        }
        ASSERT_GT(above.n, 1000);
        ASSERT_GT(below.n, 1000);
        const double yAbove = above.y / above.n, yBelow = below.y / below.n;
        const double uAbove = above.u / above.n, uBelow = below.u / below.n;
        EXPECT_GT(yAbove, yBelow + 20.0) << "above " << yAbove << ", below " << yBelow;
        EXPECT_GT(uAbove, uBelow + 8.0) << "blue difference above " << uAbove << ", below " << uBelow;
        // Straight up in the view is sky, clearly blue (or a white cloud, clearly bright).
        const int sx = static_cast<int>(std::lround(cx + 1.5 * ux)), sy = static_cast<int>(std::lround(cy + 1.5 * uy));
        EXPECT_TRUE(p.U(sx, sy) > 140 || p.Y(sx, sy) > 200) << int(p.Y(sx, sy)) << "/" << int(p.U(sx, sy));
    }
}

// Moving along the street changes the picture; standing still does not.
TEST(DriveScene, PicturesMoveWithTheSpeed)
{
    for (double speed : {0.0, 36.0}) {
        SCOPED_TRACE(speed);
        TempDir dir;
        std::string scenario = kLevelDrive;
        const std::string from = "\"speed\": 30";
        scenario.replace(scenario.find(from), from.size(), "\"speed\": " + std::to_string(speed));
        ASSERT_EQ(BuildImage(dir, scenario, "card.img"), 0);
        Image img(dir / "card.img");
        const Areas a = ReadAreas(img.Read(ReadPartition2(img).start));
        const std::vector<Picture> p = DecodeWithFfmpeg(dir, WalkRecording(img, a.contStart, 1));
        ASSERT_EQ(p.size(), 3u);
        // Mean difference between consecutive pictures above the mark strip.
        const int rows = kH - corvid::mkcard::FrameMarkStripHeight(kH);
        long diff = 0;
        for (size_t i = 0; i < static_cast<size_t>(kW) * rows; ++i)
            diff += std::abs(int(p[2].y[i]) - int(p[1].y[i]));
        const double mean = double(diff) / (double(kW) * rows);
        if (speed == 0.0)
            EXPECT_LT(mean, 1.0);
        else
            EXPECT_GT(mean, 4.0);   // 2 m of street per frame
    }
}

namespace {

// The recording's sound, all frames joined.
std::vector<uint8_t> SoundOf(const std::string& scenario)
{
    TempDir dir;
    std::string messages;
    EXPECT_EQ(BuildImage(dir, scenario, "card.img", &messages), 0) << messages;
    Image img(dir / "card.img");
    const Areas a = ReadAreas(img.Read(ReadPartition2(img).start));
    std::vector<uint8_t> pcm;
    for (const WalkedFrame& f : WalkRecording(img, a.contStart, 1).frames)
        pcm.insert(pcm.end(), f.pcm.begin(), f.pcm.end());
    return pcm;
}

std::string SoundScenario(double speed, bool engine, const std::string& beeps)
{
    return std::string(R"({"model": 30, "continuous": {"recordings": [
      {"start": "2024-05-01 10:00:00", "segments": [60], "rate": 30, "keyInterval": 30, "resolution": 1,
       "scene": "drive", "sampleRate": 8000, "toneHz": 1000, "beeps": )") + beeps +
           ", \"engine\": " + (engine ? "true" : "false") +
           R"(, "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": )" + std::to_string(speed) +
           R"(, "heading": 0, "acc": [0, 0, 1000]}]}]}})";
}

// The fundamental period (in samples) between minLag and maxLag: the first
// peak of the autocorrelation that comes close to the strongest one (its
// multiples correlate as well).
int FundamentalPeriod(const std::vector<uint8_t>& pcm, size_t from, size_t count, int minLag, int maxLag)
{
    std::vector<double> r(static_cast<size_t>(maxLag) + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
        for (size_t i = from; i < from + count; ++i)
            r[static_cast<size_t>(lag)] += (pcm[i] - 128.0) * (pcm[i + static_cast<size_t>(lag)] - 128.0);
    const double strongest = *std::max_element(r.begin() + minLag, r.begin() + maxLag + 1);
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[lag] >= 0.8 * strongest && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
            return lag;
    return 0;
}

}  // namespace

// With the engine off and the car standing, only the beeps are heard: two
// short ones from the given second, of the recording's tone.
TEST(DriveSound, ParkedCarIsSilentButForTheBeeps)
{
    const std::vector<uint8_t> pcm = SoundOf(SoundScenario(0, false, "[0.5]"));
    ASSERT_EQ(pcm.size(), 16000u);   // two seconds at 8000 Hz
    const size_t beep = 4000;        // 0.5 s
    size_t loud = 0;
    int crossings = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const bool inBeeps = i >= beep && i < beep + 0.32 * 8000;
        if (!inBeeps) {
            ASSERT_EQ(pcm[i], 0x80) << "sample " << i;
        } else {
            loud += pcm[i] != 0x80;
            if (i > beep && pcm[i - 1] < 128 && pcm[i] >= 128) ++crossings;
        }
    }
    EXPECT_GT(loud, 0.2 * 8000);   // 0.24 s of beeping
    // 1000 Hz for 0.24 s.
    EXPECT_NEAR(crossings, 240, 12);
}

// The engine hum rises with the speed: its period at 40 km/h is well below the idling one.
TEST(DriveSound, EnginePitchFollowsTheSpeed)
{
    const std::vector<uint8_t> idle = SoundOf(SoundScenario(0, true, "[]"));
    const std::vector<uint8_t> driving = SoundOf(SoundScenario(40, true, "[]"));
    ASSERT_EQ(idle.size(), 16000u);
    ASSERT_EQ(driving.size(), 16000u);
    // Engine firing frequencies from 20 Hz (400 samples) to 200 Hz (40 samples).
    const int idlePeriod = FundamentalPeriod(idle, 1000, 8000, 40, 400);
    const int drivingPeriod = FundamentalPeriod(driving, 1000, 8000, 40, 400);
    EXPECT_GT(idlePeriod, 1.8 * drivingPeriod) << idlePeriod << " vs " << drivingPeriod;
    // Both hum: not silence.
    EXPECT_NE(std::count(idle.begin(), idle.end(), uint8_t{0x80}), static_cast<long>(idle.size()));
}

TEST(DriveScene, ScenarioRejectsAnUnknownSceneAndBadBeeps)
{
    for (const char* bad : {R"("scene": "city")", R"("beeps": 3)", R"("beeps": [-1])", R"("engine": 1)", R"("crf": 60)"}) {
        SCOPED_TRACE(bad);
        TempDir dir;
        const std::string scenario = std::string(R"({"continuous": {"recordings": [{"segments": [2], )") + bad + "}]}}";
        std::string messages;
        EXPECT_EQ(BuildImage(dir, scenario, "card.img", &messages), 1);
        EXPECT_NE(messages.find("corvid-mkcard"), std::string::npos) << messages;
    }
}
