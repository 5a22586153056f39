#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "card/CardDevice.h"
#include "card/FatImage.h"
#include "recording/Analyse.h"
#include "recording/CarPulseType.h"
#include "recording/HeaderChecksum.h"
#include "recording/HeaderLoader.h"
#include "recording/CardImageBuilder.h"

namespace corvid {
namespace {

using namespace testcard;
namespace fs = std::filesystem;

class CarPulseTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) /
               ("carpulse-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
    }
    void TearDown() override { fs::remove_all(root); }
    void WriteIni(const std::string& text) {
        std::ofstream(root / "config" / "carpulsetype.ini", std::ios::binary) << text;
    }
    // Loads a card whose header carries the given carPulseType.
    uint8_t Load(uint8_t onCard, CardHeaderState& st, bool isDrive = true) {
        card.Build(card.Values(onCard));
        dev.isDrive = isDrive;
        EXPECT_TRUE(dev.OpenDevice(card.Device()));
        HeaderLoadOptions opt;
        opt.configFiles = std::make_shared<FolderConfigFiles>(root.string());
        return LoadHeader(dev, st, opt);
    }

    fs::path root;
    CardImage card;
    CCardDevice dev;
};

TEST_F(CarPulseTypeTest, OverridesBothCopiesInMemoryOnly) {
    WriteIni("[SET]\r\nCARPULSETYPE=7\r\nCARPULSETYPEX = 9\r\nCARPULSETYPE=3\r\nOTHER=5\r\n");
    CardHeaderState st;
    ASSERT_EQ(Load(1, st), 0) << HeaderLoadErrorText(st);
    EXPECT_EQ(st.header1.settings.carPulseType.Get(), 3); // the last such line wins
    EXPECT_EQ(st.header2.settings.carPulseType.Get(), 3);
    // The checksums follow the changed byte, so the in-memory header stays consistent.
    const uint16_t p = ParamsFieldSum(st.params1);
    EXPECT_EQ(st.header1.checksum.Get(), uint16_t(2 * (st.header1.FieldSum() + p)));
    EXPECT_EQ(st.header2.checksum.Get(), st.header1.checksum.Get());
    // The card keeps its byte.
    CardHeaderState again;
    ASSERT_EQ(LoadHeader(dev, again, HeaderLoadOptions{false, {}}), 0);
    EXPECT_EQ(again.header1.settings.carPulseType.Get(), 1);
    EXPECT_EQ(card.Sector(card.S)[88], 1);
}

TEST_F(CarPulseTypeTest, ValueParsing) {
    struct Case {
        const char* line;
        uint8_t value;
    };
    const Case cases[] = {
        {"CARPULSETYPE=3", 3}, {"CARPULSETYPE=", 0}, {"CARPULSETYPE=x4", 0},
        {"CARPULSETYPE=260", 4}, {"CARPULSETYPE =12abc", 12}, {"CARPULSETYPE=5=6", 5},
    };
    for (const Case& c : cases) {
        WriteIni(std::string(c.line) + "\n");
        CardHeaderState st;
        ASSERT_EQ(Load(1, st), 0);
        EXPECT_EQ(st.header1.settings.carPulseType.Get(), c.value) << c.line;
    }
}

TEST_F(CarPulseTypeTest, SkippedCases) {
    WriteIni("CARPULSETYPE=3\n");
    CardHeaderState st;
    ASSERT_EQ(Load(0, st), 0); // the card does not ask for it
    EXPECT_EQ(st.header1.settings.carPulseType.Get(), 0);
    ASSERT_EQ(Load(2, st), 0);
    EXPECT_EQ(st.header1.settings.carPulseType.Get(), 2);
    ASSERT_EQ(Load(1, st, false), 0); // not a card source
    EXPECT_EQ(st.header1.settings.carPulseType.Get(), 1);

    // A line without "=" changes nothing; no file at all changes nothing either.
    WriteIni("CARPULSETYPE 3\n");
    ASSERT_EQ(Load(1, st), 0);
    EXPECT_EQ(st.header1.settings.carPulseType.Get(), 1);
    fs::remove(root / "config" / "carpulsetype.ini");
    ASSERT_EQ(Load(1, st), 0);
    EXPECT_EQ(st.header1.settings.carPulseType.Get(), 1);
    const FolderConfigFiles folder(root.string());
    EXPECT_FALSE(ApplyCarPulseTypeOverride(st, &folder));
    EXPECT_FALSE(ApplyCarPulseTypeOverride(st, nullptr));
}

// Without a mounted file system the device's own FAT partition is read (here it holds
// no config folder), never a folder that happens to hold the file.
TEST_F(CarPulseTypeTest, DeviceWithoutMountedFileSystemReadsOnlyItsFatPartition) {
    WriteIni("CARPULSETYPE=3\n");
    card.Build(card.Values(1));
    dev.isDrive = true;
    ASSERT_TRUE(dev.OpenDevice(card.Device()));
    ASSERT_TRUE(dev.ConfigRoot().empty());
    CardHeaderState st;
    ASSERT_EQ(LoadHeader(dev, st), 0);
    EXPECT_EQ(st.header1.settings.carPulseType.Get(), 1);
}

// A card image: the file in its FAT partition (put there by mtools) overrides the
// header when the card is opened and when it is analysed, as on the card it was
// copied from; only a header that says 1 asks for it.
TEST(CarPulseTypeOnImage, TheFileInTheFatPartitionOverridesTheHeader) {
    struct Case {
        int onCard;
        const char* file;  // null: no carpulsetype.ini
        int expected;
    };
    const Case cases[] = {{1, "[SET]\r\nCARPULSETYPE=3\r\n", 3}, {0, "CARPULSETYPE=3\n", 0}, {1, nullptr, 1}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        std::vector<test::FatFileSpec> files = {{"config/", ""}};
        if (c.file) files.push_back({"config/carpulsetype.ini", c.file});
        std::string err;
        const std::string img = test::CardWithFatFiles(
            "{\"model\": 30, \"header\": {\"carPulseType\": " + std::to_string(c.onCard) + "}}",
            "carpulse-image-" + std::to_string(i++), files, &err);
        ASSERT_FALSE(img.empty()) << err;

        CCardDevice dev;
        dev.isDrive = true;
        ASSERT_TRUE(dev.Open(img));
        ASSERT_TRUE(dev.ConfigRoot().empty());
        CardHeaderState st;
        ASSERT_EQ(LoadHeader(dev, st), 0) << HeaderLoadErrorText(st);
        EXPECT_EQ(st.header1.settings.carPulseType.Get(), c.expected);
        EXPECT_EQ(st.header2.settings.carPulseType.Get(), c.expected);

        CRecordSource source;
        PickSource(source, img);
        ASSERT_EQ(Analyse(source), kDone);
        EXPECT_EQ(source.header.header1.settings.carPulseType.Get(), c.expected);
        fs::remove(img);
    }
}

} // namespace
} // namespace corvid
