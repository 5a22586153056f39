// Recordings of the continuous and event areas as corvid-mkcard writes them:
// segments, frame chunks, links and passes, and pictures that an independent
// decoder (the ffmpeg program) decodes to the marked frame numbers.
#include "CardImage.h"
#include "FrameMark.h"
#include "RecordingWalk.h"
#include "ToneGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mkcardtest;

namespace {

// Describes two recordings. The first has segments of 12 and 8 frames at 5 per second with key
// interval 5, an 8000 Hz sound with a 500 Hz tone, and two track points 4 s apart. The second has
// one 6-frame segment at 2 per second with key interval 3, no sound and kind 4. Sequence numbers
// start at 100.
const char* kTwoRecordings = R"({
  "model": 30, "cardId": "CARD", "deviceId": "DEV9",
  "continuous": {"firstSequence": 100, "recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [12, 8], "rate": 5, "keyInterval": 5, "sampleRate": 8000, "toneHz": 500,
     "track": [{"t": 0, "lat": 35.0, "lon": 139.0, "speed": 36, "heading": 350, "acc": [0, 0, 1000]},
               {"t": 4, "lat": 35.004, "lon": 139.002, "speed": 72, "heading": 10, "acc": [100, -200, 1000]}]},
    {"start": "2024-05-01 10:05:00", "segments": [6], "rate": 2, "keyInterval": 3, "sound": false, "kind": 4}
  ]}
})";

}  // namespace

TEST(Recording, FrameChunksIndexRecordsAndLinksAreConsistent)
{
    // n is the scenario's paramCount, and WalkRecording uses it as the number of event records on
    // each side of a segment's frame chunks. Both 1 and 0 are tried.
    for (int n : {1, 0}) {
        SCOPED_TRACE(n);
        TempDir dir;
        std::string scenario = kTwoRecordings;
        // Inserting just after the opening brace, with a trailing comma, keeps the JSON valid.
        scenario.insert(1, "\"paramCount\": " + std::to_string(n) + ",");
        std::string out;
        ASSERT_EQ(BuildImage(dir, scenario, "card.img", &out), 0) << out;
        Image img(dir / "card.img");
        // The sector at the second partition's start holds the area bounds that ReadAreas parses.
        const Sector header = img.Read(ReadPartition2(img).start);
        const Areas a = ReadAreas(header);

        const WalkedRecording r0 = WalkRecording(img, a.contStart, n);
        ASSERT_EQ(r0.segments.size(), 2u);
        ASSERT_EQ(r0.frames.size(), 20u);
        // A segment after the first starts with a different tag from the recording's first start
        // record, as WalkRecording requires.
        EXPECT_EQ(U32(r0.segments[1].startRecord.data(), 0), 0xFFFFD105u);
        // The second recording begins in the sector right after the first recording's last end
        // record.
        const WalkedRecording r1 = WalkRecording(img, r0.segments.back().end + 1, n);
        ASSERT_EQ(r1.frames.size(), 6u);
        EXPECT_NE(r0.identity, r1.identity);
        EXPECT_EQ(r1.segments[0].startRecord[12], 4u);   // parking-mode continuous recording

        std::vector<WalkedFrame> all = r0.frames;
        all.insert(all.end(), r1.frames.begin(), r1.frames.end());
        uint32_t lastKey = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(i);
            const WalkedFrame& f = all[i];
            // Sequence numbers run on across both recordings, from 100 to 125.
            EXPECT_EQ(f.sequence, 100 + i);           // running over the whole area
            EXPECT_EQ(f.pass, 1u);                     // mark 0 + 1
            // Back links k point at the picture record 1, 10, 100, ... frames earlier, 0 when there is none.
            EXPECT_EQ(f.links[0], i >= 1 ? all[i - 1].picture : 0u);
            EXPECT_EQ(f.links[1], i >= 10 ? all[i - 10].picture : 0u);
            EXPECT_EQ(f.links[2], 0u);
            // lastKey carries across segment and recording boundaries. A non-key frame names the
            // newest key picture before it, while a key frame stores 0.
            if (f.key)
                lastKey = f.picture;
            EXPECT_EQ(f.keySector, f.key ? 0u : lastKey);
            EXPECT_EQ(f.record[17], 0u);   // information block: generation byte
            EXPECT_EQ(U32(f.record.data(), 476), 1u);
        }
        // Every segment starts with a key picture; the recording's key interval holds inside it.
        EXPECT_TRUE(r0.frames[0].key && r0.frames[5].key && r0.frames[10].key && r0.frames[12].key);
        EXPECT_FALSE(r0.frames[11].key || r0.frames[13].key);

        // Index records: interval, sound format, settings copy, generation, pass, times.
        const uint8_t* e = r0.segments[0].endRecord.data();
        EXPECT_EQ(U16(e, 14), 5u);
        EXPECT_EQ(e[16], 1u);
        EXPECT_EQ(U16(e, 17), 80u);
        EXPECT_EQ(e[24], 8u);
        EXPECT_EQ(e[25], 1u);
        EXPECT_EQ(e[13], 19u);
        EXPECT_EQ(e[26 + 1], 19u);     // settings copy: contResolution
        EXPECT_EQ(e[26 + 31], 1u);     // settings copy: audio on
        EXPECT_EQ(r1.segments[0].endRecord[26 + 31], 2u);
        EXPECT_EQ(U32(e, 508), 1u);
        // Frame 11 at 5 per second lies 2.2 s after 10:00:00, and the stored time is the whole
        // second 10:00:02.
        const uint8_t firstTime[6] = {24, 5, 1, 10, 0, 0}, lastTime[6] = {24, 5, 1, 10, 0, 2};
        EXPECT_TRUE(std::equal(firstTime, firstTime + 6, e + 492));
        EXPECT_TRUE(std::equal(lastTime, lastTime + 6, e + 499));   // frame 11 at 5 per second
        // The card and device ids are stored as NUL-terminated strings, so std::string reads up to
        // the terminator.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e) + 164 + 77), "CARD");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e) + 164 + 101), "DEV9");
    }
}

TEST(Recording, InformationBlockFollowsTheTrack)
{
    TempDir dir;
    ASSERT_EQ(BuildImage(dir, kTwoRecordings, "card.img"), 0);
    Image img(dir / "card.img");
    const Areas a = ReadAreas(img.Read(ReadPartition2(img).start));
    const WalkedRecording r = WalkRecording(img, a.contStart, 1);
    ASSERT_EQ(r.frames.size(), 20u);
    // Frame 10 lies at 2 s, halfway between the two track points.
    const uint8_t* info = r.frames[10].record.data() + 9;
    const uint8_t time[6] = {24, 5, 1, 10, 0, 2};
    EXPECT_TRUE(std::equal(time, time + 6, info + 9));
    EXPECT_TRUE(std::equal(time, time + 6, info + 1));
    EXPECT_EQ(info[16], 19u);
    EXPECT_EQ(U16(info, 29) & 1, 1u);
    EXPECT_EQ(static_cast<int32_t>(U32(info, 31)), std::lround(35.002 * 600000));
    EXPECT_EQ(static_cast<int32_t>(U32(info, 35)), std::lround(139.001 * 600000));
    EXPECT_EQ(U32(info, 41), std::lround(54 / 0.036));   // 54 km/h in cm/s
    EXPECT_EQ(U32(info, 45), 0u);                        // 350° → 10° the short way: 0° halfway
    EXPECT_EQ(static_cast<int16_t>(U16(info, 61)), 50);
    EXPECT_EQ(static_cast<int16_t>(U16(info, 63)), -100);
    EXPECT_EQ(static_cast<int16_t>(U16(info, 65)), 1000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info) + 77), "CARD");
}

// Concatenates the access units of all 20 frames across both segments. The marks then read 0 to
// 19, numbered from the recording's first frame.
TEST(Recording, FfmpegDecodesTheExtractedPicturesToTheirMarks)
{
    TempDir dir;
    ASSERT_EQ(BuildImage(dir, kTwoRecordings, "card.img"), 0);
    Image img(dir / "card.img");
    const Areas a = ReadAreas(img.Read(ReadPartition2(img).start));
    const WalkedRecording r = WalkRecording(img, a.contStart, 1);
    ASSERT_EQ(r.frames.size(), 20u);
    {
        std::ofstream es(dir / "rec.h264", std::ios::binary);
        for (const WalkedFrame& f : r.frames)
            es.write(reinterpret_cast<const char*>(f.accessUnit.data()), f.accessUnit.size());
    }
    std::string out;
    // -color_range pc passes the luma through at full range, the range the mark levels are drawn
    // in.
    ASSERT_EQ(RunShell("ffmpeg -nostdin -v error -f h264 -i '" + (dir / "rec.h264").string() +
                           "' -f rawvideo -pix_fmt gray -color_range pc -y '" + (dir / "rec.yuv").string() + "' 2>&1",
                       &out),
              0);
    EXPECT_EQ(out, "");
    const int w = 1280, h = 640;
    std::ifstream in(dir / "rec.yuv", std::ios::binary);
    std::vector<uint8_t> y(static_cast<size_t>(w) * h);
    long frame = 0;
    // The loop ends at the first short read, so only whole frames are counted.
    while (in.read(reinterpret_cast<char*>(y.data()), y.size())) {
        EXPECT_EQ(corvid::mkcard::DecodeFrameMark(y.data(), w, h, w), frame) << "decoded picture " << frame;
        ++frame;
    }
    EXPECT_EQ(frame, 20);

    // Sound: the recording's tone, one frame's worth per frame.
    const corvid::mkcard::ToneGenerator tone(8000, 5, 500);
    for (uint32_t i : {0u, 7u, 19u})
        EXPECT_EQ(r.frames[i].pcm, tone.Frame(i)) << "sound of frame " << i;
}

TEST(Recording, EventRecordsCarryTheTriggerOnBothSides)
{
    TempDir dir;
    // With the default event record count, each segment gets one leading and one trailing event
    // record. Event record 1 of segment 1 is the trailing record and record 0 its end record, both
    // at 11:00:00 plus 4 or 5 s.
    ASSERT_EQ(BuildImage(dir, R"({"model": 30, "event": {"recordings": [
        {"kind": 3, "start": "2024-05-01 11:00:00", "segments": [6, 6], "rate": 2, "keyInterval": 3,
         "events": [{"segment": 1, "record": 1, "at": 4, "eventKind": 1, "trigger": 1, "flag": 1},
                    {"segment": 1, "record": 0, "at": 5, "eventKind": 4, "trigger": 0, "flag": 2}]}]}})",
                         "card.img"),
              0);
    Image img(dir / "card.img");
    const Areas a = ReadAreas(img.Read(ReadPartition2(img).start));
    const WalkedRecording r = WalkRecording(img, a.eventStart, 1);
    ASSERT_EQ(r.segments.size(), 2u);
    const WalkedSegment& s = r.segments[1];
    const Sector trailing = img.Read(s.end - 1);
    // The trailing event record shares the end record's tag and stores the segment's start and end
    // sectors at the same offsets.
    EXPECT_EQ(U32(trailing.data(), 0), U32(s.endRecord.data(), 0));
    EXPECT_EQ(U32(trailing.data(), 484), s.start);
    EXPECT_EQ(U32(trailing.data(), 488), s.end);
    EXPECT_EQ(trailing[12], 3u);
    EXPECT_EQ(trailing[132], 1u);
    EXPECT_EQ(trailing[164 + 55], 1u);
    EXPECT_EQ(U16(trailing.data(), 164 + 67), 1u);
    const uint8_t t4[6] = {24, 5, 1, 11, 0, 4};
    EXPECT_TRUE(std::equal(t4, t4 + 6, trailing.data() + 164 + 9));
    // The end record holds 2 and 4, matching the flag and eventKind of the event given for record
    // 0.
    EXPECT_EQ(s.endRecord[132], 2u);
    EXPECT_EQ(s.endRecord[164 + 55], 4u);
    EXPECT_EQ(img.Read(s.start + 1), trailing);   // the leading event record mirrors it
    // The first segment carries no trigger.
    EXPECT_EQ(img.Read(r.segments[0].end - 1)[164 + 55], 0u);
    EXPECT_EQ(r.segments[0].endRecord[132], 0u);
}

TEST(Recording, WrappedRingPutsTheNewestPassAtTheAreaStart)
{
    TempDir dir;
    // A small continuous area that three recordings overflow: the third wraps to the start.
    const char* scenario = R"({"model": 30, "generation": 2, "marks": {"continuous": 4},
      "areas": {"contStart": 1000000, "contEnd": 1002999, "eventStart": 1003000, "eventEnd": 1003999,
                "histStart": 1004000, "histEnd": 1004999},
      "continuous": {"pass": 6, "startOffset": 900, "firstSequence": 5000, "recordings": [
        {"segments": [30], "rate": 5, "keyInterval": 10, "sound": false},
        {"segments": [30], "rate": 5, "keyInterval": 10, "sound": false, "generation": 1},
        {"segments": [10], "rate": 5, "keyInterval": 10, "sound": false}]}})";
    std::string out;
    ASSERT_EQ(BuildImage(dir, scenario, "card.img", &out), 0) << out;
    Image img(dir / "card.img");
    const Areas a = ReadAreas(img.Read(ReadPartition2(img).start));
    ASSERT_EQ(a.contStart, 1000000u);
    const WalkedRecording r0 = WalkRecording(img, a.contStart + 900, 1);
    ASSERT_EQ(r0.frames.size(), 30u);
    const WalkedRecording r1 = WalkRecording(img, r0.segments[0].end + 1, 1);
    ASSERT_EQ(r1.frames.size(), 30u);
    // Guards the scenario itself: one more span the size of the second recording's would run past
    // contEnd.
    ASSERT_GT(r1.segments[0].end + (r1.segments[0].end - r1.segments[0].start), a.contEnd)
        << "the scenario must overflow the area";
    const WalkedRecording r2 = WalkRecording(img, a.contStart, 1);   // the newest recording, at the area start
    ASSERT_EQ(r2.frames.size(), 10u);
    EXPECT_LT(r2.segments[0].end, r0.segments[0].start) << "the newest pass must not reach the oldest recording";
    EXPECT_EQ(r0.segments[0].pass, 6u);
    EXPECT_EQ(r1.segments[0].pass, 6u);
    EXPECT_EQ(r2.segments[0].pass, 7u);
    // Sequence numbers continue across the wrap.
    EXPECT_EQ(r2.frames[0].sequence, r1.frames.back().sequence + 1);
    // The first frame of the new pass links back across the ring's end.
    EXPECT_EQ(r2.frames[0].links[0], r1.frames.back().picture);
    // The second link points ten frames back, to index 20 of the 30-frame previous recording.
    EXPECT_EQ(r2.frames[0].links[1], r1.frames[r1.frames.size() - 10].picture);
    // The old-generation recording carries its own generation byte.
    EXPECT_EQ(r1.segments[0].endRecord[160], 1u);
    EXPECT_EQ(r1.frames[3].record[17], 1u);
    EXPECT_EQ(r2.segments[0].endRecord[160], 2u);
}

// The damage writes the value 0 at offset 0 of frame 2's picture record. Every other sector from
// the area start through the segment's end record must stay byte-identical to the undamaged image.
TEST(Recording, DamageChangesTheNamedRecordOnly)
{
    TempDir dir;
    const std::string base = R"({"model": 30, "continuous": {"recordings": [
        {"segments": [4], "rate": 5, "keyInterval": 2, "sound": false}]})";
    ASSERT_EQ(BuildImage(dir, base + "}", "good.img"), 0);
    ASSERT_EQ(BuildImage(dir, base + R"(, "damage": [{"target": "continuous", "record": "picture", "frame": 2, "offset": 0, "value": 0}]})",
                         "bad.img"),
              0);
    Image good(dir / "good.img"), bad(dir / "bad.img");
    const Areas a = ReadAreas(good.Read(ReadPartition2(good).start));
    const WalkedRecording r = WalkRecording(good, a.contStart, 1);
    ASSERT_EQ(r.frames.size(), 4u);
    const uint32_t damaged = r.frames[2].picture;
    // The damaged sector no longer starts with the picture-record tag that the walk expects.
    EXPECT_NE(U32(bad.Read(damaged).data(), 0), 0xFFFFD101u);
    for (uint32_t s = a.contStart; s <= r.segments[0].end; ++s)
        if (s != damaged) {
            EXPECT_EQ(good.Read(s), bad.Read(s)) << s;
        }
}
