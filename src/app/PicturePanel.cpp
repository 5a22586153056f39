/*
 * Creates the picture views, background, placeholder and NIGHT control in the window's control
 * set, and drives them from recording events and player snapshots. View commands go straight to
 * the drag view's sphere renderer. Night mode is posted to the player and comes back through
 * ApplySnapshot. Each snapshot picks the history or the normal view by the recording's kind. Paint
 * callbacks from both views feed NotePaint, which counts frames and picture-to-sound offsets
 * against the host's shown snapshot.
 */
#include "app/PicturePanel.h"

#include "app/CommandIds.h"
#include "app/MainViewModel.h"
#include "app/MainWindowHost.h"
#include "app/PictureMenu.h"
#include "app/WindowControls.h"
#include "playback/PlayMode.h"
#include "playback/Player.h"
#include "playback/ViewState.h"
#include "ui/ImgTab.h"
#include "ui/PictureView.h"

#include <QMenu>

#include <chrono>

namespace corvid {

CPicturePanel::CPicturePanel(IMainWindowHost& host, CWindowControls& controls) : host_(host), controls_(controls)
{
    QWidget* window = controls.Window();
    controls.Make(1011);
    pictureView_ = controls.Place(1010, new CPictureView(window));
    // The menu runs modally at the press point and is deleted once exec returns, which also drops
    // its action connections.
    pictureView_->contextMenu = [this](QPoint at) {
        QMenu* menu = BuildPictureMenu();
        menu->exec(at);
        delete menu;
    };
    historyView_ = controls.Place(6000, new CPictureView(window));
    for (CPictureView* view : {pictureView_, historyView_})
        view->painted = [this](double ms) { NotePaint(ms); };
    controls.Make(6001);
    // The control made for 3000 is used as a CImgTab.
    night_ = static_cast<CImgTab*>(controls.Make(3000));
}

std::span<const PanelCommand<CPicturePanel>> CPicturePanel::Commands()
{
    using P = CPicturePanel;
    // The six view commands share ViewCommand, which switches on the id; night mode ignores its
    // id.
    static constexpr PanelCommand<P> kTable[] = {
        {kCmdViewStandard, [](P& p, int id) { p.ViewCommand(id); }},
        {kCmdViewMirror, [](P& p, int id) { p.ViewCommand(id); }},
        {kCmdViewUpsideDown, [](P& p, int id) { p.ViewCommand(id); }},
        {kCmdViewFrontBack, [](P& p, int id) { p.ViewCommand(id); }},
        {kCmdViewZoomIn, [](P& p, int id) { p.ViewCommand(id); }},
        {kCmdViewZoomOut, [](P& p, int id) { p.ViewCommand(id); }},
        {kCmdNight, [](P& p, int) { p.Night(); }},
    };
    return kTable;
}

void CPicturePanel::ViewCommand(int id)
{
    const MainWindowState& state = host_.ViewModel().state;
    // Outside a loaded recording in drag mode, view commands are silently ignored.
    if (!state.recordingLoaded || state.viewMode != kViewModeDrag)
        return;
    CSphereRenderer& r = pictureView_->Renderer();
    switch (id) {
    case kCmdViewStandard:
        // Only the standard view also ends a drag in progress.
        pictureView_->CancelDrag();
        r.ResetToStandard();
        break;
    case kCmdViewMirror: r.ToggleMirror(); break;
    case kCmdViewUpsideDown: r.ToggleUpsideDown(); break;
    case kCmdViewFrontBack: r.SwapFrontBack(); break;
    case kCmdViewZoomIn: r.ZoomIn(); break;
    case kCmdViewZoomOut: r.ZoomOut(); break;
    default: return;
    }
    // The renderer's change is only seen once the view repaints.
    pictureView_->update();
}

void CPicturePanel::Night()
{
    // The player switches night mode and says so in its snapshots.
    if (host_.ViewModel().state.recordingLoaded)
        host_.Player().Post({kCmdNight, 0, 0});
}

QMenu* CPicturePanel::BuildPictureMenu()
{
    // Parented to the window but owned by the caller, who deletes it as the context-menu handler
    // does.
    auto* menu = new QMenu(controls_.Window());
    menu->setObjectName(QStringLiteral("210"));
    const CSphereRenderer& r = pictureView_->Renderer();
    PictureMenuState state;
    state.viewFlags = r.ViewStateFlags();
    state.zoom = r.Camera().zoom;
    state.mirrored = r.Camera().mirrored;
    state.secondModel = host_.ViewModel().state.model == kModelK22;
    state.night = host_.Shown().night;
    // Each item becomes an action named by its id, so the menu's entries can be found by number.
    for (const PictureMenuItem& item : PictureMenuItems(state)) {
        if (item.id == kPictureSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        action->setObjectName(QString::number(item.id));
        action->setEnabled(item.enabled);
        if (item.bold) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // The bold status line is display only and gets no handler; every other item routes its id
        // through the host.
        if (item.id != kPictureStatus) {
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, menu, [this, id] { host_.OnCommand(id); });
        }
    }
    return menu;
}

void CPicturePanel::RecordingLoaded(uint8_t kind, uint8_t model, int pictureWidth, int pictureHeight)
{
    // History recordings use the second view and leave the background and NIGHT as they are.
    const bool history = kind == kKindHistory;
    CPictureView* view = history ? historyView_ : pictureView_;
    if (!history) {
        controls_.Get(1011)->hide();
        night_->setVisible(model == kModelK22);
        night_->setEnabled(model == kModelK22);
    }
    // If the view cannot load pictures of this size, its error text becomes the tooltip.
    if (!view->LoadPicture(pictureWidth, pictureHeight))
        view->setToolTip(QString::fromStdString(view->Error()));
    // Only a non-history view is made interactive.
    view->SetInteractive(!history);
}

void CPicturePanel::RecordingClosed()
{
    pictureView_->Clear();
    historyView_->Clear();
}

void CPicturePanel::ShowBackground()
{
    controls_.Get(1011)->show();
}

void CPicturePanel::HideNight()
{
    night_->hide();
}

void CPicturePanel::ApplySnapshot(const PlaybackSnapshot& s, bool newPicture)
{
    // newPicture keeps the same picture from being handed to the view again.
    CPictureView* view = s.kind == kKindHistory ? historyView_ : pictureView_;
    if (newPicture)
        view->SetPicture(s.picture);
    if (s.kind == kKindHistory) {
        // A record without a picture shows the page's placeholder.
        historyView_->setVisible(bool(s.picture));
        controls_.Get(6001)->setVisible(!s.picture);
    }
    // NIGHT's active look follows the snapshot for every kind.
    night_->SetActive(s.night);
}

bool CPicturePanel::Dragging() const
{
    return pictureView_->Dragging();
}

void CPicturePanel::CancelDrag()
{
    pictureView_->CancelDrag();
}

void CPicturePanel::NotePaint(double ms)
{
    // Every paint's time is kept, including repaints of the same frame.
    viewStats_.paintMs.push_back(ms);
    const PlaybackSnapshot& shown = host_.Shown();
    // Pictures shown while playing: a paint of the same frame again (an expose, a
    // view turn) or of a frame shown while stopped is not another picture.
    if (shown.mode != kPlayStopped && int64_t(shown.frame) != lastCountedFrame_) {
        ++viewStats_.framesShown;
        lastCountedFrame_ = shown.frame;
    }
    // Picture minus sound: the shown frame's time against the sound's clock (the
    // frame, with fraction, whose sound is playing), carried forward from when the
    // snapshot was made to now.
    if (shown.mode == 2 && shown.audioClockFrame >= 0 && shown.framesPerSecond > 0) {
        const double fps = shown.framesPerSecond;
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown.madeAt).count();
        const double soundNow = shown.audioClockFrame + since * fps;
        viewStats_.avOffsetsMs.push_back((double(shown.frame) - soundNow) * 1000.0 / fps);
    }
}

} // namespace corvid
