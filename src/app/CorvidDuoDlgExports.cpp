// The main window's exports: still pictures (373), movies (372), the backup (375) and
// the log conversion to KML (374). Each stops playback, hands the session to its
// dialog, keeps the removal watcher off the session while a job runs, takes the
// folder the dialog wrote to as the next default, and shows the frame again after.
#include "app/CorvidDuoDlg.h"

#include "app/ListsPanel.h"
#include "app/ViewerSettings.h"
#include "jobs/BackupDLG.h"
#include "jobs/FreeTypeSubtitlePainter.h"
#include "jobs/LogCvtDLG.h"
#include "jobs/MovCvtDLG.h"
#include "jobs/PicCvtDLG.h"
#include "jobs/SphereFrameRenderer.h"
#include "playback/SphereRenderer.h"
#include "ui/PictureView.h"

namespace corvid {

namespace {

constexpr int kExportButtons[] = {8002, 8003, 8004, 8005, 8006};

// The pictures of a conversion are drawn as the picture area shows them, by a
// renderer of their own made when the conversion starts.
class ExportRenderer {
public:
    ExportRenderer(const CSphereRenderer& shown, int width, int height)
        : shown_(shown), width_(width), height_(height)
    {
    }
    IFrameRenderer* Get()
    {
        if (!frames_) {
            if (!renderer_.Create(width_, height_))
                return nullptr;
            renderer_.Camera() = shown_.Camera();
            renderer_.BuildMesh();
            renderer_.UpdateView();
            frames_ = std::make_unique<CSphereFrameRenderer>(renderer_);
        }
        return frames_.get();
    }

private:
    const CSphereRenderer& shown_;
    int width_, height_;
    CSphereRenderer renderer_;
    std::unique_ptr<CSphereFrameRenderer> frames_;
};

} // namespace

void CCorvidDuoDlg::RefreshExportButtons()
{
    for (int id : kExportButtons)
        Control(id)->setEnabled(model_.ToolEnabled(id));
}

PlaybackRecording CCorvidDuoDlg::ShownRecording() const
{
    const RecordingParams& p = session_.params;
    PlaybackRecording recording;
    recording.kind = model_.state.recordingKind;
    recording.frameCount = p.frameCount;
    recording.framesPerSecond = p.framesPerSecond;
    recording.secondsPerStep = p.secondsPerStep;
    recording.hasSound = model_.state.recordingHasSound;
    recording.model = model_.state.model;
    return recording;
}

void CCorvidDuoDlg::WithPlaybackStopped(const std::function<void(uint32_t frame)>& work)
{
    // Playback stops and the player gives the session to the window.
    const bool playing = model_.state.recordingLoaded;
    const uint32_t frame = shown_.frame;
    if (playing)
        player_->Detach();
    TakeSnapshot();
    work(frame);
    // The card may have gone meanwhile: the window is reset then. Otherwise the player
    // takes the recording again at the frame that was shown.
    if (playing && model_.state.recordingLoaded) {
        player_->Attach(ShownRecording());
        if (frame > 0)
            player_->Post({kPlayerJump, frame, 0});
        TakeSnapshot();
    }
}

int CCorvidDuoDlg::RunExport(CExportDialog& dialog)
{
    dialog.jobRunning = [this](bool running) { jobRunning_ = running; };
    const int result = runExportDialog ? runExportDialog(dialog) : dialog.DoModal();
    jobRunning_ = false;
    if (result == 1 && !dialog.Folder().empty())
        outputFolder_ = dialog.Folder();
    return result;
}

void CCorvidDuoDlg::ExportCommand(int id)
{
    // Greyed items and buttons cannot be reached; a shortcut that could is refused here.
    if (!MenuItemRule(id, model_.state).enabled)
        return;

    WithPlaybackStopped([&](uint32_t frame) {
        const std::string folder = ResolveOutputFolder(outputFolder_, paths_.documentsFolder);
        const int width = int(session_.params.pictureWidth), height = int(session_.params.pictureHeight);
        switch (id) {
        case 373: {
            ExportRenderer renderer(PictureView()->Renderer(), width, height);
            CPicCvtDLG dialog(session_, frame, [&renderer] { return renderer.Get(); }, folder, this);
            RunExport(dialog);
            break;
        }
        case 372: {
            ExportRenderer renderer(PictureView()->Renderer(), width, height);
            std::unique_ptr<CFreeTypeSubtitlePainter> painter;
            CMovCvtDLG dialog(
                session_, [&renderer] { return renderer.Get(); },
                [&painter]() -> ISubtitlePainter* {
                    if (!painter)
                        painter = std::make_unique<CFreeTypeSubtitlePainter>();
                    return painter->Ready() ? painter.get() : nullptr;
                },
                folder, this);
            RunExport(dialog);
            break;
        }
        case 374: {
            CLogCvtDLG dialog(session_, model_.state.recordingKind, folder, this);
            RunExport(dialog);
            break;
        }
        case 375: {
            // The ticks of the list on show are what is backed up.
            lists_->SaveTicks();
            CBackupDLG dialog(session_, model_.sourcePath, model_.state.sourceIsCard, folder, this);
            // The record settings dialog reads whether a backup was made.
            backupOutcome = RunExport(dialog) == 1 ? 1 : 0;
            break;
        }
        }
    });
    update();
}

} // namespace corvid
