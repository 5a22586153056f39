/*
 * Runs CFormatter end to end against card image files. Each test builds a blank or recorded image,
 * calls ReadCard, sometimes Confirm, then Format with a job host. It then checks the result (1
 * when the format completes, 2 when it is cancelled or fails), the job kinds the host ran, the
 * prompt messages and the resulting sectors. Subclasses change only how the card is opened.
 * TestFormatter takes a device factory, so a test can hand in a read-only or write-failing device.
 * DiskFormatter reports the card as a removable disk, so the take-out and put-back wait runs
 * against FakeDisk. A cancel is simulated by posting WM_JOB_CANCEL to the SyncHost queue as a
 * chosen job kind starts.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "card/CardDevice.h"
#include "card/FileBlockDevice.h"
#include "card/Formatter.h"
#include "card/CardTestUtil.h"
#include "cli/CliRunner.h"
#include "jobs/JobKinds.h"
#include "recording/HeaderLoader.h"
#include "tools/DataDeletion.h"
#include "tools/ToolTestUtil.h"

namespace corvid {
namespace {

// Passed to MakeBlankImage as the image size; every header and data-area sector number asserted in
// the full-format tests follows from it.
constexpr uint64_t k8GB = 15523840;

// Records every main and progress title the formatter sets, in order, so tests can count them and
// check the first and the last.
struct TitleLog : IFormatTitleTarget {
    std::vector<std::string> main, progress;
    void SetMainTitle(const std::string& t) override { main.push_back(t); }
    void SetProgressTitle(const std::string& t) override { progress.push_back(t); }
};

// Writes through to the image but fails every write that touches one sector.
class FailingFrom : public BlockDevice {
public:
    // from_ is the byte offset of the sector's first byte: sector 2 gives 1024.
    FailingFrom(std::unique_ptr<BlockDevice> inner, uint64_t sector) : inner_(std::move(inner)), from_(sector * 512) {}
    IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) override { return inner_->ReadAt(pos, out); }
    // A write fails when its byte range [pos, pos + size) contains from_. With from_ = 1024, a
    // 1024-byte write at 512 fails, while a write starting at 1025 goes through. Reads are never
    // affected.
    IoStatus WriteAt(uint64_t pos, std::span<const uint8_t> data) override {
        if (pos <= from_ && pos + data.size() > from_) return IoStatus::Failed;
        return inner_->WriteAt(pos, data);
    }
    uint64_t SizeBytes() const override { return inner_->SizeBytes(); }
    bool IsWritable() const override { return inner_->IsWritable(); }
    std::string Path() const override { return {}; }
    std::unique_ptr<BlockDevice> Reopen() const override { return nullptr; }

private:
    std::unique_ptr<BlockDevice> inner_;
    uint64_t from_;
};

// Opens the card through a device the test makes.
class TestFormatter : public CFormatter {
public:
    using CFormatter::CFormatter;
    // When set, supplies the device OpenCard opens in place of the base class's own opening.
    std::function<std::shared_ptr<BlockDevice>()> make;

protected:
    // Without make it defers to CFormatter. With make, the card is marked as a drive and opened
    // for writing on whatever device make returns, such as a read-only file or a FailingFrom
    // wrapper.
    bool OpenCard(CCardDevice& d) override {
        if (!make) return CFormatter::OpenCard(d);
        d.isDrive = true;
        return d.OpenDeviceForWrite(make());
    }
};

class FormatterTest : public testing::Test {
protected:
    std::string Path(const std::string& name) { return dir_ / name; }
    // Builds a card image from a JSON description; an empty path fails the test and prints
    // BuildCard's error text.
    std::string Card(const std::string& json, const std::string& name) {
        std::string err;
        const auto p = test::BuildCard(json, name, &err);
        EXPECT_FALSE(p.empty()) << err;
        return p.string();
    }
    // Opens the image read-only and parses its recorder header; a non-zero LoadHeader result fails
    // the calling test with the loader's error text.
    static CardHeaderState Load(const std::string& img) {
        CCardDevice d;
        d.isDrive = true;
        CardHeaderState st;
        EXPECT_TRUE(d.Open(img));
        EXPECT_EQ(LoadHeader(d, st), 0) << HeaderLoadErrorText(st);
        return st;
    }
    static std::array<uint8_t, 512> Sector(const std::string& img, uint64_t s) {
        std::array<uint8_t, 512> b{};
        CCardDevice d;
        d.isDrive = true;
        EXPECT_TRUE(d.Open(img));
        EXPECT_TRUE(d.ReadSector(b, uint32_t(s)));
        return b;
    }
    // Fills sector s with 0x5A bytes so a later check can tell whether the format zeroed it; a
    // failed ASSERT here only returns from this helper.
    static void Scribble(const std::string& img, uint64_t s) {
        CCardDevice d;
        d.isDrive = true;
        ASSERT_TRUE(d.OpenForWrite(img));
        std::array<uint8_t, 512> b;
        b.fill(0x5A);
        ASSERT_EQ(d.WriteSector(b, uint32_t(s)), kWriteOk);
    }

    // Each test gets its own temporary directory, scripted prompt, synchronous host and title log.
    test::TempDir dir_;
    test::ScriptedPrompt prompt_;
    test::SyncHost host_;
    TitleLog titles_;
};

TEST_F(FormatterTest, FullFormatOfABlankEightGigabyteCard) {
    const std::string img = Path("blank.img");
    ASSERT_TRUE(test::MakeBlankImage(img, k8GB));
    Scribble(img, 5000000);   // stale data in the future data area
    Scribble(img, 15502722);  // its last sector
    CFormatter f(img, 30);
    f.prompt = &prompt_;
    f.titles = &titles_;
    f.formatKind = kFormatFull;
    // A blank image holds no recorder format, so ReadCard reports none and the quick format is not
    // offered.
    f.ReadCard();
    EXPECT_EQ(f.CardState(), kCardNoFormat);
    EXPECT_FALSE(f.QuickOffered());
    ASSERT_TRUE(f.Confirm());
    // On failure the last message the prompt was told is printed with the assertion.
    ASSERT_EQ(f.Format(std::ref(host_)), 1) << (prompt_.told.empty() ? "" : prompt_.told.back());
    // The exact job kinds in order; the quick format test expects only the last two of these.
    EXPECT_EQ(host_.kinds, (std::vector<uint8_t>{9, 10, 19, 11}));
    EXPECT_TRUE(prompt_.told.empty());

    const CardHeaderState st = Load(img);
    // First header sector S = 931770; last header sector L = 931770 + 14570955 - 1 = 15502724.
    EXPECT_EQ(st.firstHeaderSector, 931770u);
    EXPECT_EQ(st.lastHeaderSector, 931770u + 14570955u - 1);
    EXPECT_EQ(st.paramCount, 1);
    const CCardHeader& h = st.header1;
    EXPECT_EQ(h.generation.Get(), 0);
    EXPECT_EQ(h.contMark.Get(), 0u);
    EXPECT_EQ(h.modelCode.Get(), 30u);
    EXPECT_EQ(h.settings.contResolution.Get(), 21);
    EXPECT_EQ(h.contStart.Get(), 931772u);            // S + N + 1
    // L - 2 = 15502722, the sector scribbled above, so the zero fill has to reach it.
    EXPECT_EQ(h.histEnd.Get(), st.lastHeaderSector - 2); // L - N - 1
    EXPECT_EQ(st.params1[0].contBitrate.Get(), 15000);
    EXPECT_NE(h.formatTime.ToTime(), kNullTime);
    // The data area reads as zeros again.
    for (uint64_t s : {5000000ull, 15502722ull}) EXPECT_EQ(Sector(img, s), (std::array<uint8_t, 512>{})) << s;

    // Progress and titles follow the zero fill, one step per 20,480 sectors.
    const uint64_t chunks = (15502723ull - 931772) / 20480;
    // The fill spans 15502723 - 931772 = 14570951 sectors: 711 whole chunks of 20480 plus 9671
    // left over, so 712 titles are expected.
    ASSERT_FALSE(titles_.main.empty());
    EXPECT_EQ(titles_.main.size(), chunks + 1); // the shorter last chunk too
    EXPECT_EQ(titles_.main.front(), FormatMainTitle(1));
    // The first progress title already reads 1%, the starting value 0 plus one.
    EXPECT_EQ(titles_.progress.front(), "フォーマット中(1%)");
    // p grows by 100 / (whole chunks) after each chunk and is shown plus one.
    double p = 0;
    // Adding 100/711 711 times in floating point gives the exact sum the expectation needs, rather
    // than assuming exactly 100.
    for (uint64_t i = 0; i < chunks; ++i) p += 100.0 / double(chunks);
    EXPECT_EQ(titles_.main.back(), FormatMainTitle(int(p) + 1));
    // The host's last progress value is that sum truncated, one less than the number in the last
    // title.
    EXPECT_EQ(host_.progress.back(), int(p));
}

TEST_F(FormatterTest, QuickFormatChangesOnlyTheHeaderAndParameterSectors) {
    const std::string img = Card(R"({"model": 20, "cardId": "ID-1",
        "continuous": {"recordings": [{"segments": [20, 20], "rate": 5, "pictureCycle": 10, "keyInterval": 10}]},
        "event": {"recordings": [{"kind": 2, "segments": [10], "rate": 5, "pictureCycle": 10, "keyInterval": 10}]}})",
                                 "quick");
    const std::string before = Path("before.img");
    // A sparse copy taken before the format lets DifferingSectors list every sector the quick
    // format touched.
    ASSERT_TRUE(test::CopySparse(img, before));
    const CardHeaderState old = Load(img);
    PassNumbers passesBefore;
    {
        CCardDevice d;
        d.isDrive = true;
        ASSERT_TRUE(d.Open(img));
        // The card must list a continuous pass before the format; otherwise the zero check
        // afterwards would prove nothing.
        ASSERT_TRUE(LoadNewestPasses(d, old.header1, passesBefore));
        ASSERT_NE(passesBefore.continuous, 0u);
    }

    CFormatter f(img, 20);
    f.prompt = &prompt_;
    f.keepSettings = true;
    f.ReadCard();
    ASSERT_TRUE(f.QuickOffered());
    ASSERT_EQ(f.Format(std::ref(host_)), 1);
    // Only the last two job kinds of the full format run; there is no zero fill.
    EXPECT_EQ(host_.kinds, (std::vector<uint8_t>{19, 11}));

    const uint32_t S = old.firstHeaderSector, L = old.lastHeaderSector;
    const std::set<uint64_t> changed = test::DifferingSectors(before, img);
    EXPECT_TRUE(changed.count(S) && changed.count(L));
    // Every changed sector is one of S, S + 1, L - 1 or L; the recordings between them are left as
    // they were.
    for (uint64_t s : changed) EXPECT_TRUE(s == S || s == S + 1 || s == L - 1 || s == L) << s;
    const CardHeaderState st = Load(img);
    EXPECT_EQ(st.header1.generation.Get(), old.header1.generation.Get() + 1);
    EXPECT_EQ(st.header1.generation2.Get(), old.header1.generation2.Get() + 1);
    EXPECT_GT(st.header1.contMark.Get(), old.header1.contMark.Get());
    EXPECT_EQ(st.header1.settings.cardId.GetText(), "ID-1"); // kept
    CCardDevice d;
    d.isDrive = true;
    ASSERT_TRUE(d.Open(img));
    PassNumbers after;
    ASSERT_TRUE(LoadNewestPasses(d, st.header1, after));
    EXPECT_EQ(after.continuous, 0u); // nothing lists any more
    EXPECT_EQ(after.event, 0u);
}

TEST_F(FormatterTest, QuickFormatWithoutKeepingResetsTheSettingsForTheChosenModel) {
    const std::string img = Card(R"({"model": 20, "cardId": "ID-2", "header": {"passwordSet": 1, "passwordCode": 77}})",
                                 "reset");
    // A model-30 formatter on a model-20 card without keepSettings: the header takes model 30 and
    // its default settings, and the password and card ID are cleared.
    CFormatter f(img, 30);
    f.prompt = &prompt_;
    f.ReadCard();
    ASSERT_EQ(f.Format(std::ref(host_)), 1);
    const CardHeaderState st = Load(img);
    EXPECT_EQ(st.header1.modelCode.Get(), 30u);
    EXPECT_EQ(st.header1.passwordSet.Get(), 0);
    EXPECT_EQ(st.header1.settings.cardId.GetText(), "");
    EXPECT_EQ(st.header1.settings.contResolution.Get(), 21);
    EXPECT_EQ(st.params1[0].contResolution.Get(), 21);
}

TEST_F(FormatterTest, CancelledOrFailedZeroFillIsAFailedFormat) {
    const std::string img = Path("cancel.img");
    ASSERT_TRUE(test::MakeBlankImage(img, k8GB));
    {
        CFormatter f(img, 20);
        f.prompt = &prompt_;
        f.formatKind = kFormatFull;
        f.ReadCard();
        // The cancel waits in the queue until the zero fill's first checkpoint.
        auto host = [&](IJob& job, uint8_t kind) {
            if (kind == kJobFormatWrite) host_.queue.Post(Message{WM_JOB_CANCEL, 0, 0});
            return host_(job, kind);
        };
        // A cancelled fill makes the whole format return 2 and tells the user it is incomplete.
        EXPECT_EQ(f.Format(host), 2);
        EXPECT_TRUE(prompt_.WasTold(kMsgFormatIncomplete));
        // Partition 1 and the header were written before the fill.
        EXPECT_EQ(Load(img).header1.modelCode.Get(), 20u);
    }
    {
        // A write inside the second data chunk fails: the format must not succeed.
        test::ScriptedPrompt prompt;
        test::SyncHost host;
        // A fresh prompt and host keep the first block's messages and job list out of these
        // checks; the same partly formatted image is reused.
        TestFormatter f(img, 20);
        f.prompt = &prompt;
        f.formatKind = kFormatFull;
        f.make = [&] {
            FileOpenResult r = FileBlockDevice::Open(img, FileAccess::ReadWrite);
            // The write covering sector 931772 + 20480 + 100 = 952352 fails: 100 sectors into the
            // second 20480-sector chunk of the data area that starts at 931772.
            return std::make_shared<FailingFrom>(std::move(r.device), 931772 + 20480 + 100);
        };
        f.ReadCard();
        EXPECT_EQ(f.Format(std::ref(host)), 2);
        EXPECT_TRUE(prompt.WasTold(kMsgFormatIncomplete));
        // The fill job was the last one run, and the first chunk's progress had been reported
        // before the failing write.
        EXPECT_EQ(host.kinds.back(), kJobFormatWrite);
        EXPECT_EQ(Load(img).header1.modelCode.Get(), 20u); // it failed in the fill, after the header
        EXPECT_FALSE(host.progress.empty());
    }
}

TEST_F(FormatterTest, WriteProtectedCardIsReported) {
    const std::string img = Card(R"({"model": 30})", "ro");
    const std::string before = Path("ro-before.img");
    ASSERT_TRUE(test::CopySparse(img, before));
    // Both format kinds open the card read-only through make. Each must report write protection
    // and an incomplete format, and no sector may change.
    for (uint8_t kind : {kFormatQuick, kFormatFull}) {
        test::ScriptedPrompt prompt;
        TestFormatter f(img, 30);
        f.prompt = &prompt;
        f.formatKind = kind;
        f.make = [&] { return std::shared_ptr<BlockDevice>(FileBlockDevice::Open(img, FileAccess::ReadOnly).device); };
        f.ReadCard();
        EXPECT_EQ(f.Format(std::ref(host_)), 2);
        EXPECT_TRUE(prompt.WasTold(kMsgWriteProtected));
        EXPECT_TRUE(prompt.WasTold(kMsgFormatIncomplete));
    }
    EXPECT_TRUE(test::DifferingSectors(before, img).empty());
}

TEST_F(FormatterTest, QuestionsCanBeDeclined) {
    CFormatter f(Path("none.img"), 20);
    f.prompt = &prompt_;
    f.formatKind = kFormatFull;
    // The first question, warning that a full format takes time, is accepted and the second is
    // declined, so Confirm returns false after exactly two questions. No card and no ReadCard are
    // needed to ask them.
    prompt_.answers = {true, false};
    EXPECT_FALSE(f.Confirm());
    ASSERT_EQ(prompt_.asked.size(), 2u);
    EXPECT_NE(prompt_.asked[0].find("完全フォーマットには時間がかかります。"), std::string::npos);
    EXPECT_EQ(prompt_.asked[1], "本当にフォーマットしてもよろしいですか？\n\nフォーマット中はSDカードを抜かないでください。");
}

// A removable disk "sdz" whose medium is the test's image file; the card is taken
// out and put back after `presentPolls` looks at it.
class FakeDisk : public IDiskControl {
public:
    int presentPolls = 3;   // polls that still see the card before it goes out
    int absentPolls = 2;    // polls that see no card before it comes back
    std::vector<char> seen; // 'P' present, 'A' absent, in order
    int unmounts = 0;
    // Counts each call and reports success.
    bool UnmountPartitions(const std::string&, std::string&) override { return ++unmounts > 0; }
    bool RereadPartitionTable(const std::string&, std::string&) override { return true; }
    bool PartitionsShown(const std::string&, int) override { return true; }
    // Uses up presentPolls first, then absentPolls; once both are zero every poll sees the card,
    // so the defaults give P P P A A and then P from then on.
    bool DiskPresent(const std::string&) override {
        bool present = true;
        if (presentPolls > 0) --presentPolls;
        else if (absentPolls > 0) { --absentPolls; present = false; }
        seen.push_back(present ? 'P' : 'A');
        return present;
    }
};

class DiskFormatter : public CFormatter {
public:
    using CFormatter::CFormatter;
    std::string image;

protected:
    // Always allows the write and reports the card as the removable disk sdz backed by the image,
    // so Format uses the IDiskControl given in disk.
    WriteSafetyResult CheckSafety() override {
        WriteSafetyResult r;
        r.verdict = WriteSafetyVerdict::Allowed;
        r.source.kind = CardSourceKind::Disk;
        r.source.diskName = "sdz";
        r.source.devicePath = image;
        return r;
    }
    // Both opens go to the image file, whatever path was given to the constructor.
    bool OpenCard(CCardDevice& d) override {
        d.isDrive = true;
        return d.OpenForWrite(image);
    }
    bool OpenCardForRead(CCardDevice& d) override {
        d.isDrive = true;
        return d.Open(image);
    }
};

TEST_F(FormatterTest, FullFormatOfADiskWaitsForTheCardToGoAndComeBack) {
    const std::string img = Path("disk.img");
    ASSERT_TRUE(test::MakeBlankImage(img, k8GB));
    FakeDisk disk;
    DiskFormatter f("/media/user/RERUVOZA1", 20);
    f.image = img;
    f.prompt = &prompt_;
    f.disk = &disk;
    f.formatKind = kFormatFull;
    f.ReadCard();
    EXPECT_EQ(f.Format(std::ref(host_)), 1);
    for (const std::string& t : prompt_.told) ADD_FAILURE() << t;
    // Seen in, then out, then in again; the wait ended at the first look that found it back.
    EXPECT_EQ(std::string(disk.seen.begin(), disk.seen.end()), "PPPAAP");
    // The full format of a disk unmounts its partitions at least twice.
    EXPECT_GE(disk.unmounts, 2);
    EXPECT_EQ(Load(img).header1.modelCode.Get(), 20u);
}

TEST_F(FormatterTest, ACardThatIsNotTakenOutCanBeCancelledAndTheNextFormatRepairsIt) {
    const std::string img = Path("stuck.img");
    ASSERT_TRUE(test::MakeBlankImage(img, k8GB));
    {
        FakeDisk disk;
        // With 1 << 30 polls the card stays present, so the reinsert wait can only end through the
        // cancel posted below.
        disk.presentPolls = 1 << 30; // never taken out
        DiskFormatter f("/dev/sdz", 20);
        f.image = img;
        f.prompt = &prompt_;
        f.disk = &disk;
        f.formatKind = kFormatFull;
        f.ReadCard();
        auto host = [&](IJob& job, uint8_t kind) {
            // The cancel is queued as the reinsert job starts, after the partition table and FAT
            // were written but before the recorder header.
            if (kind == kJobFormatReinsert) host_.queue.Post(Message{WM_JOB_CANCEL, 0, 0});
            return host_(job, kind);
        };
        EXPECT_EQ(f.Format(host), 2);
        EXPECT_TRUE(prompt_.WasTold(kMsgFormatIncomplete));
    }
    // Partition table and FAT are new, the recorder header is not yet there: the
    // next format offers the full format only, and that one completes the card.
    FakeDisk disk;
    DiskFormatter again("/dev/sdz", 20);
    again.image = img;
    test::ScriptedPrompt prompt;
    again.prompt = &prompt;
    again.disk = &disk;
    again.ReadCard();
    EXPECT_FALSE(again.QuickOffered());
    again.formatKind = kFormatFull;
    test::SyncHost host;
    EXPECT_EQ(again.Format(std::ref(host)), 1);
    EXPECT_EQ(Load(img).header1.modelCode.Get(), 20u);
    // Runs the command-line tool's list on the image, quoting both paths for the shell; its JSON
    // output must show an empty continuous list.
    const auto list = test::RunCommand(std::string("'") + CORVID_CLI + "' list '" + img + "' --json");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("\"continuous\": []"), std::string::npos) << list.out;
}

} // namespace
} // namespace corvid
