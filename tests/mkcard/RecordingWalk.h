// The test's own walk over a recording written by corvid-mkcard: it follows
// the index records and frame chunks byte by byte and checks every rule that
// ties them together, independent of the card builder's and the readers' code.
#pragma once

#include "CardImage.h"

namespace mkcardtest {

struct WalkedFrame {
    uint32_t picture = 0, sound = 0, sequence = 0, pass = 0, keySector = 0;
    uint32_t links[5] = {0, 0, 0, 0, 0};
    bool key = false;
    Sector record{};
    std::vector<uint8_t> accessUnit;   // the picture data after the 4 identity bytes
    std::vector<uint8_t> pcm;
};

struct WalkedSegment {
    uint32_t start = 0, end = 0, frameCount = 0, pass = 0;
    Sector startRecord{}, endRecord{};
};

struct WalkedRecording {
    uint32_t identity = 0;
    std::vector<WalkedSegment> segments;
    std::vector<WalkedFrame> frames;
};

// Walks the recording whose first start record is at S, segment after segment (the next one
// starts right after the previous end record) while start records are tagged 0xFFFFD105.
inline WalkedRecording WalkRecording(const Image& img, uint32_t s0, uint32_t n)
{
    WalkedRecording r;
    uint32_t S = s0;
    for (int seg = 0;; ++seg) {
        const Sector start = img.Read(S);
        const uint32_t tag = U32(start.data(), 0);
        if (seg == 0) {
            EXPECT_EQ(tag, 0xFFFFD103u) << "sector " << S;
        }
        if ((seg == 0 && tag != 0xFFFFD103u) || (seg > 0 && tag != 0xFFFFD105u))
            break;
        if (seg == 0)
            r.identity = U32(start.data(), 4);
        EXPECT_EQ(U32(start.data(), 4), r.identity);
        EXPECT_EQ(start[130], n);
        EXPECT_EQ(U32(start.data(), 484), S);
        EXPECT_EQ(U32(start.data(), 488), S);
        WalkedSegment ws;
        ws.start = S;
        ws.startRecord = start;
        ws.frameCount = U32(start.data(), 8);
        ws.pass = U32(start.data(), 508);
        uint32_t s = S + n + 1;
        for (uint32_t k = 0; k < ws.frameCount; ++k) {
            WalkedFrame f;
            f.record = img.Read(s);
            const uint8_t* p = f.record.data();
            EXPECT_EQ(U32(p, 0), 0xFFFFD101u) << "picture record at " << s;
            if (U32(p, 0) != 0xFFFFD101u)
                return r;
            EXPECT_EQ(U32(p, 4), r.identity);
            EXPECT_EQ(U32(p, 436), s);
            const uint32_t pictureSize = U32(p, 426), soundSize = U32(p, 448), chunk = U32(p, 432);
            const uint32_t g = U32(p, 440);
            const uint32_t pictureSectors = (pictureSize + 511) / 512, soundSectors = (soundSize + 511) / 512;
            EXPECT_EQ(g, s + 1 + pictureSectors + soundSectors);
            EXPECT_EQ(chunk, 1 + pictureSectors + soundSectors + 2);
            const std::vector<uint8_t> data = img.ReadBytes(s + 1, pictureSize);
            EXPECT_EQ(U32(data.data(), 0), r.identity) << "identity repeat of the picture record at " << s;
            f.accessUnit.assign(data.begin() + 4, data.end());
            f.pcm = img.ReadBytes(g - soundSectors, soundSize);
            const Sector sound = img.Read(g), closing = img.Read(g + 1);
            EXPECT_EQ(U32(sound.data(), 0), 0xFFFFD102u);
            EXPECT_EQ(U32(sound.data(), 4), r.identity);
            EXPECT_EQ(U32(sound.data(), 436), g + 1);
            EXPECT_EQ(U32(sound.data(), 440), g + 1);
            EXPECT_EQ(U32(closing.data(), 0), r.identity) << "identity repeat of the sound record at " << g;
            EXPECT_TRUE(std::equal(sound.begin() + 4, sound.end(), closing.begin() + 4));
            EXPECT_TRUE(std::equal(sound.begin() + 9, sound.begin() + 120, p + 9)) << "information block";
            f.picture = s;
            f.sound = g;
            f.sequence = U32(p, 472);
            f.pass = U32(p, 476);
            f.key = p[9] == 2;
            f.keySector = U32(p, 124);
            for (int l = 0; l < 5; ++l)
                f.links[l] = U32(p, 452 + 4 * l);
            EXPECT_EQ(f.pass, ws.pass);
            r.frames.push_back(std::move(f));
            s += chunk;
        }
        // After the last chunk: N trailing event records, then the end record.
        ws.end = s + n;
        ws.endRecord = img.Read(ws.end);
        EXPECT_TRUE(U32(ws.endRecord.data(), 0) == 0xFFFFD104u || U32(ws.endRecord.data(), 0) == 0xFFFFD106u);
        EXPECT_EQ(U32(ws.endRecord.data(), 4), r.identity);
        EXPECT_EQ(U32(ws.endRecord.data(), 484), S);
        EXPECT_EQ(U32(ws.endRecord.data(), 488), ws.end);
        EXPECT_EQ(U32(ws.endRecord.data(), 8), ws.frameCount);
        // The start record mirrors the end record apart from its tag and own sector.
        Sector mirror = ws.endRecord;
        std::copy(start.begin(), start.begin() + 4, mirror.begin());
        std::copy(start.begin() + 488, start.begin() + 492, mirror.begin() + 488);
        EXPECT_EQ(start, mirror);
        for (uint32_t j = 1; j <= n; ++j)
            EXPECT_EQ(img.Read(S + j), img.Read(ws.end - j)) << "event record " << j;
        r.segments.push_back(ws);
        S = ws.end + 1;
    }
    return r;
}

}  // namespace mkcardtest
