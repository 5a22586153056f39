/*
 * Checks the skin's pure helpers against fixed tables: which picture a button, check button or tab
 * shows, what a number edit keeps of typed keys, and the pixel and frame arithmetic of the
 * position and volume bars. Each table row is run through every helper it concerns, so one row
 * pins three pictures at once.
 */
#include "ui/SkinLogic.h"

#include <gtest/gtest.h>

namespace corvid {
namespace {

using P = SkinPicture;
using A = DrawAction;

// One row of expectations. `flag` reaches only the check-button and tab choosers; the plain button
// chooser never sees it.
struct ChoiceCase {
    A action;
    bool selected;
    bool inside;
    bool flag; // on (check button) or active (tab)
    P button, check, tab;
};

TEST(SkinLogic, PictureChoiceByActionAndState)
{
    const ChoiceCase cases[] = {
        {A::Selection, true, false, false, P::Pressed, P::Pressed, P::Pressed},
        {A::Selection, false, false, false, P::Hover, P::Pressed, P::On},
        {A::Selection, false, false, true, P::Hover, P::Hover, P::On},
        {A::Focus, false, true, false, P::Normal, P::Normal, P::Normal},
        {A::Focus, false, false, true, P::Normal, P::On, P::Normal},
        {A::Entire, true, true, false, P::Pressed, P::Pressed, P::Pressed},
        {A::Entire, true, true, true, P::Pressed, P::Hover, P::On},
        {A::Entire, false, true, false, P::Hover, P::Hover, P::Hover},
        {A::Entire, false, true, true, P::Hover, P::Pressed, P::On},
        {A::Entire, false, false, false, P::Normal, P::Normal, P::Normal},
        {A::Entire, false, false, true, P::Normal, P::On, P::On},
    };
    // Each row is checked twice, enabled and then disabled. Disabling must give Disabled from all
    // three choosers, whatever the action, selection, pointer or flag.
    for (const ChoiceCase& c : cases) {
        ButtonDrawState s{c.action, c.selected, c.inside, true};
        // Prints the row's action number and its three booleans, so a failing expectation names
        // its row.
        SCOPED_TRACE(testing::Message() << int(c.action) << c.selected << c.inside << c.flag);
        EXPECT_EQ(ChooseImgButtonPicture(s), c.button);
        EXPECT_EQ(ChooseImgCheckButtonPicture(s, c.flag), c.check);
        EXPECT_EQ(ChooseImgTabPicture(s, c.flag), c.tab);
        s.enabled = false;
        EXPECT_EQ(ChooseImgButtonPicture(s), P::Disabled);
        EXPECT_EQ(ChooseImgCheckButtonPicture(s, c.flag), P::Disabled);
        EXPECT_EQ(ChooseImgTabPicture(s, c.flag), P::Disabled);
    }
    // The resting tab picture takes enabled first: disabled wins even when the tab is active, and
    // an enabled tab rests On only when active.
    EXPECT_EQ(ImgTabRestingPicture(false, true), P::Disabled);
    EXPECT_EQ(ImgTabRestingPicture(true, true), P::On);
    EXPECT_EQ(ImgTabRestingPicture(true, false), P::Normal);
}

TEST(SkinLogic, NumEditTakesDigitsOnePointAndBackspace)
{
    // A second point is dropped while the digits after it are kept ("1.5.2" gives "1.52"). A
    // leading point is accepted.
    EXPECT_EQ(NumEditType(U"", U"1.5.2"), U"1.52");
    EXPECT_EQ(NumEditType(U"", U".5"), U".5");
    EXPECT_EQ(NumEditType(U"12", U"a-+ 3"), U"123");
    // A backspace removes the point it follows, so the next point is accepted again and the result
    // is "1.".
    std::u32string keys = U"1.";
    keys += kBackspace;
    keys += U".";
    EXPECT_EQ(NumEditType(U"", keys), U"1.");
}

TEST(SkinLogic, PositionBarArithmetic)
{
    // Press and release points at the edges and inside.
    struct Case {
        int x, press, drag, release;
    };
    // Each row is x, then the expected press, drag and release results. Below x=8 a press gives 8
    // while the drag gives 0. Release follows x up to 638 and then gives 650 (639 and 700 both
    // do).
    const Case cases[] = {
        {3, 8, 0, 0},       {7, 8, 0, 0},       {8, 0, 0, 0},       {9, 1, 1, 9},
        {300, 292, 292, 300}, {638, 630, 630, 638}, {639, 638, 638, 650}, {700, 638, 638, 650},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(PositionBar::PressThumbX(c.x), c.press);
        EXPECT_EQ(PositionBar::DragThumbX(c.x), c.drag);
        EXPECT_EQ(PositionBar::ReleasePosition(c.x), c.release);
    }
    // With 1000 frames, frame 500 marks at 325, half of 650. Frame 999 marks at 645, not 650.
    EXPECT_EQ(PositionBar::MarkX(999, 1000), 645);
    EXPECT_EQ(PositionBar::MarkX(500, 1000), 325);
    EXPECT_EQ(PositionBar::MarkX(0, 1000), 0);
    EXPECT_EQ(PositionBar::Scale(1000), 1575u);
    // FrameAt maps back from pixels: 650 gives the last frame (999), 325 gives 499. With zero
    // frames it gives 0 instead of underflowing.
    EXPECT_EQ(PositionBar::FrameAt(650, 1000), 999u); // the last frame
    EXPECT_EQ(PositionBar::FrameAt(0, 1000), 0u);
    EXPECT_EQ(PositionBar::FrameAt(325, 1000), 499u);
    EXPECT_EQ(PositionBar::FrameAt(650, 0), 0u);
}

TEST(SkinLogic, VolumeBarThumb)
{
    EXPECT_EQ(VolumeBar::ThumbX(0), 0);
    EXPECT_EQ(VolumeBar::ThumbX(7), 0);
    EXPECT_EQ(VolumeBar::ThumbX(8), 0);
    // Inside the range the thumb sits 8 pixels left of x (41 gives 33, 50 gives 42). Up to 8 it
    // clamps to 0, and from 51 on it is pinned at 50.
    EXPECT_EQ(VolumeBar::ThumbX(41), 33);
    EXPECT_EQ(VolumeBar::ThumbX(50), 42);
    EXPECT_EQ(VolumeBar::ThumbX(51), 50);
    EXPECT_EQ(VolumeBar::ThumbX(200), 50);
}

} // namespace
} // namespace corvid
