/*
 * Reads a picked source into a CRecordSource. PickSource decides between card and backup folder
 * and lists the .bak names; Analyse clears earlier results and dispatches on isCard. AnalyseCard
 * opens the medium read-only, loads the header and scans the continuous, event and history areas
 * in that order, polling for cancellation between them, then finishes the entries.
 * AnalyseForFormat takes only the record at each area's start. A counting device wrapped around
 * the medium supplies the read statistics stored in the source.
 */
#include "recording/Analyse.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <memory>

#include "card/CountingBlockDevice.h"
#include "card/CardMedium.h"
#include "card/FileBlockDevice.h"
#include "card/MemoryMedia.h"
#include "platform/CardSourceResolver.h"
#include "recording/AreaScan.h"
#include "recording/CardAreas.h"
#include "recording/EntryFinish.h"
#include "recording/HeaderLoader.h"
#include "recording/HistoryScan.h"
#include "recording/IndexRecord.h"
#include "recording/LogRecord.h"
#include "recording/SegmentRead.h"

namespace corvid {

// Declared ahead so Analyse can hand it a source whose isCard is 0.
uint8_t AnalyseBackupFolder(CRecordSource& source, const AnalyseControl& control);

namespace {

// Only s is lowered, so tail must be given in lowercase: "X.BAK" matches ".bak" when ignoreCase is
// set.
bool EndsWith(const std::string& s, const std::string& tail, bool ignoreCase) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = s[s.size() - tail.size() + i], b = tail[i];
        if (ignoreCase && a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Only cancellation and card removal stop the analysis; any other poll value counts as "go on".
uint8_t Poll(const AnalyseControl& c) {
    if (!c.poll) return 0;
    const uint8_t r = c.poll();
    return (r == kCancelled || r == kCardRemoved) ? r : 0;
}

void Progress(const AnalyseControl& c, int position) {
    if (c.progress) c.progress(position);
}

// Counts saturate rather than wrap: 70000 entries store 0xFFFF.
uint16_t Count16(size_t n) { return n > 0xFFFF ? 0xFFFF : uint16_t(n); }

// Opens a card source read-only through a counting view. configRoot receives the
// mount point of the card's file-system partition ("" when none).
std::shared_ptr<CountingBlockDevice> OpenCardReadOnly(const std::string& path, CCardDevice& device,
                                                      std::string& configRoot) {
    std::shared_ptr<BlockDevice> medium;
    configRoot.clear();
    // Memory media skip the resolver and leave configRoot empty.
    if (IsMemoryMediumName(path)) {
        medium = OpenMemoryMedium(path);  // a medium held in memory (tests, fuzzing)
    } else {
        CardSourceResolver resolver;
        const CardSourceResult res = resolver.Resolve(path);
        if (!res.ok) return nullptr;
        medium = OpenCardMedium(res.source.devicePath, FileAccess::ReadOnly).device;
        configRoot = res.source.configRoot;
    }
    if (!medium) return nullptr;
    // The device reads through the counter, so every sector it fetches is counted.
    auto counter = std::make_shared<CountingBlockDevice>(std::move(medium));
    device.isDrive = true;
    if (!device.OpenDevice(counter)) return nullptr;
    return counter;
}

uint8_t AnalyseCard(CRecordSource& src, const AnalyseControl& control) {
    CCardDevice device;
    std::string configRoot;
    auto counter = OpenCardReadOnly(src.sourcePath, device, configRoot);
    if (!counter) return kFailed;

    HeaderLoadOptions options;
    // A mounted file system holds the card's config files; without one they are read
    // from the FAT partition on the medium (the device's own).
    if (!configRoot.empty()) options.configFiles = std::make_shared<FolderConfigFiles>(configRoot);
    // Any nonzero header result ends the analysis as kFailed.
    if (LoadHeader(device, src.header, options) != 0) return kFailed;
    src.header.isCard = 1;
    src.firstHeaderPosition = src.header.firstHeaderSector;
    src.lastHeaderPosition = src.header.lastHeaderSector;
    Progress(control, kProgressHeader);

    ScanControl scan;
    scan.poll = control.poll;
    ScanReader io(device, scan);
    io.SetWarnings(&src.warnings);
    const CCardHeader& h = src.header.header1;
    const uint8_t n = src.header.paramCount;
    // The destructor copies the read statistics on every return below, including errors and
    // cancellations.
    struct Done {
        CRecordSource& s;
        std::shared_ptr<CountingBlockDevice>& c;
        ~Done() {
            s.sectorsRead = c->SectorsRead();
            s.readCalls = c->ReadCalls();
            s.mediumSectors = c->SizeBytes() / 512;
        }
    } done{src, counter};

    src.continuousCount = 0;
    uint8_t r = ScanArea(io, AreaOf(h, kAreaContinuous), src.continuous);
    // The count is stored before r is checked, so a failed scan still records the size of what it
    // collected.
    src.continuousCount = Count16(src.continuous.size());
    if (r != 0) return r;
    // A stop between areas returns with the earlier areas' lists already filled.
    if (uint8_t stop = Poll(control)) return stop;
    Progress(control, kProgressContinuous);

    src.eventCount = 0;
    r = ScanArea(io, AreaOf(h, kAreaEvent), src.event);
    src.eventCount = Count16(src.event.size());
    if (r != 0) return r;
    if (uint8_t stop = Poll(control)) return stop;
    Progress(control, kProgressEvent);

    src.historyCount = 0;
    r = ScanHistory(device, HistoryRingOf(h), scan, src.history, &src.warnings);
    src.historyCount = Count16(src.history.size());
    if (r != 0) return r;
    if (uint8_t stop = Poll(control)) return stop;
    Progress(control, kProgressHistory);

    // The finishing reads go through a reader without a poll: the scans are over.
    ScanControl none;
    ScanReader finish(device, none);
    finish.ShareWindows(io);
    finish.SetWarnings(&src.warnings);
    for (CKVRecList& e : src.continuous)
        if (uint8_t fr = FinishContinuousEntry(finish, e, n)) return fr;
    // Results from event and history finishing do not stop the analysis.
    for (CKVRecList& e : src.event) FinishEventEntry(finish, e, n);
    for (CKVLogList& e : src.history) FinishHistoryEntry(e, none);
    // Files ending in ".bak" in the card's own root folder are not read: the
    // card's recordings alone are listed.
    return kDone;
}

} // namespace

void PickSource(CRecordSource& source, const std::string& path) {
    // If stat fails the path is treated as a non-directory, so isCard stays 1 (an image file or
    // device).
    source.Reset();
    source.sourcePath = path;
    source.backupFiles.clear();
    source.backupFileCount = 0;
    struct stat st {};
    const bool isDir = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    source.isCard = 1;
    if (isDir) {
        // A directory is a card when it is the mount point of a disk.
        CardSourceResolver resolver;
        source.isCard = resolver.Resolve(path).ok ? 1 : 0;
        if (DIR* d = ::opendir(path.c_str())) {
            while (const dirent* ent = ::readdir(d)) {
                const std::string name = ent->d_name;
                // Every case-insensitive match is listed, but only an exact ".bak" is counted:
                // "A.BAK" is listed, "a.bak" is listed and counted.
                if (!EndsWith(name, ".bak", true)) continue;
                source.backupFiles.push_back(name);
                if (EndsWith(name, ".bak", false)) ++source.backupFileCount;
            }
            ::closedir(d);
        }
    }
    source.header.isCard = source.isCard;
}

uint8_t Analyse(CRecordSource& source, const AnalyseControl& control) {
    source.continuous.clear();
    source.event.clear();
    source.history.clear();
    source.backupSets.clear();
    source.warnings.clear();
    source.continuousCount = source.eventCount = source.historyCount = 0;
    source.sectorsRead = 0;
    source.readCalls = 0;
    source.mediumSectors = 0;
    // A card always goes on; a folder with no exact ".bak" file fails here.
    if (source.isCard != 1 && source.backupFileCount == 0) return kFailed;
    if (source.isCard == 0) return AnalyseBackupFolder(source, control);
    return AnalyseCard(source, control);
}

uint8_t AnalyseForFormat(CRecordSource& src, const AnalyseControl& control) {
    src.continuous.clear();
    src.event.clear();
    src.history.clear();
    src.continuousCount = src.eventCount = src.historyCount = 0;
    CCardDevice device;
    std::string configRoot;
    auto counter = OpenCardReadOnly(src.sourcePath, device, configRoot);
    // An unopenable source or an unreadable header still returns kDone, with empty lists.
    if (!counter) return kDone;
    if (LoadHeaderFixed(device, src.header) != 0) return kDone;
    src.header.isCard = 1;
    src.firstHeaderPosition = src.header.firstHeaderSector;
    src.lastHeaderPosition = src.header.lastHeaderSector;
    Progress(control, kProgressHeader);

    const CCardHeader& h = src.header.header1;
    ScanControl none;
    ScanReader io(device, none);
    const uint8_t gen = h.generation.Get();
    // Sector 0 means the area has no start. The start record must be a start tag of the header's
    // generation, of a kind the area accepts, with a pass number above the header's mark. The
    // entry then gets one segment whose start and end are that same record.
    auto first = [&](uint32_t sector, uint32_t mark, uint8_t areaKind, CUnitArray<CKVRecList>& list) {
        CIndexRecord r;
        if (sector == 0 || !ReadIndexRecord(io, sector, r)) return;
        RingArea area;
        area.kind = areaKind;
        if (!r.IsStartTag() || r.generation.Get() != gen || !area.AcceptsKind(r.kind.Get()) ||
            !(mark < r.passNumber.Get()))
            return;
        CKVRecList e;
        CKVAreaDat seg;
        seg.startRecord = r;
        seg.endRecord = r;
        e.segments.push_back(seg);
        e.sourcePath = src.sourcePath;
        list.push_back(e);
    };
    first(h.contStart.Get(), h.contMark.Get(), kAreaContinuous, src.continuous);
    src.continuousCount = Count16(src.continuous.size());
    first(h.eventStart.Get(), h.eventMark.Get(), kAreaEvent, src.event);
    src.eventCount = Count16(src.event.size());
    Progress(control, kProgressEvent);

    std::array<uint8_t, 512> buf{};
    const uint32_t hs = h.histStart.Get();
    if (hs != 0 && device.ReadSector(buf, hs)) {
        CLogRecord rec;
        rec.ParseHalf(buf, hs, 0);
        // When the sector's first half is a history index record, the second half is parsed in its
        // place.
        if (IsHistoryIndexRecord(rec)) rec.ParseHalf(buf, hs, 1);
        // The history record must pass the same generation and mark tests as the area start
        // records.
        if (rec.IsValid() && rec.generation.Get() == gen && h.histMark.Get() < rec.passNumber.Get()) {
            CKVLogList e;
            e.first = rec;
            e.last = rec;
            e.picturesPerSecond = HistoryPicturesPerSecond(h);
            src.history.push_back(e);
        }
    }
    src.historyCount = Count16(src.history.size());
    // These are copied by hand: the early returns above leave the statistics as they were before
    // the call.
    src.sectorsRead = counter->SectorsRead();
    src.readCalls = counter->ReadCalls();
    src.mediumSectors = counter->SizeBytes() / 512;
    return kDone;
}

} // namespace corvid
