// Helpers of the desktop viewer's tests.
#pragma once

#include "app/CorvidDuoDlg.h"
#include "ui/UserNotice.h"
#include "cli/CliRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvid::test {

// The internet check of a window in a test that is not about the map: no connection,
// at once. The window's own check would look up the public host, and there is no
// network here; a lookup still running when the test program ends would outlive it.
inline bool NoInternet(const InternetCheckConfig&) { return false; }

// Keeps the event loop running until `done` holds or `ms` milliseconds have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Saves a picture of the widget in the build folder and returns its path.
inline QString SaveScreenshot(QWidget& widget, const QString& name)
{
    const QString path = QStringLiteral(CORVID_UI_OUTPUT_DIR) + "/" + name;
    widget.grab().save(path, "PNG");
    return path;
}

// Keeps what the window would have told the user instead of showing message boxes.
struct RecordedNotice : IUserNotice {
    void Show(const QString& caption, const QString& text, bool) override { shown.push_back({caption, text}); }
    // The notices as "caption: text".
    std::vector<QString> Joined() const
    {
        std::vector<QString> joined;
        for (const auto& [caption, text] : shown)
            joined.push_back(caption + ": " + text);
        return joined;
    }
    std::vector<std::pair<QString, QString>> shown; // {caption, text}
};

// A card written from a test's scenario once for its suite (SetUpTestSuite) and
// removed when the suite ends (TearDownTestSuite).
class SuiteCard {
public:
    void Build(const std::string& scenario, const std::string& name)
    {
        std::string error;
        path_ = BuildCard(scenario, name, &error);
        ASSERT_FALSE(path_.empty()) << error;
    }
    void Remove()
    {
        if (!path_.empty())
            std::filesystem::remove(path_);
        path_.clear();
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string String() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// A fresh temporary folder "corvid-ui-<tag>-<pid>" for one test, with the window's
// "config" and "docs" folders in it.
inline std::filesystem::path WindowFolders(const std::string& tag)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("corvid-ui-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "docs");
    return dir;
}

// The window's settings and documents folders inside a folder of WindowFolders.
inline CCorvidDuoDlg::Paths WindowPaths(const std::filesystem::path& dir)
{
    return {(dir / "config").string(), (dir / "docs").string()};
}

} // namespace corvid::test
