// The main window's picture: the view of event and continuous recordings (1010) with
// its background (1011), the history picture (6000) with its placeholder (6001), the
// NIGHT button, the picture menu (210) and the view commands. Drags and the wheel
// are the views' own; the panel counts their paints for the viewing figures.
#pragma once

#include "app/PanelCommand.h"
#include "playback/PlaybackStats.h"

#include <cstdint>
#include <span>

class QMenu;

namespace corvid {

class CImgTab;
class CPictureView;
class CWindowControls;
class IMainWindowHost;
struct PlaybackSnapshot;

class CPicturePanel {
public:
    CPicturePanel(IMainWindowHost& host, CWindowControls& controls);

    static std::span<const PanelCommand<CPicturePanel>> Commands();

    CPictureView* PictureView() const { return pictureView_; }
    CPictureView* HistoryView() const { return historyView_; }
    // The picture menu (210) with its greying and check marks; the caller owns it.
    QMenu* BuildPictureMenu();

    // A recording of `kind` with pictures of this size is shown (its page's group is
    // shown by the window): the background goes, NIGHT is offered for a K-22, the view
    // is set up for the pictures.
    void RecordingLoaded(uint8_t kind, uint8_t model, int pictureWidth, int pictureHeight);
    // The pictures are dropped and the background comes back.
    void RecordingClosed();
    void ShowBackground();
    void HideNight();
    // The snapshot's picture (`newPicture`: it differs from the one shown) and night mode.
    void ApplySnapshot(const PlaybackSnapshot& snapshot, bool newPicture);

    bool Dragging() const;
    void CancelDrag();
    // Paints counted with their times and picture-minus-sound offsets.
    const PlaybackStats& ViewStats() const { return viewStats_; }

private:
    void ViewCommand(int id);
    void Night();
    void NotePaint(double ms);

    IMainWindowHost& host_;
    CWindowControls& controls_;
    CPictureView* pictureView_ = nullptr; // 1010
    CPictureView* historyView_ = nullptr; // 6000
    CImgTab* night_ = nullptr;            // 3000
    PlaybackStats viewStats_;
    int64_t lastCountedFrame_ = -1;   // the last frame counted as shown while playing
};

} // namespace corvid
