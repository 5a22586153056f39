// What the skinned controls decide, free of any window: which picture a button shows,
// which characters a numeric edit takes, and the pixel arithmetic of the two bars.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvid {

// A button's pictures sit at consecutive numbers from its base.
enum class SkinPicture : uint8_t {
    Normal = 0,
    Hover = 1,
    Pressed = 2,
    Disabled = 3,
    On = 4, // the toggle button's on picture, the tab's active picture
};

// Why a button is drawn: the whole button, a change of its pressed state, or a focus change.
enum class DrawAction : uint8_t { Entire, Selection, Focus };

struct ButtonDrawState {
    DrawAction action = DrawAction::Entire;
    bool selected = false;    // pressed down
    bool cursorInside = false;
    bool enabled = true;
};

SkinPicture ChooseImgButtonPicture(const ButtonDrawState& state);
SkinPicture ChooseImgCheckButtonPicture(const ButtonDrawState& state, bool on);
SkinPicture ChooseImgTabPicture(const ButtonDrawState& state, bool active);
// The tab's resting picture, drawn at once after a tab switch.
SkinPicture ImgTabRestingPicture(bool enabled, bool active);

// The numeric edit's character filter: digits, one ".", and backspace.
inline constexpr char32_t kBackspace = 0x08;
bool NumEditAccepts(const std::u32string& text, char32_t character);
// Types the characters one after another as the edit would (backspace removes the last).
std::u32string NumEditType(std::u32string text, const std::u32string& keys);

// The position bar: 650 x 15 pixels, a red bar with yellow trigger marks under a
// background picture whose RGB (9,4,4) window lets the bar through.
struct PositionBar {
    static constexpr int kWidth = 650;
    static constexpr int kHeight = 15;
    static constexpr int kBackgroundWidth = 653;
    static constexpr int kMarkWidth = 4;
    static constexpr int kLastMarkX = 645;
    static constexpr uint32_t kKeyRgb = 0x090404;
    static constexpr uint32_t kBarRgb = 0xFF0000;
    static constexpr uint32_t kMarkRgb = 0xFFFF00;

    // x of a trigger mark: frame * 650 / frameCount, at most 645.
    static int MarkX(uint32_t frame, uint32_t frameCount);
    // frameCount * 1024 / 650, the owner's factor from a bar position to a frame.
    static uint32_t Scale(uint32_t frameCount);
    // Thumb x on a button press, on a move while dragging; the position posted on release.
    static int PressThumbX(int x);
    static int DragThumbX(int x);
    static int ReleasePosition(int x);
    // The frame a released position p stands for: min(frameCount - 1, p * scale / 1024).
    static uint32_t FrameAt(int position, uint32_t frameCount);
};

// The volume bar: 66 x 15 pixels; the thumb travels 0..50.
struct VolumeBar {
    static constexpr int kWidth = 66;
    static constexpr int kHeight = 15;
    static int ThumbX(int x);
};

} // namespace corvid
