/*
 * Serves card byte reads from stretches of backup files. AddStretch opens each file once and
 * records which card bytes it holds, and AddSegments turns a recording's sector spans into such
 * stretches. ReadAt splits a request at stretch boundaries, reads each piece from the file at card
 * position plus displacement, and XORs every byte with that stretch's key.
 */
#include "recording/BackupCardView.h"

#include <algorithm>

#include "card/FileBlockDevice.h"
#include "card/ScrambleTable.h"

namespace corvid {

bool BackupCardView::AddStretch(uint64_t cardStart, uint64_t cardEnd, int64_t displacement, uint8_t keyByte,
                                const std::string& filePath) {
    // An empty or inverted stretch is refused, so ReadAt never meets a stretch of zero length.
    if (cardEnd <= cardStart) return false;
    auto it = files_.find(filePath);
    if (it == files_.end()) {
        FileOpenResult r = FileBlockDevice::Open(filePath, FileAccess::ReadOnly);
        if (!r.device) return false;
        // Later stretches with the same path share this open device through files_.
        it = files_.emplace(filePath, std::shared_ptr<BlockDevice>(std::move(r.device))).first;
    }
    stretches_.push_back({cardStart, cardEnd, displacement, keyByte, it->second});
    // The size is the highest stretch end, not the bytes covered; gaps below it still fail in
    // ReadAt.
    size_ = std::max(size_, cardEnd);
    return true;
}

bool BackupCardView::AddSegments(const CKVRecList& recording) {
    bool ok = true;
    for (const CKVAreaDat& seg : recording.segments) {
        const uint64_t start = uint64_t(seg.StartSector()) * 512;
        // The end sector is inclusive: sectors 10 to 11 give card bytes [5120, 6144).
        const uint64_t end = (uint64_t(seg.EndSector()) + 1) * 512;
        // A failed stretch does not stop the loop; the remaining stretches are still added and the
        // result is false.
        ok &= AddStretch(start, end, seg.displacement, kScrambleTable[seg.scrambleIndex], seg.filePath);
    }
    return ok;
}

IoStatus BackupCardView::ReadAt(uint64_t pos, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        const uint64_t at = pos + done;
        const Stretch* s = nullptr;
        // When stretches overlap, the first one added wins.
        for (const Stretch& c : stretches_)
            if (c.start <= at && at < c.end) {
                s = &c;
                break;
            }
        if (!s) return IoStatus::Failed;
        // A read never crosses a stretch end: at 5000 in [4096, 5120) with 300 bytes wanted, n is
        // 120 and the next pass starts at 5120.
        const uint64_t n = std::min<uint64_t>(out.size() - done, s->end - at);
        const int64_t filePos = int64_t(at) + s->displacement;
        if (filePos < 0) return IoStatus::Failed;
        auto piece = out.subspan(done, size_t(n));
        if (s->file->ReadAt(uint64_t(filePos), piece) != IoStatus::Ok) return IoStatus::Failed;
        for (uint8_t& b : piece) b ^= s->key;
        done += size_t(n);
    }
    return IoStatus::Ok;
}

} // namespace corvid
