// Replays every fuzz target's seed corpus (fuzz/corpus/<target>/) and every kept
// reproducer of a fault the fuzzers found (tests/fuzz/regressions/<target>/)
// through the target bodies, in the normal and the sanitizer test builds. The
// seeds must also reach what they were made for: a card seed analyses with
// recordings in all three lists, a backup seed with its recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "card/CardDevice.h"
#include "card/ConfigFiles.h"
#include "card/FatFileReader.h"
#include "card/MemoryMedia.h"
#include "playback/VideoStream.h"
#include "recording/Analyse.h"
#include "recording/CarPulseType.h"
#include "recording/HeaderLoader.h"
#include "recording/HistoryStream.h"
#include "recording/RecordSource.h"

namespace corvid::fuzz {
namespace {

namespace fs = std::filesystem;
using Body = int (*)(const uint8_t*, size_t);

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.') out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint8_t> Seed(const char* target, const char* name) {
    return ReadAll(fs::path(CORVID_SOURCE_DIR) / "fuzz/corpus" / target / name);
}

struct TargetCase {
    const char* name;
    Body body;
};

class FuzzReplay : public ::testing::TestWithParam<TargetCase> {};

TEST_P(FuzzReplay, SeedsAndReproducersRunCleanly) {
    const fs::path root = CORVID_SOURCE_DIR;
    const auto seeds = FilesIn(root / "fuzz/corpus" / GetParam().name);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << GetParam().name << " (run fuzz/make-seeds.sh)";
    auto inputs = seeds;
    const auto kept = FilesIn(root / "tests/fuzz/regressions" / GetParam().name);
    inputs.insert(inputs.end(), kept.begin(), kept.end());
    for (const fs::path& p : inputs) {
        SCOPED_TRACE(p.string());
        const auto bytes = ReadAll(p);
        EXPECT_EQ(GetParam().body(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(TargetCase{"header_load", FuzzHeaderLoad},
                                           TargetCase{"card_analysis", FuzzCardAnalysis},
                                           TargetCase{"backup_analysis", FuzzBackupAnalysis},
                                           TargetCase{"frame_decode", FuzzFrameDecode},
                                           TargetCase{"history_stream", FuzzHistoryStream},
                                           TargetCase{"fat_read", FuzzFatRead}),
                         [](const auto& info) { return std::string(info.param.name); });

// The header seeds load through the sparse pieces as the card they came from.
TEST(FuzzSeeds, HeaderSeedsLoad) {
    const auto seeds = FilesIn(fs::path(CORVID_SOURCE_DIR) / "fuzz/corpus/header_load");
    ASSERT_FALSE(seeds.empty());
    for (const fs::path& p : seeds) {
        SCOPED_TRACE(p.string());
        const auto bytes = ReadAll(p);
        CCardDevice device;
        device.isDrive = true;
        ASSERT_TRUE(device.OpenDevice(DeviceFromPieces(bytes)));
        CardHeaderState state;
        HeaderLoadOptions options;
        options.carPulseOverride = false;
        EXPECT_EQ(LoadHeader(device, state, options), 0) << HeaderLoadErrorText(state);
        EXPECT_EQ(state.firstHeaderSector, kRecorderStart);
        EXPECT_EQ(state.lastHeaderSector, kRecorderLast);
    }
}

// The FAT seeds hold the config files make-seeds.sh put there with mtools, each found
// by the paths the target looks for: a long name, a file split around another one.
TEST(FuzzSeeds, FatSeedsReachTheConfigFiles) {
    const auto seeds = FilesIn(fs::path(CORVID_SOURCE_DIR) / "fuzz/corpus/fat_read");
    ASSERT_FALSE(seeds.empty());
    for (const fs::path& p : seeds) {
        SCOPED_TRACE(p.string());
        const auto bytes = ReadAll(p);
        const std::shared_ptr<BlockDevice> medium = DeviceFromPieces(bytes);
        const std::optional<FatFileReader> fat = FatFileReader::Open(medium);
        ASSERT_TRUE(fat);
        EXPECT_EQ(fat->Read("config/version.ini").bytes, "[INFO]\r\nVER=DADI_AC_0102\r\n");
        EXPECT_EQ(fat->Read("config/version2.ini").bytes, "[INFO]\nGPS=G2.5\n");
        EXPECT_EQ(fat->Read("config/version3.ini").bytes, std::string(10000, 'v'));
        EXPECT_EQ(fat->Read("config/selfadj.ini").status, FatStatus::Ok);
        EXPECT_EQ(fat->Read("config").status, FatStatus::Unreadable);
        const FatConfigFiles files(medium);
        CardHeaderState state;
        state.header1.settings.carPulseType.Set(1);
        EXPECT_TRUE(ApplyCarPulseTypeOverride(state, &files));
        EXPECT_EQ(state.header1.settings.carPulseType.Get(), 3);
    }
}

// The card seeds placed by the harness reach the walks of all three areas.
TEST(FuzzSeeds, CardSeedsReachAllThreeWalks) {
    const auto seeds = FilesIn(fs::path(CORVID_SOURCE_DIR) / "fuzz/corpus/card_analysis");
    ASSERT_FALSE(seeds.empty());
    CardImage image;
    for (const fs::path& p : seeds) {
        SCOPED_TRACE(p.string());
        const auto bytes = ReadAll(p);
        CRecordSource source;
        const std::string name = image.Write(bytes, true);
        ASSERT_TRUE(IsMemoryMediumName(name));
        PickSource(source, name);
        ASSERT_EQ(Analyse(source), kDone);
        EXPECT_GT(source.continuous.size(), 0u);
        EXPECT_GT(source.event.size(), 0u);
        EXPECT_GT(source.history.size(), 0u);
        EXPECT_EQ(source.mediumSectors, kCardSectors);
    }
}

// The stream seeds reach frames through the memory medium: the video stream (its block
// reader and prefetch workers open the medium by name again) and the history stream.
TEST(FuzzSeeds, StreamSeedsReachFrames) {
    for (const char* target : {"frame_decode", "history_stream"}) {
        const auto seeds = FilesIn(fs::path(CORVID_SOURCE_DIR) / "fuzz/corpus" / target);
        ASSERT_FALSE(seeds.empty()) << target;
        CardImage image;
        for (const fs::path& p : seeds) {
            SCOPED_TRACE(p.string());
            const auto bytes = ReadAll(p);
            CRecordSource source;
            PickSource(source, image.Write(bytes, true));
            ASSERT_EQ(Analyse(source), kDone);
            ASSERT_FALSE(source.continuous.empty());
            ASSERT_FALSE(source.history.empty());
            CVideoStream video;
            ASSERT_TRUE(video.Open(source.continuous.front()));
            ASSERT_EQ(video.BuildFrameTable(nullptr), 1);
            ASSERT_GT(video.FrameCount(), 1u);
            EXPECT_TRUE(video.FetchSequential(0));
            EXPECT_TRUE(video.FetchRandom(video.FrameCount() - 1));
            video.Close();
            CHistoryStream history;
            ASSERT_TRUE(history.OpenCard(source.sourcePath));
            ASSERT_EQ(history.Open(std::span<const CKVLogList>(source.history.data(), 1),
                                   HistoryRingOf(source.header.header1), ScanControl{}),
                      0);
            int pictures = 0;
            std::vector<uint8_t> data;
            for (uint32_t f = 0; f < history.FrameCount(); ++f) {
                CFrameRecord record;
                if (history.PictureRecordOf(f, record) && history.ReadPictureData(record, data)) ++pictures;
            }
            EXPECT_GT(pictures, 0);
        }
    }
}

// A card image's name stops opening when the image goes.
TEST(FuzzHarness, CardImageNameGoesWithTheImage) {
    std::string name;
    {
        CardImage image;
        name = image.Write(Seed("card_analysis", "seed-plain"), true);
        CCardDevice device;
        device.isDrive = true;
        ASSERT_TRUE(device.Open(name));
        EXPECT_EQ(device.SectorCount, kCardSectors);
    }
    CCardDevice device;
    device.isDrive = true;
    EXPECT_FALSE(device.Open(name));
}

// Both backup seeds analyse: a backup folder of one file and one of two files.
TEST(FuzzSeeds, BackupSeedsAnalyse) {
    const auto seeds = FilesIn(fs::path(CORVID_SOURCE_DIR) / "fuzz/corpus/backup_analysis");
    ASSERT_FALSE(seeds.empty());
    BackupFolder folder;
    for (const fs::path& p : seeds) {
        SCOPED_TRACE(p.string());
        const auto bytes = ReadAll(p);
        CRecordSource source;
        PickSource(source, folder.Write(bytes));
        ASSERT_EQ(source.isCard, 0);
        ASSERT_EQ(Analyse(source), kDone);
        EXPECT_GT(source.continuous.size() + source.event.size(), 0u);
    }
}

// The harness's checksum repair: a changed header field still loads.
TEST(FuzzHarness, ChangedHeaderFieldStillLoads) {
    const auto seeds = FilesIn(fs::path(CORVID_SOURCE_DIR) / "fuzz/corpus/card_analysis");
    ASSERT_FALSE(seeds.empty());
    auto bytes = ReadAll(seeds.front());
    ASSERT_GT(bytes.size(), 512u);
    bytes[21] ^= 0x5A;  // a summed header byte
    CardImage image;
    for (bool fix : {false, true}) {
        CRecordSource source;
        PickSource(source, image.Write(bytes, fix));
        CCardDevice device;
        ASSERT_TRUE(device.Open(source.sourcePath));
        CardHeaderState state;
        HeaderLoadOptions options;
        options.carPulseOverride = false;
        EXPECT_EQ(LoadHeader(device, state, options), fix ? 0 : 1) << HeaderLoadErrorText(state);
    }
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Found by fuzzing: a header whose continuous area ends billions of sectors past the
// medium sent the wrapped walk back through every one of them. The area is now
// refused as damage; the other areas are still listed.
TEST(FuzzRegression, AnAreaPastTheMediumIsNotWalked) {
    const auto bytes = ReadAll(fs::path(CORVID_SOURCE_DIR) / "tests/fuzz/regressions/card_analysis/area-past-medium-end");
    ASSERT_GT(bytes.size(), 512u);
    ASSERT_GT(uint32_t(bytes[450] | bytes[451] << 8 | bytes[452] << 16 | uint32_t(bytes[453]) << 24), kCardSectors);
    CardImage image;
    CRecordSource source;
    PickSource(source, image.Write(bytes, true));
    ASSERT_EQ(Analyse(source), kDone);
    EXPECT_TRUE(source.continuous.empty());
    EXPECT_LT(source.sectorsRead, 10000u);   // the other areas' walks only
}

// Found by fuzzing: an end record claiming 2^31 frames sized the video stream's
// frame table at 85 GB. A count the segment's sectors cannot hold is damage.
TEST(FuzzRegression, AFrameCountTheSegmentCannotHoldIsRefused) {
    const auto bytes =
        ReadAll(fs::path(CORVID_SOURCE_DIR) / "tests/fuzz/regressions/frame_decode/frame-count-past-segment");
    ASSERT_GT(bytes.size(), 512u);
    CardImage image;
    CRecordSource source;
    PickSource(source, image.Write(bytes, true));
    ASSERT_EQ(Analyse(source), kDone);
    for (const auto* list : {&source.continuous, &source.event})
        for (const CKVRecList& e : *list)
            for (const CKVAreaDat& seg : e.segments) {
                EXPECT_LE(uint64_t{seg.frameCount} * 3, uint64_t{seg.EndSector()} - seg.StartSector() + 1);
                EXPECT_LT(e.totalFrames, 0x10000u);
            }
    EXPECT_EQ(FuzzFrameDecode(bytes.data(), bytes.size()), 0);
}

// Found by fuzzing the backup analysis: the same count in a backup file's segment
// range (a 10 GB frame table when its recording was played).
TEST(FuzzRegression, ABackupSegmentFrameCountTheRangeCannotHoldIsRefused) {
    const auto bytes =
        ReadAll(fs::path(CORVID_SOURCE_DIR) / "tests/fuzz/regressions/backup_analysis/frame-count-past-range");
    ASSERT_GT(bytes.size(), 512u);
    BackupFolder folder;
    CRecordSource source;
    PickSource(source, folder.Write(bytes));
    Analyse(source);
    for (const auto* list : {&source.continuous, &source.event})
        for (const CKVRecList& e : *list)
            for (const CKVAreaDat& seg : e.segments) {
                EXPECT_LE(uint64_t{seg.frameCount} * 3, uint64_t{seg.EndSector()} - seg.StartSector() + 1);
            }
    EXPECT_EQ(FuzzBackupAnalysis(bytes.data(), bytes.size()), 0);
}

// A history picture record whose picture size runs past its chunk (and past the
// medium) is refused before its buffer is allocated.
TEST(FuzzRegression, AHistoryPictureLargerThanItsChunkIsRefused) {
    auto bytes = Seed("history_stream", "seed-wrapped");
    ASSERT_GT(bytes.size(), 1024u);
    for (size_t at = 0; at + 512 <= bytes.size(); at += 512)
        if (bytes[at] == 0x01 && bytes[at + 1] == 0xD1 && bytes[at + 2] == 0xFF && bytes[at + 3] == 0xFF)
            Put32(bytes, at + 426, 0xFFFFFFF0u);   // picture size of every picture record
    CardImage image;
    CRecordSource source;
    PickSource(source, image.Write(bytes, true));
    ASSERT_EQ(Analyse(source), kDone);
    ASSERT_FALSE(source.history.empty());
    CHistoryStream stream;
    ASSERT_TRUE(stream.OpenCard(source.sourcePath));
    ASSERT_EQ(stream.Open(std::span<const CKVLogList>(source.history.data(), 1), HistoryRingOf(source.header.header1),
                          ScanControl{}),
              0);
    int pictures = 0;
    for (uint32_t f = 0; f < stream.FrameCount(); ++f) {
        CFrameRecord record;
        if (!stream.PictureRecordOf(f, record)) continue;
        ++pictures;
        std::vector<uint8_t> data;
        EXPECT_FALSE(stream.ReadPictureData(record, data));
        EXPECT_LT(data.size(), size_t{1} << 20);
    }
    EXPECT_GT(pictures, 0);
}

} // namespace
} // namespace corvid::fuzz
