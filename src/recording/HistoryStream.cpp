/*
 * Turns history entries into a frame table by walking the ring's log-record slots through one
 * CBackupSetReader, which must first be set up by OpenCard, OpenBackup or SetReader. Open fills
 * the rows and the parallel trigger lists. LocateFrame rereads one row's log record and shifts the
 * current record into previous. PictureRecordOf and ReadPictureData read picture records and data
 * through the same reader. Close empties everything and resets the reader.
 */
#include "recording/HistoryStream.h"

#include <algorithm>
#include <array>
#include <map>

#include "recording/BackupWriter.h"
#include "recording/FrameWalk.h"

namespace corvid {

namespace {

// Minimum picture buffer: 0x80000 bytes, which is 1024 sectors.
constexpr size_t kPictureBufferMin = 0x80000;

bool Stopped(uint8_t r) { return r == kCancelled || r == kCardRemoved; }

} // namespace

bool CHistoryStream::OpenCard(const std::string& path) {
    // The reader is replaced, so no range map from an earlier open survives.
    reader_ = CBackupSetReader();
    reader_.isDrive = true;
    haveReader_ = reader_.Open(path);
    return haveReader_;
}

bool CHistoryStream::OpenBackup(const std::vector<BackupSetInfo>& sets) {
    reader_ = CBackupSetReader();
    reader_.isDrive = false;
    haveReader_ = false;
    // File indexes are uint8_t, so at most 256 distinct backup files can be mapped.
    std::map<std::string, uint8_t> fileIndex;   // path -> index in the reader's file list
    for (const BackupSetInfo& set : sets) {
        const BackupFileMap& map = set.map;
        uint32_t first = 0;
        // Sets without ranges, or whose map the reader refuses, are skipped. `first` receives the
        // reader's slot for this set's first range.
        if (map.ranges.empty() || !reader_.AppendMap(uint32_t(map.ranges.size()), map.KeyIndex(), first))
            continue;
        for (uint32_t i = 0; i < map.ranges.size(); ++i) {
            const CBackupRange& r = map.ranges[i];
            const std::string path = BackupFilePath(set.path, r.FileIndex());
            auto it = fileIndex.find(path);
            if (it == fileIndex.end()) {
                // A 257th distinct file makes the whole open return false, even if earlier sets
                // were already mapped.
                if (fileIndex.size() > 0xFF) return false;
                it = fileIndex.emplace(path, uint8_t(fileIndex.size())).first;
                reader_.AddFile(path);
            }
            reader_.SetRange(first + i, r.CardStart(), r.CardStart() + r.Length(), r.Displacement(), it->second);
        }
        // One mapped set is enough for the stream to count as open.
        haveReader_ = true;
    }
    return haveReader_;
}

void CHistoryStream::SetReader(const CBackupSetReader& reader) {
    reader_ = reader;
    haveReader_ = true;
}

bool CHistoryStream::ReadSector(uint32_t sector, std::array<uint8_t, 512>& out) {
    out.fill(0);
    // kNoLogSector gives a zeroed buffer and false without a read.
    if (sector == kNoLogSector) return false;
    return reader_.ReadSector(out, sector);
}

bool CHistoryStream::FillPicture(HistoryFrameRow& row, uint32_t sector, uint32_t sequence) {
    CFrameRecord pic;
    if (!ReadPictureRecord(RecordReaderFor(reader_), sector, pic)) return false;
    // The picture record must carry the frame sequence the log record named and picture number 0.
    // Otherwise the row keeps kNoPicture and size 0.
    if (pic.frameSequence.Get() != sequence || pic.info.pictureNumber.Get() != 0) return false;
    row.pictureSector = sector;
    row.pictureSize = pic.pictureSize.Get();
    return true;
}

uint8_t CHistoryStream::Open(std::span<const CKVLogList> entries, const HistoryRing& ring,
                             const ScanControl& control) {
    // State is cleared before the checks, so a failed Open leaves an empty stream.
    rows_.clear();
    triggerFrames_.clear();
    triggerWords_.clear();
    current_.Reset();
    previous_.Reset();
    if (entries.empty() || !haveReader_ || ring.Sectors() == 0) return kFailed;
    framesPerSecond_ = entries[0].picturesPerSecond ? entries[0].picturesPerSecond : 1;

    uint64_t total = 0;
    for (const CKVLogList& e : entries) total += e.RecordCount();
    // Never more frames than the ring has record slots.
    const uint64_t slots = ring.Sectors() * 2;
    // The reservation is capped because damaged sequences can inflate the total. For example, 100
    // ring sectors give 200 slots, so 3 entries reserve at most 600 rows.
    rows_.reserve(size_t(std::min<uint64_t>(total, slots * entries.size())));

    std::array<uint8_t, 512> sec{};
    uint32_t bufferedSector = kNoLogSector;
    bool bufferedOk = false;
    for (const CKVLogList& e : entries) {
        const uint64_t count = std::min<uint64_t>(e.RecordCount(), slots);
        if (!ring.Contains(e.first.sector)) continue;
        // Two slots per sector. With ring.first = 1000, a record in sector 1003, half 1, is slot
        // 7.
        uint64_t slot = uint64_t(e.first.sector - ring.first) * 2 + e.first.half;
        const uint32_t firstSeq = e.first.recordSequence.Get();
        for (uint64_t k = 0; k < count; ++k) {
            if (control.poll) {
                const uint8_t r = control.poll();
                if (Stopped(r)) return r;
            }
            // Past the ring's last slot, the walk wraps to the ring's first sector.
            if (slot >= slots) slot = 0;
            uint32_t sector = uint32_t(ring.first + slot / 2);
            uint8_t half = uint8_t(slot % 2);
            // Both halves of a sector share one read, and bufferedOk keeps that read's result.
            if (sector != bufferedSector) {
                bufferedOk = ReadSector(sector, sec);
                bufferedSector = sector;
            }
            CLogRecord rec;
            rec.ParseHalf(sec, sector, half);
            // k does not advance here, so the sequence expected for this frame is still checked
            // against slot 1.
            if (slot == 0 && IsHistoryIndexRecord(rec)) {   // the ring's records start behind it
                slot = 1;
                half = 1;
                rec.ParseHalf(sec, sector, half);
            }
            ++slot;

            HistoryFrameRow row;
            const uint32_t frame = uint32_t(rows_.size());
            // Only the record with sequence firstSeq + k is accepted (firstSeq 500, k = 3 expects
            // 503). Otherwise a default row is still pushed, so frame numbers stay aligned with
            // record counts.
            if (bufferedOk && IsValidRecord(rec) && rec.recordSequence.Get() == firstSeq + uint32_t(k)) {
                row.logSector = sector;
                row.logHalf = half;
                row.accX = rec.accX.Get();
                row.accY = rec.accY.Get();
                row.accZ = rec.accZ.Get();
                // Clamped to 65535 and truncated to whole km/h.
                row.speed = uint16_t(std::min(rec.speedKmh, 65535.0));
                row.time = rec.time;
                uint32_t picSector = rec.picture1Sector.Get();
                uint32_t picSeq = rec.picture1Sequence.Get();
                // Picture slot 2 is used only when slot 1 names sector 0.
                if (picSector == 0) {
                    picSector = rec.picture2Sector.Get();
                    picSeq = rec.picture2Sequence.Get();
                }
                row.pictureSequence = picSeq;
                if (picSector != 0 && picSector != kNoPicture) FillPicture(row, picSector, picSeq);
                // Frame indexes and trigger words are pushed together, so both vectors share
                // indexes.
                if (rec.TriggerBits() != 0) {
                    triggerFrames_.push_back(frame);
                    triggerWords_.push_back(rec.TriggerBits());
                }
            }
            rows_.push_back(row);
            if (control.progress && total) control.progress(unsigned(uint64_t(frame + 1) * 100 / total));
        }
    }
    return kDone;
}

bool CHistoryStream::LocateFrame(uint32_t f) {
    if (f >= rows_.size()) return false;
    HistoryFrameRow& row = rows_[f];
    std::array<uint8_t, 512> sec{};
    if (row.logSector == kNoLogSector || !ReadSector(row.logSector, sec)) return false;
    CLogRecord rec;
    rec.ParseHalf(sec, row.logSector, row.logHalf);
    // Previous is the frame located before this call, not necessarily frame f - 1.
    previous_ = current_;
    current_ = rec;
    if (row.pictureSize == 0 && row.pictureSector != kNoPicture) {
        // The sequence is picked the way Open picks it: slot 1 unless its sector is 0.
        const uint32_t seq = current_.picture1Sector.Get() != 0 ? current_.picture1Sequence.Get()
                                                                : current_.picture2Sequence.Get();
        FillPicture(row, row.pictureSector, seq);
    }
    return true;
}

bool CHistoryStream::PictureRecordOf(uint32_t f, CFrameRecord& out) {
    if (f >= rows_.size() || rows_[f].pictureSector == kNoPicture) return false;
    if (!ReadPictureRecord(RecordReaderFor(reader_), rows_[f].pictureSector, out)) return false;
    return out.frameSequence.Get() == rows_[f].pictureSequence;
}

bool CHistoryStream::ReadPictureData(const CFrameRecord& record, std::vector<uint8_t>& out) {
    const uint64_t size = record.pictureSize.Get();
    // Rounded up to whole sectors: a size of 1000 needs 2.
    const uint64_t need = (size + kSectorSize - 1) / kSectorSize;
    const uint64_t first = uint64_t(record.pictureSector.Get()) + 1;
    // The picture data lies inside its frame chunk (record, picture, sound, sound
    // record, closing sector) and on the medium. A damaged size is refused before
    // anything is allocated: up to 4 GiB and millions of reads otherwise.
    std::array<uint8_t, kSectorSize> probe{};
    // Frame chunk layout: record, picture, sound, sound record and closing sector. Hence a chunk
    // of 10 sectors allows at most 7 picture sectors, and reading the picture's last sector first
    // checks that it exists on the medium.
    if (need + 3 > record.chunkLength.Get() ||
        (need > 0 && !reader_.ReadSector(probe, first + need - 1)))
        return false;
    // Size 1000 gives 1024 sectors, which is 524288 bytes plus 16. Size 600000 gives 1172 sectors,
    // which is 600064 plus 16.
    const uint64_t sectors = (std::max<uint64_t>(size, kPictureBufferMin) + kSectorSize - 1) / kSectorSize;
    out.assign(size_t(sectors * kSectorSize + 16), 0);
    // Each sector fills the next 512-byte slice of the buffer, and the bytes beyond `need` sectors
    // stay zero.
    for (uint64_t i = 0; i < need; ++i)
        if (!reader_.ReadSector(std::span<uint8_t>(out).subspan(size_t(i * kSectorSize), kSectorSize), first + i))
            return false;
    return true;
}

void CHistoryStream::Close() {
    rows_.clear();
    rows_.shrink_to_fit();
    triggerFrames_.clear();
    triggerWords_.clear();
    current_.Reset();
    previous_.Reset();
    reader_.Close();
    reader_.Reset();
    haveReader_ = false;
    framesPerSecond_ = 1;
    // The decoder sets these again for the next stream.
    pictureWidth = pictureHeight = 0;
}

} // namespace corvid
