/*
 * Checks the byte layout of the card header, its settings block and the parameter record against a
 * sector whose bytes show where each was read. kHeaderTable gives each header field's name, offset
 * and width. Parsing must put every field's bytes where the table says, and the table plus
 * kHeaderGaps must add up to the 512-byte sector. Writing must restore field bytes and leave gap
 * or reserved bytes alone. The stored checksum is left out of the sums, and buffers that are too
 * short are refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "recording/CardHeader.h"
#include "recording/RecordParams.h"
#include "recording/RecordSettings.h"
#include "recording/CardImageBuilder.h"

namespace corvid {
namespace {

using namespace testcard;

// A sector whose every byte differs from its neighbours.
Bytes Distinct() {
    // 7 is odd, so i × 7 + 3 repeats only every 256 bytes; any field read from a shifted offset
    // gets different bytes.
    Bytes b(kSector);
    for (size_t i = 0; i < kSector; ++i) b[i] = uint8_t(i * 7 + 3);
    return b;
}

// One table row: the name for failure messages, the offset in the sector, the width in bytes, and
// an accessor for the field's unit.
struct FieldAt {
    const char* name;
    size_t offset;
    size_t width;
    std::function<const CUnitType&(const CCardHeader&)> unit;
};

// The macros turn the member name into text and build the accessor; SF reaches into settings, but
// its offsets are still counted from the start of the sector.
#define HF(f, off, w) FieldAt{#f, off, w, [](const CCardHeader& h) -> const CUnitType& { return h.f; }}
#define SF(f, off, w) FieldAt{#f, off, w, [](const CCardHeader& h) -> const CUnitType& { return h.settings.f; }}

const std::vector<FieldAt> kHeaderTable = {
    HF(generation, 0, 1), HF(formatMagic, 1, 17), HF(checksum, 18, 2), HF(paramCount, 20, 1),
    HF(byte21, 21, 1), HF(byte22, 22, 1),
    SF(settingsKind, 32, 1), SF(contResolution, 33, 1), SF(contBitrate, 34, 2), SF(contRateUnit, 36, 1),
    SF(contRate, 37, 2), SF(preResolution, 41, 1), SF(preBitrate, 42, 2), SF(preRateUnit, 44, 1),
    SF(preRate, 45, 2), SF(preFrames, 47, 2), SF(postResolution, 49, 1), SF(postBitrate, 50, 2),
    SF(postRateUnit, 52, 1), SF(postRate, 53, 2), SF(postFrames, 55, 2), SF(byte57, 57, 1),
    SF(overwriteCont, 58, 1), SF(overwriteEvent, 59, 1), SF(overwriteHist, 60, 1), SF(byte61, 61, 1),
    SF(recordMode, 62, 1), SF(audio, 63, 1), SF(bytes64, 64, 2), SF(bytes66, 66, 2),
    SF(sensorFlags, 69, 2), SF(sensForm, 71, 1), SF(sensImpact, 72, 1), SF(sensStartBrake, 73, 1),
    SF(sensSteering, 74, 1), SF(byte75, 75, 1), SF(byte76, 76, 1), SF(byte77, 77, 1), SF(byte78, 78, 1),
    SF(byte79, 79, 1), SF(beep, 80, 1), SF(byte81, 81, 1), SF(byte82, 82, 1), SF(batteryFlags, 84, 1),
    SF(byte85, 85, 1), SF(byte86, 86, 1), SF(byte87, 87, 1), SF(carPulseType, 88, 1), SF(byte89, 89, 1),
    SF(cardId, 102, 24), SF(text126, 126, 10),
    HF(passwordSet, 136, 1), HF(passwordCode, 137, 2), HF(byte139, 139, 1), HF(byte140, 140, 1),
    HF(bytes141, 141, 2), HF(historyIntervalUnit, 143, 1), HF(historyInterval, 144, 2),
    HF(byte146, 146, 1), HF(byte147, 147, 1), HF(batteryMode, 151, 1), HF(offTimerMinutes, 152, 2),
    HF(settingSource, 154, 1), HF(byte155, 155, 1), HF(byte156, 156, 1), HF(byte157, 157, 1),
    HF(sensSuddenStart, 189, 1), HF(sensSuddenBrake, 190, 1),
    HF(contStart, 446, 4), HF(contEnd, 450, 4), HF(eventStart, 454, 4), HF(eventEnd, 458, 4),
    HF(histStart, 462, 4), HF(histEnd, 466, 4), HF(formatTime, 470, 6), HF(modelCode, 476, 4),
    HF(contMark, 480, 4), HF(eventMark, 484, 4), HF(histMark, 488, 4), HF(formatMagic2, 492, 17),
    HF(generation2, 511, 1),
};

TEST(CardHeaderLayout, EveryFieldSitsAtItsOffset) {
    const Bytes sector = Distinct();
    CCardHeader h;
    ASSERT_TRUE(h.Parse(sector, 0));
    // The settings block takes 104 bytes, offsets 32 to 135 of the header.
    EXPECT_EQ(h.StoredSize(), 512u);
    EXPECT_EQ(h.settings.StoredSize(), 104u);

    size_t covered = 0;
    for (const FieldAt& f : kHeaderTable) {
        const CUnitType& u = f.unit(h);
        ASSERT_EQ(u.Size(), f.width) << f.name;
        for (size_t i = 0; i < f.width; ++i)
            EXPECT_EQ(u.Bytes()[i], sector[f.offset + i]) << f.name << " byte " << i;
        covered += f.width;
    }
    size_t gaps = 0;
    for (auto [o, n] : kHeaderGaps) gaps += n;
    // The table and gap widths must add up to exactly 512, so a field dropped from the table, or a
    // wrong width, changes the total.
    EXPECT_EQ(covered + gaps, 512u); // the table and the gaps tile the sector
}

TEST(CardHeaderLayout, StoreKeepsGapsAndRoundTripsFields) {
    const Bytes sector = Distinct();
    CCardHeader h;
    ASSERT_TRUE(h.Parse(sector, 0));
    // Filling with 0xA5 shows whether WriteTo touched a gap byte.
    Bytes out(kSector, 0xA5);
    EXPECT_EQ(h.WriteTo(out, 0), 512u);
    for (size_t i = 0; i < kSector; ++i) {
        if (InHeaderGap(i)) EXPECT_EQ(out[i], 0xA5) << "gap byte " << i << " was written";
        else EXPECT_EQ(out[i], sector[i]) << "field byte " << i;
    }
}

TEST(CardHeaderLayout, SumLeavesOutChecksumAndGaps) {
    const Bytes sector = Distinct();
    CCardHeader h;
    ASSERT_TRUE(h.Parse(sector, 0));
    // The checksum computed while parsing and FieldSum must both equal HeaderSum over the raw
    // sector.
    EXPECT_EQ(h.computedChecksum, HeaderSum(sector));
    EXPECT_EQ(h.FieldSum(), HeaderSum(sector));
}

TEST(CardHeaderLayout, SettingsBlockIsTheHeaderBytes32To135) {
    const Bytes sector = Distinct();
    CRecordSettings s;
    ASSERT_TRUE(s.Parse(sector, kSettingsOffset));
    EXPECT_EQ(s.recordMode.Get(), sector[62]);
    EXPECT_EQ(s.sensorFlags.Get(), Get16(sector, 69));
    EXPECT_EQ(s.cardId.Bytes()[23], sector[125]);
    EXPECT_EQ(s.text126.Bytes()[9], sector[135]);
    Bytes out(kSector, 0);
    // WriteTo returns the end position, 32 + 104 = 136, not the block's size.
    EXPECT_EQ(s.WriteTo(out, kSettingsOffset), 136u);
}

TEST(RecordParamsLayout, LoadsFromByte20AndLeavesReservedBytes) {
    const Bytes sector = Distinct();
    CRecordParams p;
    ASSERT_TRUE(p.Parse(sector, kParamsOffset));
    // The parameter record is read from byte 20 to the end of the sector, 492 bytes, so writing it
    // at offset 20 returns 512.
    EXPECT_EQ(p.StoredSize(), 512u - 20u);
    EXPECT_EQ(p.byte20.Get(), sector[20]);
    EXPECT_EQ(p.byte22.Get(), sector[22]);
    EXPECT_EQ(p.settingsKind.Get(), sector[32]);
    EXPECT_EQ(p.contRate.Get(), Get16(sector, 37));
    EXPECT_EQ(p.preResolution.Get(), sector[41]);
    EXPECT_EQ(p.postFrames.Get(), Get16(sector, 55));
    EXPECT_EQ(p.byte79.Get(), sector[79]);
    EXPECT_EQ(p.byte82.Get(), sector[82]);
    EXPECT_EQ(p.byte140.Get(), sector[140]);
    EXPECT_EQ(p.bytes141.Get(), Get16(sector, 141));
    EXPECT_EQ(p.computedChecksum, ParamsSum(sector));

    Bytes out(kSector, 0xA5);
    EXPECT_EQ(p.WriteTo(out, kParamsOffset), 512u);
    for (size_t i = 0; i < kSector; ++i) {
        if (InParamsField(i)) EXPECT_EQ(out[i], sector[i]) << i;
        else EXPECT_EQ(out[i], 0xA5) << "reserved byte " << i << " was written";
    }
}

TEST(CardHeaderLayout, ShortBufferFailsWithoutOverread) {
    const Bytes sector = Distinct();
    CCardHeader h;
    // A 300-byte span cannot hold a 512-byte header, so Parse fails and the header is not
    // complete.
    EXPECT_FALSE(h.Parse(std::span<const uint8_t>(sector.data(), 300), 0));
    EXPECT_FALSE(h.Complete());
    Bytes small(100, 0);
    EXPECT_EQ(h.WriteTo(small, 0), 0u);
    CRecordParams p;
    // The parameter record reaches byte 511, so a 511-byte span is one byte too short.
    EXPECT_FALSE(p.Parse(std::span<const uint8_t>(sector.data(), 511), kParamsOffset));
}

} // namespace
} // namespace corvid
