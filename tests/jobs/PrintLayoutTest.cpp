/*
 * Checks how preview and paper pages are laid out. Each test fills a PrintPageInput, lays out one
 * page with LayoutPreviewPage or LayoutPaperPage, and looks at the resulting items by kind through
 * Of, which keeps their drawing order. Sample builds one picture's data with fixed texts, so each
 * expected line can be written out in full. Positions, sizes and text heights are checked against
 * worked numbers for one-up and four-up pages, for missing pictures and optional lines, and for a
 * page too low for the normal text start.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "jobs/PrintLayout.h"
#include "jobs/PrintPlan.h"

namespace corvid {
namespace {

// Only the frame number and whether a picture exists vary; every other field is a fixed text. The
// frame is zero-based here, so Sample(103) prints as frame 104.
PrintPicture Sample(uint32_t frame, bool hasPicture = true) {
    PrintPicture p;
    p.frame = frame;
    p.hasPicture = hasPicture;
    p.time = "2024/05/17[金] 09:30:15";
    p.accX = " 0.12";
    p.accY = "-0.05";
    p.accZ = " 1.00";
    p.latitude = "35°41'22.50\"N";
    p.longitude = "139°41'30.00\"E";
    p.speed = "42";
    return p;
}

// Returns pointers into page.items in their original order, so index 0 is the first item of that
// kind laid out; the pointers stay valid only while page lives.
std::vector<const PrintItem*> Of(const PrintPageLayout& page, PrintItemKind kind) {
    std::vector<const PrintItem*> out;
    for (const PrintItem& item : page.items)
        if (item.kind == kind) out.push_back(&item);
    return out;
}

TEST(PrintLayout, PreviewOneUpPlacesPictureAndLines) {
    PrintPageInput in;
    in.layout = kPrintOneUp;
    in.page = 2;
    in.pageCount = 9;
    in.frameCount = 1800;
    in.pictures = {Sample(103)};
    const PrintPageLayout page = LayoutPreviewPage(in);
    EXPECT_EQ(page.width, 942);
    EXPECT_EQ(page.height, 655);
    // Grey ground, black shadow, white paper.
    const auto fills = Of(page, PrintItemKind::Fill);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0]->argb, 0xFF808080u);
    EXPECT_EQ(fills[1]->x, 253);
    EXPECT_EQ(fills[2]->argb, 0xFFFFFFFFu);
    EXPECT_EQ(fills[2]->width, 446);
    const auto pictures = Of(page, PrintItemKind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    // The picture is 274 × 137, the same 2:1 shape the paper tests use (584 × 292).
    EXPECT_EQ(pictures[0]->x, 334);
    EXPECT_EQ(pictures[0]->y, 41);
    EXPECT_EQ(pictures[0]->width, 274);
    EXPECT_EQ(pictures[0]->height, 137);
    const auto texts = Of(page, PrintItemKind::Text);
    ASSERT_EQ(texts.size(), 7u);   // six data lines and the footer
    // The frame line shows frame + 1 over the frame count: Sample(103) with 1800 frames gives
    // 104/1800.
    EXPECT_EQ(texts[0]->text, "フレームＮＯ．　　：104/1800");
    // Data lines are 12 apart, matching the 12-pixel text: 202, 214, 226, 238, then 250 for the
    // longitude and 262 for the speed.
    EXPECT_EQ(texts[0]->y, 202);
    EXPECT_EQ(texts[0]->x, 362);
    EXPECT_EQ(texts[0]->Em(), 12);
    // Eighteen characters and the terminating zero, 12 pixels each.
    EXPECT_EQ(texts[0]->width, (18 + 1) * 12);
    EXPECT_EQ(texts[1]->text, "撮影日時　　　　　：2024/05/17[金] 09:30:15");
    EXPECT_EQ(texts[1]->y, 214);
    EXPECT_EQ(texts[2]->text, "加速度　　　　　　：X　 0.12　Y　-0.05　Z　 1.00");
    EXPECT_EQ(texts[2]->y, 226);
    EXPECT_EQ(texts[3]->text, "ＧＰＳ測位座標　　　35°41'22.50\"N");
    EXPECT_EQ(texts[3]->y, 238);
    // The longitude continues under the latitude, indented with full-width spaces to the column
    // where the values start.
    EXPECT_EQ(texts[4]->text, "　　　　　　　　　　139°41'30.00\"E");
    EXPECT_EQ(texts[5]->text, "速度(GPS速度)　 　：42km/h");
    EXPECT_EQ(texts[5]->y, 262);
    // The footer is page/pageCount in 10-pixel text near the bottom.
    EXPECT_EQ(texts[6]->text, "2/9");
    EXPECT_EQ(texts[6]->x, 450);
    EXPECT_EQ(texts[6]->y, 610);
    EXPECT_EQ(texts[6]->Em(), 10);
}

TEST(PrintLayout, PreviewWithoutPictureOrOptionalLines) {
    PrintPageInput in;
    in.frameCount = 10;
    in.pictures = {Sample(0, false)};
    in.accelerationLine = false;
    const PrintPageLayout page = LayoutPreviewPage(in);
    EXPECT_TRUE(Of(page, PrintItemKind::Picture).empty());
    const auto outlines = Of(page, PrintItemKind::Outline);
    ASSERT_EQ(outlines.size(), 2u);   // the border and the empty picture
    EXPECT_EQ(outlines[0]->x, 260);
    EXPECT_EQ(outlines[0]->height, 590);
    EXPECT_EQ(outlines[1]->x, 362);
    EXPECT_EQ(outlines[1]->width, 223);
    const auto texts = Of(page, PrintItemKind::Text);
    // With the acceleration line off, five data lines and the footer remain.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0]->y, 240);                  // c = 228
    EXPECT_EQ(texts[2]->y, 264);                  // GPS from v + 12, v = c + 24
    // An rfind at position 0 is a starts-with check.
    EXPECT_EQ(texts[2]->text.rfind("ＧＰＳ", 0), 0u);
}

TEST(PrintLayout, PreviewFourUpColumnsAndRows) {
    PrintPageInput in;
    in.layout = kPrintFourUp;
    in.page = 3;
    in.pageCount = 3;
    in.frameCount = 300;
    in.pictures = {Sample(8), Sample(11), Sample(14, false)};
    const PrintPageLayout page = LayoutPreviewPage(in);
    const auto pictures = Of(page, PrintItemKind::Picture);
    ASSERT_EQ(pictures.size(), 2u);
    // The second picture goes in the right column, 223 to the right of the left column's picture
    // at 304.
    EXPECT_EQ(pictures[1]->x, 304 + 223);
    EXPECT_EQ(pictures[1]->y, 50);
    EXPECT_EQ(pictures[1]->width, 116);
    // The picture field indexes into in.pictures, so the second sample is 1.
    EXPECT_EQ(pictures[1]->picture, 1);
    const auto outlines = Of(page, PrintItemKind::Outline);
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[1]->x, 300);
    EXPECT_EQ(outlines[1]->y, 335);
    const auto texts = Of(page, PrintItemKind::Text);
    // Three pictures give six lines each, plus one footer.
    ASSERT_EQ(texts.size(), 3u * 6 + 1);
    // texts[6] is the second picture's first line: frame 11 prints as 12/300 in 6-pixel text.
    EXPECT_EQ(texts[6]->text, "フレームＮＯ．　：12/300");
    EXPECT_EQ(texts[6]->x, 523);
    EXPECT_EQ(texts[6]->y, 120);
    EXPECT_EQ(texts[6]->Em(), 6);
    EXPECT_EQ(texts[12 + 1]->y, 285 + 126);
    // The four-up labels use a narrower column, so the longitude indent has fewer full-width
    // spaces than on one-up.
    EXPECT_EQ(texts[12 + 4]->text, "　　　　　　　　139°41'30.00\"E");
    EXPECT_EQ(texts[12 + 5]->y, 285 + 150);
    EXPECT_EQ(texts.back()->text, "3/3");
}

TEST(PrintLayout, PaperA4OneUp) {
    // A4 without margins at 100 units an inch: 827 × 1169.
    PrintPageInput in;
    in.frameCount = 1800;
    in.pictures = {Sample(0)};
    in.pictureWidth = 2560;
    in.pictureHeight = 1280;
    // Arguments are the printable width and height and the paper; the text height follows
    // PrintTextSize for that paper and layout, 20 here for one-up.
    const PrintPageLayout page = LayoutPaperPage(in, 827, 1169, 9);
    const auto outlines = Of(page, PrintItemKind::Outline);
    ASSERT_EQ(outlines.size(), 1u);
    // Only the border is outlined, 20 narrower and 90 lower than the page.
    EXPECT_EQ(outlines[0]->width, 807);
    EXPECT_EQ(outlines[0]->height, 1079);
    const auto pictures = Of(page, PrintItemKind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    // h = H/4 = 292, w = 584, x = 413 − 292, y = 779 − 584 − 20.
    EXPECT_EQ(pictures[0]->height, 292);
    EXPECT_EQ(pictures[0]->width, 584);
    EXPECT_EQ(pictures[0]->x, 121);
    EXPECT_EQ(pictures[0]->y, 175);
    const auto texts = Of(page, PrintItemKind::Text);
    ASSERT_EQ(texts.size(), 7u);
    // The text starts at H/2 + 20 = 584 + 20 = 604, and lines are 20 apart, so the sixth is at
    // 704.
    EXPECT_EQ(texts[0]->y, 604);
    EXPECT_EQ(texts[0]->x, 121);
    EXPECT_EQ(texts[0]->Em(), 20);
    EXPECT_EQ(texts[5]->y, 704);
    // Footer "1/1": three characters, 20 wide each with the terminating zero.
    EXPECT_EQ(texts[6]->x, 413 - 40);
    // The footer sits 50 above the bottom: 1169 − 50 = 1119.
    EXPECT_EQ(texts[6]->y, 1119);
    EXPECT_EQ(texts[6]->width, 80);
}

// The same input on different papers: the text height comes from the paper code and the layout,
// not from the page size passed.
TEST(PrintLayout, PaperTextSizeFollowsThePaper) {
    PrintPageInput in;
    in.frameCount = 10;
    in.pictures = {Sample(0)};
    const PrintPageLayout a3 = LayoutPaperPage(in, 1169, 1654, 8);
    EXPECT_EQ(Of(a3, PrintItemKind::Text)[0]->Em(), 26);
    in.layout = kPrintFourUp;
    const PrintPageLayout a5 = LayoutPaperPage(in, 583, 827, 11);
    EXPECT_EQ(Of(a5, PrintItemKind::Text)[0]->Em(), 6);
}

TEST(PrintLayout, PaperA4FourUp) {
    PrintPageInput in;
    in.layout = kPrintFourUp;
    in.frameCount = 100;
    in.pictures = {Sample(0), Sample(1), Sample(2), Sample(3, false)};
    const PrintPageLayout page = LayoutPaperPage(in, 827, 1169, 9);
    const auto pictures = Of(page, PrintItemKind::Picture);
    ASSERT_EQ(pictures.size(), 3u);
    // h = 146, w = 292; x = c × 413 + 206 − 146; y = r × 494 + 389 − 292 − 10.
    EXPECT_EQ(pictures[0]->x, 60);
    EXPECT_EQ(pictures[0]->y, 87);
    // Column 1 gives 413 + 206 − 146 = 473. The third picture is in row 1: 494 + 389 − 292 − 10 =
    // 581.
    EXPECT_EQ(pictures[1]->x, 473);
    EXPECT_EQ(pictures[2]->y, 581);
    const auto outlines = Of(page, PrintItemKind::Outline);
    ASSERT_EQ(outlines.size(), 2u);
    // The fourth, empty picture's outline takes the slot a picture would have, at 473, 581.
    EXPECT_EQ(outlines[1]->x, 473);
    EXPECT_EQ(outlines[1]->y, 581);
    const auto texts = Of(page, PrintItemKind::Text);
    ASSERT_EQ(texts.size(), 4u * 6 + 1);
    EXPECT_EQ(texts[0]->y, 312);
    EXPECT_EQ(texts[0]->Em(), 10);
    // A second-row picture's text is shifted by the row pitch of 494.
    EXPECT_EQ(texts[12]->y, 494 + 312);
    // The fourth has no picture: its text starts 10 below the empty frame.
    EXPECT_EQ(texts[18]->y, 581 + 146 + 10);
}

TEST(PrintLayout, LowTextShrinksAndMovesUp) {
    // A very low page puts the text start (H/2 + 20) at or below 0.8 H.
    PrintPageInput in;
    in.frameCount = 10;
    in.pictures = {Sample(0)};
    // With H = 60, H/2 + 20 = 50 is above 0.8 × 60 = 48, so the shrinking path is taken.
    const PrintPageLayout page = LayoutPaperPage(in, 1000, 60, 9);
    const auto texts = Of(page, PrintItemKind::Text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0]->Em(), 10);
    EXPECT_LT(texts[0]->y, 50);   // it would start at H/2 + 20 = 50
    EXPECT_EQ(texts[0]->x, 30 / 6);
}

TEST(PrintLayout, TextUnitsCountCharacters) {
    // Counts characters, not bytes: three ASCII, four kanji, and the two-byte UTF-8 ° as one.
    EXPECT_EQ(PrintTextUnits("1/9"), 3);
    EXPECT_EQ(PrintTextUnits("撮影日時"), 4);
    EXPECT_EQ(PrintTextUnits("°"), 1);
}

} // namespace
} // namespace corvid
