/*
 * Lays out the chosen subtitle texts for one frame. The recording width picks the font size and
 * character advance. Each text sits on one of two rows counted up from the picture's bottom:
 * date-time at the left, speed and acceleration centred, and latitude and longitude at the right.
 * Horizontal positions are estimated from UTF-16 code-unit counts, not measured glyphs.
 */
#include "jobs/SubtitlePainter.h"

#include "record/TimeText.h"

namespace corvid {

size_t Utf16Length(const std::string& utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A
        // stray continuation byte or an invalid byte counts as one unit. A truncated sequence at
        // the end steps past size and ends the loop.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A four-byte sequence is a surrogate pair in UTF-16, so it counts 2.
        n += len == 4 ? 2 : 1;
        i += len;
    }
    return n;
}

SubtitleLines BuildSubtitleLines(const SubtitleChoice& choice, const FrameInfo& frame, uint32_t recordingWidth,
                                 int width, int height) {
    SubtitleLines lines;
    const bool large = recordingWidth >= 2560;
    lines.emSize = large ? 40.0f : 21.0f;
    const int advance = large ? 21 : 15;
    const int half = int(unsigned(width) / 2);
    auto count = [](const std::string& s) { return int(Utf16Length(s) + 1); };
    if (choice.dateTime) {
        std::string t = FormatTime(frame.time, TimeForm::Slash);
        lines.texts.push_back({t, 5, height - 44});
    }
    if (choice.speed) {
        std::string t = frame.speedText + "km/h";
        // Centred by estimate: "60km/h" is 6 units, so count gives 7 and x = half − 42.
        lines.texts.push_back({t, half - 6 * count(t), height - 44});
    }
    if (choice.acceleration) {
        std::string t = "X:" + frame.accX + " Y:" + frame.accY + " Z:" + frame.accZ;
        lines.texts.push_back({t, half - 6 * count(t), height - 90});
    }
    if (choice.position) {
        const std::string& lat = frame.latitudeText;
        // Right-aligned by estimate: a 9-character latitude with advance 15 gives x = width − 150
        // − 10.
        lines.texts.push_back({lat, width - advance * count(lat) - 10, height - 90});
        const std::string& lon = frame.longitudeText;
        lines.texts.push_back({lon, width - advance * count(lon) - 10, height - 44});
    }
    return lines;
}

} // namespace corvid
