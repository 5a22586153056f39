// The picture tab (list tabs, NIGHT): a picture button with an active state.
#pragma once

#include "ui/ImgButton.h"

namespace corvid {

class CImgTab : public CImgButton {
    Q_OBJECT
public:
    using CImgButton::CImgButton;

    void SetActive(bool active);
    bool IsActive() const { return active_; }

    // Paints the resting picture at once (after a tab switch): disabled, active or normal.
    void DrawNow();

protected:
    SkinPicture Choose(const ButtonDrawState& state) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool active_ = false;
    bool resting_ = false;
};

} // namespace corvid
