/*
 * Builds the card's header sector and, when paramCount is 1, the recording-parameter record.
 * BuildHeader first resets the header to the model's initial settings through ResetSettings, which
 * calls ApplyChoices with the model's default words. It then applies the scenario's fields other
 * than the area fields, and computes the areas from the record mode and history interval unless
 * the scenario gives them. After that it writes the areas, generation and marks, and applies every
 * scenario field again so that explicit values win. Field names map to an offset and width through
 * kFields. The checksum at offset 18 is written last, because it sums the finished bytes.
 */
#include "HeaderWriter.h"

#include "CivilTime.h"

#include <cstring>

namespace corvid::mkcard {

namespace {

constexpr const char* kMagic = "KV_FORMAT_1.01__";

// Offsets are byte positions in the 512-byte sector; PutField writes any width other than 1 or 2
// as 4 bytes.
const HeaderField kFields[] = {
    {"generation", 0, 1},        {"paramCount", 20, 1},         {"settingsKind", 32, 1},
    {"contResolution", 33, 1},   {"contBitrate", 34, 2},        {"contRateUnit", 36, 1},
    {"contRate", 37, 2},         {"preResolution", 41, 1},      {"preBitrate", 42, 2},
    {"preRateUnit", 44, 1},      {"preRate", 45, 2},            {"preFrames", 47, 2},
    {"postResolution", 49, 1},   {"postBitrate", 50, 2},        {"postRateUnit", 52, 1},
    {"postRate", 53, 2},         {"postFrames", 55, 2},         {"overwriteCont", 58, 1},
    {"overwriteEvent", 59, 1},   {"overwriteHist", 60, 1},      {"recordMode", 62, 1},
    {"audio", 63, 1},            {"sensorFlags", 69, 2},        {"sensForm", 71, 1},
    {"sensImpact", 72, 1},       {"sensStartBrake", 73, 1},     {"sensSteering", 74, 1},
    {"beep", 80, 1},             {"batteryFlags", 84, 1},       {"carPulseType", 88, 1},
    {"passwordSet", 136, 1},     {"passwordCode", 137, 2},      {"historyIntervalUnit", 143, 1},
    {"historyInterval", 144, 2}, {"batteryMode", 151, 1},       {"offTimerMinutes", 152, 2},
    {"settingSource", 154, 1},   {"sensSuddenStart", 189, 1},   {"sensSuddenBrake", 190, 1},
    {"contStart", 446, 4},       {"contEnd", 450, 4},           {"eventStart", 454, 4},
    {"eventEnd", 458, 4},        {"histStart", 462, 4},         {"histEnd", 466, 4},
    {"modelCode", 476, 4},       {"contMark", 480, 4},          {"eventMark", 484, 4},
    {"histMark", 488, 4},        {"generation2", 511, 1},
};

// Header byte ranges that are not loaded: the checksum itself and the reserved gaps.
bool HeaderByteSummed(size_t i)
{
    // Offsets 18-19 hold the checksum itself and are never summed, as are the listed gaps; every
    // other byte of the sector counts.
    return !((i >= 18 && i <= 19) || (i >= 23 && i <= 31) || (i >= 39 && i <= 40) || i == 68 || i == 83 ||
             (i >= 90 && i <= 101) || (i >= 148 && i <= 150) || (i >= 158 && i <= 188) || (i >= 191 && i <= 445) ||
             (i >= 509 && i <= 510));
}

bool ParamByteSummed(size_t i)
{
    // Only these field bytes of the parameter record count towards the header checksum.
    return (i >= 20 && i <= 22) || (i >= 32 && i <= 38) || (i >= 41 && i <= 56) || i == 79 || i == 82 ||
           (i >= 140 && i <= 142);
}

void PutField(uint8_t* h, const HeaderField& f, uint32_t v)
{
    if (f.width == 1)
        Put8(h, f.offset, v);
    else if (f.width == 2)
        Put16(h, f.offset, v);
    else
        Put32(h, f.offset, v);
}

void Set(uint8_t* h, const char* name, uint32_t v) { PutField(h, *FindHeaderField(name), v); }

}  // namespace

// A linear search by exact name; it returns nullptr for unknown names, which BuildHeader reports
// as an error.
const HeaderField* FindHeaderField(const std::string& name)
{
    for (const HeaderField& f : kFields)
        if (name == f.name)
            return &f;
    return nullptr;
}

void ApplyChoices(uint8_t* h, uint32_t w, uint32_t s)
{
    Set(h, "settingsKind", 2);
    // Bits 0-1 of the choice word give record mode 1..4. For the model 20 default word 0x01400002
    // they hold 2, so the mode is 3 (continuous and event).
    const uint32_t mode = (w & 3) + 1;
    Set(h, "recordMode", mode);
    static const uint8_t kCodes[4] = {11, 19, 20, 21};
    // Bits 2-3 pick the resolution code; model 30's word 0x0140000E has 3 there, which gives code
    // 21.
    const uint32_t code = kCodes[(w >> 2) & 3];
    Set(h, "contResolution", code);
    Set(h, "preResolution", code);
    Set(h, "postResolution", code);
    const uint32_t rate = (w >> 4) & 0xF;
    static const uint16_t kPerSecond[5] = {30, 15, 10, 5, 1};
    if (rate <= 4) {
        Set(h, "contRate", kPerSecond[rate]);
        Set(h, "preRate", kPerSecond[rate]);
        Set(h, "postRate", kPerSecond[rate]);
        Set(h, "contRateUnit", 1);
    } else if (rate <= 8) {
        // Rate choices 5..8 give a continuous rate of 2, 1, 12 or 6, with unit 2 for choices 5-6
        // and unit 3 for 7-8. Choices 9..15 leave all the rate fields as they were.
        Set(h, "contRate", rate == 5 ? 2 : rate == 6 ? 1 : rate == 7 ? 12 : 6);
        Set(h, "preRate", 1);
        Set(h, "postRate", 1);
        Set(h, "contRateUnit", rate <= 6 ? 2 : 3);
    }
    Set(h, "preRateUnit", 1);
    Set(h, "postRateUnit", 1);
    uint32_t bitrate = 0;
    // Codes 19-21 fix the bitrate. Code 11 picks it by rate choice, and with code 11 and rate
    // choice 9..15 the bitrate stays 0, so the bitrate fields are not written.
    if (code == 19)
        bitrate = 5000;
    else if (code == 20)
        bitrate = 10000;
    else if (code == 21)
        bitrate = 15000;
    else if (rate == 0)
        bitrate = 10000;
    else if (rate == 1)
        bitrate = 11000;
    else if (rate <= 3)
        bitrate = 12000;
    else if (rate <= 8)
        bitrate = 14000;
    if (bitrate) {
        Set(h, "contBitrate", bitrate);
        Set(h, "preBitrate", bitrate);
        Set(h, "postBitrate", bitrate);
    }
    static const uint8_t kBefore[16] = {10, 12, 15, 18, 20, 20, 25, 30, 30, 25, 30, 10, 10, 10, 10, 10};
    static const uint8_t kAfter[16] = {10, 8, 5, 12, 10, 20, 15, 10, 20, 25, 30, 10, 10, 10, 10, 10};
    const uint32_t ev = (w >> 8) & 0xF;
    // Reads back the pre and post rates just set at offsets 45 and 53. At 30 per second with event
    // choice 0, both frame counts become 30 * 10 = 300.
    Set(h, "preFrames", (Get16(h, 45) * kBefore[ev]) & 0xFFFF);
    Set(h, "postFrames", (Get16(h, 53) * kAfter[ev]) & 0xFFFF);
    Set(h, "audio", (w >> 12) & 1 ? 2 : 1);
    // A mode without the continuous area (bit 0 clear) forces overwriteCont to 1; the next line
    // does the same for the event area with bit 1.
    Set(h, "overwriteCont", ((w >> 16) & 1) || !(mode & 1) ? 1 : 2);
    Set(h, "overwriteEvent", ((w >> 17) & 1) || !(mode & 2) ? 1 : 2);
    Set(h, "overwriteHist", (w >> 18) & 1 ? 1 : 2);
    uint32_t flags = Get16(h, 69);
    // Bit 19 set clears 0x100 and bit 19 clear sets it; 0x400 is always set and 0x2000 always
    // cleared.
    flags = (w >> 19) & 1 ? flags & ~0x100u : flags | 0x100u;
    flags = (flags | 0x400u) & ~0x2000u;
    Set(h, "sensorFlags", flags);
    Set(h, "beep", (w >> 21) & 1 ? 0 : 3);
    uint32_t battery = h[84];
    Set(h, "batteryFlags", (w >> 22) & 1 ? battery & ~1u : battery | 1u);
    // The sensitivity word holds four 4-bit fields, lowest first; 0x5552 gives form 2 and 5 for
    // impact, start/brake and steering.
    Set(h, "sensForm", s & 0xF);
    Set(h, "sensImpact", (s >> 4) & 0xF);
    Set(h, "sensStartBrake", (s >> 8) & 0xF);
    Set(h, "sensSteering", (s >> 12) & 0xF);
    Put8(h, 61, 1);
    Put16(h, 64, 0);
    Put8(h, 79, 0);
    Put8(h, 81, 1);
    Put8(h, 82, 0);
    Put8(h, 85, 0);
    Set(h, "carPulseType", 0);
    Put8(h, 89, 0);
}

void ResetSettings(uint8_t* h, uint32_t m)
{
    PutText(h, 1, kMagic, 17);
    PutText(h, 492, kMagic, 17);
    Put32(h, 476, m);
    Put8(h, 136, 0);
    Put16(h, 137, 0);
    PutText(h, 102, "", 24);
    Put8(h, 20, 1);
    Put8(h, 21, 0);
    Put8(h, 22, 0);
    Put8(h, 139, 0);
    Put8(h, 140, 0);
    Put16(h, 141, 0);
    Put8(h, 143, 0);
    Put16(h, 144, 0);
    // Only models 20 and 30 get default choices; for other model numbers the choice fields keep
    // whatever the sector already held.
    if (m == 20) {
        ApplyChoices(h, 0x01400002, 0x5552);
    } else if (m == 30) {
        ApplyChoices(h, 0x0140000E, 0x5553);
        Put8(h, 189, 5);
        Put8(h, 190, 5);
    }
    Put8(h, 151, 0);
    Put16(h, 152, 0);
    Put8(h, 154, 0);
    Put8(h, 155, 0);
    Put8(h, 156, 0);
    Put8(h, 157, 0);
}

AreaBounds ComputeAreas(const uint8_t* h, uint8_t historyClass, uint32_t first, uint32_t last)
{
    AreaBounds a;
    a.contStart = Get32(h, 446);
    a.contEnd = Get32(h, 450);
    a.eventStart = Get32(h, 454);
    a.eventEnd = Get32(h, 458);
    a.histEnd = last;
    const uint32_t unit = h[143];
    const uint32_t interval = Get16(h, 144);
    // Hours per history class. Class 3 is excluded explicitly below and gets no history span.
    static const int kHours[7] = {12, 84, 240, 0, 24, 168, 480};
    // An interval unit above 2, class 3 or a class above 6 leaves histStart equal to last.
    if (unit > 2 || historyClass == 3 || historyClass > 6) {
        a.histStart = last;
    } else {
        const uint64_t d = static_cast<uint64_t>(kHours[historyClass]) * (interval + 1);
        // Unit 0 multiplies by 3600, unit 1 by 60 and unit 2 by 1. For class 0, interval 0 and
        // unit 0 the span is 12 * 3600 = 43200, so last = 1000000 gives histStart = 956801.
        const uint64_t span = unit == 0 ? d * 3600 : unit == 1 ? d * 60 : d;
        a.histStart = static_cast<uint32_t>(last + 1 - span);
    }
    // b is histStart re-based onto a fixed first sector; f, 71/100 of it, is the boundary between
    // continuous and event areas in mode 3.
    const uint64_t b = first == 931771 ? a.histStart : static_cast<uint64_t>(a.histStart) - first + 931771;
    const uint32_t f = static_cast<uint32_t>(b * 71 / 100);
    // Offset 62 is recordMode. Mode 1 gives the whole space before the history area to continuous,
    // mode 2 gives it to event and mode 3 splits it at f. Any other value keeps the bounds read
    // from the header.
    switch (h[62]) {
    case 1:
        a.contStart = first;
        a.contEnd = a.histStart - 1;
        a.eventStart = a.eventEnd = 0;
        break;
    case 2:
        a.contStart = a.contEnd = 0;
        a.eventStart = first;
        a.eventEnd = a.histStart - 1;
        break;
    case 3:
        a.contStart = first;
        a.contEnd = f - 1;
        a.eventStart = f;
        a.eventEnd = a.histStart - 1;
        break;
    default:
        break;
    }
    return a;
}

uint32_t HeaderFieldSum(const uint8_t* h)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < kSectorSize; ++i)
        if (HeaderByteSummed(i))
            sum += h[i];
    return sum;
}

uint32_t ParamFieldSum(const uint8_t* p)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < kSectorSize; ++i)
        if (ParamByteSummed(i))
            sum += p[i];
    return sum;
}

std::optional<HeaderImage> BuildHeader(const Scenario& s, const PartitionPlan& plan, std::string& error)
{
    HeaderImage out;
    uint8_t* h = out.header.data();
    const uint32_t n = s.paramCount;
    // The header sits at the start of partition 1 and its mirror at that partition's last sector.
    out.first = plan.start[1];
    out.last = plan.start[1] + plan.size[1] - 1;

    // Must come first, because it overwrites settings that the scenario fields below may change.
    ResetSettings(h, s.model);
    Put8(h, 20, n);
    PutText(h, 102, s.cardId, 24);
    PutDateTimeMN(h, 470, s.formatTime);
    // Settings first: the areas depend on the record mode and the history interval.
    for (const auto& [name, value] : s.header) {
        const HeaderField* f = FindHeaderField(name);
        if (!f) {
            error = "header: unknown field \"" + name + "\"";
            return std::nullopt;
        }
        // The area fields (446-466) are held back until after the areas are computed; the second
        // loop applies them.
        if (f->offset < 446 || f->offset > 466)
            PutField(h, *f, static_cast<uint32_t>(value));
    }
    // The data space starts n + 1 sectors after the header and ends n + 1 sectors before the
    // mirror.
    out.areas = s.areas ? *s.areas : ComputeAreas(h, s.historyClass, out.first + n + 1, out.last - n - 1);
    Put32(h, 446, out.areas.contStart);
    Put32(h, 450, out.areas.contEnd);
    Put32(h, 454, out.areas.eventStart);
    Put32(h, 458, out.areas.eventEnd);
    Put32(h, 462, out.areas.histStart);
    Put32(h, 466, out.areas.histEnd);
    Put8(h, 0, s.generation);
    Put8(h, 511, s.generation);
    Put32(h, 480, s.marks[0]);
    Put32(h, 484, s.marks[1]);
    Put32(h, 488, s.marks[2]);
    // Explicit field values win over everything computed above.
    for (const auto& [name, value] : s.header) {
        const HeaderField* f = FindHeaderField(name);
        // Every name was checked in the first loop, so f is non-null here.
        PutField(h, *f, static_cast<uint32_t>(value));
    }
    // Read back so that out.areas reflects any area fields the scenario overrode.
    out.areas = {Get32(h, 446), Get32(h, 450), Get32(h, 454), Get32(h, 458), Get32(h, 462), Get32(h, 466)};

    if (n == 1) {
        uint8_t* p = out.params.data();
        Put8(p, 20, 1);
        Put8(p, 21, 1);
        Put8(p, 22, 1);
        // The parameter record repeats the header's video values at the same offsets.
        for (size_t i = 32; i <= 56; ++i)
            if (i != 39 && i != 40)
                p[i] = h[i];
        Put8(p, 32, 2);
        Put8(p, 79, 0);
        Put8(p, 82, 0);
        Put8(p, 140, 0);
        Put16(p, 141, 0);
    }
    // The stored value is twice the sum, kept to 16 bits: a sum of 40000 is stored as 80000 &
    // 0xFFFF = 14464.
    const uint32_t sum = HeaderFieldSum(h) + (n == 1 ? ParamFieldSum(out.params.data()) : 0);
    Put16(h, 18, (2 * sum) & 0xFFFF);
    return out;
}

}  // namespace corvid::mkcard
