/*
 * Lays out the history log records and writes them to the sparse image. Records fill 256-byte
 * slots, two per sector, starting at area.startOffset. When the slots run out they wrap to the
 * area start with pass increased. An optional index record takes slot 0 and is rewritten at every
 * wrap. Sector contents collect in a map and are written in sector order only after all records
 * are built, so an error leaves the image unchanged. Each record holds track values sampled at its
 * time, an optional picture reference into a continuous or event recording, and back links to
 * earlier records.
 */
#include "HistoryWriter.h"

#include "Bytes.h"
#include "InfoBlock.h"

#include <cstring>
#include <map>

namespace corvid::mkcard {

namespace {
constexpr uint32_t kTagFirst = 0xFFFFE201;
constexpr uint32_t kTagNext = 0xFFFFE202;
constexpr uint32_t kTrailer = 0xFFFFE203;
constexpr uint32_t kTagIndex = 0xFFFFE302;
constexpr uint32_t kIndexTrailer = 0xFFFFE303;
// Each record links to the records 1, 10, 100, 1000 and 10000 places earlier in write order, or
// writes 0 when fewer have been written.
constexpr uint32_t kLinkDistance[5] = {1, 10, 100, 1000, 10000};
}  // namespace

bool WriteHistoryArea(SparseImage& image, const HistoryArea& area, const HistoryContext& ctx,
                      std::vector<HistoryPlace>& places, std::string& error)
{
    places.clear();
    // With nothing to write this succeeds with empty places, even when the header has no history
    // area.
    if (area.recordings.empty() && !area.indexRecord)
        return true;
    if (ctx.start == 0 || ctx.end <= ctx.start) {
        error = "history recordings given for an area the header does not have";
        return false;
    }
    // Two slots per sector, with both ends included: start 100 and end 109 give 20 slots.
    const uint64_t slots = (static_cast<uint64_t>(ctx.end) - ctx.start + 1) * 2;
    const uint64_t firstSlot = area.indexRecord ? 1 : 0;
    uint64_t slot = area.startOffset + firstSlot;
    if (slot >= slots) {
        error = "history startOffset lies outside the area";
        return false;
    }
    // Without an explicit pass, the first pass is one past the header's history mark.
    uint32_t pass = area.pass.value_or(ctx.mark + 1);
    uint32_t sequence = area.firstSequence;
    std::map<uint32_t, Sector> sectors;
    std::vector<uint32_t> written;   // sectors of all log records, in write order

    auto writeIndexRecord = [&]() {
        // Only the first half is cleared, so a log record already in the second half of the start
        // sector survives a rewrite.
        uint8_t* p = sectors[ctx.start].data();
        std::memset(p, 0, 256);
        Put32(p, 0, kTagIndex);
        Put32(p, 4, pass);
        Put32(p, 8, sequence);
        Put8(p, 210, ctx.generation);
        Put32(p, 252, kIndexTrailer);
    };
    if (area.indexRecord)
        writeIndexRecord();

    for (const HistoryRecording& rec : area.recordings) {
        HistoryPlace place;
        const uint8_t generation = rec.generation.value_or(ctx.generation);
        const int64_t start = ToSeconds(rec.start);
        const RecordingPlace* source = nullptr;
        if (rec.pictures) {
            const auto* list = rec.pictures->area == 1 ? ctx.continuous : ctx.event;
            if (!list || rec.pictures->recording >= list->size()) {
                error = "history pictures name a recording that does not exist";
                return false;
            }
            source = &(*list)[rec.pictures->recording];
        }
        uint32_t firstSector = 0;
        for (uint32_t r = 0; r < rec.records; ++r) {
            // Wrapping goes back to firstSlot, so the index slot is never overwritten by a log
            // record.
            if (slot >= slots) {   // wrap to the area start: a new pass
                slot = firstSlot;
                ++pass;
                if (area.indexRecord)
                    writeIndexRecord();
            }
            // Slot 5 lands in sector start + 2 at byte offset 256.
            const uint32_t sector = static_cast<uint32_t>(ctx.start + slot / 2);
            const size_t off = (slot % 2) * 256;
            if (r == 0)
                firstSector = sector;
            uint8_t* p = sectors[sector].data() + off;
            std::memset(p, 0, 256);
            InfoValues v;
            const double t = static_cast<double>(r) / ctx.picturesPerSecond;
            SampleTrack(rec.track, t, v);
            // The whole seconds use integer division: at 10 pictures per second, records 0..9 all
            // carry the start second.
            const CivilTime time = FromSeconds(start + static_cast<int64_t>(r / ctx.picturesPerSecond));

            Put32(p, 0, r == 0 ? kTagFirst : kTagNext);
            if (source) {
                // A frame index past the end of the source recording leaves the picture fields
                // zero.
                const uint64_t frame = rec.pictures->firstFrame + static_cast<uint64_t>(r) * rec.pictures->step;
                if (frame < source->frames.size()) {
                    const FramePlace& f = source->frames[frame];
                    Put32(p, 6, f.sequence);
                    Put32(p, 10, f.picture);
                    PutDateTimeMN(p, 14, f.time);
                }
            }
            Put8(p, 37, v.gps ? 0x02 : 0);
            PutGpsTimeWR(p, 38, time);
            Put32(p, 46, static_cast<uint32_t>(v.lat));
            Put32(p, 50, static_cast<uint32_t>(v.lon));
            Put32(p, 54, v.speed);
            Put32(p, 58, v.heading);
            Put32(p, 62, static_cast<uint32_t>(v.heightMm));
            PutText(p, 130, ctx.cardId, 24);
            PutText(p, 154, ctx.deviceId, 10);
            uint16_t trigger = 0;
            // Triggers listed for the same record index are ORed together.
            for (const auto& [index, bits] : rec.triggers)
                if (index == r)
                    trigger |= bits;
            Put8(p, 166, trigger & 0xFF);
            Put8(p, 167, trigger >> 8);
            Put16(p, 172, static_cast<uint16_t>(v.acc[0]));
            Put16(p, 174, static_cast<uint16_t>(v.acc[1]));
            Put16(p, 176, static_cast<uint16_t>(v.acc[2]));
            for (int level = 0; level < 5; ++level) {
                const uint32_t d = kLinkDistance[level];
                // written runs across all recordings of the area, so links and sequence numbers
                // continue from one recording into the next.
                Put32(p, 178 + 4 * level, written.size() >= d ? written[written.size() - d] : 0);
            }
            Put32(p, 198, pass);
            Put32(p, 202, sequence);
            Put32(p, 206, firstSector);
            Put8(p, 210, generation);
            PutDateTimeWF(p, 211, time);
            Put32(p, 252, kTrailer);

            place.records.push_back({sector, static_cast<uint8_t>(slot % 2)});
            written.push_back(sector);
            ++sequence;
            ++slot;
        }
        places.push_back(std::move(place));
    }
    // The map is ordered by sector, and the writes stop at the first failure.
    for (const auto& [sector, data] : sectors)
        if (!image.Write(sector, data.data())) {
            error = "write failed";
            return false;
        }
    return true;
}

}  // namespace corvid::mkcard
