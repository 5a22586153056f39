// The movie conversion job (kind 6, "動画変換"): a section of the open continuous or
// event recording as Motion-JPEG AVI files of 1920 × 960 pictures, with the
// recording's sound and optional burnt-in subtitles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jobs/FrameRenderer.h"
#include "jobs/Job.h"
#include "jobs/MovieOutput.h"
#include "jobs/MovieRates.h"
#include "jobs/SubtitlePainter.h"
#include "record/TimeValue.h"
#include "tools/UserPrompt.h"

namespace corvid {

class CViewerSession;
class CPicturePipeline;

inline constexpr const char* kMovieCaption = "動画変換";
inline constexpr const char* kMovieFailed = "変換に失敗しました。";
inline constexpr const char* kMovieDiskFull = "保存先の空き容量が不足しています。";
inline constexpr const char* kMovieWriteProtected =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";

struct MovieSettings {
    std::string folder;
    std::string fileName;          // files are folder + "/" + name + "_%03d.avi"
    TimeValue start = kNullTime;   // section, local times
    TimeValue end = kNullTime;
    bool wholeRecording = false;
    uint16_t rateValue = 1;        // the chosen frame-rate value f
    SubtitleChoice subtitles;
    MovieOutputLimits limits;
};

class CMovieConvertJob : public IJob {
public:
    ~CMovieConvertJob() override;
    // Session (a continuous or event recording open), renderer, subtitle painter (may be
    // null: no subtitles), and where the messages go (may be null).
    CMovieConvertJob(CViewerSession& session, IFrameRenderer& renderer, ISubtitlePainter* painter,
                     IUserPrompt* prompt, MovieSettings settings);

    uint8_t Run(JobContext& context) override { return result = ConvertMovie(context); }
    uint8_t ConvertMovie(JobContext& context);

    // Results, valid after the run.
    uint8_t result = 0;
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;
    uint32_t picturesWritten = 0;
    uint32_t soundChunksWritten = 0;
    uint64_t soundBytesWritten = 0;
    std::vector<std::string> files;   // every file the run created (deleted again on failure)

private:
    uint8_t ConvertSection(JobContext& context);
    // Refreshes, decodes, renders and encodes frame f into jpeg_. Returns the status.
    uint8_t MakePicture(uint32_t f, bool random, JobContext& context);
    void Tell(const char* text);

    CViewerSession& session_;
    IFrameRenderer& renderer_;
    ISubtitlePainter* painter_;
    IUserPrompt* prompt_;
    MovieSettings settings_;
    std::vector<uint8_t> jpeg_;
    bool planes_ = false;   // pictures go from the decoder's planes to the JPEG
    std::unique_ptr<CPicturePipeline> pipeline_;   // makes views and JPEGs beside the decoding
};

} // namespace corvid
