/*
 * Builds a card image file from a scenario. It plans the two partitions, builds the header,
 * creates a sparse image of the card's size and writes the MBR and a FAT16 file system. It then
 * writes the header copies, the continuous and event video areas and the history area, and finally
 * applies the scenario's damage entries. The history step takes the places the two video steps
 * recorded, so that order is required. Damage runs last and goes through DamageSector, which turns
 * a named record back into a sector and byte offset. Any failure stops the build with a message in
 * `error`.
 */
#include "CardBuilder.h"

#include "DiskLayout.h"
#include "HeaderWriter.h"
#include "HistoryWriter.h"
#include "SparseImage.h"
#include "VideoAreaWriter.h"

namespace corvid::mkcard {

namespace {

// The sector a damage entry names; 0 when it names none.
uint64_t DamageSector(const Damage& d, const HeaderImage& h, uint8_t n, const std::vector<RecordingPlace>& cont,
                      const std::vector<RecordingPlace>& event, const std::vector<HistoryPlace>& hist,
                      uint32_t& offset)
{
    // The entry's own offset is the default, and every target except history keeps it. A return of
    // 0 means no such record, so sector 0 can never be damaged, not even through "sector".
    offset = d.offset;
    if (d.target == "header1")
        return h.first;
    if (d.target == "header2")
        return h.last;
    // The parameter copies sit next to the header copies, just inside them. They count only when
    // the card has parameters (n nonzero).
    if (d.target == "param1")
        return n ? h.first + 1 : 0;
    if (d.target == "param2")
        return n ? h.last - 1 : 0;
    if (d.target == "sector")
        return d.sector;
    if (d.target == "history") {
        if (d.recording >= hist.size() || d.frame >= hist[d.recording].records.size())
            return 0;
        const LogPlace& l = hist[d.recording].records[d.frame];
        // A history record fills half a sector, so the offset is folded into that half: offset 300
        // with half 1 gives 44 + 256 = 300, and with half 0 it gives 44.
        offset = d.offset % 256 + l.half * 256u;
        return l.sector;
    }
    const auto& list = d.target == "continuous" ? cont : event;
    // A target other than "continuous" or "event" selects the event list above, but it is rejected
    // here.
    if ((d.target != "continuous" && d.target != "event") || d.recording >= list.size())
        return 0;
    const RecordingPlace& r = list[d.recording];
    if (d.record == "picture" || d.record == "sound" || d.record == "closing" || d.record == "data") {
        if (d.frame >= r.frames.size())
            return 0;
        const FramePlace& f = r.frames[d.frame];
        // A frame's data record follows its picture in the next sector, and its closing record
        // follows its sound.
        return d.record == "picture" ? f.picture : d.record == "data" ? f.picture + 1
             : d.record == "sound" ? f.sound : f.sound + 1;
    }
    if (d.segment >= r.segments.size())
        return 0;
    const SegmentPlace& s = r.segments[d.segment];
    if (d.record == "start")
        return s.start;
    if (d.record == "end")
        return s.end;
    // Trailing and leading records lie n sectors inside the segment's end and start.
    if (d.record == "trailing")
        return n ? s.end - n : 0;
    if (d.record == "leading")
        return n ? s.start + n : 0;
    return 0;
}

}  // namespace

bool BuildCard(const Scenario& s, const std::string& outPath, std::string& error)
{
    const PartitionPlan plan = PlanPartitions(s.sectors);
    if (!plan.ok) {
        error = "the card is too small for the recorder's two partitions";
        return false;
    }
    // BuildHeader fills `error` itself, so this path adds no message.
    auto header = BuildHeader(s, plan, error);
    if (!header)
        return false;
    SparseImage image;
    if (!image.Create(outPath, s.sectors)) {
        error = "cannot create " + outPath;
        return false;
    }
    const Sector mbr = BuildMbr(plan);
    if (!image.Write(0, mbr.data()) || !WriteFat16(image, plan)) {
        error = "cannot write the partition table or the file system";
        return false;
    }
    const uint8_t n = s.paramCount;
    // The header is written at both ends of its span. The parameter sector is written beside each
    // copy only when paramCount is exactly 1.
    if (!image.Write(header->first, header->header.data()) || !image.Write(header->last, header->header.data()) ||
        (n == 1 && (!image.Write(header->first + 1, header->params.data()) ||
                    !image.Write(header->last - 1, header->params.data())))) {
        error = "cannot write the card header";
        return false;
    }

    // One identity counter is passed by pointer to both video areas and is not reset between them.
    uint32_t identity = 0x00010001;
    AreaContext ctx;
    ctx.generation = s.generation;
    ctx.paramCount = n;
    ctx.header = header->header.data();
    ctx.cardId = s.cardId;
    ctx.deviceId = s.deviceId;
    ctx.nextIdentity = &identity;
    std::vector<RecordingPlace> cont, event;
    ctx.start = header->areas.contStart;
    ctx.end = header->areas.contEnd;
    // marks[0], marks[1] and marks[2] belong to the continuous, event and history areas in that
    // order.
    ctx.mark = s.marks[0];
    if (!WriteVideoArea(image, s.continuous, ctx, cont, error)) {
        error = "continuous area: " + error;
        return false;
    }
    ctx.start = header->areas.eventStart;
    ctx.end = header->areas.eventEnd;
    ctx.mark = s.marks[1];
    if (!WriteVideoArea(image, s.event, ctx, event, error)) {
        error = "event area: " + error;
        return false;
    }

    HistoryContext hctx;
    hctx.start = header->areas.histStart;
    hctx.end = header->areas.histEnd;
    hctx.mark = s.marks[2];
    hctx.generation = s.generation;
    const uint8_t* h = header->header.data();
    // When header byte 143 is zero, the rate is the 16-bit value at 144 plus one (a stored 9 gives
    // 10). Otherwise it is 1.
    hctx.picturesPerSecond = h[143] == 0 ? Get16(h, 144) + 1u : 1u;
    hctx.cardId = s.cardId;
    hctx.deviceId = s.deviceId;
    // History receives pointers to the places the video areas just filled, so both video areas
    // must already be written.
    hctx.continuous = &cont;
    hctx.event = &event;
    std::vector<HistoryPlace> hist;
    if (!WriteHistoryArea(image, s.history, hctx, hist, error)) {
        error = "history area: " + error;
        return false;
    }

    for (const Damage& d : s.damage) {
        uint32_t offset = 0;
        const uint64_t sector = DamageSector(d, *header, n, cont, event, hist, offset);
        Sector buf{};
        if (sector == 0 || !image.Read(sector, buf.data())) {
            error = "damage: no such record (" + d.target + ")";
            return false;
        }
        // A fixed value replaces the byte; without one, the byte is XORed with xorValue. Each
        // entry reads, changes and writes back a single whole sector.
        buf[offset] = d.value ? *d.value : static_cast<uint8_t>(buf[offset] ^ d.xorValue);
        if (!image.Write(sector, buf.data())) {
            error = "damage: write failed";
            return false;
        }
    }
    // A failure to close counts as a failed build, since the image is only complete once it has
    // been closed.
    if (!image.Close()) {
        error = "cannot close " + outPath;
        return false;
    }
    return true;
}

}  // namespace corvid::mkcard
