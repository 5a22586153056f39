/*
 * Builds the playback bar's controls from the control table and sends the transport commands to
 * the player. It also keeps volume and mute in the view model's state in step with the volume
 * slider, the mute button and the player. Every volume change ends in ApplyVolume, which stores
 * the attenuation that Attenuation returns and passes the state on to the player. The commands
 * reach the panel through the static Commands table.
 */
#include "app/TransportPanel.h"

#include "app/CommandTable.h"
#include "app/MainViewModel.h"
#include "app/MainWindowHost.h"
#include "app/WindowControls.h"
#include "playback/Player.h"
#include "playback/Volume.h"
#include "ui/ImgCheckButton.h"
#include "ui/PSliderCtrl.h"
#include "ui/SkinImages.h"
#include "ui/SkinLogic.h"
#include "ui/VolSlider.h"

#include <QLabel>

#include <algorithm>

namespace corvid {

CTransportPanel::CTransportPanel(IMainWindowHost& host, CWindowControls& controls, IMessageTarget& sliders)
    : host_(host), controls_(controls)
{
    QWidget* window = controls.Window();
    const ControlPlace& bar = *FindControl(1040);
    positionBar_ = controls.Place(1040, new CPSliderCtrl(window));
    // The position bar's background is rendered at PositionBar::kBackgroundWidth instead of the
    // control's own width. The next picture in the skin is its second image.
    positionBar_->SetPictures(RenderSkinPicture(bar.pictureBase, QSize(PositionBar::kBackgroundWidth, bar.h)),
                              RenderSkinPicture(bar.pictureBase + 1));
    positionBar_->SetOwner(&sliders);
    speed_ = static_cast<QLabel*>(controls.Make(1031));
    speed_->setStyleSheet(QStringLiteral("color: rgb(255,255,255); background: transparent;"));
    // The button of every transport command is created here, and EnableButtons later fetches those
    // same ids through controls_.Get.
    for (int command : TransportCommands())
        controls.Make(FindCommand(command)->button);
    muteButton_ = static_cast<CImgCheckButton*>(controls.Make(4000));
    const ControlPlace& volume = *FindControl(1050);
    volumeBar_ = controls.Place(1050, new CVolSlider(window));
    volumeBar_->SetPictures(RenderSkinPicture(volume.pictureBase, QSize(volume.w, volume.h)),
                            RenderSkinPicture(volume.pictureBase + 1));
    volumeBar_->SetOwner(&sliders);
}

std::span<const PanelCommand<CTransportPanel>> CTransportPanel::Commands()
{
    using P = CTransportPanel;
    // All seven transport entries share Transport, which receives the command id. Volume down and
    // up step from the volume stored in the view model state.
    static constexpr PanelCommand<P> kTable[] = {
        {kCmdPlay, [](P& p, int id) { p.Transport(id); }},
        {kCmdStop, [](P& p, int id) { p.Transport(id); }},
        {kCmdFastForward, [](P& p, int id) { p.Transport(id); }},
        {kCmdFastReverse, [](P& p, int id) { p.Transport(id); }},
        {kCmdReversePlay, [](P& p, int id) { p.Transport(id); }},
        {kCmdNextFrame, [](P& p, int id) { p.Transport(id); }},
        {kCmdPreviousFrame, [](P& p, int id) { p.Transport(id); }},
        {kCmdVolumeDown, [](P& p, int) { p.SetVolume(VolumeDown(p.host_.ViewModel().state.volume)); }},
        {kCmdVolumeUp, [](P& p, int) { p.SetVolume(VolumeUp(p.host_.ViewModel().state.volume)); }},
        {kCmdMute, [](P& p, int) { p.ToggleMute(); }},
    };
    return kTable;
}

void CTransportPanel::Transport(int id)
{
    // The player runs the transport command itself.
    if (host_.ViewModel().state.recordingLoaded)
        host_.Player().Post({uint32_t(id), 0, 0});
}

void CTransportPanel::EnableButtons(bool enabled)
{
    for (int command : TransportCommands())
        controls_.Get(FindCommand(command)->button)->setEnabled(enabled);
}

void CTransportPanel::RecordingLoaded(uint32_t frameCount, bool hasSound)
{
    volumeBar_->setVisible(hasSound);
    positionBar_->SetEnabled(true, frameCount);
    EnableButtons(true);
}

void CTransportPanel::ResetSlider()
{
    positionBar_->Reset();
}

void CTransportPanel::ApplySnapshot(const PlaybackSnapshot& s, bool newTriggers)
{
    // Maps the frame to a thumb position of 0 to 638 by computing frame*650/frameCount in 64 bits.
    // For example, frame 500 of 1000 gives 325, while frame 990 gives 643, which is clamped to
    // 638. The thumb is left alone while it is being dragged, and also when frameCount is 0, which
    // avoids dividing by zero.
    if (!positionBar_->Dragging() && s.frameCount > 0)
        positionBar_->DrawAt(int(std::min<uint64_t>(uint64_t(s.frame) * 650 / s.frameCount, 638)));
    if (newTriggers)
        positionBar_->SetMarks(s.triggerFrames.data(), uint16_t(std::min<size_t>(s.triggerFrames.size(), 0xFFFF)));
    speed_->setText(s.speedText.empty() ? QStringLiteral("表示速度")
                                        : QStringLiteral("表示速度  ") + QString::fromStdString(s.speedText));
}

void CTransportPanel::VolumeSliderMoved(uint64_t level)
{
    MainWindowState& state = host_.ViewModel().state;
    // The raw level is capped at 1000 before the int cast and then clamped. The slider is not
    // redrawn because the user has just moved it. While muted, the stored level changes but the
    // player is not told.
    state.volume = ClampVolume(static_cast<int>(std::min<uint64_t>(level, 1000)));
    if (!state.muted)
        ApplyVolume();
}

void CTransportPanel::SetVolume(int level)
{
    MainWindowState& state = host_.ViewModel().state;
    state.volume = level;
    // The slider position is the level's offset from kVolumeMin.
    volumeBar_->DrawAt(level - kVolumeMin);
    if (!state.muted)
        ApplyVolume();
}

void CTransportPanel::ToggleMute()
{
    MainWindowState& state = host_.ViewModel().state;
    state.muted = !state.muted;
    // Unlike a volume change, toggling mute always reaches the player, because muting itself has
    // to be applied.
    ApplyVolume();
    muteButton_->SetOn(state.muted);
}

void CTransportPanel::ShowVolumeState()
{
    const MainWindowState& state = host_.ViewModel().state;
    muteButton_->SetOn(state.muted);
    // The stored volume is clamped to the slider's range of 0 to 50 positions above kVolumeMin.
    volumeBar_->DrawAt(std::clamp(state.volume - kVolumeMin, 0, 50));
    ApplyVolume();
}

void CTransportPanel::ApplyVolume()
{
    const MainWindowState& state = host_.ViewModel().state;
    attenuation_ = state.muted ? kSilence : VolumeAttenuation(state.volume);
    host_.Player().SetVolumeState(state.volume, state.muted);
}

} // namespace corvid
