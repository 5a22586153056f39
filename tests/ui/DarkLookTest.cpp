// The one dark look: message boxes and dialogs are dark, unticked check boxes stand
// out from dark panels; the open dialog confirms with Enter and says why a file is
// no card.
#include "app/DirectoryDialog.h"
#include "ui/UserNotice.h"
#include "UiTestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Weights red, green and blue by 299, 587 and 114 per thousand, giving a value from 0 to 255. A
// grey such as rgb(61,61,61) gives exactly 61.
int Luminance(QRgb p)
{
    return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000;
}

TEST(DarkLookTest, MessageBoxIsDarkWithLightText)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("エラー"), QStringLiteral("指定したフォルダが存在していません。"),
                    QMessageBox::Ok);
    box.show();
    // processEvents lets the box lay out and apply its style before it is grabbed.
    QApplication::processEvents();
    const QImage shot = box.grab().toImage();
    box.grab().save(QStringLiteral("/work/shots/exports/message-box.png"));
    test::SaveScreenshot(box, QStringLiteral("message-box.png"));
    // Each pixel counts as dark below 80 or light above 180, and pixels in between count as
    // neither. The box passes when more than three quarters of its pixels are dark.
    int dark = 0, light = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const int l = Luminance(shot.pixel(x, y));
            dark += l < 80;
            light += l > 180;
        }
    EXPECT_GT(dark, shot.width() * shot.height() * 3 / 4);
    EXPECT_GT(light, 30); // the text
}

TEST(DarkLookTest, UntickedCheckBoxStandsOutOnADarkPanel)
{
    QWidget panel;
    panel.setStyleSheet(QStringLiteral("background: rgb(61,61,61);"));
    panel.resize(200, 40);
    QCheckBox box(QStringLiteral("全てバックアップ"), &panel);
    box.move(10, 10);
    panel.show();
    QApplication::processEvents();
    const QImage shot = panel.grab().toImage();
    // The indicator sits left of the text: its frame must differ clearly from the panel.
    int strongest = 0;
    // Scans the 20 columns from the box's left edge over its full height and keeps the largest
    // luminance difference from the panel's 61. A difference over 80 means some indicator pixel is
    // far from the background.
    for (int y = 10; y < 10 + box.height(); ++y)
        for (int x = 10; x < 30; ++x)
            strongest = std::max(strongest, std::abs(Luminance(shot.pixel(x, y)) - 61));
    EXPECT_GT(strongest, 80);
}

TEST(DarkLookTest, OpenDialogConfirmsWithEnterAndSaysWhyAFileIsNoCard)
{
    const fs::path dir = fs::path(testing::TempDir()) / ("corvid-dark-open-" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "photo.jpg") << "not a card";
    test::RecordedNotice notice;
    CDirectoryDialog dialog(QStringLiteral("SDカードまたは、バックアップフォルダを選択してください"), notice);
    // A file that is not a card image leaves OK disabled and tells the user why at once, in
    // exactly one notice.
    dialog.SelectPath(QString::fromStdString((dir / "photo.jpg").string()));
    EXPECT_FALSE(dialog.OkEnabled());
    ASSERT_EQ(notice.shown.size(), 1u);
    const QString told = notice.Joined()[0];
    EXPECT_TRUE(told.startsWith(QStringLiteral("エラー: 選択されたファイルはSDカードのイメージではありません。")))
        << told.toStdString();

    int result = 0;
    // A zero-delay timer fires once DoModal's event loop is running, so the typing and the Enter
    // key happen inside the modal dialog.
    QTimer::singleShot(0, &dialog, [&] {
        auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("path"));
        path->setText(QString::fromStdString((dir / "folder").string()));
        path->setFocus();
        test::SaveScreenshot(dialog, QStringLiteral("open-dialog.png"));
        dialog.grab().save(QStringLiteral("/work/shots/exports/open-dialog.png"));
        QTest::keyClick(path, Qt::Key_Return);
    });
    // If Enter does not close the dialog, this timer rejects it after five seconds, so the test
    // fails instead of hanging.
    QTimer::singleShot(5000, &dialog, [&] { dialog.reject(); });
    result = dialog.DoModal();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.ChosenPath(), (dir / "folder").string());
    fs::remove_all(dir);
}

} // namespace
} // namespace corvid
