/*
 * Turns a button's draw state into the picture to show, filters the keys typed into the numeric
 * edit, and does the pixel and frame arithmetic of the position and volume bars. Each picture
 * chooser returns an offset from the button's base picture number. A disabled button gets Disabled
 * before anything else is looked at, then the draw action decides, then the pressed and hover
 * state. The bar functions keep no state: they clamp a mouse x to the thumb's travel and map bar
 * positions to frames through a scale with 1024 steps per frame.
 */
#include "ui/SkinLogic.h"

#include <algorithm>

namespace corvid {

// A Selection redraw looks only at the pressed state and a Focus redraw always shows Normal; only
// an Entire redraw falls through to the checks below.
SkinPicture ChooseImgButtonPicture(const ButtonDrawState& s)
{
    if (!s.enabled)
        return SkinPicture::Disabled;
    switch (s.action) {
    case DrawAction::Selection:
        return s.selected ? SkinPicture::Pressed : SkinPicture::Hover;
    case DrawAction::Focus:
        return SkinPicture::Normal;
    case DrawAction::Entire:
        break;
    }
    if (s.selected)
        return SkinPicture::Pressed;
    return s.cursorInside ? SkinPicture::Hover : SkinPicture::Normal;
}

// On a Selection redraw `selected` is not read: an off button shows Pressed and an on button shows
// Hover.
SkinPicture ChooseImgCheckButtonPicture(const ButtonDrawState& s, bool on)
{
    if (!s.enabled)
        return SkinPicture::Disabled;
    switch (s.action) {
    case DrawAction::Selection:
        return on ? SkinPicture::Hover : SkinPicture::Pressed;
    case DrawAction::Focus:
        return on ? SkinPicture::On : SkinPicture::Normal;
    case DrawAction::Entire:
        break;
    }
    if (s.selected)
        return on ? SkinPicture::Hover : SkinPicture::Pressed;
    // With the cursor inside and nothing pressed, an on button shows Pressed and an off button
    // shows Hover.
    if (s.cursorInside)
        return on ? SkinPicture::Pressed : SkinPicture::Hover;
    return on ? SkinPicture::On : SkinPicture::Normal;
}

SkinPicture ChooseImgTabPicture(const ButtonDrawState& s, bool active)
{
    if (!s.enabled)
        return SkinPicture::Disabled;
    switch (s.action) {
    case DrawAction::Selection:
        return s.selected ? SkinPicture::Pressed : SkinPicture::On;
    case DrawAction::Focus:
        return SkinPicture::Normal;
    case DrawAction::Entire:
        break;
    }
    // An active tab shows On before pressed or hover are read, so on an Entire redraw hovering or
    // pressing it changes nothing.
    if (active)
        return SkinPicture::On;
    if (s.selected)
        return SkinPicture::Pressed;
    return s.cursorInside ? SkinPicture::Hover : SkinPicture::Normal;
}

SkinPicture ImgTabRestingPicture(bool enabled, bool active)
{
    if (!enabled)
        return SkinPicture::Disabled;
    return active ? SkinPicture::On : SkinPicture::Normal;
}

// Digits always pass, "." passes only while the text has none, and backspace passes. With "1.5" a
// second "." is refused and so is any letter.
bool NumEditAccepts(const std::u32string& text, char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return true;
    if (c == U'.')
        return text.find(U'.') == std::u32string::npos;
    return c == kBackspace;
}

// Example: text "1" with keys "2", ".", "3", ".", backspace gives "12", "12.", "12.3", the second
// "." refused, and then "12.". A backspace on empty text is accepted and changes nothing.
std::u32string NumEditType(std::u32string text, const std::u32string& keys)
{
    for (char32_t c : keys) {
        if (!NumEditAccepts(text, c))
            continue;
        if (c == kBackspace) {
            if (!text.empty())
                text.pop_back();
        } else {
            text.push_back(c);
        }
    }
    return text;
}

int PositionBar::MarkX(uint32_t frame, uint32_t frameCount)
{
    if (frameCount == 0)
        return 0;
    // The 64-bit product keeps frame * 650 from overflowing. Example: frame 50 of 100 gives 325
    // and frame 99 gives 643. frame == frameCount would give 650 and is held to 645, so the
    // 4-pixel mark ends at 649.
    uint64_t x = uint64_t(frame) * kWidth / frameCount;
    return static_cast<int>(std::min<uint64_t>(x, kLastMarkX));
}

uint32_t PositionBar::Scale(uint32_t frameCount)
{
    // Example: 6500 frames gives 6500 * 1024 / 650 = 10240, that is 10 frames per pixel with 10
    // fractional bits. The division truncates.
    return static_cast<uint32_t>(uint64_t(frameCount) * 1024 / kWidth);
}

// x up to 7 pins the thumb at 8, x of 639 or more pins it at 638, and x in between is moved 8
// pixels left.
int PositionBar::PressThumbX(int x)
{
    if (x <= 7)
        return 8;
    if (x >= 639)
        return 638;
    return x - 8;
}

int PositionBar::DragThumbX(int x)
{
    if (x <= 7)
        return 0;
    if (x < 639)
        return x - 8;
    return 638;
}

// Positions up to 8 post 0, positions of 639 or more post the full width of 650, and positions in
// between pass unchanged.
int PositionBar::ReleasePosition(int x)
{
    if (x <= 8)
        return 0;
    if (x < 639)
        return x;
    return kWidth;
}

uint32_t PositionBar::FrameAt(int position, uint32_t frameCount)
{
    if (frameCount == 0)
        return 0;
    uint64_t p = static_cast<uint64_t>(std::max(position, 0));
    // Example: 6500 frames and position 325 give 325 * 10240 / 1024 = 3250. Position 650 gives
    // 6500, which is held to the last frame, 6499. A negative position counts as 0.
    uint64_t frame = p * Scale(frameCount) / 1024;
    return static_cast<uint32_t>(std::min<uint64_t>(frame, frameCount - 1));
}

int VolumeBar::ThumbX(int x)
{
    // x up to 7 gives 0, x from 8 to 50 gives x - 8, and anything further right gives 50.
    if (x <= 7)
        return 0;
    if (x <= 50)
        return x - 8;
    return 50;
}

} // namespace corvid
