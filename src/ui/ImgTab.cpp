/*
 * A picture button with an active flag. Besides the usual state-based choice, it can paint its
 * resting picture synchronously.
 */
#include "ui/ImgTab.h"

namespace corvid {

void CImgTab::SetActive(bool active)
{
    active_ = active;
    update();
}

void CImgTab::DrawNow()
{
    resting_ = true;
    // repaint() paints before returning, so resting_ holds for exactly that one paint and later
    // paints use the normal choice.
    repaint();
    resting_ = false;
}

SkinPicture CImgTab::Choose(const ButtonDrawState& state) const
{
    return ChooseImgTabPicture(state, active_);
}

void CImgTab::paintEvent(QPaintEvent* event)
{
    if (resting_)
        DrawPicture(ImgTabRestingPicture(isEnabled(), active_));
    else
        CImgButton::paintEvent(event);
}

} // namespace corvid
