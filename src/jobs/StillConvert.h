// The still conversion (job kind 4): the shown frame, or a series of frames from it,
// drawn through the sphere into memory and saved as 1920 × 960 JPEG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/ExportFrames.h"
#include "jobs/Job.h"
#include "jobs/StillPlan.h"

namespace corvid {

class CViewerSession;
class IFrameRenderer;
struct IUserPrompt;

enum class StillMode : uint8_t {
    Shown,    // "表示中の静止画"
    Series,   // "コマ数指定(選択した静止画から)"
};

struct StillSettings {
    std::string folder;
    StillMode mode = StillMode::Shown;
    uint32_t currentFrame = 0;
    uint32_t seconds = 1;      // series: the number of seconds
    uint32_t rateValue = 0;    // series: the chosen item's frames per hour
};

// Caption of the job's messages.
inline constexpr const char* kStillCaption = "静止画変換";

class CStillConvertJob : public IJob {
public:
    // The session has the recording open (continuous or event); the renderer draws
    // into memory; messages go to `prompt` when given.
    CStillConvertJob(CViewerSession& session, IFrameRenderer& renderer, IUserPrompt* prompt,
                     StillSettings settings);

    // 0 done, 1 failed (reported), 2 cancelled, 4 card removed, 8 renderer lost
    // (reported). A series that ends with 2 or more, and a full disk, remove the
    // files written so far.
    uint8_t Run(JobContext& context) override;

    // Results of the last run: its code, the files written (and kept), the series.
    uint8_t result = 0;
    std::vector<std::string> files;
    StillSeries series;

private:
    uint8_t RunSeries(JobContext& context);
    // Draws the session's picture of frame f and writes its file, remembering it;
    // the render's status, or 1 when the file could not be written.
    uint8_t SaveFrame(uint32_t f, JobContext& context);
    // Writes a picture's file and remembers it; 1 when it could not be written.
    uint8_t WriteFile(const std::vector<uint8_t>& jpeg, const std::string& name);
    void RemoveFiles();
    void Tell(const char* text);
    uint8_t EndCheck(uint8_t status);

    CViewerSession& session_;
    IFrameRenderer& renderer_;
    IUserPrompt* prompt_;
    StillSettings settings_;
    int lastWriteError_ = 0;
    std::string lastWritePath_;   // the file whose write failed
    CExportFrames frames_;
    bool planes_ = false;   // pictures go from the decoder's planes
};

} // namespace corvid
