// The bodies of the fuzz targets (see FuzzHarness.h).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzHarness.h"
#include "card/CardDevice.h"
#include "card/ConfigFiles.h"
#include "card/FatFileReader.h"
#include "playback/HistoryDecoder.h"
#include "playback/VideoStream.h"
#include "recording/CarPulseType.h"
#include "recording/Analyse.h"
#include "recording/HeaderLoader.h"
#include "recording/HistoryScan.h"
#include "recording/HistoryStream.h"
#include "recording/RecordSource.h"

extern "C" {
#include <libavutil/log.h>
}

namespace corvid::fuzz {

namespace {

// Frames each stream target visits at most: the first few in order, then a few
// picked by the input so that random access lands anywhere.
constexpr uint32_t kSequentialFrames = 6;
constexpr uint32_t kRandomFrames = 3;
constexpr size_t kMaxEntries = 2;

// The decoder's complaints about damaged pictures are expected here and only slow
// the run down.
const bool kQuietDecoder = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
}();

uint32_t Pick(const uint8_t* data, size_t size, uint32_t k, uint32_t count) {
    if (count == 0) return 0;
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && i + 8 * k < size; ++i) v = v << 8 | data[size - 1 - (i + 8 * k)];
    return v % count;
}

bool AnalyseImage(CardImage& image, const uint8_t* data, size_t size, CRecordSource& source) {
    const std::string path = image.Write(std::span<const uint8_t>(data, size), true);
    if (path.empty()) return false;
    PickSource(source, path);
    return Analyse(source) == kDone;
}

CardImage& SharedImage() {
    static CardImage image;
    return image;
}

void PlayVideo(const CKVRecList& entry, const uint8_t* data, size_t size) {
    CVideoStream stream;
    if (!stream.Open(entry) || stream.BuildFrameTable(nullptr) != 1) return;
    const uint32_t count = stream.FrameCount();
    std::vector<uint8_t> sound;
    for (uint32_t f = 0; f < std::min(count, kSequentialFrames); ++f) {
        stream.FetchSequential(f);
        stream.ReadSound(f, sound);
    }
    for (uint32_t k = 0; k < kRandomFrames && count > 0; ++k) stream.FetchRandom(Pick(data, size, k, count));
    if (count > 0) stream.DecodeRandom(count - 1);
    stream.Close();
}

} // namespace

int FuzzHeaderLoad(const uint8_t* data, size_t size) {
    auto dev = DeviceFromPieces(std::span<const uint8_t>(data, size));
    CCardDevice device;
    device.isDrive = true;
    if (!device.OpenDevice(dev)) return 0;
    CardHeaderState state;
    HeaderLoadOptions options;
    options.carPulseOverride = false;
    if (LoadHeader(device, state, options) == 0) {
        const CCardHeader& h = state.header1;
        IsSameCardState(device, state, h.generation.Get(), h.contMark.Get(), h.eventMark.Get(), h.histMark.Get());
    }
    (void)HeaderLoadErrorText(state);
    CardHeaderState fixed;
    LoadHeaderFixed(device, fixed);
    return 0;
}

uint64_t CardAnalysisReadBudget(const CRecordSource& source) {
    uint64_t segments = 0;
    for (const auto& e : source.continuous) segments += e.segments.size();
    for (const auto& e : source.event) segments += e.segments.size();
    // The header, the bisections of the three areas (whole blocks) and a few records
    // for every segment and history recording listed.
    return 32768 + 64 * (segments + source.history.size());
}

int FuzzCardAnalysis(const uint8_t* data, size_t size) {
    CRecordSource source;
    const bool analysed = AnalyseImage(SharedImage(), data, size, source);
    // A scan's cost is bounded by what it lists: an input that makes the analysis
    // read more than its budget is a finding, like a crash.
    if (source.sectorsRead > CardAnalysisReadBudget(source)) {
        std::fprintf(stderr, "card_analysis: %llu sectors read, budget %llu\n",
                     (unsigned long long)source.sectorsRead, (unsigned long long)CardAnalysisReadBudget(source));
        std::abort();
    }
    if (!analysed) return 0;
    // The row texts of every entry, as the list shows them.
    for (uint8_t type : {uint8_t(1), uint8_t(2), uint8_t(4)})
        for (size_t i = 0; i < source.Count(type); ++i) {
            (void)source.TimeText(type, i);
            (void)source.PeriodText(type, i);
            (void)source.DeviceIdText(type, i);
            (void)source.CardIdText(type, i);
            if (type == 2) (void)source.TriggerText(i);
        }
    return 0;
}

int FuzzBackupAnalysis(const uint8_t* data, size_t size) {
    static BackupFolder folder;
    const std::string dir = folder.Write(std::span<const uint8_t>(data, size));
    if (dir.empty()) return 0;
    CRecordSource source;
    PickSource(source, dir);
    if (Analyse(source) != kDone) return 0;
    for (uint8_t type : {uint8_t(1), uint8_t(2), uint8_t(4)})
        for (size_t i = 0; i < source.Count(type); ++i) (void)source.TimeText(type, i);
    // A backup recording plays through the files' maps.
    if (!source.continuous.empty()) PlayVideo(source.continuous.front(), data, size);
    return 0;
}

int FuzzFrameDecode(const uint8_t* data, size_t size) {
    CRecordSource source;
    if (!AnalyseImage(SharedImage(), data, size, source)) return 0;
    for (size_t i = 0; i < std::min(kMaxEntries, source.continuous.size()); ++i)
        PlayVideo(source.continuous[i], data, size);
    for (size_t i = 0; i < std::min(kMaxEntries, source.event.size()); ++i)
        PlayVideo(source.event[i], data, size);
    return 0;
}

int FuzzHistoryStream(const uint8_t* data, size_t size) {
    CRecordSource source;
    if (!AnalyseImage(SharedImage(), data, size, source) || source.history.empty()) return 0;
    CHistoryStream stream;
    if (!stream.OpenCard(source.sourcePath)) return 0;
    const HistoryRing ring = HistoryRingOf(source.header.header1);
    const size_t n = std::min(kMaxEntries, source.history.size());
    if (stream.Open(std::span<const CKVLogList>(source.history.data(), n), ring, ScanControl{}) != 0) return 0;
    const uint32_t count = stream.FrameCount();
    std::vector<uint8_t> picture;
    CHistoryDecoder decoder;
    const uint8_t extra = source.header.paramCount;
    auto visit = [&](uint32_t f) {
        stream.LocateFrame(f);
        CFrameRecord record;
        if (stream.PictureRecordOf(f, record)) stream.ReadPictureData(record, picture);
        decoder.Decode(stream, f, extra);
    };
    for (uint32_t f = 0; f < std::min(count, kSequentialFrames); ++f) visit(f);
    for (uint32_t k = 0; k < kRandomFrames && count > 0; ++k) visit(Pick(data, size, k, count));
    stream.Close();
    return 0;
}

int FuzzFatRead(const uint8_t* data, size_t size) {
    const std::shared_ptr<BlockDevice> medium = DeviceFromPieces(std::span<const uint8_t>(data, size));
    if (std::optional<FatFileReader> fat = FatFileReader::Open(medium)) {
        for (const char* path : kFuzzedFatPaths) {
            (void)fat->Find(path);
            (void)fat->Read(path);
        }
    }
    // As the card-opening path reads it: the override file through the config files.
    const FatConfigFiles files(medium);
    (void)files.Exists("version.ini");
    CardHeaderState state;
    state.header1.settings.carPulseType.Set(1);
    ApplyCarPulseTypeOverride(state, &files);
    return 0;
}

} // namespace corvid::fuzz
