/*
 * CFormatter prepares a card for the recorder by running its steps as jobs through the caller's
 * host, and Run sends each job kind back to the matching member. Format checks the write-safety
 * rules and the quick-format limits first. For a full format it then runs the prepare job (new
 * partition table and partition 1), waits for the card to come back, and checks that the reopened
 * card is large enough. After that it prepares the records, may run the analysis job, and finishes
 * with the write job. All steps share the header copy in state_, cardState_, passes_, safety_ and
 * source_. ReadCard or UseRecords must run before Format, because they set cardState_,
 * quickOffered_ and paramRecords_.
 */
#include "card/Formatter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "card/Fat16Volume.h"
#include "card/FormatterAnalysis.h"
#include "card/PartitionTable.h"
#include "card/ZeroFill.h"
#include "jobs/JobContext.h"
#include "jobs/JobKinds.h"
#include "recording/CardAreas.h"
#include "recording/HeaderLoader.h"
#include "recording/HeaderWriter.h"
#include "tools/InitialSettings.h"

namespace corvid {

namespace {

// The new card must report more than this after the partitions were picked up.
constexpr uint64_t kMinReopenedBytes = 31129599;

// Shown through OpenForJob when the card could not be opened for a reason other than write
// protection.
constexpr const char* kMsgCannotOpen =
    "このSDカードの記録データを読み込むことができません。\n実行ユーザの権限などを確認してください。";

// Fills a printf form that has one integer conversion; snprintf cuts the result to 127 bytes.
std::string Percent(const char* form, int p) {
    char buf[128];
    std::snprintf(buf, sizeof buf, form, p);
    return buf;
}

} // namespace

// Both forms put the percent value before a literal percent sign, so 42 shows as 42%.
std::string FormatMainTitle(int p) { return Percent("Corvid Mono [フォーマット中(%d%%)]", p); }
std::string FormatProgressTitle(int p) { return Percent("フォーマット中(%d%%)", p); }

// modelSupported_ depends only on the formatter's own model; ReadCard compares it with the model
// recorded on the card.
CFormatter::CFormatter(std::string source, uint32_t modelCode)
    : source_(std::move(source)), modelCode_(modelCode),
      modelSupported_(modelCode == kModelK21 || modelCode == kModelK22) {}

// With no prompt attached, the message is dropped.
void CFormatter::Tell(const std::string& text) {
    if (prompt) prompt->Tell(kFormatCaption, text);
}

// Both openers mark the device as a drive and hand it the resolver from roots; source_ may already
// be the disk's device path that Format put there.
bool CFormatter::OpenCard(CCardDevice& d) {
    d.isDrive = true;
    d.SetResolver(roots.Resolver());
    return d.OpenForWrite(source_);
}

bool CFormatter::OpenCardForRead(CCardDevice& d) {
    d.isDrive = true;
    d.SetResolver(roots.Resolver());
    return d.Open(source_);
}

WriteSafetyResult CFormatter::CheckSafety() { return CheckWriteSafety(source_, roots); }

bool CFormatter::IsDisk() const { return safety_.source.kind == CardSourceKind::Disk; }

// Starts from an empty no-format state. Only an opened card whose header loads with model K21 or
// K22 becomes kCardSupported. On a failed load the partly read header is thrown away but the MBR
// is kept. Quick format is offered when card support and program support agree, whether both
// supported or both unsupported.
void CFormatter::ReadCard() {
    state_ = CardHeaderState();
    cardState_ = kCardNoFormat;
    paramRecords_ = 1;
    CCardDevice d;
    HeaderLoadOptions opt;
    opt.carPulseOverride = false;
    if (OpenCardForRead(d) && LoadHeader(d, state_, opt) == 0) {
        const uint32_t m = state_.header1.modelCode.Get();
        cardState_ = (m == kModelK21 || m == kModelK22) ? kCardSupported : kCardNoFormat;
        paramRecords_ = std::max<uint8_t>(1, state_.paramCount);
    } else {
        const CMbrRecord mbr = state_.mbr;
        state_ = CardHeaderState();
        state_.mbr = mbr;
    }
    d.Close();
    state_.params1.resize(std::max<size_t>(state_.params1.size(), paramRecords_));
    quickOffered_ = (cardState_ == kCardSupported) == modelSupported_;
}

// Records from the settings dialog count as a supported card, so quick format is always offered.
void CFormatter::UseRecords(const CardHeaderState& st) {
    state_ = st;
    cardState_ = kCardSupported;
    paramRecords_ = std::max<uint8_t>(1, st.paramCount);
    state_.params1.resize(std::max<size_t>(state_.params1.size(), paramRecords_));
    quickOffered_ = true;
}

// Both questions must be answered yes; the two format kinds differ only in the first warning.
bool CFormatter::Confirm() {
    if (!prompt) return false;
    const char* first =
        formatKind == kFormatQuick
            ? "警告：SDカードをフォーマットするとデータは消去されます。\n\nフォーマットする場合は「OK」を、中止する場合は\n「キャンセル」をクリックしてください。"
            : "警告：SDカードをフォーマットするとデータは消去されます。\n完全フォーマットには時間がかかります。\n\nフォーマットする場合は「OK」を、中止する場合は\n「キャンセル」をクリックしてください。";
    if (!prompt->Ask(kFormatCaption, first, true)) return false;
    return prompt->Ask(kFormatCaption,
                       "本当にフォーマットしてもよろしいですか？\n\nフォーマット中はSDカードを抜かないでください。", true);
}

// Every early return before WM_FORMAT_STARTED sets refused_, because nothing has been written yet.
uint8_t CFormatter::Format(const JobHost& host) {
    refused_ = false;
    safety_ = CheckSafety();
    if (!safety_.Allowed()) {
        refused_ = true;
        Tell(safety_.message);
        return 2;
    }
    // A mount point stops naming the card once it is unmounted: the rest of the
    // format works on the disk itself.
    if (IsDisk() && !safety_.source.devicePath.empty()) source_ = safety_.source.devicePath;
    if (formatKind == kFormatQuick && !quickOffered_) {
        refused_ = true;
        Tell("クイックフォーマットはできません。完全フォーマットを選択してください。");
        return 2;
    }
    if (formatKind == kFormatQuick && state_.firstHeaderSector == 0) {
        // Nothing says where the header lives: only a full format can help.
        Tell(kMsgFormatIncomplete);
        return 2;
    }
    if (mainWindow) mainWindow->Post(Message{WM_FORMAT_STARTED, 0, 0});
    analysisDone_ = false;

    // refused_ stays false on these failures, since earlier jobs may already have changed the
    // card.
    auto fail = [&] {
        Tell(kMsgFormatIncomplete);
        return uint8_t(2);
    };
    // After the prepare and reinsert jobs the card is read again. It must report more than
    // kMinReopenedBytes, or the new partitions are taken as not picked up.
    if (formatKind == kFormatFull) {
        if (host(*this, kJobFormatPrepare) != 1) return fail();
        if (host(*this, kJobFormatReinsert) != 1) return fail();
        CCardDevice again;
        const bool reopened = OpenCardForRead(again) && again.DiskSize > kMinReopenedBytes;
        again.Close();
        if (!reopened) return fail();
    }
    // The analysis runs here only for a supported card, and only when PrepareRecords has not
    // already run it.
    if (modelSupported_) PrepareRecords(host);
    if (!analysisDone_ && modelSupported_ && cardState_ == kCardSupported) RunAnalysis(host);
    if (host(*this, kJobFormatWrite) != 1) return fail();
    return 1;
}

// passes_ is cleared first, so a failed analysis leaves all passes at 0. Deletion marks are set
// only when the host returns 1.
bool CFormatter::RunAnalysis(const JobHost& host) {
    passes_ = {};
    const bool ok = host(*this, kJobFormatAnalyse) == 1;
    if (ok) MarkDeleted(state_.header1, passes_.continuous, passes_.event, passes_.history);
    return ok;
}

// The first data sector comes from the header for a supported card, else kStandardFirstDataSector
// plus n. If that is 0, eventStart is used.
void CFormatter::PrepareRecords(const JobHost& host) {
    CCardHeader& h = state_.header1;
    const uint8_t n = paramRecords_;
    state_.params1.resize(std::max<size_t>(state_.params1.size(), n));
    uint32_t first = cardState_ == kCardSupported ? h.contStart.Get() : kStandardFirstDataSector + n;
    if (first == 0) first = h.eventStart.Get();
    // When the header's paramCount is 0, the areas lose one sector at each end: first 100 and
    // histEnd 5000 give ComputeAreas(h, 101, 4999). The histEnd >= z test keeps histEnd 0 from
    // wrapping below zero.
    const uint32_t z = h.paramCount.Get() == 0 ? 1 : 0;
    auto areas = [&] {
        if (h.histEnd.Get() >= z) ComputeAreas(h, first + z, h.histEnd.Get() - z);
    };
    // Keeping settings copies the header's settings into every parameter record and skips the
    // analysis.
    if (keepSettings && cardState_ != kCardNoFormat) {
        for (uint8_t i = 0; i < n; ++i) CopyParamsFromHeader(state_.params1[i], h, h.modelCode.Get());
        areas();
        return;
    }
    ResetSettings(h, modelCode_);
    for (uint8_t i = 0; i < n; ++i) ResetParams(state_.params1[i], uint8_t(i + 1), modelCode_);
    areas();
    // A card with no format is analysed. Any non-zero pass makes it kCardTakenOver, so FormatWrite
    // bumps its generation instead of resetting it.
    if (cardState_ == kCardNoFormat) {
        if (RunAnalysis(host) && (passes_.continuous || passes_.event || passes_.history))
            cardState_ = kCardTakenOver;
        analysisDone_ = true;
    }
}

// Bool results become 1 or 0, the analysis result is passed through unchanged, and unknown kinds
// give 0.
uint8_t CFormatter::Run(JobContext& ctx) {
    switch (ctx.Kind()) {
    case kJobFormatPrepare: return FormatPrepare(ctx) ? 1 : 0;
    case kJobFormatReinsert: return WaitForReinsert(ctx) ? 1 : 0;
    case kJobFormatWrite: return FormatWrite(ctx) ? 1 : 0;
    case kJobFormatAnalyse: return AnalyseCard(ctx);
    default: return 0;
    }
}

// Returns 1 when the card cannot be opened and 0 after the analysis, reporting progress at 10 and
// then 100.
uint8_t CFormatter::AnalyseCard(JobContext& ctx) {
    CCardDevice d;
    if (!OpenCardForRead(d)) return 1;
    ctx.Progress(10);
    AnalyseAreaStarts(d, passes_);
    d.Close();
    ctx.Progress(100);
    return 0;
}

// Image files need no unmount; a disk with no disk control fails. Only the second attempt's error
// is shown.
bool CFormatter::Unmount() {
    if (!IsDisk()) return true;
    if (!disk) return false;
    std::string error;
    if (disk->UnmountPartitions(safety_.source.diskName, error)) return true;
    // One retry: a desktop may still be busy with the card it just mounted.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    error.clear();
    if (disk->UnmountPartitions(safety_.source.diskName, error)) return true;
    Tell(error);
    return false;
}

// Opens the card for a writing job: a write-protected card and a card below the
// recorder's size bound are reported.
static bool OpenForJob(CCardDevice& d, bool opened, const std::function<void(const std::string&)>& tell) {
    // When opening failed because of write protection, DiskSize holds kDiskSizeWriteProtected, and
    // that picks the message.
    if (!opened) {
        tell(d.DiskSize == kDiskSizeWriteProtected ? kMsgWriteProtected : kMsgCannotOpen);
        return false;
    }
    // A card that opens is still refused when it is smaller than kMinCardBytes.
    if (d.DiskSize < kMinCardBytes) {
        tell(kMsgCapacity);
        return false;
    }
    return true;
}

// Partitions are unmounted before the new table is written at sector 0, and the FAT partition 1 is
// formatted only after the table was written.
bool CFormatter::FormatPrepare(JobContext& ctx) {
    (void)ctx;
    CCardDevice d;
    const bool opened = OpenCard(d);
    if (!OpenForJob(d, opened, [&](const std::string& t) { Tell(t); })) return false;
    if (!Unmount()) return false;

    // The plan is built from whole sectors; the integer division drops a trailing partial sector.
    const PartitionTablePlan plan = PlanRecorderPartitions(d.DiskSize / kSectorSize);
    if (!plan.ok) return false;
    uint8_t r = d.WriteSector(plan.sector, 0);
    if (r == kWriteProtected) Tell(kMsgWriteProtected);
    if (r != kWriteOk) return false;

    r = FormatPartition1(d);
    if (r == kWriteProtected) Tell(kMsgWriteProtected);
    d.Close();
    return r == kWriteOk;
}

// Image files skip the wait. A disk is unmounted and its table reread before the user is asked to
// swap the card.
bool CFormatter::WaitForReinsert(JobContext& ctx) {
    if (!IsDisk()) return true; // an image file is read again as it is
    if (!disk || !Unmount()) return false;
    // Flushes the new table to the card before it goes out.
    std::string error;
    if (!disk->RereadPartitionTable(safety_.source.diskName, error)) {
        Tell(error);
        return false;
    }
    // The user takes the card out and puts it back: the disk's node (or its size)
    // goes away, then comes back with the new partitions. Only a cancel ends the wait.
    const std::string& name = safety_.source.diskName;
    auto cancelled = [&] {
        auto m = ctx.Queue().Peek();
        return m && m->id == WM_JOB_CANCEL;
    };
    // Polls every 100 ms, first for the disk to disappear, then for it to return with two
    // partitions. Cancel is checked by peeking the queue, so the message stays queued.
    while (disk->DiskPresent(name)) {
        if (cancelled()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    while (!disk->DiskPresent(name) || !disk->PartitionsShown(name, 2)) {
        if (cancelled()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The desktop may mount the new FAT partition at once: let go of it again.
    return Unmount();
}

// Puts the header bounds into state_ and grows params1 to the header's paramCount, so WriteHeader
// has every record it writes.
uint8_t CFormatter::WriteRecords(CCardDevice& d, uint32_t start, uint32_t last) {
    state_.firstHeaderSector = start;
    state_.lastHeaderSector = last;
    const size_t n = state_.header1.paramCount.Get();
    if (state_.params1.size() < n) state_.params1.resize(n);
    return WriteHeader(d, state_);
}

// w counts whole chunks, at least 1, and each chunk adds 100/w percent. For 40,960 sectors, w is
// 2: progress goes 0 then 50, and the titles show 1% and 51%. Cancel is checked before each chunk.
bool CFormatter::ZeroFill(CCardDevice& d, JobContext& ctx, uint64_t first, uint64_t end) {
    if (end <= first) return true;
    uint64_t w = (end - first) / kZeroChunkSectors;
    if (w == 0) w = 1;
    double p = 0;
    for (uint64_t pos = first; pos < end; pos += kZeroChunkSectors) {
        if (auto m = ctx.Queue().Peek(); m && m->id == WM_JOB_CANCEL) return false;
        const uint64_t count = std::min<uint64_t>(kZeroChunkSectors, end - pos);
        // Every failed write fails the format: a card left with stale data in its
        // rings must not be reported as formatted.
        if (!ZeroSectors(d, pos, count)) return false;
        ctx.Progress(int(p));
        if (titles) {
            titles->SetMainTitle(FormatMainTitle(int(p) + 1));
            titles->SetProgressTitle(FormatProgressTitle(int(p) + 1));
        }
        p += 100.0 / double(w);
    }
    return true;
}

bool CFormatter::FormatWrite(JobContext& ctx) {
    CCardDevice d;
    const bool opened = OpenCard(d);
    if (!OpenForJob(d, opened, [&](const std::string& t) { Tell(t); })) return false;

    CCardHeader& h = state_.header1;
    // Both format kinds stamp the header with the current time before anything is written.
    h.formatTime.FromTime(TimeValue(std::time(nullptr)));

    // A quick format rewrites the records at their known sectors and the volume label, nothing
    // else.
    if (formatKind == kFormatQuick) {
        BumpGeneration(h);
        const uint8_t r = WriteRecords(d, state_.firstHeaderSector, state_.lastHeaderSector);
        if (r == kWriteProtected) Tell(kMsgWriteProtected);
        if (r != kWriteOk) return false;
        const uint8_t label = SetVolumeLabel(d);
        if (label == kWriteProtected) Tell(kMsgWriteProtected);
        return label != kWriteProtected;
    }

    if (!Unmount()) return false;
    uint8_t r = FormatPartition1(d);
    if (r == kWriteProtected) Tell(kMsgWriteProtected);
    if (r != kWriteOk) return false;

    std::array<uint8_t, kSectorSize> mbr{};
    if (!d.ReadSector(mbr, 0)) return false;
    // The second MBR partition entry starts at byte 446+16; its start sector and sector count are
    // little-endian at offsets 8 and 12.
    const uint8_t* e2 = mbr.data() + 446 + 16;
    const uint64_t start = uint64_t(e2[8]) | uint64_t(e2[9]) << 8 | uint64_t(e2[10]) << 16 | uint64_t(e2[11]) << 24;
    const uint64_t size = uint64_t(e2[12]) | uint64_t(e2[13]) << 8 | uint64_t(e2[14]) << 16 | uint64_t(e2[15]) << 24;
    const uint64_t end = start + size; // one past partition 2's last sector
    const uint32_t n = h.paramCount.Get();
    // Partition 2 must exist and fit on the card. It also needs 2n+3 sectors: header and n records
    // at each end, plus one data sector (n=2 needs 7).
    if (start == 0 || end > d.DiskSize / kSectorSize || size < 2 * uint64_t(n) + 3) return false;

    // For start 1000, size 10000 and n=2: end is 11000, first is 1003 and last is 10997. Records
    // sit at 1000 and 10999, and the zero fill covers 1003 to 10997.
    const uint32_t first = uint32_t(start + n + 1), last = uint32_t(end - n - 2);
    // A supported card keeps its areas. A taken-over card gets new areas and a bumped generation;
    // any other card gets new areas and a reset generation.
    switch (cardState_) {
    case kCardSupported: BumpGeneration(h); break;
    case kCardTakenOver:
        if (!ComputeAreas(h, first, last)) return false;
        BumpGeneration(h);
        break;
    default:
        if (!ComputeAreas(h, first, last)) return false;
        ResetGeneration(h);
        break;
    }
    r = WriteRecords(d, uint32_t(start), uint32_t(end - 1));
    if (r == kWriteProtected) Tell(kMsgWriteProtected);
    if (r != kWriteOk) return false;

    if (!ZeroFill(d, ctx, start + n + 1, end - n - 1)) return false;

    // The volume label is written last, only after the records and the zero fill succeeded.
    r = SetVolumeLabel(d);
    if (r == kWriteProtected) Tell(kMsgWriteProtected);
    return r == kWriteOk;
}

} // namespace corvid
