/*
 * Drives the skinned controls through synthetic mouse, key and enter/leave events, then checks
 * which skin picture each one paints and what the sliders post. Buttons, check buttons and tabs
 * get their pictures from LoadButtonPictures and record the last picture they drew. Drawn reads
 * that record after forcing a paint with grab. The position and volume sliders post
 * WM_POSITION_SLIDER and WM_VOLUME_SLIDER messages to an owner MessageQueue. Drain empties that
 * queue in order, so a test can compare the whole sequence at once.
 */
#include "ui/ImgButton.h"
#include "ui/ImgCheckButton.h"
#include "ui/ImgTab.h"
#include "ui/NumEdit.h"
#include "ui/PSliderCtrl.h"
#include "ui/SkinImages.h"
#include "ui/VolSlider.h"
#include "platform/MessageQueue.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace corvid {
namespace {

void Enter(QWidget& w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // sendEvent delivers synchronously, so the control's hover state has already changed when the
    // helper returns.
    QCoreApplication::sendEvent(&w, &enter);
}

void Leave(QWidget& w)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &leave);
}

// The picture a paint of the button draws now.
SkinPicture Drawn(CImgButton& b)
{
    // grab paints the widget into a pixmap, which runs its paint code. The pixmap is thrown away
    // and only the recorded picture is returned.
    b.grab();
    return b.LastDrawn();
}

TEST(SkinPictures, ButtonPicturesAreRenderedAtTheControlSize)
{
    ButtonPictures pictures = LoadButtonPictures(30360, QSize(48, 26));
    for (const QImage& p : pictures) {
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p.size(), QSize(48, 26));
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[2], pictures[4]);
    // Rounded corners are transparent, so the window shows through.
    EXPECT_EQ(qAlpha(pictures[0].pixel(0, 0)), 0);
    // An unknown picture id gives a null image rather than a failure.
    EXPECT_TRUE(RenderSkinPicture(99999).isNull());
}

TEST(ImgButton, HoverPressAndDisable)
{
    CImgButton b;
    b.resize(48, 26);
    b.SetPictures(LoadButtonPictures(30150, QSize(48, 26)));
    EXPECT_EQ(Drawn(b), SkinPicture::Normal);
    Enter(b);
    EXPECT_TRUE(b.CursorInside());
    EXPECT_EQ(Drawn(b), SkinPicture::Hover);
    b.setDown(true);
    EXPECT_EQ(Drawn(b), SkinPicture::Pressed);
    b.setDown(false);
    Leave(b);
    EXPECT_EQ(Drawn(b), SkinPicture::Normal);
    b.setEnabled(false);
    EXPECT_EQ(Drawn(b), SkinPicture::Disabled);
}

TEST(ImgButton, ClickIsReportedAndGrabShowsThePicture)
{
    CImgButton b;
    b.resize(48, 26);
    b.SetPictures(LoadButtonPictures(30150, QSize(48, 26)));
    int clicks = 0;
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    // The mouse is still over the button after the click: its hover picture is on screen.
    QImage shown = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage hover = b.Pictures()[1].convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(24, 4), hover.pixel(24, 4));
    EXPECT_NE(shown.pixel(24, 4), b.Pictures()[0].convertToFormat(QImage::Format_RGB32).pixel(24, 4));
}

TEST(ImgCheckButton, MuteOnShowsPressedUnderTheMouseAndOnAfterLeaving)
{
    CImgCheckButton mute;
    mute.resize(48, 26);
    mute.SetPictures(LoadButtonPictures(30360, QSize(48, 26)));
    mute.SetOn(true);
    EXPECT_EQ(Drawn(mute), SkinPicture::On);
    Enter(mute);
    EXPECT_EQ(Drawn(mute), SkinPicture::Pressed);
    Leave(mute);
    EXPECT_EQ(Drawn(mute), SkinPicture::On);
    mute.SetOn(false);
    Enter(mute);
    EXPECT_EQ(Drawn(mute), SkinPicture::Hover);
}

TEST(ImgTab, ActiveAndDrawNow)
{
    CImgTab tab;
    tab.resize(108, 22);
    tab.SetPictures(LoadButtonPictures(30270, QSize(108, 22)));
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    tab.SetActive(true);
    Enter(tab);
    EXPECT_EQ(Drawn(tab), SkinPicture::On);
    tab.SetActive(false);
    EXPECT_EQ(Drawn(tab), SkinPicture::Hover);
    tab.DrawNow();
    EXPECT_EQ(tab.LastDrawn(), SkinPicture::Normal); // the resting picture ignores the mouse
    tab.setEnabled(false);
    tab.SetActive(true);
    tab.DrawNow();
    EXPECT_EQ(tab.LastDrawn(), SkinPicture::Disabled);
}

TEST(NumEdit, KeysOneTwoPointsAndALetter)
{
    CNumEdit edit;
    // The second point is dropped, so 1.5.2 becomes 1.52. A letter is refused, and Backspace still
    // removes the last character.
    QTest::keyClicks(&edit, "1.5.2");
    EXPECT_EQ(edit.text(), QStringLiteral("1.52"));
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.text(), QStringLiteral("1.52"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("1.5"));
}

std::vector<Message> Drain(MessageQueue& q)
{
    std::vector<Message> out;
    // Peek must take a message off on each call, because the loop only ends once it yields
    // nothing; messages come out in posting order.
    while (auto m = q.Peek())
        out.push_back(*m);
    return out;
}

class PositionBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The bar picture is rendered at the bar's 653 by 15 size, while the thumb picture keeps
        // its own size.
        bar.SetPictures(RenderSkinPicture(30490, QSize(653, 15)), RenderSkinPicture(30491));
        bar.SetOwner(&owner);
    }
    CPSliderCtrl bar;
    MessageQueue owner;
};

TEST_F(PositionBarTest, ClickAtThreeDrawsAtEightAndPostsZero)
{
    // A press at x 3 draws the thumb at 8 and posts {8, 1} while dragging. The release then posts
    // {0, 0}, so the final position it reports is 0, not the drawn 8.
    bar.SetEnabled(true, 1000);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(3, 7));
    EXPECT_TRUE(bar.Dragging());
    EXPECT_EQ(bar.ThumbX(), 8);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(3, 7));
    EXPECT_FALSE(bar.Dragging());
    const std::vector<Message> expected{{WM_POSITION_SLIDER, 8, 1}, {WM_POSITION_SLIDER, 0, 0}};
    EXPECT_EQ(Drain(owner), expected);
}

TEST_F(PositionBarTest, ReleaseOutsidePostsTheEndWhichIsTheLastFrame)
{
    bar.SetEnabled(true, 1000);
    // Pressing at 300 posts 292, eight less than the mouse x. Releasing at 700, past the 653-wide
    // bar, posts 650, and FrameAt maps 650 across 1000 frames to 999, the last frame.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(300, 7));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(700, 7));
    std::vector<Message> posted = Drain(owner);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (Message{WM_POSITION_SLIDER, 292, 1}));
    EXPECT_EQ(posted[1], (Message{WM_POSITION_SLIDER, 650, 0}));
    EXPECT_EQ(PositionBar::FrameAt(int(posted[1].wParam), bar.FrameCount()), 999u);
}

TEST_F(PositionBarTest, DisabledBarIgnoresTheMouseAndShowsNoBar)
{
    // Without SetEnabled the bar posts nothing and composes black where the bar would be.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(300, 7));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(300, 7));
    EXPECT_TRUE(Drain(owner).empty());
    EXPECT_EQ(bar.Compose().pixel(300, 7) & 0xFFFFFF, 0x000000u);
}

TEST_F(PositionBarTest, MarksShowThroughTheWindowAndTheLastStaysInside)
{
    bar.SetEnabled(true, 1000);
    const uint32_t frames[] = {500, 999};
    // Frame 500 of 1000 puts a mark at 325 and frame 999 puts one at 645, still left of the
    // 653-pixel edge.
    bar.SetMarks(frames, 2);
    EXPECT_EQ(bar.MarkPositions(), (std::vector<int>{325, 645}));
    bar.DrawAt(100);
    QImage shown = bar.Compose();
    EXPECT_EQ(shown.pixel(300, 7) & 0xFFFFFF, PositionBar::kBarRgb);
    EXPECT_EQ(shown.pixel(326, 7) & 0xFFFFFF, PositionBar::kMarkRgb);
    EXPECT_EQ(shown.pixel(646, 7) & 0xFFFFFF, PositionBar::kMarkRgb);
    EXPECT_NE(shown.pixel(300, 0) & 0xFFFFFF, PositionBar::kBarRgb); // the frame covers the bar
    EXPECT_NE(shown.pixel(108, 7) & 0xFFFFFF, PositionBar::kBarRgb); // the thumb at 100
    // Reset clears the marks and disables the bar again.
    bar.Reset();
    EXPECT_TRUE(bar.MarkPositions().empty());
    EXPECT_FALSE(bar.IsBarEnabled());
}

TEST(VolSlider, PressMoveReleasePostTheMouseX)
{
    CVolSlider vol;
    MessageQueue owner;
    vol.SetOwner(&owner);
    vol.SetPictures(RenderSkinPicture(30500), RenderSkinPicture(30501));
    // The thumb is drawn at 0 for a press at 3 and at 33 after a move to 41. The posted values are
    // still the raw mouse x: 3 at the press and 60 at the release.
    QTest::mousePress(&vol, Qt::LeftButton, {}, QPoint(3, 7));
    EXPECT_EQ(vol.ThumbX(), 0);
    QTest::mouseMove(&vol, QPoint(41, 7));
    EXPECT_EQ(vol.ThumbX(), 33);
    QTest::mouseRelease(&vol, Qt::LeftButton, {}, QPoint(60, 7));
    EXPECT_FALSE(vol.Dragging());
    std::vector<Message> posted = Drain(owner);
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted.front(), (Message{WM_VOLUME_SLIDER, 3, 0}));
    EXPECT_EQ(posted.back(), (Message{WM_VOLUME_SLIDER, 60, 0}));
}

} // namespace
} // namespace corvid
