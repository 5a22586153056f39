// History fixtures: card images built by corvid-mkcard, opened with the header
// loaded and the history ring taken from it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/CardDevice.h"
#include "cli/CliRunner.h"
#include "recording/CardHeaderState.h"
#include "recording/HeaderLoader.h"
#include "recording/HistoryScan.h"

namespace corvid::histtest {

// Areas of a small card: continuous 1000000.., event 1001000.., history from 1002000
// with `historySectors` sectors.
inline std::string Areas(unsigned historySectors) {
    return R"("areas": {"contStart": 1000000, "contEnd": 1000999, "eventStart": 1001000, "eventEnd": 1001999,
              "histStart": 1002000, "histEnd": )" +
           std::to_string(1002000 + historySectors - 1) + "}";
}
inline constexpr uint32_t kHistStart = 1002000;

struct TestCard {
    CCardDevice device;
    CardHeaderState state;
    HistoryRing ring;
    std::string path;
};

// Builds and opens the card; fails the test on a build or load failure.
inline bool OpenTestCard(const std::string& json, const std::string& name, TestCard& card) {
    std::string err;
    const auto img = test::BuildCard(json, name, &err);
    EXPECT_FALSE(img.empty()) << err;
    if (img.empty()) return false;
    card.path = img.string();
    card.device.isDrive = true;
    EXPECT_TRUE(card.device.Open(card.path));
    HeaderLoadOptions opt;
    opt.carPulseOverride = false;
    const uint8_t r = LoadHeader(card.device, card.state, opt);
    EXPECT_EQ(r, 0);
    if (r != 0) return false;
    card.ring = HistoryRingOf(card.state.header1);
    return true;
}

// Scans and finishes the history list.
inline uint8_t ScanAndFinish(TestCard& card, CUnitArray<CKVLogList>& list, const ScanControl& control = {}) {
    const uint8_t r = ScanHistory(card.device, card.ring, control, list);
    if (r == 0)
        for (auto& e : list) FinishHistoryEntry(e, control);
    return r;
}

struct Span {
    uint32_t firstSeq, lastSeq;
    bool startsRecording;
};

inline std::vector<Span> Spans(const CUnitArray<CKVLogList>& list) {
    std::vector<Span> v;
    for (const auto& e : list)
        v.push_back({e.first.recordSequence.Get(), e.last.recordSequence.Get(), IsStartRecord(e.first)});
    return v;
}

inline bool operator==(const Span& a, const Span& b) {
    return a.firstSeq == b.firstSeq && a.lastSeq == b.lastSeq && a.startsRecording == b.startsRecording;
}
inline void PrintTo(const Span& s, std::ostream* os) {
    *os << "{" << s.firstSeq << ".." << s.lastSeq << (s.startsRecording ? " start" : " partial") << "}";
}

} // namespace corvid::histtest
