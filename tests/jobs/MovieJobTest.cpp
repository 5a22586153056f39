/*
 * End-to-end tests of the movie export job and the subtitle painter. MovieRun opens a test
 * recording, creates a sphere renderer at the recording's picture size and wraps it in a frame
 * renderer. CMovieConvertJob then exports the section between a start and an end time into AVI
 * files. The files are checked with ffprobe and ffmpeg run as shell commands, and by walking the
 * AVI index for picture counts, sound bytes, header words and decoded pixels. Further tests check
 * where subtitle lines are placed and how they are painted on BGRA buffers.
 */
#include "jobs/FreeTypeSubtitlePainter.h"
#include "jobs/JobContext.h"
#include "jobs/MovieConvert.h"
#include "jobs/SphereFrameRenderer.h"

#include <gtest/gtest.h>

#include "ExportJobFixture.h"
#include "ForwardingRenderer.h"
#include "InterruptAt.h"
#include "ToneGenerator.h"
#include "platform/MessageQueue.h"
#include "playback/SphereRenderer.h"

using namespace corvid;
using namespace corvid::test;

namespace {

// The renderer without its planes path: every picture goes through BGR, as
// pictures with subtitles do.
struct BgrPicturesOnly : ForwardingRenderer {
    using ForwardingRenderer::ForwardingRenderer;
    bool TakesPlanes(int, int, int, int) override { return false; }
    // Both planes entry points are switched off together; every other call is forwarded unchanged.
    bool RendersPlanesConcurrently() const override { return false; }
};

// Holds the session, renderer, painter and both queues of one run; tests declare the job after it,
// so these outlive the job built on them.
struct MovieRun {
    CViewerSession session;
    CSphereRenderer renderer;
    std::unique_ptr<CSphereFrameRenderer> frames;
    CFreeTypeSubtitlePainter painter;
    MessageQueue queue, window;

    // Fails if the recording can't be opened or the renderer can't be created at its picture size;
    // frames is only built after both succeed, so it stays null on failure.
    bool Open(uint16_t index) {
        if (!OpenExportRecording(session, index)) return false;
        if (!renderer.Create(int(session.params.pictureWidth), int(session.params.pictureHeight))) return false;
        frames = std::make_unique<CSphereFrameRenderer>(renderer);
        return true;
    }
    // The whole recording, as the dialog proposes it.
    MovieSettings Settings(const std::filesystem::path& dir, const std::string& name, uint16_t rate) {
        MovieSettings s;
        s.folder = dir.string();
        s.fileName = name;
        s.rateValue = rate;
        // start and end are read from session.frame.time after each of these calls, so they are
        // the times of the frames the calls leave the session on.
        session.InfoTextForExport(0);
        s.start = session.frame.time;
        session.InfoForLastFrame();
        s.end = session.frame.time;
        return s;
    }
};

struct Probe {
    std::string text;
};

// Lists each stream's codec, size, frame rate, sample rate, channel count and counted frames as
// key=value pairs, with stderr appended so that probe errors show up in failure messages.
Probe FfProbe(const std::string& file) {
    const CommandResult r = RunCommand("ffprobe -v error -count_frames -show_entries "
                                       "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,"
                                       "nb_read_frames -of compact=nk=0 '" + file + "'");
    return {r.out + r.err};
}

std::string DecodeErrors(const std::string& file) {
    const CommandResult r = RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null -");
    // An empty result means ffmpeg decoded every packet without complaint; a non-zero exit is
    // folded into the text so that it can never equal an empty string.
    return r.status == 0 ? r.err : "exit " + std::to_string(r.status) + ": " + r.err;
}

// The pixels of a JPEG through ffmpeg (1920 × 960) as "gray" (luma) or "rgb24".
std::vector<uint8_t> JpegPixels(const std::vector<uint8_t>& jpeg, const std::filesystem::path& dir,
                                const std::string& format = "gray") {
    // Fixed names in dir, so each call overwrites the previous chunk; -y lets ffmpeg replace an
    // existing output.
    const auto in = dir / "chunk.jpg";
    const auto out = dir / "chunk.raw";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    RunCommand("ffmpeg -nostdin -v error -y -i '" + in.string() + "' -f rawvideo -pix_fmt " + format + " '" +
               out.string() + "'");
    // Returns whatever ffmpeg left behind; callers check the size against 1920 × 960 bytes (× 3
    // for rgb24).
    return ReadBytes(out);
}

std::vector<uint8_t> JpegLuma(const std::vector<uint8_t>& jpeg, const std::filesystem::path& dir) {
    return JpegPixels(jpeg, dir);
}

// Returns the data of the first '00dc' chunk that lies wholly inside the file, or empty if there
// is none. The data starts 8 bytes past the indexed offset, after the chunk's code and size.
std::vector<uint8_t> FirstVideoChunk(const std::string& file) {
    const std::vector<uint8_t> b = ReadBytes(file);
    for (const AviChunk& c : AviIndex(b))
        if (c.fourcc == "00dc" && c.offset + 8 + c.size <= b.size())
            return std::vector<uint8_t>(b.begin() + c.offset + 8, b.begin() + c.offset + 8 + c.size);
    return {};
}

} // namespace

TEST(MovieJob, EveryFrameWithSoundMakesAnAviThatFfmpegReads)
{
    MovieRun run;
    ASSERT_TRUE(run.Open(0));
    const auto dir = FreshDir("sound");
    CMovieConvertJob job(run.session, *run.frames, &run.painter, nullptr, run.Settings(dir, "m", 5));
    JobContext context(run.queue, run.window, 6);
    EXPECT_EQ(job.Run(context), 0);
    ASSERT_EQ(job.files.size(), 1u);
    const std::string file = job.files[0];
    EXPECT_EQ(file, (dir / "m_001.avi").string());
    // The section runs from the first frame to one past the last.
    EXPECT_EQ(job.startFrame, 0u);
    EXPECT_EQ(job.endFrame, 20u);
    EXPECT_EQ(job.picturesWritten, 20u);

    const std::string probe = FfProbe(file).text;
    // The expected stream rate is the chosen 5 per second scaled by 1000/1001, that is 5000/1001.
    EXPECT_NE(probe.find("codec_name=mjpeg|codec_type=video|width=1920|height=960|r_frame_rate=5000/1001"),
              std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=20"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=pcm_u8|codec_type=audio|sample_rate=8000|channels=1"), std::string::npos)
        << probe;
    EXPECT_EQ(DecodeErrors(file), "");

    // The sound chunks hold every byte the recording played, with their true sizes.
    const mkcard::ToneGenerator tone(8000, 5, 440);
    // Sums the per-frame sample counts of a ToneGenerator at 8000 samples and 5 frames a second
    // over frames 0 to 19. The expected 32000 is four seconds of one-byte mono samples.
    uint64_t played = 0;
    for (uint32_t f = 0; f < 20; ++f) played += tone.SamplesInFrame(f);
    const std::vector<uint8_t> bytes = ReadBytes(file);
    uint64_t indexed = 0;
    uint32_t video = 0;
    for (const AviChunk& c : AviIndex(bytes)) {
        if (c.fourcc == "01wb") {
            indexed += c.size;
            // The size word in each sound chunk's own header must equal the indexed size.
            EXPECT_EQ(ByteReader(bytes).u32At(c.offset + 4), c.size);
        } else if (c.fourcc == "00dc") {
            ++video;
        }
    }
    EXPECT_EQ(played, 32000u);
    EXPECT_EQ(indexed, played);
    EXPECT_EQ(job.soundBytesWritten, played);
    EXPECT_EQ(video, 20u);
    // Two streams: the sound list at 212 and the junk at 312.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[312]), 4), "JUNK");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[2060]), 4), "00dc");
    std::filesystem::remove_all(dir);
}

TEST(MovieJob, OnePictureASecondWithoutSound)
{
    MovieRun run;
    ASSERT_TRUE(run.Open(1));
    const auto dir = FreshDir("nosound");
    // Recording 1 exported at rate 1 without a painter: a step of 5 over its 10 frames keeps
    // frames 0 and 5.
    CMovieConvertJob job(run.session, *run.frames, nullptr, nullptr, run.Settings(dir, "q", 1));
    JobContext context(run.queue, run.window, 6);
    EXPECT_EQ(job.Run(context), 0);
    ASSERT_EQ(job.files.size(), 1u);
    EXPECT_EQ(job.picturesWritten, 2u);   // frames 0 and 5 of 10
    const std::string probe = FfProbe(job.files[0]).text;
    EXPECT_NE(probe.find("r_frame_rate=1000/1001"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=2"), std::string::npos) << probe;
    // No audio stream at all is expected for this recording.
    EXPECT_EQ(probe.find("codec_type=audio"), std::string::npos) << probe;
    EXPECT_EQ(DecodeErrors(job.files[0]), "");
    const std::vector<uint8_t> bytes = ReadBytes(job.files[0]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[212]), 4), "JUNK");
    // With a single stream the junk chunk starts at 212; its 8-byte header plus 1828 bytes ends at
    // offset 2048.
    EXPECT_EQ(ByteReader(bytes).u32At(216), 1828u);
    std::filesystem::remove_all(dir);
}

// Through BGR pictures, and through the pipeline's views of the decoder's planes.
TEST(MovieJob, SubtitlesAreBurntInWithDarkOutlineAndLightFill)
{
    // Runs once through BGR pictures and once through planes. Within each pass, a run without text
    // and a run with the date-time give two lumas to compare.
    for (const bool bgr : {true, false}) {
        SCOPED_TRACE(bgr ? "BGR pictures" : "planes");
        const auto dir = FreshDir("subtitles");
        std::vector<uint8_t> luma[2];
        for (int withText = 0; withText < 2; ++withText) {
            MovieRun run;
            ASSERT_TRUE(run.Open(1));
            ASSERT_TRUE(run.painter.Ready());
            MovieSettings s = run.Settings(dir, withText ? "t" : "p", 1);
            // Only the date-time line is switched on, so any difference must lie in its band.
            s.subtitles.dateTime = withText != 0;
            // Both runs take the same path, so that only the text can tell them apart.
            BgrPicturesOnly bgrOnly(*run.frames);
            IFrameRenderer& frames = bgr ? static_cast<IFrameRenderer&>(bgrOnly) : *run.frames;
            CMovieConvertJob job(run.session, frames, &run.painter, nullptr, s);
            JobContext context(run.queue, run.window, 6);
            ASSERT_EQ(job.Run(context), 0);
            ASSERT_FALSE(job.files.empty());
            // Only the first picture is compared, decoded by ffmpeg from the first '00dc' chunk.
            luma[withText] = JpegLuma(FirstVideoChunk(job.files[0]), dir);
            ASSERT_EQ(luma[withText].size(), 1920u * 960u);
        }
        // The date-time sits at (5, 916) with em size 21 (a 1280-pixel recording).
        int outline = 0, fill = 0;
        // Scans 40 rows from y = 916 and 300 columns from x = 5 (15 characters of 20 pixels).
        // Pixels that went from light to below 50 count as outline; pixels between 170 and 215
        // that moved by more than 40 count as fill.
        for (int y = 916; y < 956; ++y) {
            for (int x = 5; x < 5 + 15 * 20; ++x) {
                const int plain = luma[0][size_t(y) * 1920 + x];
                const int text = luma[1][size_t(y) * 1920 + x];
                if (text < 50 && plain > 80) ++outline;
                if (text > 170 && text < 215 && std::abs(text - plain) > 40) ++fill;
            }
        }
        EXPECT_GT(outline, 300);
        EXPECT_GT(fill, 150);
        // The rest of the picture is untouched (the same pixels encode alike).
        long diff = 0;
        // Rows 0 to 799 lie above the text band, so their luma must match byte for byte.
        for (size_t i = 0; i < size_t(1920) * 800; ++i) diff += std::abs(int(luma[0][i]) - int(luma[1][i]));
        EXPECT_EQ(diff, 0);
        std::filesystem::remove_all(dir);
    }
}

// Without subtitles the pictures are sampled from the decoder's planes; they show
// what the BGR pictures show, up to the rounding of the colour conversions that
// the planes skip (and JPEG's own rounding of slightly different input).
TEST(MovieJob, PlanesShowWhatTheBgrPicturesShow)
{
    const auto dir = FreshDir("planes");
    std::vector<uint8_t> rgb[2];
    for (int bgr = 0; bgr < 2; ++bgr) {
        MovieRun run;
        ASSERT_TRUE(run.Open(1));
        BgrPicturesOnly bgrOnly(*run.frames);
        IFrameRenderer& frames = bgr ? static_cast<IFrameRenderer&>(bgrOnly) : *run.frames;
        CMovieConvertJob job(run.session, frames, nullptr, nullptr, run.Settings(dir, bgr ? "b" : "p", 1));
        JobContext context(run.queue, run.window, 6);
        ASSERT_EQ(job.Run(context), 0);
        ASSERT_FALSE(job.files.empty());
        // Decoded as rgb24 so all three channels can be compared: index 0 comes from the planes
        // path, index 1 from BGR.
        rgb[bgr] = JpegPixels(FirstVideoChunk(job.files[0]), dir, "rgb24");
        ASSERT_EQ(rgb[bgr].size(), 1920u * 960u * 3);
    }
    // Per channel: the mean difference, and few pixels far apart.
    for (int c = 0; c < 3; ++c) {
        double total = 0;
        size_t far = 0;
        for (size_t i = size_t(c); i < rgb[0].size(); i += 3) {
            const int d = std::abs(int(rgb[0][i]) - int(rgb[1][i]));
            total += d;
            // far counts pixels off by more than 24; fewer than 1 in 200 of them may be.
            far += d > 24;
        }
        const double pixels = double(rgb[0].size() / 3);
        EXPECT_LT(total / pixels, 3.0) << "channel " << c;
        EXPECT_LT(double(far), pixels / 200) << "channel " << c;
    }
    size_t varied = 0;
    // Counts pixels whose first channel differs from the top-left pixel by more than 30. More than
    // 1 in 20 must, so two blank pictures can't pass the comparison above.
    for (size_t i = 0; i < rgb[1].size(); i += 3) varied += std::abs(rgb[1][i] - rgb[1][0]) > 30;
    EXPECT_GT(varied, rgb[1].size() / 3 / 20);   // the pictures show something
    std::filesystem::remove_all(dir);
}

TEST(MovieJob, FilesSplitPastALoweredLimitAndEachIsComplete)
{
    MovieRun run;
    ASSERT_TRUE(run.Open(0));
    const auto dir = FreshDir("split");
    MovieSettings s = run.Settings(dir, "x", 5);
    // Lowered limits keep the 20 frames with sound from fitting in one file; the test requires at
    // least two files.
    s.limits = MovieOutputLimits{4 << 20, 150000, 250000, 1 << 20};
    CMovieConvertJob job(run.session, *run.frames, nullptr, nullptr, s);
    JobContext context(run.queue, run.window, 6);
    EXPECT_EQ(job.Run(context), 0);
    ASSERT_GE(job.files.size(), 2u);
    uint32_t pictures = 0;
    uint64_t sound = 0;
    for (size_t k = 0; k < job.files.size(); ++k) {
        // Files are numbered from 1 in the order they were made, as FilePath builds them from the
        // base name.
        EXPECT_EQ(job.files[k], CMovieOutput::FilePath((dir / "x").string(), unsigned(k + 1)));
        EXPECT_EQ(DecodeErrors(job.files[k]), "") << job.files[k];
        const std::vector<uint8_t> b = ReadBytes(job.files[k]);
        uint32_t v = 0;
        for (const AviChunk& c : AviIndex(b)) {
            if (c.fourcc == "00dc") ++v;
            if (c.fourcc == "01wb") sound += c.size;
        }
        // The header word at 48 must count only this file's pictures. The RIFF size at 4 must be
        // the file's length less the 8-byte RIFF header.
        EXPECT_EQ(ByteReader(b).u32At(48), v);   // the file's own count
        EXPECT_EQ(ByteReader(b).u32At(4), uint32_t(b.size() - 8));
        pictures += v;
    }
    // Across all files, no picture or sound byte is lost or doubled.
    EXPECT_EQ(pictures, 20u);
    EXPECT_EQ(sound, 32000u);
    std::filesystem::remove_all(dir);
}

TEST(MovieJob, CancelAndCardRemovalDeleteEveryFileTheRunMade)
{
    for (const uint32_t message : {WM_JOB_CANCEL, WM_CARD_REMOVED}) {
        MovieRun run;
        ASSERT_TRUE(run.Open(0));
        const auto dir = FreshDir("cancel");
        MovieSettings s = run.Settings(dir, "c", 5);
        s.limits = MovieOutputLimits{4 << 20, 100000, 150000, 1 << 20};
        CMovieConvertJob job(run.session, *run.frames, nullptr, nullptr, s);
        // The job's window is an InterruptAt over run.queue, which gets the message to the job
        // during the run; with the low limits, at least two files exist by then.
        InterruptAt window(run.queue, 90, message);
        JobContext context(run.queue, window, 6);
        // Each message maps to its own result code.
        EXPECT_EQ(job.Run(context), message == WM_JOB_CANCEL ? kCancelled : kCardRemoved);
        EXPECT_GE(job.files.size(), 2u);   // files had been split off before the interruption
        // Every file the run made is deleted, including earlier split files, and the folder is
        // left empty.
        for (const std::string& f : job.files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
        EXPECT_TRUE(std::filesystem::is_empty(dir));
        std::filesystem::remove_all(dir);
    }
}

TEST(SubtitlePainter, OutlineIsBlackAndFillLightGreyAtTheLayoutPosition)
{
    CFreeTypeSubtitlePainter painter;
    ASSERT_TRUE(painter.Ready());
    const int w = 400, h = 100;
    // A 400 × 100 BGRA buffer of mid grey 0x80, so that both the dark outline and the lighter fill
    // stand out.
    std::vector<uint8_t> img(size_t(w) * h * 4, 0x80);
    SubtitleLines lines;
    lines.emSize = 40;
    lines.texts.push_back({"88", 200, 30});
    ASSERT_TRUE(painter.Paint(img.data(), w, h, w * 4, lines));
    int black = 0, grey = 0, changedOutside = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &img[(size_t(y) * w + x) * 4];
            // The text's layout point is (200, 30) at em size 40. The inside region allows 5
            // pixels of margin left of and above it, reaches down to y = 80 and is open to the
            // right. Any pixel changed outside it counts against the painter.
            const bool inside = x >= 195 && y >= 25 && y < 30 + 50;
            if (!inside && p[0] != 0x80) ++changedOutside;
            if (inside && p[0] < 10 && p[1] < 10 && p[2] < 10) ++black;
            // Fill must be exactly 0xC0 in each of B, G and R.
            if (inside && p[0] == 0xC0 && p[1] == 0xC0 && p[2] == 0xC0) ++grey;
        }
    }
    EXPECT_GT(black, 100);
    EXPECT_GT(grey, 100);
    EXPECT_EQ(changedOutside, 0);
}

// A frame with every subtitle text filled.
FrameInfo SubtitleFrame()
{
    FrameInfo f;
    f.time = MakeValidTime(2024, 5, 5, 10, 0, 1);
    f.speedText = "42";
    f.accX = " 0.12";
    f.accY = "-0.05";
    f.accZ = " 1.00";
    f.latitudeText = "35°40'48.00\"N";
    f.longitudeText = "139°45'36.00\"E";
    return f;
}

TEST(SubtitlePainter, LinesSitWhereTheMovieDialogPutsThem)
{
    const FrameInfo f = SubtitleFrame();
    SubtitleChoice all{true, true, true, true};
    // A 2560-wide recording painted into 1920 × 960 gives em size 40; the 1280-wide one below
    // gives 21.
    const SubtitleLines big = BuildSubtitleLines(all, f, 2560, 1920, 960);
    EXPECT_EQ(big.emSize, 40.0f);
    ASSERT_EQ(big.texts.size(), 5u);
    EXPECT_EQ(big.texts[0].text, "2024/05/05 10:00:01");
    EXPECT_EQ(big.texts[0].x, 5);
    EXPECT_EQ(big.texts[0].y, 916);
    EXPECT_EQ(big.texts[1].text, "42km/h");
    // The speed text is centred at half the width, less 7 for each of the 6 characters of
    // "42km/h".
    EXPECT_EQ(big.texts[1].x, 960 - 6 * 7);
    EXPECT_EQ(big.texts[2].text, "X: 0.12 Y:-0.05 Z: 1.00");
    EXPECT_EQ(big.texts[2].y, 870);
    // Latitude: 13 characters + 1 → 1920 − 21 × 14 − 10.
    EXPECT_EQ(big.texts[3].x, 1920 - 21 * 14 - 10);
    EXPECT_EQ(big.texts[3].y, 870);
    // The longitude has one character more than the latitude, so it starts 21 pixels further left.
    EXPECT_EQ(big.texts[4].x, 1920 - 21 * 15 - 10);
    const SubtitleLines small = BuildSubtitleLines(SubtitleChoice{false, false, false, true}, f, 1280, 1920, 960);
    EXPECT_EQ(small.emSize, 21.0f);
    ASSERT_EQ(small.texts.size(), 1u);
    EXPECT_EQ(small.texts[0].text.substr(0, 2), "X:");
}

TEST(SubtitlePainter, EveryRowStaysInsideThePicture)
{
    CFreeTypeSubtitlePainter painter;
    ASSERT_TRUE(painter.Ready());
    const FrameInfo f = SubtitleFrame();
    for (const uint32_t recordingWidth : {2560u, 1280u}) {
        const int w = 1920, h = 960;
        std::vector<uint8_t> img(size_t(w) * h * 4, 0x80);
        const SubtitleLines lines = BuildSubtitleLines(SubtitleChoice{true, true, true, true}, f, recordingWidth, w, h);
        ASSERT_TRUE(painter.Paint(img.data(), w, h, w * 4, lines));
        int edge = 0, bottomRow = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool changed = img[(size_t(y) * w + x) * 4] != 0x80;
                // Any changed pixel within 3 pixels of the right or bottom edge means a row ran
                // out of the picture.
                if (changed && (y >= h - 3 || x >= w - 3))
                    ++edge;
                // The date, speed and longitude row is drawn in the lowest band.
                if (changed && y >= h - 44 && y < h - 3)
                    ++bottomRow;
            }
        EXPECT_EQ(edge, 0) << recordingWidth;
        EXPECT_GT(bottomRow, 500) << recordingWidth;
    }
}
