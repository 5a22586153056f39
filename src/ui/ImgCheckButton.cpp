/*
 * A picture button with an on flag that the picture choice takes into account; setting the flag
 * repaints.
 */
#include "ui/ImgCheckButton.h"

namespace corvid {

void CImgCheckButton::SetOn(bool on)
{
    on_ = on;
    update();
}

SkinPicture CImgCheckButton::Choose(const ButtonDrawState& state) const
{
    return ChooseImgCheckButtonPicture(state, on_);
}

} // namespace corvid
