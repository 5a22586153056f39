/*
 * Checks the AVI header writer and the movie file writer byte by byte against the RIFF/AVI layout.
 * CAviHeader is set up through SetStreamInfo, SetSoundFormat, SetLargestChunk and SetSizes, then
 * serialised into a fixed 2060-byte header whose stream lists are padded with a JUNK chunk so the
 * "movi" list always starts at 2048. CMovieOutput tests write real files into a per-process temp
 * directory with CreateNextFile, AddVideo, GatherSound/WriteSound, FlushIfFull and Finish. They
 * read the files back and walk the chunks and the idx1 index that Finish appends.
 */
#include "jobs/AviHeader.h"
#include "jobs/MovieOutput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "record/ByteReader.h"

using namespace corvid;

namespace {

// Yields an empty string when the range runs past the end, so a short buffer fails the comparison
// instead of reading outside the vector.
std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n = 4) {
    return at + n <= b.size() ? std::string(reinterpret_cast<const char*>(&b[at]), n) : std::string();
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return ByteReader(b).u32At(at); }
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return ByteReader(b).u16At(at); }

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The pid in the name keeps concurrent test processes apart, and remove_all first clears anything
// left by an earlier run with the same pid.
std::filesystem::path TempDir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("corvid-avi-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

TEST(AviHeader, BothLayoutsPutTheirListsAndJunkAtTheFixedOffsets)
{
    // junkAt and junkSize place the padding chunk, videoListSize is the size field of the first
    // stream LIST at 88, and streams is the avih stream count.
    struct Case {
        bool sound;
        size_t junkAt;
        uint32_t junkSize, videoListSize, streams;
    };
    // Without sound the video LIST at 88 runs to 96 + 1952 = 2048 and holds the JUNK at 212 (212 +
    // 8 + 1828 = 2048). With sound the video LIST ends at 96 + 116 = 212, and the audio LIST from
    // 212 also ends at 220 + 1828 = 2048 and holds the JUNK at 312.
    for (const Case c : {Case{false, 212, 1828, 1952, 1}, Case{true, 312, 1728, 116, 2}}) {
        CAviHeader h;
        h.SetStreamInfo(7, 10, 1, c.sound, 1920, 960);
        h.SetSoundFormat(SoundFormatOf(160, 8, 1));
        h.SetLargestChunk(1001);
        // The second argument is the idx1 chunk for 7 entries, 8 header bytes plus 16 per entry,
        // as the movi size below shows.
        h.SetSizes(100000, 8 + 16 * 7);
        const std::vector<uint8_t> b = h.Serialise();
        // 2060 is 2048 plus "LIST", its size and "movi".
        ASSERT_EQ(b.size(), 2060u);
        SCOPED_TRACE(c.sound);
        EXPECT_EQ(Text(b, 0), "RIFF");
        EXPECT_EQ(U32(b, 4), 100000u - 8);
        EXPECT_EQ(Text(b, 8), "AVI ");
        // The hdrl LIST size is counted from byte 20, so 20 + 2028 = 2048.
        EXPECT_EQ(U32(b, 16), 2028u);
        EXPECT_EQ(Text(b, 24), "avih");
        EXPECT_EQ(U32(b, 32), 100000u);  // 1,000,000 / 10
        EXPECT_EQ(U32(b, 36), 1001u);
        EXPECT_EQ(U32(b, 44), 0x910u);
        EXPECT_EQ(U32(b, 48), 7u);
        EXPECT_EQ(U32(b, 56), c.streams);
        // 2002 is twice the largest chunk of 1001.
        EXPECT_EQ(U32(b, 60), 2002u);
        EXPECT_EQ(U32(b, 64), 1920u);
        EXPECT_EQ(U32(b, 68), 960u);
        EXPECT_EQ(Text(b, 88), "LIST");
        EXPECT_EQ(U32(b, 92), c.videoListSize);
        EXPECT_EQ(Text(b, 108), "vids");
        EXPECT_EQ(Text(b, 112), "MJPG");
        EXPECT_EQ(U32(b, 128), 1001u);
        EXPECT_EQ(U32(b, 132), 10000u);
        EXPECT_EQ(U32(b, 140), 7u);
        EXPECT_EQ(U32(b, 148), 10000u);
        EXPECT_EQ(U16(b, 160), 1920u);
        EXPECT_EQ(U16(b, 162), 960u);
        EXPECT_EQ(Text(b, 164), "strf");
        // In the BITMAPINFOHEADER that starts at 172, the bit count is 24, the compression is MJPG
        // and the image size at 192 is the largest chunk.
        EXPECT_EQ(U16(b, 186), 24u);
        EXPECT_EQ(Text(b, 188), "MJPG");
        EXPECT_EQ(U32(b, 192), 1001u);
        EXPECT_EQ(Text(b, c.junkAt), "JUNK");
        EXPECT_EQ(U32(b, c.junkAt + 4), c.junkSize);
        EXPECT_EQ(c.junkAt + 8 + c.junkSize, 2048u);
        for (size_t i = c.junkAt + 8; i < 2048; ++i) ASSERT_EQ(b[i], 0) << i;
        EXPECT_EQ(Text(b, 2048), "LIST");
        // File size minus the idx1 chunk (8 + 112) minus the 2056 bytes before the "movi" fourcc
        // gives 100000 - 120 - 2056 = 97824.
        EXPECT_EQ(U32(b, 2052), 100000u - (8 + 16 * 7) - 2056);
        EXPECT_EQ(Text(b, 2056), "movi");
        if (c.sound) {
            EXPECT_EQ(Text(b, 212), "LIST");
            EXPECT_EQ(U32(b, 216), 1828u);
            EXPECT_EQ(Text(b, 232), "auds");
            EXPECT_EQ(U32(b, 252), 1u);
            EXPECT_EQ(U32(b, 256), 16000u);   // the recording's own rate
            EXPECT_EQ(U32(b, 264), 27u);
            EXPECT_EQ(U32(b, 268), 8317u);
            EXPECT_EQ(Text(b, 288), "strf");
            // The WAVEFORMAT at 296 holds tag 1, one channel, 16000 Hz, 16000 bytes per second
            // (16000 × 1 channel × 1 byte), block align 1 and 8 bits. SoundFormatOf takes the rate
            // in 100 Hz steps, so 160 gives 16000 and 441 gives 44100.
            EXPECT_EQ(U16(b, 296), 1u);
            EXPECT_EQ(U16(b, 298), 1u);
            EXPECT_EQ(U32(b, 300), 16000u);
            EXPECT_EQ(U32(b, 304), 16000u);
            EXPECT_EQ(U16(b, 308), 1u);
            EXPECT_EQ(U16(b, 310), 8u);
        }
    }
}

TEST(AviHeader, SoundFieldsFollowTheRecordingsFormat)
{
    CAviHeader h;
    h.SetStreamInfo(1, 30, 1, true, 1920, 960);
    h.SetSoundFormat(SoundFormatOf(441, 16, 2));
    const std::vector<uint8_t> b = h.Serialise();
    EXPECT_EQ(U32(b, 256), 44100u);
    EXPECT_EQ(U32(b, 276), 4u);          // sample size = block align
    EXPECT_EQ(U16(b, 298), 2u);
    EXPECT_EQ(U32(b, 300), 44100u);
    // 44100 × a block align of 4 (2 channels × 2 bytes) = 176400 bytes per second.
    EXPECT_EQ(U32(b, 304), 176400u);
    EXPECT_EQ(U16(b, 308), 4u);
    EXPECT_EQ(U16(b, 310), 16u);
}

TEST(AviHeader, TimingFieldsByRateStepAndSound)
{
    struct Case {
        uint32_t f;
        uint16_t t;
        bool sound;
        uint32_t micro, rate;
    };
    const Case cases[] = {
        {10, 1, false, 100000, 10000}, {30, 1, true, 33333, 30000},  {1, 1, false, 1000000, 1000},
        {2, 60, false, 30000000, 33},  {2, 60, true, 1000000, 33},    {1, 60, false, 60000000, 16},
        {12, 3600, false, 300000000, 3}, {6, 3600, true, 1000000, 1}, {6, 3600, false, 600000000, 1},
    };
    // The rate is f × 1000 / t truncated, so 2/60 gives 33, 1/60 gives 16 and 6/3600 gives 1.
    // Without sound the microseconds are t × 1000000 / f, so 12/3600 gives 300 s. With sound every
    // long step listed here comes out at 1000000, while 30/1 with sound still gives 33333.
    for (const Case& c : cases) {
        EXPECT_EQ(MicroSecondsPerFrame(c.f, c.t, c.sound), c.micro) << c.f << "/" << c.t;
        EXPECT_EQ(VideoRate(c.f, c.t), c.rate) << c.f << "/" << c.t;
    }
}

TEST(MovieOutput, OddChunksArePaddedButIndexedUnpaddedAndSoundKeepsEveryByte)
{
    const auto dir = TempDir("pad");
    MovieStreamInfo info;
    info.rateValue = 5;
    info.hasSound = true;
    // As the split test's comment shows, the second and third limits are the flush and split
    // thresholds, and a 1 GiB split keeps this output in one file.
    CMovieOutput out((dir / "m").string(), info, MovieOutputLimits{1 << 20, 1 << 19, 1 << 30, 1 << 16});
    ASSERT_EQ(out.CreateNextFile(), MovieIoError::None);
    const std::vector<uint8_t> a = {1, 2, 3};
    const std::vector<uint8_t> v = {9, 8, 7, 6};
    ASSERT_EQ(out.AddVideo(a), MovieIoError::None);
    std::vector<uint8_t> s1(10, 0x11), s2(5, 0x22);
    // The two gathered buffers become a single "01wb" chunk of 15 bytes, written between the two
    // video chunks.
    ASSERT_TRUE(out.GatherSound(s1));
    ASSERT_TRUE(out.GatherSound(s2));
    ASSERT_EQ(out.WriteSound(), MovieIoError::None);
    ASSERT_EQ(out.AddVideo(v), MovieIoError::None);
    ASSERT_EQ(out.Finish(), MovieIoError::None);

    const std::vector<uint8_t> b = ReadFile(dir / "m_001.avi");
    // 2060: "00dc" 3 + pad; 2072: "01wb" 15 + pad; 2096: "00dc" 4; 2108: idx1
    ASSERT_EQ(b.size(), 2108u + 8 + 3 * 16);
    EXPECT_EQ(Text(b, 2060), "00dc");
    EXPECT_EQ(U32(b, 2064), 3u);
    // The 3 data bytes sit at 2068..2070, so 2071 is the zero pad that keeps the next chunk on an
    // even offset.
    EXPECT_EQ(b[2071], 0);
    EXPECT_EQ(Text(b, 2072), "01wb");
    EXPECT_EQ(U32(b, 2076), 15u);
    // These are the last bytes of s1 and of s2, in gather order.
    EXPECT_EQ(b[2080 + 9], 0x11);
    EXPECT_EQ(b[2080 + 14], 0x22);
    EXPECT_EQ(Text(b, 2096), "00dc");
    EXPECT_EQ(b[2104], 9);
    EXPECT_EQ(Text(b, 2108), "idx1");
    // Each idx1 entry gives its offset from the "movi" fourcc at 2056, so 2060, 2072 and 2096
    // become 4, 16 and 40. Its size field holds the unpadded length, 3 or 15.
    EXPECT_EQ(U32(b, 2112), 48u);
    const size_t e = 2116;
    EXPECT_EQ(Text(b, e), "00dc");
    EXPECT_EQ(U32(b, e + 4), 0x10u);
    EXPECT_EQ(U32(b, e + 8), 4u);
    EXPECT_EQ(U32(b, e + 12), 3u);
    EXPECT_EQ(Text(b, e + 16), "01wb");
    EXPECT_EQ(U32(b, e + 20), 0x10u);
    EXPECT_EQ(U32(b, e + 24), 16u);
    EXPECT_EQ(U32(b, e + 28), 15u);
    EXPECT_EQ(U32(b, e + 40), 40u);
    EXPECT_EQ(U32(b, 4), uint32_t(b.size() - 8));
    EXPECT_EQ(U32(b, 2052), uint32_t(2108 - 2056));
    EXPECT_EQ(U32(b, 48), 2u);   // video chunks
    // The largest chunk is 4 although the sound chunk is 15, so only video chunks count toward it.
    EXPECT_EQ(U32(b, 36), 4u);   // largest
    EXPECT_EQ(out.TotalSoundBytes(), 15u);
    std::filesystem::remove_all(dir);
}

TEST(MovieOutput, FilesSplitPastTheLimitEachWithItsOwnHeaderAndIndex)
{
    const auto dir = TempDir("split");
    MovieStreamInfo info;
    info.rateValue = 10;
    // Flush past 20 000 bytes, split past 50 000.
    CMovieOutput out((dir / "s").string(), info, MovieOutputLimits{64 * 1024, 20000, 50000, 4096});
    ASSERT_EQ(out.CreateNextFile(), MovieIoError::None);
    const int chunks = 40;
    for (int i = 0; i < chunks; ++i) {
        // Sizes of 3001 + i alternate between odd and even, so padding occurs all through the run.
        // Forty chunks of about 3 KB pass the 50000-byte split at least once.
        std::vector<uint8_t> jpeg(3001 + i, uint8_t(i));
        ASSERT_EQ(out.AddVideo(jpeg), MovieIoError::None);
        ASSERT_EQ(out.FlushIfFull(), MovieIoError::None);
    }
    ASSERT_EQ(out.Finish(), MovieIoError::None);
    ASSERT_GE(out.Files().size(), 2u);
    uint32_t total = 0;
    for (size_t k = 0; k < out.Files().size(); ++k) {
        EXPECT_EQ(out.Files()[k], CMovieOutput::FilePath((dir / "s").string(), unsigned(k + 1)));
        const std::vector<uint8_t> b = ReadFile(out.Files()[k]);
        ASSERT_GT(b.size(), 2060u);
        EXPECT_EQ(U32(b, 4), uint32_t(b.size() - 8));
        // The avih frame total at 48 must match the video strh length at 140 for this file alone,
        // not for the whole run.
        const uint32_t frames = U32(b, 48);
        EXPECT_EQ(U32(b, 140), frames);
        // The index is found through the movi LIST size, and it must end the file exactly.
        const size_t idx = 2056 + U32(b, 2052);
        ASSERT_EQ(Text(b, idx), "idx1");
        ASSERT_EQ(U32(b, idx + 4), 16 * frames);
        EXPECT_EQ(idx + 8 + 16 * frames, b.size());
        // Every entry points at its chunk inside this file, the first one right after "movi".
        EXPECT_EQ(U32(b, idx + 8 + 8), 4u);
        for (uint32_t j = 0; j < frames; ++j) {
            // Adding 2056 to an entry's offset must land on a "00dc" header whose size equals the
            // entry's size.
            const uint32_t off = U32(b, idx + 8 + 16 * j + 8);
            EXPECT_EQ(Text(b, 2056 + off), "00dc");
            EXPECT_EQ(U32(b, 2056 + off + 4), U32(b, idx + 8 + 16 * j + 12));
        }
        total += frames;
    }
    EXPECT_EQ(total, uint32_t(chunks));
    // Files() still lists the paths after DeleteFiles, which lets the loop confirm each one is
    // gone.
    out.DeleteFiles();
    for (const std::string& f : out.Files()) EXPECT_FALSE(std::filesystem::exists(f)) << f;
    std::filesystem::remove_all(dir);
}
