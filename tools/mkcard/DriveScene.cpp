#include "DriveScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace corvid::mkcard {

namespace {

constexpr int kCloudSize = 256;          // cloud map cells (a power of two)
constexpr float kCloudCell = 40.0f;      // metres per cell on the cloud layer
constexpr float kCloudHeight = 1500.0f;  // metres above the camera
constexpr float kEyeHeight = 1.3f;       // camera above the road
constexpr double kWrap = 1200.0;         // every pattern along the street repeats after this many metres
constexpr float kMaxTheta = 97.0f * std::numbers::pi_v<float> / 180.0f;  // edge of the image circle

// Street across the car (x, metres, right positive; the car keeps to the left lane).
constexpr float kLeftKerb = -2.0f, kRightKerb = 5.5f;      // road between the kerbs
constexpr float kLeftFront = -6.5f, kRightFront = 9.5f;    // building fronts
constexpr float kLeftPosts = -2.4f, kRightPosts = 5.9f;    // lamp posts
constexpr float kPostSpacing = 25.0f, kPostWidth = 0.22f, kPostHeight = 6.5f;
constexpr float kBuildingLength = 16.0f;
constexpr float kTallest = 7.0f + 31.0f;   // the highest roof
constexpr float kCrossingSpacing = 150.0f;

struct Yuv {
    float y, u, v;
};

Yuv Mix(const Yuv& a, const Yuv& b, float f) {
    return {a.y + (b.y - a.y) * f, a.u + (b.u - a.u) * f, a.v + (b.v - a.v) * f};
}

uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

int Floor(float x) {
    const int i = static_cast<int>(x);
    return i - (x < static_cast<float>(i) ? 1 : 0);
}

float Frac(float x) { return x - static_cast<float>(Floor(x)); }

uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Full-range YCbCr of an sRGB colour.
constexpr Yuv FromRgb(float r, float g, float b) {
    return {0.299f * r + 0.587f * g + 0.114f * b, 128.0f - 0.168736f * r - 0.331264f * g + 0.5f * b,
            128.0f + 0.5f * r - 0.418688f * g - 0.081312f * b};
}

constexpr Yuv kHorizonSky = FromRgb(200, 220, 240);
constexpr Yuv kZenithSky = FromRgb(90, 140, 215);
constexpr Yuv kCloud = FromRgb(245, 245, 248);
constexpr Yuv kAsphalt = FromRgb(88, 90, 94);
constexpr Yuv kLine = FromRgb(225, 225, 220);
constexpr Yuv kSidewalk = FromRgb(165, 160, 150);
constexpr Yuv kKerb = FromRgb(195, 195, 190);
constexpr Yuv kPost = FromRgb(70, 72, 78);
constexpr Yuv kYard = FromRgb(110, 115, 100);
constexpr Yuv kGlass = FromRgb(70, 90, 120);
constexpr Yuv kFacades[8] = {FromRgb(200, 190, 170), FromRgb(160, 160, 165), FromRgb(180, 120, 95),
                             FromRgb(220, 215, 205), FromRgb(130, 135, 150), FromRgb(190, 170, 130),
                             FromRgb(150, 110, 90),  FromRgb(205, 205, 210)};
constexpr Yuv kSigns[4] = {FromRgb(210, 40, 40), FromRgb(40, 120, 200), FromRgb(240, 190, 40),
                           FromRgb(40, 160, 80)};

struct Frame {
    float cosH, sinH;    // heading, for the clouds
    const float* clouds;
};

Yuv Sky(float dx, float dy, float dz, const Frame& f) {
    const float e = std::max(dy, 0.0f);
    Yuv c = Mix(kHorizonSky, kZenithSky, std::sqrt(e));
    if (dy > 0.02f) {
        // Where the ray meets the cloud layer, turned by the heading.
        const float s = kCloudHeight / dy;
        const float east = (dx * f.cosH + dz * f.sinH) * s, north = (dz * f.cosH - dx * f.sinH) * s;
        const int i = Floor(east / kCloudCell) & (kCloudSize - 1), j = Floor(north / kCloudCell) & (kCloudSize - 1);
        const float cover = f.clouds[j * kCloudSize + i] * std::min(1.0f, (dy - 0.02f) * 8.0f);
        c = Mix(c, kCloud, cover);
    }
    return c;
}

// The road at (x, z); detail 1 shows every mark, 0 fades the fine ones out.
Yuv Ground(float x, float z, float detail) {
    Yuv c;
    if (x > kLeftKerb && x < kRightKerb) {
        c = kAsphalt;
        const float zc = Frac(z * (1.0f / kCrossingSpacing)) * kCrossingSpacing;
        bool mark = std::fabs(x + 1.85f) < 0.075f || std::fabs(x - 5.35f) < 0.075f ||
                    (std::fabs(x - 1.75f) < 0.075f && Frac(z * 0.125f) < 0.5f);
        mark = mark || (zc > 3.0f && zc < 7.0f && Frac(x * (1.0f / 1.1f)) < 0.5f);    // pedestrian crossing
        mark = mark || (zc > 1.5f && zc < 1.95f && x < 1.75f);                // stop line
        if (mark) c = Mix(c, kLine, 0.35f + 0.65f * detail);
        // Patches of newer asphalt.
        if (Frac(z * (1.0f / 37.0f) + x * (1.0f / 13.0f)) < 0.3f) c.y -= 6.0f;
    } else if (x > kLeftFront && x < kRightFront) {
        c = kSidewalk;
        if (std::fabs(x - kLeftKerb) < 0.15f || std::fabs(x - kRightKerb) < 0.15f) c = kKerb;
        else if (Frac(z) < 0.05f || Frac(x) < 0.05f) c.y -= 30.0f * detail;
    } else {
        c = kYard;
    }
    return c;
}

// The building front at height y, at z along the street; false where there is none (a side street or above the roof).
bool Facade(float y, float z, uint32_t side, Yuv& c) {
    // Buildings repeat with the street's patterns.
    constexpr int kCount = static_cast<int>(kWrap / kBuildingLength);
    int b = Floor(z * (1.0f / kBuildingLength)) % kCount;
    if (b < 0) b += kCount;
    const uint32_t h = Hash(static_cast<uint32_t>(b) * 2u + side);
    if ((h & 7u) == 0) return false;  // side street
    const float top = kTallest - static_cast<float>((h >> 3) & 31u);
    if (y > top) return false;
    c = kFacades[(h >> 8) & 7u];
    const float along = Frac(z * (1.0f / kBuildingLength)) * kBuildingLength;
    if (along < 0.25f || along > kBuildingLength - 0.25f) {
        c.y -= 35.0f;
    } else if (y < 3.2f) {
        // Shop front with a sign above it.
        if (y > 2.6f) c = kSigns[(h >> 12) & 3u];
        else if (y > 0.3f && Frac(z * 0.25f) > 0.15f) c = kGlass;
    } else if (y < top - 0.6f) {
        const float storey = Frac(y * (1.0f / 3.2f)), bay = Frac(z * 0.5f);
        if (storey > 0.3f && storey < 0.78f && bay > 0.2f && bay < 0.8f) c = kGlass;
    } else {
        c.y -= 15.0f;  // parapet
    }
    return true;
}

constexpr float kNone = 1e30f;

// Haze: far things fade towards the sky at the horizon.
uint8_t HazeAt(float t) { return static_cast<uint8_t>(std::lround(std::min(0.7f, t / 500.0f) * 255.0f)); }
Yuv Hazed(const Yuv& c, uint8_t haze) { return Mix(c, kHorizonSky, haze * (1.0f / 255.0f)); }

}  // namespace

namespace {

// Traces the ray; false when it passes above every roof and post and shows the sky only.
bool Trace(float dx, float dy, float dz, const Frame& f, DriveScene::Hit& h) {
    h = DriveScene::Hit{};
    float groundT = kNone, frontT = kNone, postT = kNone;
    if (dy < -1e-4f) {
        groundT = kEyeHeight / -dy;
        h.flags |= DriveScene::Hit::kGround;
        h.groundX = groundT * dx;
        h.groundZ = groundT * dz;
        h.groundHaze = HazeAt(groundT);
        // Fine marks fade out with distance, where they would only flicker.
        h.detail = static_cast<uint8_t>(std::lround(std::clamp(1.0f - (groundT - 20.0f) / 60.0f, 0.0f, 1.0f) * 255.0f));
    }
    if (std::fabs(dx) > 1e-4f) {
        const bool right = dx > 0;
        if (right) h.flags |= DriveScene::Hit::kRight;
        const float tw = (right ? kRightFront : kLeftFront) / dx;
        if (tw < groundT) {
            frontT = tw;
            h.flags |= DriveScene::Hit::kFront;
            h.frontY = kEyeHeight + tw * dy;
            h.frontZ = tw * dz;
            h.frontHaze = HazeAt(tw);
        }
        const float tp = (right ? kRightPosts : kLeftPosts) / dx;
        const float y = kEyeHeight + tp * dy;
        if (y > 0.0f && y < kPostHeight) {
            postT = tp;
            h.flags |= DriveScene::Hit::kPost;
            h.postZ = tp * dz;
            h.postHaze = HazeAt(tp);
        }
    }
    // A ray that goes down always meets the road or a building front first.
    if (dy > -1e-4f) {
        const Yuv sky = Sky(dx, dy, dz, f);
        h.sky[0] = Byte(sky.y);
        h.sky[1] = Byte(sky.u);
        h.sky[2] = Byte(sky.v);
    }
    return !(groundT == kNone && postT == kNone && (frontT == kNone || h.frontY > kTallest));
}

// The colour of a traced ray after `d` metres of street.
Yuv Shade(const DriveScene::Hit& h, float d) {
    using Hit = DriveScene::Hit;
    if ((h.flags & Hit::kPost) && Frac((h.postZ + d) * (1.0f / kPostSpacing)) < kPostWidth / kPostSpacing)
        return Hazed(kPost, h.postHaze);
    if (h.flags & Hit::kFront) {
        Yuv c;
        if (Facade(h.frontY, h.frontZ + d, (h.flags & Hit::kRight) ? 1u : 0u, c)) return Hazed(c, h.frontHaze);
        if (h.flags & Hit::kGround) return Hazed(kYard, h.groundHaze);   // through a side street
    } else if ((h.flags & Hit::kGround) && h.groundX > kLeftFront && h.groundX < kRightFront) {
        return Hazed(Ground(h.groundX, h.groundZ + d, h.detail * (1.0f / 255.0f)), h.groundHaze);
    }
    return {static_cast<float>(h.sky[0]), static_cast<float>(h.sky[1]), static_cast<float>(h.sky[2])};
}

}  // namespace

DriveScene::DriveScene(int width, int height) : width_(width), height_(height)
{
    r90_ = (2 * height == width ? 0.445 : 0.463) * height;
    const int cw = width / 2, ch = height / 2;
    for (int row = 0; row < ch; ++row) {
        const double py = 2.0 * row + 1.0 - height / 2.0;
        for (int x = 0; x < cw; ++x) {
            const int eye = x < cw / 2 ? 0 : 1;
            const double px = 2.0 * x + 1.0 - width * (eye == 0 ? 0.25 : 0.75);
            const double rho = std::hypot(px, py);
            const double theta = rho / r90_ * std::numbers::pi / 2.0;
            if (theta > kMaxTheta) continue;
            // Left in the picture is up in the view, up in the picture is right.
            const double side = rho > 0 ? std::sin(theta) / rho : 0.0;
            const double up = -px * side, right = -py * side, forward = std::cos(theta);
            const double m = eye == 0 ? 1.0 : -1.0;   // the rear camera looks back
            pixels_.push_back(static_cast<uint32_t>(row * cw + x));
            rays_.push_back(static_cast<float>(m * right));
            rays_.push_back(static_cast<float>(up));
            rays_.push_back(static_cast<float>(m * forward));
        }
    }
    // Clouds: smoothed random cover, thresholded into soft-edged patches.
    std::vector<float> noise(static_cast<size_t>(kCloudSize) * kCloudSize);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<float>(Hash(static_cast<uint32_t>(i) + 77u) & 0xFFFF) / 65535.0f;
    clouds_.assign(noise.size(), 0.0f);
    for (int octave = 0; octave < 3; ++octave) {
        const int cell = 32 >> octave;
        const float weight = 0.5f / static_cast<float>(1 << octave);
        for (int j = 0; j < kCloudSize; ++j) {
            for (int i = 0; i < kCloudSize; ++i) {
                const float fx = static_cast<float>(i % cell) / cell, fy = static_cast<float>(j % cell) / cell;
                const int x0 = i / cell * cell, y0 = j / cell * cell;
                auto at = [&](int x, int y) {
                    return noise[static_cast<size_t>(y & (kCloudSize - 1)) * kCloudSize + (x & (kCloudSize - 1))];
                };
                const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
                const float top = at(x0, y0) + (at(x0 + cell, y0) - at(x0, y0)) * sx;
                const float bottom = at(x0, y0 + cell) + (at(x0 + cell, y0 + cell) - at(x0, y0 + cell)) * sx;
                clouds_[static_cast<size_t>(j) * kCloudSize + i] += weight * (top + (bottom - top) * sy);
            }
        }
    }
    for (float& c : clouds_) c = std::clamp((c - 0.48f) * 4.0f, 0.0f, 0.9f);
}

bool DriveScene::Trace(const DrivePose& pose) const
{
    // The lean and the heading move in small steps, so that the sky and the
    // traced rays stay the same from one picture to the next most of the time
    // (which also lets the encoder skip the parts that did not change).
    const int roll = static_cast<int>(std::lround(pose.roll / kLeanStep));
    const int pitch = static_cast<int>(std::lround(pose.pitch / kLeanStep));
    const int heading = static_cast<int>(std::lround(pose.heading / kHeadingStep));
    if (traced_ && roll == roll_ && pitch == pitch_ && heading == heading_) return false;
    traced_ = true;
    roll_ = roll;
    pitch_ = pitch;
    heading_ = heading;
    // Roll about the forward axis (right side down), then pitch about the
    // right axis (nose down).
    const float cr = static_cast<float>(std::cos(roll * kLeanStep)), sr = static_cast<float>(std::sin(roll * kLeanStep));
    const float cp = static_cast<float>(std::cos(pitch * kLeanStep)), sp = static_cast<float>(std::sin(pitch * kLeanStep));
    Frame f;
    f.cosH = static_cast<float>(std::cos(heading * kHeadingStep));
    f.sinH = static_cast<float>(std::sin(heading * kHeadingStep));
    f.clouds = clouds_.data();
    const size_t chroma = static_cast<size_t>(width_ / 2) * (height_ / 2);
    y_.assign(chroma, 12);
    u_.assign(chroma, 128);
    v_.assign(chroma, 128);
    street_[0].clear();
    street_[1].clear();
    const uint32_t half = static_cast<uint32_t>(width_ / 4);   // chroma columns of the front circle's half
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const float* r = rays_.data() + i * 3;
        const float rx = r[0] * cr + r[1] * sr, ry = -r[0] * sr + r[1] * cr, rz = r[2];
        Hit h;
        const bool street = mkcard::Trace(rx, ry * cp - rz * sp, ry * sp + rz * cp, f, h);
        h.pixel = pixels_[i];
        y_[h.pixel] = h.sky[0];
        u_[h.pixel] = h.sky[1];
        v_[h.pixel] = h.sky[2];
        if (street) street_[h.pixel % static_cast<uint32_t>(width_ / 2) < half ? 0 : 1].push_back(h);
    }
    return true;
}

void DriveScene::Paint(const DrivePose& pose, const PicturePlanes& p, bool rear) const
{
    // After a new trace the rear circle holds only sky: it is painted in any case.
    rear = Trace(pose) || rear;
    const float d = static_cast<float>(std::fmod(pose.distance, kWrap));
    const int cw = width_ / 2, ch = height_ / 2;
    // Two threads, each on one half of the rays and then of the rows.
    auto part = [&](int k) {
        for (int camera = 0; camera < (rear ? 2 : 1); ++camera) {
            const std::vector<Hit>& street = street_[camera];
            const size_t from = street.size() * k / 2, to = street.size() * (k + 1) / 2;
            for (size_t i = from; i < to; ++i) {
                const Hit& h = street[i];
                const Yuv c = Shade(h, d);
                y_[h.pixel] = Byte(c.y);
                u_[h.pixel] = Byte(c.u);
                v_[h.pixel] = Byte(c.v);
            }
        }
    };
    auto rows = [&](int k) {
        // Luma at chroma resolution, each value doubled both ways.
        for (int row = ch * k / 2; row < ch * (k + 1) / 2; ++row) {
            const uint8_t* src = y_.data() + static_cast<size_t>(row) * cw;
            uint8_t* y0 = p.y + static_cast<long>(2 * row) * p.yStride;
            for (int x = 0; x < cw; ++x) y0[2 * x] = y0[2 * x + 1] = src[x];
            std::memcpy(y0 + p.yStride, y0, static_cast<size_t>(width_));
            std::memcpy(p.u + static_cast<long>(row) * p.cStride, u_.data() + static_cast<size_t>(row) * cw,
                        static_cast<size_t>(cw));
            std::memcpy(p.v + static_cast<long>(row) * p.cStride, v_.data() + static_cast<size_t>(row) * cw,
                        static_cast<size_t>(cw));
        }
    };
    std::thread helper([&] { part(1); });
    part(0);
    helper.join();
    std::thread helper2([&] { rows(1); });
    rows(0);
    helper2.join();
}

}  // namespace corvid::mkcard
