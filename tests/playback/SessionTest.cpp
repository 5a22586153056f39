// The viewer session's playback side and `corvid frame` on card images: texts,
// trigger labels, event texts, sound chunks, frames without picture, background
// indexing messages, JPEG stills and history pictures.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <sstream>

#include "PlaybackFixture.h"
#include "ToneGenerator.h"
#include "playback/ViewerSession.h"
#include "platform/MessageQueue.h"
#include "record/ValueText.h"

namespace corvid::test {
namespace {

// One 20-frame recording whose frame 7 has its picture record marked as a further
// picture of frame 6 (so frame 7 has no picture), a tone at 16 kHz, and history
// pictures taken from it.
const char* kSessionCard = R"({
  "model": 30, "header": {"historyInterval": 0},
  "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [20], "rate": 5, "keyInterval": 5, "sampleRate": 16000,
     "toneHz": 500}]},
  "event": {"recordings": [
    {"kind": 2, "start": "2024-05-01 11:00:00", "segments": [10, 10], "rate": 5, "keyInterval": 5,
     "events": [{"segment": 1, "record": 0, "at": 3, "trigger": 5}]}]},
  "history": {"recordings": [
    {"start": "2024-05-01 10:00:00", "records": 6, "pictures": {"recording": 0, "firstFrame": 1, "step": 3}}]},
  "damage": [{"target": "continuous", "recording": 0, "record": "picture", "frame": 7, "offset": 24, "value": 1}]
})";

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // CachedCard builds or reuses the card image for kSessionCard under the name "session"; an
        // empty path means no image, and the ASSERT stops the test before the session is touched.
        image_ = CachedCard("session", kSessionCard);
        ASSERT_FALSE(image_.empty());
        PickSource(session_.source, image_.string());
        // BuildLists with a default AnalyseControl must return 0 before any list can be loaded.
        ASSERT_EQ(session_.BuildLists(AnalyseControl{}), 0);
    }
    void Load(uint8_t kind, uint16_t index = 0) {
        // The load calls take no arguments, so the wanted list kind and index go in through these
        // two session fields first.
        session_.currentKind = kind;
        session_.currentIndex = index;
        // History has its own loader; every other kind goes through LoadRecording.
        ASSERT_TRUE(kind == kKindHistory ? session_.LoadHistory() : session_.LoadRecording());
    }
    std::filesystem::path image_;
    CViewerSession session_;
};

TEST_F(SessionTest, FrameWithoutPictureKeepsThePreviousPicture) {
    Load(kKindContinuous);
    // Seeking frame 6 first leaves frame 6's picture in the bitmap, which frame 7 is then expected
    // to keep.
    ASSERT_TRUE(session_.SeekFrame(6, kKindContinuous));
    EXPECT_EQ(MarkOf(session_.bitmap.pixels, session_.bitmap.width, session_.bitmap.height), 6);
    // Frame 7 still shows even though the card's damage marks its picture record as a further
    // picture of frame 6.
    EXPECT_TRUE(session_.ShowFrame(7, kKindContinuous));
    EXPECT_EQ(session_.video.Entry(7).pictureSize, kFrameNoPicture);
    EXPECT_EQ(MarkOf(session_.bitmap.pixels, session_.bitmap.width, session_.bitmap.height), 6);
    ASSERT_TRUE(session_.ShowFrame(8, kKindContinuous));
    EXPECT_EQ(MarkOf(session_.bitmap.pixels, session_.bitmap.width, session_.bitmap.height), 8);
    // The bitmap width is expected to be 1280, as in the history test's pictureWidth.
    EXPECT_EQ(session_.params.bitmapWidth, 1280u);
    // Waits for the stream's background work before the fixture is torn down.
    session_.video.WaitForBackground();
}

TEST_F(SessionTest, SoundChunkIsTheBuildersToneAndSilenceKeepsTheLength) {
    Load(kKindContinuous);
    EXPECT_EQ(session_.params.hasSound, 1);
    // The rate code is samples a second divided by 100: 16000 gives 160, as the sink's format
    // check in SoundOutputTest also assumes.
    EXPECT_EQ(session_.params.sampleRateCode, 160);
    // Built with the card's sample rate, frame rate and tone, so that its bytes for a frame are
    // what the session must load.
    const mkcard::ToneGenerator tone(16000, 5, 500);
    for (uint32_t f : {0u, 3u, 19u}) {
        // Frames 0, 3 and 19 are the first, a middle and the last of the recording's 20; the frame
        // info is updated before each chunk is loaded.
        ASSERT_TRUE(session_.UpdateFrameInfo(f, kKindContinuous));
        ASSERT_TRUE(session_.LoadSoundChunk(f));
        const std::vector<uint8_t> expect = tone.Frame(f);
        ASSERT_EQ(session_.soundLength, expect.size());
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), session_.soundChunk.begin())) << f;
    }
    // Frame 20 is one past the end: the load fails and the length drops to 0.
    EXPECT_FALSE(session_.LoadSoundChunk(20));
    EXPECT_EQ(session_.soundLength, 0u);
    session_.video.WaitForBackground();
}

TEST_F(SessionTest, EventTextsAndTriggerLabels) {
    Load(kKindEvent);
    ASSERT_EQ(session_.triggerLabels.size(), 1u);
    // The card's one event lies in segment 1 of segments 10 and 10, so its trigger frame is 10,
    // the first frame of the second segment.
    EXPECT_EQ(session_.triggerFrames[0], 10u);
    // The label's time is the recording's start plus the event's "at" of 3 seconds; trigger 5
    // yields two bracketed names.
    EXPECT_EQ(session_.triggerLabels[0], "2024/05/01 11:00:03[衝撃], [急ハンドル]");
    // Kind 2 is the stretch before the trigger, whatever the trigger bits say.
    ASSERT_TRUE(session_.InfoTextForExport(3));
    EXPECT_EQ(session_.frame.eventText, "イベント前");
    EXPECT_EQ(session_.frame.headingText, "[―]");
    EXPECT_EQ(session_.frame.latitudeText, std::string(kLatitudePlaceholder));
    session_.video.WaitForBackground();
}

TEST(EventTextTest, PhaseAndSuddenBrakeStayApart) {
    struct Case {
        uint8_t kind;
        uint16_t triggers;
        const char* text;
    } cases[] = {
        {2, 0x40, "イベント前"},                 // a sudden brake does not move a frame after the trigger
        {3, 0x00, "イベント後"},
        {3, 0x40, "イベント後[急ブレーキ]"},
        {3, 0x321, "イベント後[衝撃], [外部トリガ2], [外部トリガ1], [急発進]"},
        {1, 0x40, ""},                           // continuous: only triggers of 0xB27 make an event
        {1, 0x01, "イベント後[衝撃]"},
    };
    for (const Case& c : cases) {
        CIndexRecord end;
        end.kind.Set(c.kind);
        // The 16-bit trigger set goes into two bytes: 0x321 becomes a low byte of 0x21 and a high
        // byte of 0x03.
        end.info.triggerLow.Set(uint8_t(c.triggers & 0xFF));
        end.info.triggerHigh.Set(uint8_t(c.triggers >> 8));
        EXPECT_EQ(EventText(EventFlagsOf(end)), c.text) << int(c.kind) << " " << c.triggers;
    }
    // 0xC0 has two bits set but yields a single name, while 0x80 alone yields a different one.
    EXPECT_EQ(TriggerNames(0xC0), "[急ブレーキ]");
    EXPECT_EQ(TriggerNames(0x80), "[その他]");
}

TEST_F(SessionTest, HistoryFramesDecodeTheirPictures) {
    Load(kKindHistory);
    EXPECT_EQ(session_.params.frameCount, 6u);
    // Frame 2 is left out: it would name frame 7 (1 + 3 × 2), which has no picture.
    for (uint32_t f : {0u, 1u, 5u}) {
        ASSERT_TRUE(session_.ShowFrame(f, kKindHistory)) << f;
        // Log record f names frame 1 + 3f of the continuous recording (frame 7 has none).
        EXPECT_EQ(MarkOf(session_.bitmap.pixels, session_.bitmap.width, session_.bitmap.height), long(1 + 3 * f));
    }
    EXPECT_EQ(session_.params.pictureWidth, 1280u);
}

TEST_F(SessionTest, JpegStillIs1920x960AndReadable) {
    std::vector<uint8_t> bgra(640 * 480 * 4, 0);
    // Only the first byte of each BGRA pixel is set, to a ramp of x / 3 that runs from 0 to 213
    // across each 640-pixel row.
    for (size_t i = 0; i < bgra.size(); i += 4) bgra[i] = uint8_t(i / 4 % 640 / 3);
    std::vector<uint8_t> jpeg;
    // A result of 0 is success.
    ASSERT_EQ(session_.EncodeJpegToMemory(bgra.data(), 100000, 640, 480, jpeg), 0);
    const auto path = std::filesystem::temp_directory_path() / ("corvid-still-" + std::to_string(::getpid()) + ".jpg");
    // A false result is success here.
    ASSERT_FALSE(session_.EncodeJpegToFile(bgra.data(), 100000, 640, 480, path.string()));
    // The first 20 bytes of djpeg's PNM hold the header with width and height, enough to see that
    // the 640 × 480 input came out as 1920 × 960.
    const CommandResult r = RunCommand("djpeg -pnm '" + path.string() + "' | head -c 20");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1920 960"), std::string::npos) << r.out;
    std::filesystem::remove(path);
    // A cancel seen before encoding stops it.
    EXPECT_EQ(session_.EncodeJpegToMemory(bgra.data(), 1000, 640, 480, jpeg, [] { return uint8_t(2); }), 2);
    EXPECT_TRUE(jpeg.empty());
}

// Planes go into the JPEG as they are: full-range Y, U (Cb) and V (Cr), in that
// order. Left half orange-ish (Cb low, Cr high), right half blue-ish (the reverse).
TEST_F(SessionTest, JpegFromPlanesKeepsTheirColours) {
    const int w = 1920, h = 960;
    // Chroma planes are half width and half height: 960 × 480 each, with luma 120 everywhere.
    std::vector<uint8_t> y(size_t(w) * h, 120), u(size_t(w / 2) * (h / 2)), v(u.size());
    for (int j = 0; j < h / 2; ++j)
        for (int i = 0; i < w / 2; ++i) {
            // Chroma columns below w / 4 = 480 cover the picture's left half.
            u[size_t(j) * (w / 2) + i] = i < w / 4 ? 70 : 190;
            v[size_t(j) * (w / 2) + i] = i < w / 4 ? 190 : 70;
        }
    YuvPlanes planes;
    planes.data[0] = y.data(), planes.data[1] = u.data(), planes.data[2] = v.data();
    // Strides equal the plane widths, so rows have no padding.
    planes.stride[0] = w, planes.stride[1] = planes.stride[2] = w / 2;
    planes.width = w, planes.height = h;
    const auto path = std::filesystem::temp_directory_path() / ("corvid-planes-" + std::to_string(::getpid()) + ".jpg");
    ASSERT_FALSE(EncodeJpegPlanesToFile(planes, path.string()));
    // One pixel from the middle of each half, as RGB.
    const CommandResult r = RunCommand("djpeg -pnm '" + path.string() + "' | tail -c " +
                                       std::to_string(size_t(w) * 3 * (h / 2)) + " | od -An -tu1 -v -w" +
                                       std::to_string(w * 3) + " | head -n 1");
    std::filesystem::remove(path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream row(r.out);
    std::vector<int> rgb;
    for (int value; row >> value;) rgb.push_back(value);
    ASSERT_EQ(rgb.size(), size_t(w) * 3);
    // Pixels at x = 480 and x = 1440, the middle of each half.
    const int* left = &rgb[size_t(w / 4) * 3];
    const int* right = &rgb[size_t(w * 3 / 4) * 3];
    // Cr high: red above blue on the left; Cb high: blue above red on the right
    // (BT.601: R = Y + 1.402 (Cr - 128), B = Y + 1.772 (Cb - 128)).
    EXPECT_NEAR(left[0], 120 + 1.402 * 62, 4);
    EXPECT_NEAR(left[2], 120 - 1.772 * 58, 4);
    EXPECT_NEAR(right[0], 120 - 1.402 * 58, 4);
    EXPECT_NEAR(right[2], 120 + 1.772 * 62, 4);
    // Anything but 1920 x 960 is refused.
    planes.width = 640;
    std::vector<uint8_t> jpeg;
    // A width of 640 makes the memory encoder return 1.
    EXPECT_EQ(session_.EncodeJpegPlanesToMemory(planes, jpeg), 1);
}

// Collects what the indexing threads post.
class Inbox : public IMessageTarget {
public:
    void Post(const Message& m) override {
        // Posts can come from the indexing threads, so the list is only changed under the lock.
        std::lock_guard lock(mutex);
        messages.push_back(m);
    }
    std::mutex mutex;
    std::vector<Message> messages;
};

TEST(IndexingTest, EverySegmentIsReportedAndTheTableCompleted) {
    const auto image = CachedCard("playback", kPlaybackCard);
    CRecordSource source;
    ASSERT_TRUE(AnalyseCard(image, source));
    Inbox inbox;
    CVideoStream s;
    ASSERT_TRUE(s.Open(source.continuous[0]));
    // With the inbox as target, BuildFrameTable is expected to return 1.
    ASSERT_EQ(s.BuildFrameTable(&inbox), 1);
    for (uint32_t f = 0; f < s.FrameCount(); ++f) {
        // Fetching every frame in order and waiting each time lets the background indexing finish
        // and post its messages.
        ASSERT_TRUE(s.FetchSequential(f));
        s.WaitForBackground();
    }
    std::set<std::pair<uint64_t, int64_t>> segments;
    int done = 0;
    for (const Message& m : inbox.messages) {
        // A set keeps each reported pair once, so a segment reported twice would not count twice;
        // three pairs of 20 cover all 60 frames.
        if (m.id == WM_INDEX_SEGMENT) segments.insert({m.wParam, m.lParam});
        if (m.id == WM_INDEX_DONE) ++done;
    }
    EXPECT_EQ(segments, (std::set<std::pair<uint64_t, int64_t>>{{0, 20}, {20, 20}, {40, 20}}));
    EXPECT_EQ(done, 1);
    for (uint32_t f = 0; f < s.FrameCount(); ++f) {
        EXPECT_TRUE(s.Entry(f).HasPicture()) << f;
        // A key frame every 10 frames gives a distance of f % 10.
        EXPECT_EQ(s.Entry(f).keyDistance, f % 10) << f;
    }
}

TEST(IndexingTest, CloseWhileIndexingStopsTheThreads) {
    const auto image = CachedCard("playback", kPlaybackCard);
    CRecordSource source;
    ASSERT_TRUE(AnalyseCard(image, source));
    Inbox inbox;
    // Three rounds of open, fetch and close repeat the shutdown while indexing may still run.
    for (int round = 0; round < 3; ++round) {
        CVideoStream s;
        ASSERT_TRUE(s.Open(source.continuous[0]));
        ASSERT_EQ(s.BuildFrameTable(&inbox), 1);
        // A random fetch then a sequential one, and Close straight after, with no
        // WaitForBackground.
        ASSERT_TRUE(s.FetchRandom(25));
        ASSERT_TRUE(s.FetchSequential(26));
        s.Close();
        EXPECT_FALSE(s.IndexingRunning());
        EXPECT_EQ(s.FrameCount(), 0u);
    }
}

TEST(FrameCommandTest, JsonContractAndPicture) {
    const auto image = CachedCard("playback", kPlaybackCard);
    const auto pic = std::filesystem::temp_directory_path() / ("corvid-frame-" + std::to_string(::getpid()) + ".ppm");
    const CommandResult r = RunCommand(std::string("'") + CORVID_CLI + "' frame '" + image.string() +
                                       "' --list continuous --index 0 --frame 33 --json --picture '" + pic.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // Keys are matched as substrings of the JSON; latitude and accZ are checked only by their
    // start.
    for (const char* key : {"\"frameCount\": 60", "\"time\": \"2024/05/01 10:00:06\"", "\"heading\": \"[東]\"",
                            "\"latitude\": \"35°", "\"event\": \"\"", "\"accZ\": \" 0.9"})
        EXPECT_NE(r.out.find(key), std::string::npos) << key << " in " << r.out;
    // The picture: P6 1280 640, and frame 33's mark.
    const std::string ppm = ReadWhole(pic);
    const std::string header = "P6\n1280 640\n255\n";
    ASSERT_EQ(ppm.compare(0, header.size(), header), 0);
    std::vector<uint8_t> bgr(ppm.size() - header.size());
    // The PPM holds RGB; the bytes are swapped into BGR order for MarkOf, and i + 2 < size keeps
    // each triple inside the buffer.
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
        bgr[i] = uint8_t(ppm[header.size() + i + 2]);
        bgr[i + 1] = uint8_t(ppm[header.size() + i + 1]);
        bgr[i + 2] = uint8_t(ppm[header.size() + i]);
    }
    EXPECT_EQ(MarkOf(bgr, 1280, 640), 33);
    std::filesystem::remove(pic);
    // Frame 60 is one past the last of 60 frames, so the command must fail.
    const CommandResult bad = RunCommand(std::string("'") + CORVID_CLI + "' frame '" + image.string() +
                                         "' --list continuous --index 0 --frame 60 --json");
    EXPECT_NE(bad.status, 0);
}

} // namespace
} // namespace corvid::test
