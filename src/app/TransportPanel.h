// The main window's playback bar: the seven transport buttons, the position slider,
// the speed text, the mute button and the volume slider. Its commands: the transport
// (350 to 356) and the volume (360 to 362).
#pragma once

#include "app/PanelCommand.h"

#include <cstdint>
#include <span>

class QLabel;

namespace corvid {

class CImgCheckButton;
class CPSliderCtrl;
class CVolSlider;
class CWindowControls;
class IMainWindowHost;
class IMessageTarget;
struct PlaybackSnapshot;

class CTransportPanel {
public:
    // The sliders post their moves to `sliders` (the window's messages).
    CTransportPanel(IMainWindowHost& host, CWindowControls& controls, IMessageTarget& sliders);

    static std::span<const PanelCommand<CTransportPanel>> Commands();

    void EnableButtons(bool enabled);
    // A recording of `frameCount` frames is shown: the slider runs over them, the
    // buttons work, the volume slider is there only with sound.
    void RecordingLoaded(uint32_t frameCount, bool hasSound);
    // The slider is put back (the buttons are disabled separately).
    void ResetSlider();
    // The slider's thumb and trigger marks and the speed text of the snapshot.
    void ApplySnapshot(const PlaybackSnapshot& snapshot, bool newTriggers);

    // WM_VOLUME_SLIDER: the level the volume slider was moved to.
    void VolumeSliderMoved(uint64_t level);
    // The stored volume and mute shown on the controls and applied.
    void ShowVolumeState();
    // The attenuation applied now, hundredths of a decibel.
    int Attenuation() const { return attenuation_; }

private:
    void Transport(int id);
    void SetVolume(int level);
    void ToggleMute();
    void ApplyVolume();

    IMainWindowHost& host_;
    CWindowControls& controls_;
    CPSliderCtrl* positionBar_ = nullptr; // 1040
    CVolSlider* volumeBar_ = nullptr;     // 1050
    CImgCheckButton* muteButton_ = nullptr; // 4000
    QLabel* speed_ = nullptr;             // 1031
    int attenuation_ = 0;
};

} // namespace corvid
