// The analysis of a backup folder: every file carrying the backup marker is read
// on its own (header, range map, both header copies and the checksum), then its
// ranges from the last to the first, each range giving a segment of a continuous
// or event recording or a stretch of history records.
#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "card/CardDevice.h"
#include "card/FileBlockDevice.h"
#include "card/ScrambleTable.h"
#include "platform/TextEncoding.h"
#include "recording/Analyse.h"
#include "recording/BackupCardView.h"
#include "recording/BackupWriter.h"
#include "recording/EntryFinish.h"
#include "recording/FrameRecord.h"
#include "recording/HeaderChecksum.h"
#include "recording/HistoryScan.h"
#include "recording/IndexRecord.h"
#include "recording/LogRecord.h"
#include "recording/RecordParams.h"
#include "recording/SegmentRead.h"

namespace corvid {

namespace {

using Sector = std::array<uint8_t, 512>;

// Reads out.size() bytes at file position pos and unscrambles them.
bool ReadPlain(BlockDevice& file, uint64_t pos, uint8_t key, std::span<uint8_t> out) {
    if (file.ReadAt(pos, out) != IoStatus::Ok) return false;
    for (uint8_t& b : out) b ^= key;
    return true;
}

// A record of 516 bytes at file position pos: its sector and the first bytes of
// the next one when the file has them (zeros otherwise).
bool ReadRecordAt(BlockDevice& file, uint64_t pos, uint8_t key, std::array<uint8_t, 1024>& out) {
    out.fill(0);
    if (ReadPlain(file, pos, key, out)) return true;
    out.fill(0);
    if (ReadPlain(file, pos, key, std::span<uint8_t>(out).first(512))) return true;
    out.fill(0);
    return false;
}

bool EndsWithBak(const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 4, 4, ".bak") == 0; }

// Inserts entry before the first of the list's entries whose start time is later
// than its own, or appends it.
template <class Entry> void InsertByTime(CUnitArray<Entry>& list, Entry entry) {
    auto at = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.startTime > entry.startTime; });
    list.insert(at, std::move(entry));
}

// The files of one backup set, opened once each.
class SetFiles {
public:
    SetFiles(std::string firstPath, std::shared_ptr<BlockDevice> first, const BackupFileMap& map)
        : firstPath_(std::move(firstPath)), map_(map) {
        files_[0] = std::move(first);
    }
    // The file holding ranges of file index k (null when it cannot be opened or its
    // ranges do not fit it).
    BlockDevice* File(uint8_t k) {
        auto it = files_.find(k);
        if (it != files_.end()) return it->second.get();
        std::shared_ptr<BlockDevice> dev;
        FileOpenResult r = FileBlockDevice::Open(Path(k), FileAccess::ReadOnly);
        if (r.device && CheckBackupRanges(map_, k, r.device->SizeBytes())) dev = std::move(r.device);
        files_[k] = dev;
        return dev.get();
    }
    std::string Path(uint8_t k) const { return BackupFilePath(firstPath_, k); }

private:
    std::string firstPath_;
    const BackupFileMap& map_;
    std::map<uint8_t, std::shared_ptr<BlockDevice>> files_;
};

struct SetState {
    CRecordSource& src;
    const AnalyseControl& control;
    SetFiles& files;
    const BackupFileMap& map;
    uint8_t keyByte;
    uint8_t keyIndex;
    uint8_t n;                 // N of the set's header
    uint16_t picturesPerSecond;
    CKVRecList pending;
    uint32_t badRanges = 0;    // ranges that held no readable segment or history stretch
};

TimeValue SegmentStartTime(const CKVAreaDat& seg) { return seg.endRecord.firstTime.ToTime(); }

void InsertPending(SetState& st, CUnitArray<CKVRecList>& list) {
    if (st.pending.segments.empty()) return;
    st.pending.isCard = 0;
    st.pending.scrambleIndex = st.keyIndex;
    st.pending.sourcePath = st.src.sourcePath;
    st.pending.startTime = SegmentStartTime(st.pending.segments.front());
    InsertByTime(list, std::move(st.pending));
    st.pending = CKVRecList();
}

// Joins a continuous recording whose first segment lies in another backup file to
// the entry whose last segment leads into it (same recording identity).
bool JoinContinued(SetState& st) {
    if (st.pending.segments.empty()) return false;
    const CKVAreaDat& head = st.pending.segments.front();
    for (CKVRecList& e : st.src.continuous) {
        if (e.segments.empty()) continue;
        const CKVAreaDat& tail = e.segments.back();
        if (tail.endRecord.identity.Get() != head.startRecord.identity.Get()) continue;
        for (CKVAreaDat& s : st.pending.segments) e.segments.push_back(std::move(s));
        st.pending = CKVRecList();
        return true;
    }
    return false;
}

// The log records at both ends of a history range: pairs of one recording (the
// same first-record sector) from the first sector's two records and the last
// sector's two; the pair spanning the most records wins.
bool HistoryEnds(const Sector& firstSector, uint32_t firstNo, const Sector& lastSector, uint32_t lastNo,
                 CLogRecord& first, CLogRecord& last) {
    CLogRecord heads[2], tails[2];
    heads[0].ParseHalf(firstSector, firstNo, 0);
    heads[1].ParseHalf(firstSector, firstNo, 1);
    tails[0].ParseHalf(lastSector, lastNo, 0);
    tails[1].ParseHalf(lastSector, lastNo, 1);
    bool found = false;
    uint64_t best = 0;
    for (const CLogRecord& h : heads) {
        if (!IsValidRecord(h)) continue;
        for (const CLogRecord& t : tails) {
            if (!IsValidRecord(t)) continue;
            if (t.firstRecordSector.Get() != h.firstRecordSector.Get()) continue;
            if (t.recordSequence.Get() < h.recordSequence.Get()) continue;
            const uint64_t span = uint64_t(t.recordSequence.Get()) - h.recordSequence.Get() + 1;
            if (!found || span > best || (span == best && IsStartRecord(h) && !IsStartRecord(first))) {
                first = h;
                last = t;
                best = span;
                found = true;
            }
        }
    }
    return found;
}

void HandleHistoryRange(SetState& st, BlockDevice& file, const CBackupRange& range, const Sector& firstSector) {
    const uint32_t firstNo = uint32_t(range.CardStart() / 512);
    const uint32_t lastNo = uint32_t(range.CardEnd() / 512);
    Sector lastSector = firstSector;
    if (range.Length() > 512) {
        Sector buf{};
        if (ReadPlain(file, range.FilePosition() + range.Length() - 512, st.keyByte, buf)) lastSector = buf;
    }
    CLogRecord first, last;
    if (!HistoryEnds(firstSector, firstNo, lastSector, range.Length() > 512 ? lastNo : firstNo, first, last)) {
        ++st.badRanges;
        return;
    }
    CKVLogList e;
    e.first = first;
    e.last = last;
    e.picturesPerSecond = st.picturesPerSecond;
    e.deviceIdText = Cp932ToUtf8(first.deviceId.GetText());
    e.cardIdText = Cp932ToUtf8(first.cardId.GetText());
    e.isCard = 0;
    e.keyIndex = st.keyIndex;
    e.startTime = first.time;
    if (IsStartRecord(first)) {
        // The rest of a recording that wrapped round the area's end was stored as
        // a range of its own: it continues this one.
        auto& list = st.src.history;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (IsStartRecord(it->first) || it->first.firstRecordSector.Get() != first.sector) continue;
            e.last = it->last;
            list.erase(it);
            break;
        }
    }
    InsertByTime(st.src.history, std::move(e));
}

void HandleRange(SetState& st, const CBackupRange& range) {
    BlockDevice* file = st.files.File(range.FileIndex());
    std::array<uint8_t, 1024> buf{};
    if (!file || !ReadRecordAt(*file, range.FilePosition(), st.keyByte, buf)) {
        ++st.badRanges;
        return;
    }
    CIndexRecord r;
    r.Parse(buf);
    const uint8_t kind = r.kind.Get();
    if (r.IsStartTag() && (kind == 1 || kind == 4 || kind == 2 || kind == 3 || kind == 5)) {
        const bool continuous = kind == 1 || kind == 4;
        CKVAreaDat seg;
        if (ReadBackupSegment(*file, st.keyByte, range, st.n, seg) != 0) {
            ++st.badRanges;
            return;
        }
        const uint8_t endKind = seg.endRecord.kind.Get();
        if (!continuous && endKind != 2 && endKind != 3) return;  // kind 5 joins no recording
        seg.displacement = range.Displacement();
        seg.scrambleIndex = st.keyIndex;
        seg.filePath = st.files.Path(range.FileIndex());
        st.pending.segments.insert(st.pending.segments.begin(), std::move(seg));
        const CIndexRecord& start = st.pending.segments.front().startRecord;
        if (start.tag.Get() != kTagSegmentStart) return;
        if (continuous) InsertPending(st, st.src.continuous);
        else if (start.kind.Get() == 2) InsertPending(st, st.src.event);
        return;
    }
    Sector first{};
    std::copy_n(buf.begin(), 512, first.begin());
    HandleHistoryRange(st, *file, range, first);
}

// Header copy at file position pos of file k, parameter records before (dir -1)
// or after (+1) it.
bool ReadHeaderCopy(SetFiles& files, const CBackupRange& range, uint8_t key, CCardHeader& out) {
    BlockDevice* f = files.File(range.FileIndex());
    Sector buf{};
    if (!f || !ReadPlain(*f, range.FilePosition(), key, buf)) return false;
    out.Parse(buf, 0);
    return true;
}

bool ReadParams(SetFiles& files, const CBackupRange& range, uint8_t key, int dir, uint8_t n,
                std::vector<CRecordParams>& out) {
    BlockDevice* f = files.File(range.FileIndex());
    if (!f) return false;
    out.assign(n, CRecordParams());
    for (uint8_t i = 1; i <= n; ++i) {
        const int64_t pos = int64_t(range.FilePosition()) + dir * 512 * int64_t(i);
        Sector buf{};
        if (pos < 0 || !ReadPlain(*f, uint64_t(pos), key, buf)) return false;
        out[i - 1].Parse(buf, kParamsOffset);
    }
    return true;
}

// One backup file. 0 read or passed over; 2 / 4 / 8 end the whole analysis.
uint8_t AnalyseBackupFile(CRecordSource& src, const std::string& path, const AnalyseControl& control) {
    // A file that cannot be used is named with the reason; the others are still read.
    auto unusable = [&](const std::string& reason) {
        AddWarning(src.warnings, AnalysisWarning{path, 0, reason, "the whole file"});
        return uint8_t(0);
    };
    FileOpenResult fr = FileBlockDevice::Open(path, FileAccess::ReadOnly);
    if (!fr.device) return unusable("the file cannot be opened");
    std::shared_ptr<BlockDevice> file0(std::move(fr.device));
    BackupFileMap map;
    switch (ReadBackupMap(*file0, map)) {
    case BackupMapStatus::Ok: break;
    case BackupMapStatus::NotBackup: return unusable("not a backup file (too short, or its header is damaged)");
    case BackupMapStatus::BadMap: return unusable("its range map is damaged or does not fit the file");
    case BackupMapStatus::ReadFailed: return unusable("the file could not be read");
    }
    const uint8_t key = map.KeyByte();
    const uint32_t n = map.RangeCount();
    SetFiles files(path, file0, map);

    Sector buf{};
    CMbrRecord mbr;
    if (!ReadPlain(*file0, map.MbrPosition(), key, buf)) return unusable("its copy of the partition table is missing");
    mbr.Parse(buf, 0);

    CCardHeader h1, h2;
    if (!ReadHeaderCopy(files, map.ranges[1], key, h1)) return unusable("its first card header copy is missing");
    const uint32_t model = h1.modelCode.Get();
    if (model != 20 && model != 30) return kAnalyseUnsupportedModel;
    const uint8_t paramN = h1.paramCount.Get();
    if (paramN > 1) return unusable("its card header is damaged (parameter record count)");
    const CBackupRange& last = map.ranges[n - 1];
    std::vector<CRecordParams> p1, p2;
    if (!ReadHeaderCopy(files, last, key, h2)) return unusable("its second card header copy is missing");
    if (!ReadParams(files, map.ranges[1], key, +1, paramN, p1) || !ReadParams(files, last, key, -1, paramN, p2))
        return unusable("its parameter records are missing");
    if (!ChecksumMatches(h1, h2, p1, p2)) return unusable("its card header copies do not match their checksum");

    CardHeaderState& hs = src.header;
    hs.mbr = mbr;
    hs.partitionCount = mbr.IsValidMbr() ? mbr.PartitionCount() : 0;
    hs.header1 = h1;
    hs.header2 = h2;
    hs.params1 = p1;
    hs.params2 = p2;
    hs.paramCount = paramN;
    hs.firstHeaderSector = uint32_t(map.ranges[1].CardStart() / 512);
    hs.lastHeaderSector = uint32_t(last.CardStart() / 512);
    hs.isCard = 0;
    src.firstHeaderPosition = uint32_t(map.ranges[1].FilePosition());
    src.lastHeaderPosition = uint32_t(last.FilePosition());
    src.backupSets.push_back({path, map});

    if (control.progress) control.progress(kProgressBackupHeader);
    const int step = int(100 / n);
    int running = 0;
    SetState st{src, control, files, map, key, map.KeyIndex(), paramN, HistoryPicturesPerSecond(h1), {}};
    for (uint32_t i = n - 1; i >= 1; --i) {
        if (control.poll) {
            const uint8_t stop = control.poll();
            if (stop == kCancelled || stop == kCardRemoved) return stop;
        }
        const uint32_t badBefore = st.badRanges;
        HandleRange(st, map.ranges[i]);
        // The partition table, the header copies and their parameter records hold no recording.
        if (i < 2u + paramN || i + 1u + paramN >= n) st.badRanges = badBefore;
        running += step;
        if (control.progress) control.progress(running);
    }
    if (st.badRanges > 0)
        AddWarning(src.warnings, AnalysisWarning{path, 0,
                                                 std::to_string(st.badRanges) + " of " + std::to_string(n > 3u + 2u * paramN ? n - 3u - 2u * paramN : 0u) +
                                                     " recording ranges could not be read",
                                                 "the recordings or parts of recordings they hold"});
    // A recording whose first segment lies in another file.
    if (!st.pending.segments.empty()) {
        const uint8_t k = st.pending.segments.front().startRecord.kind.Get();
        if (k == 2 || k == 3) InsertPending(st, src.event);
        else if (!JoinContinued(st)) InsertPending(st, src.continuous);
    }
    return 0;
}

// Finishes a backup entry through a view of its own segments' files.
template <class Finish> void FinishBackupEntry(CKVRecList& e, uint8_t n, Finish finish) {
    auto view = std::make_shared<BackupCardView>();
    if (!view->AddSegments(e)) return;
    CCardDevice dev;
    dev.isDrive = true;
    if (!dev.OpenDevice(view)) return;
    finish(dev, e, n);
}

} // namespace

uint8_t ReadBackupSegment(BlockDevice& file, uint8_t keyByte, const CBackupRange& range, uint8_t paramCount,
                          CKVAreaDat& out) {
    out.Clear();
    const uint64_t p = range.FilePosition();
    const uint64_t d = range.Length();
    const uint64_t nn = paramCount;
    if (d % 512 != 0 || d < 512 * (2 * nn + 3)) return 1;
    std::array<uint8_t, 1024> buf{};
    if (!ReadRecordAt(file, p, keyByte, buf)) return 1;
    out.startRecord.Parse(buf);
    if (!ReadRecordAt(file, p + d - 512, keyByte, buf)) return 1;
    out.endRecord.Parse(buf);
    if (!out.endRecord.IsEndTag()) return 1;
    // The end record names the segment's sectors; they must be the range's.
    if (uint64_t(out.endRecord.startSector.Get()) * 512 != range.CardStart() ||
        uint64_t(out.endRecord.ownSector.Get()) * 512 + 511 != range.CardEnd())
        return 1;
    CFrameRecord firstFrame, lastFrame;
    if (!ReadRecordAt(file, p + 512 * (nn + 1), keyByte, buf) || !firstFrame.Parse(buf)) return 1;
    if (!ReadRecordAt(file, p + d - 512 * (nn + 2), keyByte, buf) || !lastFrame.Parse(buf)) return 1;
    for (size_t i = 0; i < 6; ++i) {
        out.endRecord.firstTime.SetByteAt(i, firstFrame.info.frameTime.ByteAt(i));
        out.endRecord.lastTime.SetByteAt(i, lastFrame.info.frameTime.ByteAt(i));
    }
    // A frame count the segment cannot hold is damage (found by fuzzing).
    if (!FrameCountFits(out.endRecord.frameCount.Get(), out.endRecord.startSector.Get(),
                        out.endRecord.ownSector.Get(), paramCount))
        return 1;
    out.frameCount = out.endRecord.frameCount.Get();
    out.cardIdText = Cp932ToUtf8(firstFrame.info.cardId.GetText());
    out.deviceIdText = Cp932ToUtf8(firstFrame.info.deviceId.GetText());
    return 0;
}

uint8_t AnalyseBackupFolder(CRecordSource& src, const AnalyseControl& control) {
    src.continuousCount = src.eventCount = src.historyCount = 0;
    if (src.backupFiles.empty()) return kFailed;
    std::string folder = src.sourcePath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    for (const std::string& name : src.backupFiles) {
        const std::string path = folder + "/" + name;
        if (!EndsWithBak(path)) continue;
        const uint8_t r = AnalyseBackupFile(src, path, control);
        if (r != 0) return r;
    }
    const uint8_t n = src.header.paramCount;
    for (CKVRecList& e : src.continuous)
        FinishBackupEntry(e, n, [](CCardDevice& d, CKVRecList& x, uint8_t k) { FinishContinuousEntry(d, x, k); });
    for (CKVRecList& e : src.event)
        FinishBackupEntry(e, n, [](CCardDevice& d, CKVRecList& x, uint8_t k) { FinishEventEntry(d, x, k); });
    ScanControl none;
    for (CKVLogList& e : src.history) FinishHistoryEntry(e, none);
    src.continuousCount = uint16_t(std::min<size_t>(src.continuous.size(), 0xFFFF));
    src.eventCount = uint16_t(std::min<size_t>(src.event.size(), 0xFFFF));
    src.historyCount = uint16_t(std::min<size_t>(src.history.size(), 0xFFFF));
    if (control.progress) control.progress(kProgressBackupDone);
    return kDone;
}

} // namespace corvid
