/*
 * Plans and lays out a backup set through calls made in order. PlanBackupFiles counts ranges and
 * bytes per file, from recording segments or a history span, and opens a new file once one reaches
 * kBackupFileSplitBytes. BeginBackupFile fixes each file's range count and places sector 0, header
 * copy 1 and its parameter records right after the map. AddSegmentRanges and AddHistoryRanges then
 * place the recording ranges file by file in plan order. FinishBackupFile appends the mirror
 * parameter records and header copy 2 and fixes each file length, after which WriteBackupHeader
 * and WriteBackupMap serialize a file.
 */
#include "recording/BackupWriter.h"

#include <utility>

#include "card/CardDevice.h"
#include "record/ByteReader.h"
#include "recording/BackupFileHeader.h"

namespace corvid {

namespace {

struct CardStretch {
    uint64_t start = 0;  // card byte position
    uint64_t bytes = 0;
};

// A segment covers S .. E; one whose end lies before its start is not backed up.
bool SegmentStretch(const BackupSegmentSpan& s, CardStretch& out) {
    // Example: sectors 8 to 9 give start 4096 and 1024 bytes.
    if (s.endSector < s.startSector) return false;
    out.start = uint64_t{s.startSector} * kSectorSize;
    out.bytes = (uint64_t{s.endSector} - s.startSector + 1) * kSectorSize;
    return true;
}

// One stretch, or two when the recording wraps round the end of the history area.
// Sectors outside the area in the wrapped case give none.
std::vector<CardStretch> HistoryStretches(const BackupHistorySpan& h) {
    std::vector<CardStretch> out;
    auto add = [&](uint32_t first, uint32_t last) {
        out.push_back({uint64_t{first} * kSectorSize, (uint64_t{last} - first + 1) * kSectorSize});
    };
    // Wrapped example: with an area of 100..199, first 190 and last 120 give sectors 190..199,
    // then 100..120.
    if (h.firstSector <= h.lastSector) {
        add(h.firstSector, h.lastSector);
    } else if (h.histStart <= h.lastSector && h.firstSector <= h.histEnd) {
        add(h.firstSector, h.histEnd);
        add(h.histStart, h.lastSector);
    }
    return out;
}

BackupRangeLabel KindLabel(BackupRangeKind kind) {
    BackupRangeLabel l;
    l.kind = kind;
    return l;
}

} // namespace

std::vector<BackupSegmentSpan> SegmentSpans(const CKVRecList& recording) {
    std::vector<BackupSegmentSpan> spans;
    spans.reserve(recording.segments.size());
    for (const CKVAreaDat& seg : recording.segments) {
        BackupSegmentSpan s;
        s.startSector = seg.StartSector();
        s.endSector = seg.EndSector();
        // A segment starts at its end record's first time, falling back to the recording's start
        // time.
        s.startTime = seg.endRecord.firstTime.ToTime();
        if (s.startTime == kNullTime) s.startTime = recording.startTime;
        s.sourcePath = seg.filePath;
        s.sourceDisplacement = seg.displacement;
        s.sourceKeyIndex = seg.scrambleIndex;
        spans.push_back(std::move(s));
    }
    return spans;
}

void CBackupWriter::Reset() { *this = CBackupWriter(); }

CBackupPlannedFile& CBackupWriter::PlanTarget() {
    // Opens a new file when the last one was closed or none exists; otherwise the last file keeps
    // filling.
    if (planClosed_ || files_.empty()) {
        files_.emplace_back();
        planClosed_ = false;
    }
    return files_.back();
}

void CBackupWriter::PlanBackupFiles(const CKVRecList& recording) {
    const auto spans = SegmentSpans(recording);
    PlanBackupFiles(std::span<const BackupSegmentSpan>(spans));
}

void CBackupWriter::PlanBackupFiles(std::span<const BackupSegmentSpan> segments) {
    // Planning after BeginBackupFile is ignored, because range counts are fixed by then.
    if (begun_) return;
    for (const BackupSegmentSpan& s : segments) {
        CardStretch st;
        if (!SegmentStretch(s, st)) continue;
        CBackupPlannedFile& f = PlanTarget();
        if (f.plannedRanges == 0) f.startTime = s.startTime;
        // The segment that closes a file still adds to its range count, but not to plannedBytes.
        ++f.plannedRanges;
        // The size before this segment decides: below the limit the segment is
        // counted in; at or above it, this segment is the file's last.
        if (f.plannedBytes < kBackupFileSplitBytes) f.plannedBytes += st.bytes;
        else planClosed_ = true;
    }
}

void CBackupWriter::PlanBackupFiles(const BackupHistorySpan& history) {
    if (begun_) return;
    const auto stretches = HistoryStretches(history);
    if (stretches.empty()) return;
    // A history goes whole into the current target file, with no size check between its stretches.
    CBackupPlannedFile& f = PlanTarget();
    if (f.plannedRanges == 0) f.startTime = history.startTime;
    for (const CardStretch& st : stretches) {
        ++f.plannedRanges;
        f.plannedBytes += st.bytes;
    }
}

void CBackupWriter::Append(CBackupPlannedFile& f, uint64_t cardStart, uint64_t bytes,
                           BackupRangeLabel label) {
    CBackupRange r;
    // Every range gets file index 0 and the file's next write position, so ranges sit back to back
    // after the map in the order they are appended.
    r.Set(cardStart, cardStart + bytes - 1, f.writePosition, 0, bytes);
    f.ranges.push_back(r);
    f.labels.push_back(std::move(label));
    f.writePosition += bytes;
}

bool CBackupWriter::BeginBackupFile(uint8_t paramCount, uint64_t headerPosition,
                                    TimeValue backupTime, std::span<const uint8_t> keyIndices) {
    // Exactly one key index per planned file; begun_ makes this a one-time call.
    if (begun_ || keyIndices.size() != files_.size()) return false;
    begun_ = true;
    planClosed_ = true;
    paramCount_ = paramCount;
    backupTime_ = backupTime;
    for (size_t k = 0; k < files_.size(); ++k) {
        CBackupPlannedFile& f = files_[k];
        f.keyIndex = keyIndices[k];
        // Counts sector 0, two header copies, the parameter records twice and the planned ranges.
        // Example: paramCount 2 and 4 planned ranges give 11 entries and a map ending at 48 + 352
        // = 400.
        f.rangeCount = 2 * uint64_t{paramCount} + 3 + f.plannedRanges;
        f.writePosition = kBackupHeaderSize + kBackupRangeSize * f.rangeCount;
        f.ranges.clear();
        f.labels.clear();
        f.receivedRanges = 0;
        f.ranges.reserve(f.rangeCount);
        // Each file of the set gets its own copy of sector 0, header copy 1 and its parameter
        // records.
        Append(f, 0, kSectorSize, KindLabel(BackupRangeKind::Mbr));
        Append(f, headerPosition, kSectorSize, KindLabel(BackupRangeKind::Header));
        // The parameter records are the paramCount sectors right after the header sector.
        for (uint64_t i = 1; i <= paramCount; ++i)
            Append(f, headerPosition + i * kSectorSize, kSectorSize, KindLabel(BackupRangeKind::Params));
    }
    current_ = 0;
    return true;
}

bool CBackupWriter::AddRange(uint64_t cardStart, uint64_t bytes, BackupRangeLabel label) {
    if (!begun_ || finished_) return false;
    // Skips files whose planned count is already reached, so ranges fill files in plan order.
    while (current_ < files_.size() && files_[current_].receivedRanges >= files_[current_].plannedRanges)
        ++current_;
    // A range beyond the last file's plan is refused.
    if (current_ >= files_.size()) return false;
    CBackupPlannedFile& f = files_[current_];
    Append(f, cardStart, bytes, std::move(label));
    ++f.receivedRanges;
    return true;
}

bool CBackupWriter::AddSegmentRanges(const CKVRecList& recording) {
    const auto spans = SegmentSpans(recording);
    return AddSegmentRanges(std::span<const BackupSegmentSpan>(spans));
}

bool CBackupWriter::AddSegmentRanges(std::span<const BackupSegmentSpan> segments) {
    bool ok = true;
    for (const BackupSegmentSpan& s : segments) {
        CardStretch st;
        if (!SegmentStretch(s, st)) continue;
        // AddRange comes before && ok, so ranges are still added after a failure; the result
        // reports whether every one was accepted.
        ok = AddRange(st.start, st.bytes,
                      BackupRangeLabel{BackupRangeKind::Segment, s.sourcePath, s.sourceDisplacement, s.sourceKeyIndex}) &&
             ok;
    }
    return ok;
}

bool CBackupWriter::AddHistoryRanges(const BackupHistorySpan& history) {
    bool ok = true;
    for (const CardStretch& st : HistoryStretches(history))
        ok = AddRange(st.start, st.bytes, KindLabel(BackupRangeKind::History)) && ok;
    return ok;
}

bool CBackupWriter::FinishBackupFile(uint64_t lastHeaderPosition) {
    if (!begun_ || finished_) return false;
    const uint64_t mirror = uint64_t{paramCount_} * kSectorSize;
    // The mirror records lie just before the last header, so its position must leave room for
    // them.
    if (lastHeaderPosition < mirror) return false;
    // Every file must hold all its planned ranges before any file is finished.
    for (const CBackupPlannedFile& f : files_)
        if (f.receivedRanges != f.plannedRanges) return false;
    for (CBackupPlannedFile& f : files_) {
        // Counts down so the mirror records go in card order: with 2 records and the last header
        // at H, the sectors are H-1024, then H-512, then H.
        for (uint64_t i = paramCount_; i >= 1; --i)
            Append(f, lastHeaderPosition - i * kSectorSize, kSectorSize, KindLabel(BackupRangeKind::Params));
        Append(f, lastHeaderPosition, kSectorSize, KindLabel(BackupRangeKind::Header));
        // fileLength is the end of the last range appended, header copy 2.
        f.fileLength = f.writePosition;
    }
    finished_ = true;
    return true;
}

size_t CBackupWriter::WriteBackupHeader(std::span<uint8_t> buffer, size_t file) const {
    if (file >= files_.size() || buffer.size() < kBackupHeaderSize) return 0;
    const CBackupPlannedFile& f = files_[file];
    CBackupFileHeader h;
    h.marker.SetText(kBackupMarker);
    h.version.Set(kBackupVersion);
    h.backupTime.FromTime(backupTime_);
    h.keyIndex.Set(f.keyIndex);
    h.reserved1.Set(0);
    h.rangeCount.Set(f.rangeCount);
    h.fileLength.Set(f.fileLength);
    h.reserved2.Set(0);
    // Returns the WriteTo result; the file writer requires exactly 48.
    return h.WriteTo(buffer, 0);
}

size_t CBackupWriter::WriteBackupMap(std::span<uint8_t> buffer, size_t position, size_t file) const {
    if (file >= files_.size()) return 0;
    const CBackupPlannedFile& f = files_[file];
    // The room check uses division; the result is the end position, or 0 on failure.
    if (position > buffer.size() || (buffer.size() - position) / kBackupRangeSize < f.ranges.size())
        return 0;
    size_t p = position;
    for (const CBackupRange& r : f.ranges) {
        p = r.WriteTo(buffer, p);
        if (p == 0) return 0;
    }
    return p;
}

std::string BackupFilePath(const std::string& firstFilePath, uint8_t fileIndex) {
    if (fileIndex == 0) return firstFilePath;
    // Drops the last four characters: 'x/VOV.bak' with index 2 gives 'x/VOV_2.bak'. A path shorter
    // than four characters is dropped entirely.
    const size_t keep = firstFilePath.size() >= 4 ? firstFilePath.size() - 4 : 0;
    return firstFilePath.substr(0, keep) + "_" + std::to_string(fileIndex) + ".bak";
}

std::string DefaultBackupFilePath(const std::string& folder, uint8_t fileIndex) {
    // Index 0 gives VOV.bak in the folder, and index 3 gives VOV_3.bak.
    if (fileIndex == 0) return folder + "/VOV.bak";
    return folder + "/VOV_" + std::to_string(fileIndex) + ".bak";
}

} // namespace corvid
