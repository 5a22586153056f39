// The window on a card image whose FAT partition holds the recorder's config files
// (put there by mtools): the version dialog shows the firmware versions and the record
// settings dialog shows time.ini and selfadj.ini ticked but greyed, since an image's
// file system is never written.
#include "app/CorvidDuoDlg.h"
#include "card/FatImage.h"
#include "tools/ConfigDLG.h"
#include "tools/ToolTestUtil.h"
#include "tools/VersionDLG.h"
#include "UiTestUtil.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh window on a fresh card image built in SetUp. The tests replace the
// window's dialog hooks, so the dialogs run without a modal loop.
class ConfigFilesWindow : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = test::WindowFolders("config-files");
        window = std::make_unique<CCorvidDuoDlg>(test::WindowPaths(dir_), notice);
        window->checkInternet = test::NoInternet;
        window->InitDialog();
        window->show();
        // The scripted prompt and folder chooser are installed before the image is opened, so no
        // real dialog can appear. The settings test later reads prompt.asked to check that nothing
        // was asked.
        window->toolPrompt = &prompt;
        window->chooseFolder = [](const std::string&, std::string&) { return 2; };
        std::string err;
        // The process id in the image name keeps test processes that run side by side from sharing
        // one image file.
        img_ = test::CardWithFatFiles(R"({"model": 30})", "window-config-files-" + std::to_string(::getpid()),
                                      {{"config/", ""},
                                       {"config/version.ini", "[INFO]\nVER=DADI_AC_0102\n"},
                                       {"config/version3.ini", "[INFO]\nGPS=G2.5\n"},
                                       {"config/time.ini", "[SET]\nLOCALTIME=2031.02.03;04:05:06"},
                                       {"config/selfadj.ini", ""}},
                                      &err);
        ASSERT_FALSE(img_.empty()) << err;
        // Opening must land on this exact image. The assertion stops the test before any dialog
        // runs on some other source.
        window->OpenPath(img_);
        ASSERT_EQ(window->SourcePath(), img_);
    }
    void TearDown() override
    {
        // The window goes first, so nothing it owns still refers to the image when the file is
        // removed.
        window.reset();
        if (!img_.empty())
            fs::remove(img_);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::string img_;
    test::RecordedNotice notice;
    test::ScriptedPrompt prompt;
    std::unique_ptr<CCorvidDuoDlg> window;
};

TEST_F(ConfigFilesWindow, VersionDialogShowsTheImagesFirmware)
{
    QString firmware;
    // The hook replaces the dialog's modal run. It shows the dialog, reads its firmware text,
    // saves a screenshot and returns at once.
    window->runVersionDialog = [&](CVersionDLG& d) {
        d.show();
        firmware = d.FirmwareText();
        test::SaveScreenshot(d, QStringLiteral("version-image.png"));
        return 1;
    };
    window->OnCommand(390);
    EXPECT_EQ(firmware, QStringLiteral("DADI_R_0102\n\n\nG2.5"));
}

TEST_F(ConfigFilesWindow, SettingsDialogShowsTimeIniAndSelfAdjIniGreyed)
{
    bool ran = false;
    // Each child is looked up by its object name and checked for null inside its expectation, so a
    // missing control fails the test instead of crashing it.
    window->runConfigDialog = [&](CConfigDLG& d) {
        ran = true;
        d.show();
        test::SaveScreenshot(d, QStringLiteral("settings-image-config-files.png"));
        auto* setTime = d.findChild<QCheckBox*>(QStringLiteral("20202"));
        auto* selfAdjust = d.findChild<QCheckBox*>(QStringLiteral("20201"));
        auto* date = d.findChild<QDateEdit*>(QStringLiteral("21300"));
        auto* time = d.findChild<QTimeEdit*>(QStringLiteral("21301"));
        EXPECT_TRUE(setTime && setTime->isChecked() && !setTime->isEnabled());
        EXPECT_TRUE(selfAdjust && selfAdjust->isChecked() && !selfAdjust->isEnabled());
        EXPECT_TRUE(date && date->date() == QDate(2031, 2, 3) && !date->isEnabled());
        EXPECT_TRUE(time && time->time() == QTime(4, 5, 6) && !time->isEnabled());
        d.done(2);
        return 2;
    };
    window->OnCommand(8008);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(prompt.asked.empty()); // nothing changed: no question on leaving
}

} // namespace
} // namespace corvid
