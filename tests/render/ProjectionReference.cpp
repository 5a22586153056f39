#include "ProjectionReference.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace corvid::test {

namespace {

constexpr double kPi = std::numbers::pi;

struct D3 {
    double x, y, z;
};

D3 Row(const CSphereCamera& c, int row) {
    return {c.basis[row * 4], c.basis[row * 4 + 1], c.basis[row * 4 + 2]};
}

struct TexPoint {
    bool decided;
    double bgr[3];
};

// Colour of the pattern at texture coordinate (u, v), with clamping at the edges.
TexPoint Sample(const PatternPicture& p, double u, double v, double margin) {
    const double x = std::clamp(u * p.width, 0.0, double(p.width));
    const double y = std::clamp(v * p.height, 0.0, double(p.height));
    const double cw = double(p.width) / p.cellsX, ch = double(p.height) / p.cellsY;
    const int cx = std::min(int(x / cw), p.cellsX - 1), cy = std::min(int(y / ch), p.cellsY - 1);
    // Distance to the nearest inner cell border (the picture's own edges are clamped).
    double dx = std::min(cx > 0 ? x - cx * cw : 1e9, cx < p.cellsX - 1 ? (cx + 1) * cw - x : 1e9);
    double dy = std::min(cy > 0 ? y - cy * ch : 1e9, cy < p.cellsY - 1 ? (cy + 1) * ch - y : 1e9);
    TexPoint t{std::min(dx, dy) >= margin, {}};
    uint8_t c[3];
    CellColour(cx, cy, c);
    for (int i = 0; i < 3; ++i) t.bgr[i] = c[i];
    return t;
}

// Texture coordinate of a sphere point seen as part of one half. The left image
// circle is centred on +y, the right one on -y; the polar angle from that pole
// gives the radius, the azimuth about y the direction in the circle.
void HalfTexture(bool left, D3 p, const CSphereCamera& c, double& u, double& v, double& ring) {
    const double m = c.mirrored ? -1.0 : 1.0;
    const double cosTheta = left ? p.y : -p.y;
    const double theta = std::acos(std::clamp(cosTheta, -1.0, 1.0));
    // left:  x = -sin(phi) sin(theta) m, z = cos(phi) sin(theta)
    // right: x =  sin(phi) sin(theta) m, z = cos(phi) sin(theta)
    const double phi = std::atan2(left ? -p.x * m : p.x * m, p.z);
    const double k = c.uScale == 0.5f ? 0.445 : 0.463;
    const double r = theta / (kPi / 2) * k;
    u = (left ? 0.25 : 0.75) + r * std::cos(phi) * c.uScale;
    v = 0.5 + r * std::sin(phi) * c.vScale;
    ring = theta / (kPi / 2) * 255.0;
}

} // namespace

void CellColour(int cx, int cy, uint8_t out[3]) {
    out[0] = uint8_t(20 + 15 * cx);                  // blue by column
    out[1] = uint8_t(20 + 30 * cy);                  // green by row
    out[2] = uint8_t(((cx + cy) % 2) ? 220 : 40);    // red checkered
}

PatternPicture MakePattern(int width, int height) {
    PatternPicture p;
    p.width = width;
    p.height = height;
    p.bgr.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t c[3];
            CellColour(x * p.cellsX / width, y * p.cellsY / height, c);
            std::copy(c, c + 3, &p.bgr[(size_t(y) * width + x) * 3]);
        }
    return p;
}

Expected ExpectedPixel(const CSphereCamera& c, const PatternPicture& picture, int px, int py, int width,
                       int height, double margin) {
    Expected e;
    // The pixel's ray in the camera's frame: x right, y up, z ahead; the field of
    // view zoom * 45 degrees is vertical, the aspect 2.0833333 fixed.
    const double ndcX = 2.0 * (px + 0.5) / width - 1.0;
    const double ndcY = 1.0 - 2.0 * (py + 0.5) / height;
    const double tanHalf = std::tan(double(c.zoom) * kPi / 8.0);
    const double vx = ndcX * tanHalf * 2.0833333, vy = ndcY * tanHalf, vz = 1.0;
    const D3 right = Row(c, 0), up = Row(c, 1), look = Row(c, 2);
    D3 d{vx * right.x + vy * up.x + vz * look.x, vx * right.y + vy * up.y + vz * look.y,
         vx * right.z + vy * up.z + vz * look.z};
    D3 eye{c.position.x, c.position.y, c.position.z};
    // The sphere is rolled by `roll` about z: a sphere point (x, y) is seen at
    // (x cos - y sin, x sin + y cos). Undo it on the ray.
    const double cr = std::cos(double(c.roll)), sr = std::sin(double(c.roll));
    auto unroll = [&](D3 a) { return D3{a.x * cr + a.y * sr, -a.x * sr + a.y * cr, a.z}; };
    d = unroll(d);
    eye = unroll(eye);
    // Far meeting point with the unit sphere.
    const double a = d.x * d.x + d.y * d.y + d.z * d.z;
    const double b = eye.x * d.x + eye.y * d.y + eye.z * d.z;
    const double cc = eye.x * eye.x + eye.y * eye.y + eye.z * eye.z - 1.0;
    const double disc = b * b - a * cc;
    if (disc < 0) return e;
    const double t = (-b + std::sqrt(disc)) / a;
    const D3 p{eye.x + t * d.x, eye.y + t * d.y, eye.z + t * d.z};
    // t is also the view depth (the ray's forward component is 1): nearer than the
    // near plane (0.1) nothing is drawn and the background shows.
    constexpr double kNear = 0.1, kNearMargin = 0.01;
    if (t < kNear - kNearMargin) {
        e.decided = true;
        e.region = Region::Background;
        e.bgr[0] = e.bgr[1] = e.bgr[2] = 0x3D;
        return e;
    }
    if (t < kNear + kNearMargin) return e;

    // The mesh is made of flat facets whose chords lie up to 1 - cos(pi/63) inside
    // the sphere; a ray meeting the surface at incidence i may therefore land up to
    // about that times tan(i) radians away along the surface. Judging keeps clear of
    // cell borders and blend steps by that much more.
    const double cosIncidence = std::fabs(d.x * p.x + d.y * p.y + d.z * p.z) / std::sqrt(a);
    const double tanIncidence = std::sqrt(std::max(0.0, 1.0 - cosIncidence * cosIncidence)) /
                                std::max(cosIncidence, 1e-3);
    const double stray = (1.0 - std::cos(kPi / 63)) * std::min(tanIncidence, 20.0);
    const double ringStray = stray * 255.0 / (kPi / 2);
    const double k = c.uScale == 0.5f ? 0.445 : 0.463;
    margin += stray * k / (kPi / 2) * picture.height;

    double uL, vL, ringL, uR, vR, ringR;
    HalfTexture(true, p, c, uL, vL, ringL);
    HalfTexture(false, p, c, uR, vR, ringR);
    const double kStepMargin = 0.15 + ringStray;   // rings kept away from a blend step
    if (ringL <= 239.0 - kStepMargin) {
        TexPoint s = Sample(picture, uL, vL, margin);
        e.region = Region::LeftBody;
        e.decided = s.decided;
        std::copy(s.bgr, s.bgr + 3, e.bgr);
    } else if (ringR <= 239.0 - kStepMargin) {
        TexPoint s = Sample(picture, uR, vR, margin);
        e.region = Region::RightBody;
        e.decided = s.decided;
        std::copy(s.bgr, s.bgr + 3, e.bgr);
    } else {
        // Both bands cover the seam. The left one lays down its image; the right one
        // goes over it with alpha 255 - 7d, d its ring pair counted from ring 239 of
        // the right half.
        e.region = Region::Band;
        const double frac = ringR - std::floor(ringR);
        if (ringL < 239.0 + kStepMargin || ringR < 239.0 + kStepMargin || frac < kStepMargin ||
            frac > 1.0 - kStepMargin)
            return e;
        const int d = int(std::floor(ringR)) - 239;
        const double alpha = (255.0 - 7.0 * d) / 255.0;
        TexPoint l = Sample(picture, uL, vL, margin), r = Sample(picture, uR, vR, margin);
        e.decided = l.decided && r.decided;
        for (int i = 0; i < 3; ++i) e.bgr[i] = alpha * r.bgr[i] + (1.0 - alpha) * l.bgr[i];
    }
    return e;
}

} // namespace corvid::test
