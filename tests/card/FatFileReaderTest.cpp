// Reading files from the FAT partition of card images: the files are put there by
// mtools, the expected bytes are what mtools was given, and the clusters a file uses
// are what mshowfat reports. Damage is written at positions that follow from the
// volume's layout as the card builder formats it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "card/ConfigFiles.h"
#include "card/FatFileReader.h"
#include "card/FileBlockDevice.h"
#include "card/FatImage.h"

namespace corvid {
namespace {

using test::FatFileSpec;

// The volume corvid-mkcard formats on partition 1 (sector 63) of its default 8 GB card.
constexpr uint64_t kBase = test::kFatPartitionSector * 512;
constexpr uint64_t kFatPos = kBase + 512;                // one reserved sector
constexpr uint64_t kRootPos = kBase + (1 + 228) * 512;   // one FAT of 228 sectors
constexpr uint64_t kDataSector = 63 + 1 + 228 + 32;      // 32 root sectors
constexpr uint32_t kClusterBytes = 16 * 512;

uint64_t ClusterPos(uint32_t c) { return (kDataSector + uint64_t(c - 2) * 16) * 512; }
uint64_t FatEntryPos(uint32_t c) { return kFatPos + uint64_t(c) * 2; }

std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + i / 7 + seed * 17) & 0xFF);
    return s;
}

const std::string kVersion = "[INFO]\nVER=DADI_AC_0102\n";
const std::string kVersion1 = "[INFO]\r\nV=1.5\r\n";
const std::string kVersion2 = "[INFO]\nGPS=G2.5\n";
const std::string kPulse = "CARPULSETYPE=3\r\n";
const std::string kRoot = "a file in the root folder\n";
const std::string kLong = Bytes(20000, 3);  // three clusters
const std::string kTooLarge = Bytes(70000, 4);

// a.bin, b.bin and c.bin take one cluster each; b.bin goes again, so version3.ini
// (three clusters) starts in its hole and continues after c.bin.
std::vector<FatFileSpec> RichVolume() {
    return {
        {"config/", ""},
        {"config/a.bin", Bytes(kClusterBytes, 1)},
        {"config/b.bin", Bytes(kClusterBytes, 2)},
        {"config/c.bin", Bytes(kClusterBytes, 5)},
        {"config/version.ini", kVersion},       // lower case: an 8.3 name with case flags
        {"config/VERSION1.INI", kVersion1},     // upper case
        {"config/Version2.Ini", kVersion2},     // mixed case: a long name over VERSION2.INI
        {"config/carpulsetype.ini", kPulse},    // too long for 8.3: CARPUL~1.INI and a long name
        {"config/big.txt", kTooLarge},
        {"config/gone.ini", "deleted\n"},
        {"config/sub/", ""},
        {"ROOT.TXT", kRoot},
    };
}

class FatFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = std::string("fat-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        if (!img_.empty()) std::filesystem::remove(img_);
    }
    // The rich volume, with b.bin and gone.ini deleted and version3.ini written into the hole.
    void BuildRich() {
        std::string err;
        img_ = test::CardWithFatFiles(R"({"model": 30})", name_, RichVolume(), &err);
        ASSERT_FALSE(img_.empty()) << err;
        ASSERT_EQ(test::Mtools("mdel", img_, "::config/b.bin ::config/gone.ini").status, 0);
        ASSERT_TRUE(test::PutFatFile(img_, "config/version3.ini", kLong));
        version3_ = test::FatClusters(img_, "config/version3.ini");
        ASSERT_EQ(version3_.size(), 3u);
        // Fragmented: not one run of clusters.
        ASSERT_NE(version3_[2] - version3_[0], 2u) << "mtools wrote version3.ini in one piece";
        config_ = test::FatClusters(img_, "config");
        ASSERT_FALSE(config_.empty());
    }
    std::shared_ptr<BlockDevice> Medium() {
        FileOpenResult r = FileBlockDevice::Open(img_, FileAccess::ReadOnly);
        EXPECT_NE(r.device, nullptr);
        return std::shared_ptr<BlockDevice>(std::move(r.device));
    }
    // The byte position of a short name's entry in the config folder's first cluster.
    uint64_t ConfigEntryPos(const std::string& shortName) {
        const std::vector<uint8_t> dir = [&] {
            std::vector<uint8_t> b(kClusterBytes);
            std::ifstream f(img_, std::ios::binary);
            f.seekg(std::streamoff(ClusterPos(config_[0])));
            f.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
            return b;
        }();
        for (size_t off = 0; off < dir.size(); off += 32)
            if (std::equal(shortName.begin(), shortName.end(), dir.begin() + off)) return ClusterPos(config_[0]) + off;
        ADD_FAILURE() << shortName << " not in the config folder";
        return 0;
    }

    std::string name_;
    std::string img_;
    std::vector<uint32_t> version3_;
    std::vector<uint32_t> config_;
};

TEST_F(FatFileReaderTest, ReadsWhatMtoolsWroteByShortOrLongNameInAnyCase) {
    BuildRich();
    std::optional<FatFileReader> fat = FatFileReader::Open(Medium());
    ASSERT_TRUE(fat);
    EXPECT_EQ(fat->Volume().partitionStart, 63u);
    EXPECT_EQ(fat->Volume().clusterCount, 58215u);

    struct Case {
        const char* path;
        FatStatus status;
        const std::string* bytes;
    };
    const Case cases[] = {
        {"config/version.ini", FatStatus::Ok, &kVersion},
        {"CONFIG/VERSION.INI", FatStatus::Ok, &kVersion},
        {"config/version1.ini", FatStatus::Ok, &kVersion1},
        {"config/version2.ini", FatStatus::Ok, &kVersion2},     // short name
        {"Config/Version2.Ini", FatStatus::Ok, &kVersion2},
        {"config/carpulsetype.ini", FatStatus::Ok, &kPulse},    // long name only
        {"config/CarPulseType.INI", FatStatus::Ok, &kPulse},
        {"config/CARPUL~1.INI", FatStatus::Ok, &kPulse},        // its short name
        {"config/version3.ini", FatStatus::Ok, &kLong},         // fragmented, three clusters
        {"root.txt", FatStatus::Ok, &kRoot},
        {"config/gone.ini", FatStatus::NotFound, nullptr},      // deleted
        {"config/b.bin", FatStatus::NotFound, nullptr},
        {"config/missing.ini", FatStatus::NotFound, nullptr},
        {"other/version.ini", FatStatus::NotFound, nullptr},
        {"root.txt/version.ini", FatStatus::NotFound, nullptr}, // a file is no folder
        {"RERUVOZA1", FatStatus::NotFound, nullptr},            // the volume label
        {"config/", FatStatus::NotFound, nullptr},
        {"config/../ROOT.TXT", FatStatus::NotFound, nullptr},
        {"", FatStatus::NotFound, nullptr},
        {"config", FatStatus::Unreadable, nullptr},             // a folder is not read as a file
        {"config/sub", FatStatus::Unreadable, nullptr},
        {"config/big.txt", FatStatus::Unreadable, nullptr},     // above the 64 KiB limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FatFileResult r = fat->Read(c.path);
        EXPECT_EQ(r.status, c.status);
        if (c.bytes) {
            EXPECT_TRUE(r.bytes == *c.bytes) << r.bytes.size() << " bytes read";
        }
    }
    // The size limit is the caller's: the large file reads whole with a larger one.
    EXPECT_TRUE(fat->Read("config/big.txt", 80000).bytes == kTooLarge);

    const FatConfigFiles files(Medium());
    EXPECT_TRUE(files.Exists("version.ini"));
    EXPECT_TRUE(files.Exists("sub"));
    EXPECT_FALSE(files.Exists("gone.ini"));
    EXPECT_EQ(files.Read("carpulsetype.ini"), kPulse);
    EXPECT_EQ(files.Read("big.txt"), std::nullopt);
    EXPECT_EQ(files.WritableRoot(), "");
}

TEST_F(FatFileReaderTest, AVolumeWithoutConfigFolderFindsNothing) {
    std::string err;
    img_ = test::CardWithFatFiles(R"({"model": 30})", name_, {{"ROOT.TXT", kRoot}}, &err);
    ASSERT_FALSE(img_.empty()) << err;
    std::optional<FatFileReader> fat = FatFileReader::Open(Medium());
    ASSERT_TRUE(fat);
    EXPECT_EQ(fat->Read("config/version.ini").status, FatStatus::NotFound);
    EXPECT_EQ(fat->Read("ROOT.TXT").bytes, kRoot);
    const FatConfigFiles files(Medium());
    EXPECT_TRUE(files.HasVolume());
    EXPECT_FALSE(files.Exists("version.ini"));
    EXPECT_EQ(files.Read("version.ini"), std::nullopt);
}

// Damage to the FAT, a folder entry, the boot sector or the partition table gives
// "not found" or "unreadable", and the files elsewhere stay readable.
TEST_F(FatFileReaderTest, DamageGivesNotFoundOrUnreadable) {
    struct Case {
        const char* name;
        enum Where { FatOfFirst, FatOfSecond, Version3Entry, ConfigEntry, Absolute } where;
        uint64_t offset;     // within the boot sector / MBR for Absolute
        std::vector<uint8_t> bytes;
        bool opens;          // the volume still opens
        FatStatus version3;  // reading config/version3.ini
    };
    const uint32_t kPastVolume = 60000;  // clusters end at 58,216
    const Case cases[] = {
        {"chain loop", Case::FatOfSecond, 0, {}, true, FatStatus::Unreadable},
        {"next cluster past the volume", Case::FatOfFirst, 0, test::Le16(kPastVolume), true, FatStatus::Unreadable},
        {"chain ends before the size", Case::FatOfFirst, 0, test::Le16(0xFFFF), true, FatStatus::Unreadable},
        {"free cluster in the chain", Case::FatOfFirst, 0, test::Le16(0), true, FatStatus::Unreadable},
        {"bad cluster in the chain", Case::FatOfFirst, 0, test::Le16(0xFFF7), true, FatStatus::Unreadable},
        {"first cluster past the volume", Case::Version3Entry, 26, test::Le16(0xFFF0), true, FatStatus::Unreadable},
        {"first cluster 0", Case::Version3Entry, 26, test::Le16(0), true, FatStatus::Unreadable},
        {"config folder past the volume", Case::ConfigEntry, 26, test::Le16(kPastVolume), true, FatStatus::Unreadable},
        {"bytes per sector 4096", Case::Absolute, kBase + 11, test::Le16(4096), false, FatStatus::NotFound},
        {"no sectors per cluster", Case::Absolute, kBase + 13, {0}, false, FatStatus::NotFound},
        {"3 sectors per cluster", Case::Absolute, kBase + 13, {3}, false, FatStatus::NotFound},
        {"no reserved sector", Case::Absolute, kBase + 14, test::Le16(0), false, FatStatus::NotFound},
        {"no FAT", Case::Absolute, kBase + 16, {0}, false, FatStatus::NotFound},
        {"no root entries", Case::Absolute, kBase + 17, test::Le16(0), false, FatStatus::NotFound},
        {"FAT too small for the clusters", Case::Absolute, kBase + 22, test::Le16(100), false, FatStatus::NotFound},
        {"volume larger than its partition", Case::Absolute, kBase + 32, {0xFF, 0xFF, 0xFF, 0xFF}, false,
         FatStatus::NotFound},
        {"boot sector signature gone", Case::Absolute, kBase + 510, {0, 0}, false, FatStatus::NotFound},
        {"partition table signature gone", Case::Absolute, 510, {0, 0}, false, FatStatus::NotFound},
        {"partition 1 without type", Case::Absolute, 446 + 4, {0}, false, FatStatus::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildRich();
        uint64_t pos = 0;
        std::vector<uint8_t> bytes = c.bytes;
        switch (c.where) {
        case Case::FatOfFirst: pos = FatEntryPos(version3_[0]); break;
        case Case::FatOfSecond:
            pos = FatEntryPos(version3_[1]);
            bytes = test::Le16(uint16_t(version3_[0]));  // back to the first
            break;
        case Case::Version3Entry: pos = ConfigEntryPos("VERSION3INI") + c.offset; break;
        case Case::ConfigEntry: {
            // The root folder's entries: the volume label, then "CONFIG".
            std::string entry(11, '\0');
            std::ifstream f(img_, std::ios::binary);
            f.seekg(std::streamoff(kRootPos + 32));
            f.read(entry.data(), 11);
            ASSERT_EQ(entry, "CONFIG     ");
            pos = kRootPos + 32 + c.offset;
            break;
        }
        case Case::Absolute: pos = c.offset; break;
        }
        ASSERT_TRUE(test::PatchImage(img_, pos, bytes));

        std::optional<FatFileReader> fat = FatFileReader::Open(Medium());
        ASSERT_EQ(fat.has_value(), c.opens);
        const FatConfigFiles files(Medium());
        EXPECT_EQ(files.HasVolume(), c.opens);
        EXPECT_EQ(files.Read("version3.ini"), std::nullopt);
        if (!fat) continue;
        EXPECT_EQ(fat->Read("config/version3.ini").status, c.version3);
        // Damage to one file's chain leaves the others readable.
        if (c.where != Case::ConfigEntry) {
            EXPECT_EQ(fat->Read("config/version.ini").bytes, kVersion);
        }
        EXPECT_EQ(fat->Read("ROOT.TXT").bytes, kRoot);
    }
}

} // namespace
} // namespace corvid
