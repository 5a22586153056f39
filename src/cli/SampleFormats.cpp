/*
 * Formats a recording's samples as CSV or as a GPX track, with helpers for ISO 8601 local and UTC
 * times, fixed-point numbers and XML escaping. Both writers walk frames 0 to Count()-1. Frames
 * without a valid fix leave the speed and position cells empty in the CSV and are left out of the
 * GPX.
 */
#include "cli/SampleFormats.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace corvid::cli {

namespace {

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Escapes the four characters &, <, > and " for element text and attribute values; every other
// byte, UTF-8 included, passes through.
std::string XmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// Local time with the numeric zone offset taken from tm_gmtoff; empty if LocalFields fails.
// Example: an offset of -12600 gives a = 12600, which is 3 hours and 30 minutes, so the suffix is
// -03:30.
std::string IsoLocalTime(TimeValue t) {
    std::tm tm{};
    if (!LocalFields(t, tm)) return "";
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    const long offset = tm.tm_gmtoff;
    const long a = std::labs(offset);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
    return std::string(buf) + zone;
}

// UTC time with a Z suffix; empty for kNullTime or when gmtime_r fails.
std::string IsoUtcTime(TimeValue t) {
    if (t == kNullTime) return "";
    const std::time_t tt = std::time_t(t);
    std::tm tm{};
    if (!gmtime_r(&tt, &tm)) return "";
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Thousandths as a decimal with three places. The sign is written separately so that values from
// -999 to -1 keep it. Example: -1500 gives -1.500 and -5 gives -0.005.
std::string GText(int thousandths) {
    const int a = std::abs(thousandths);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%d.%03d", thousandths < 0 ? "-" : "", a / 1000, a % 1000);
    return buf;
}

std::string SamplesCsv(const CRecordingSamples& s) {
    std::string out = "frame,time,speed_kmh,acc_x_g,acc_y_g,acc_z_g,latitude,longitude\n";
    for (uint32_t f = 0; f < s.Count(); ++f) {
        const bool fix = s.FixValid(f);
        out += std::to_string(f) + ',' + IsoLocalTime(s.times[f]) + ',';
        out += (fix ? Fixed(s.speedKmh[f], 3) : std::string()) + ',';
        // Acceleration is written for every frame, with or without a fix.
        out += GText(s.x[f]) + ',' + GText(s.y[f]) + ',' + GText(s.z[f]) + ',';
        out += (fix ? Fixed(s.latitude[f], 7) : std::string()) + ',';
        out += (fix ? Fixed(s.longitude[f], 7) : std::string()) + '\n';
    }
    return out;
}

std::string SamplesGpx(const CRecordingSamples& s, const std::string& name) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"Corvid Mono\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
        "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "     xmlns:corvid=\"urn:corvid-mono:samples:1\"\n"
        "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    // The metadata time comes from frame 0 and is left out when there are no samples or when that
    // time is null.
    const std::string first = s.Count() ? IsoUtcTime(s.times[0]) : std::string();
    if (!first.empty()) out += "  <metadata><time>" + first + "</time></metadata>\n";
    out += "  <trk>\n    <name>" + XmlText(name) + "</name>\n    <trkseg>\n";
    for (uint32_t f = 0; f < s.Count(); ++f) {
        if (!s.FixValid(f)) continue;
        out += "      <trkpt lat=\"" + Fixed(s.latitude[f], 7) + "\" lon=\"" + Fixed(s.longitude[f], 7) + "\">";
        const std::string t = IsoUtcTime(s.times[f]);
        if (!t.empty()) out += "<time>" + t + "</time>";
        // The frame number in the extensions ties each point to its frame, even though frames
        // without a fix are skipped.
        out += "<extensions><corvid:frame>" + std::to_string(f) + "</corvid:frame><corvid:speed>" +
               Fixed(s.speedKmh[f], 3) + "</corvid:speed><corvid:heading>" + Fixed(s.heading[f], 5) +
               "</corvid:heading></extensions></trkpt>\n";
    }
    out += "    </trkseg>\n  </trk>\n</gpx>\n";
    return out;
}

} // namespace corvid::cli
