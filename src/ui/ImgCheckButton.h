// The picture toggle button (Mute, トリガ表示): a picture button with an on state.
// The window decides when it is on.
#pragma once

#include "ui/ImgButton.h"

namespace corvid {

class CImgCheckButton : public CImgButton {
    Q_OBJECT
public:
    using CImgButton::CImgButton;

    void SetOn(bool on);
    bool IsOn() const { return on_; }

protected:
    SkinPicture Choose(const ButtonDrawState& state) const override;

private:
    bool on_ = false;
};

} // namespace corvid
