/*
 * Turns a drive track into the integer values that records carry, and writes them. SampleTrack
 * finds the track segment around time t and interpolates linearly, converting to scaled units.
 * PutInfoBlock writes those values at fixed offsets from a base offset.
 */
#include "InfoBlock.h"

#include "Bytes.h"

#include <algorithm>
#include <cmath>

namespace corvid::mkcard {

void SampleTrack(const std::vector<TrackPoint>& track, double t, InfoValues& out)
{
    // An empty track gives no fix, no motion and a vertical acceleration of 1000.
    if (track.empty()) {
        out.gps = false;
        out.lat = out.lon = 0;
        out.speed = out.heading = 0;
        out.heightMm = 0;
        out.acc[0] = out.acc[1] = 0;
        out.acc[2] = 1000;
        return;
    }
    size_t i = 0;
    // The scan finds the last point at or before t. Before the first point f is 0, and past the
    // last point b is the same point as a.
    while (i + 1 < track.size() && track[i + 1].t <= t)
        ++i;
    const TrackPoint& a = track[i];
    const TrackPoint& b = i + 1 < track.size() ? track[i + 1] : track[i];
    double f = (b.t > a.t && t > a.t) ? std::min(1.0, (t - a.t) / (b.t - a.t)) : 0.0;
    auto lerp = [f](double x, double y) { return x + (y - x) * f; };
    // The heading turns the short way: from 350 to 10, dh = fmod(560, 360) - 180 = 20, and f = 0.5
    // gives fmod(720, 360) = 0.
    double dh = std::fmod(b.heading - a.heading + 540.0, 360.0) - 180.0;
    double heading = std::fmod(a.heading + dh * f + 360.0, 360.0);
    out.gps = a.gps;
    // Degrees times 600000: 35.5 becomes 21300000. Without a fix, position and height are 0.
    out.lat = out.gps ? static_cast<int32_t>(std::lround(lerp(a.lat, b.lat) * 600000.0)) : 0;
    out.lon = out.gps ? static_cast<int32_t>(std::lround(lerp(a.lon, b.lon) * 600000.0)) : 0;
    out.heightMm = out.gps ? static_cast<int32_t>(std::lround(lerp(a.height, b.height) * 1000.0)) : 0;
    // km/h divided by 0.036: 36 km/h becomes 1000. Negative speeds count as 0.
    out.speed = static_cast<uint32_t>(std::lround(std::max(0.0, lerp(a.speed, b.speed)) / 0.036));
    // Hundred-thousandths of a degree, wrapped so that 360 becomes 0.
    out.heading = static_cast<uint32_t>(std::lround(heading * 100000.0)) % 36000000u;
    for (int k = 0; k < 3; ++k)
        out.acc[k] = static_cast<int16_t>(std::lround(std::clamp(lerp(a.acc[k], b.acc[k]), -32768.0, 32767.0)));
}

void PutInfoBlock(uint8_t* p, size_t off, const InfoValues& v)
{
    Put8(p, off + 0, v.pictureType);
    PutDateTimeWF(p, off + 1, v.time);
    Put8(p, off + 8, v.generation);
    PutDateTimeMN(p, off + 9, v.time);
    Put8(p, off + 15, 0);
    Put8(p, off + 16, v.resolution);
    Put16(p, off + 29, v.gps ? 1 : 0);
    Put32(p, off + 31, static_cast<uint32_t>(v.lat));
    Put32(p, off + 35, static_cast<uint32_t>(v.lon));
    Put16(p, off + 39, 0);   // frame and index records carry height 0
    Put32(p, off + 41, v.speed);
    Put32(p, off + 45, v.heading);
    Put8(p, off + 55, v.eventKind);
    Put16(p, off + 61, static_cast<uint16_t>(v.acc[0]));
    Put16(p, off + 63, static_cast<uint16_t>(v.acc[1]));
    Put16(p, off + 65, static_cast<uint16_t>(v.acc[2]));
    // The 16-bit trigger is stored low byte first.
    Put8(p, off + 67, v.trigger & 0xFF);
    Put8(p, off + 68, v.trigger >> 8);
    PutText(p, off + 77, v.cardId, 24);
    PutText(p, off + 101, v.deviceId, 10);
}

}  // namespace corvid::mkcard
