// The export dialogs' start checks without a window: the one set of name rules, the
// movie dialog's defaults and checks, the log dialog's checks, in their order.
#include "jobs/ExportTarget.h"
#include "jobs/KmlStart.h"
#include "jobs/MovieStart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Logs each message in the order it is shown. Ask adds a "? " prefix and returns the canned
// answer, so tests can check both which messages appear and the order the checks ran in.
struct Recorded : IUserPrompt {
    bool answer = true;
    std::vector<std::string> said;   // "caption: text", questions marked "?"
    bool Ask(const std::string& c, const std::string& t, bool) override
    {
        said.push_back("? " + c + ": " + t);
        return answer;
    }
    void Tell(const std::string& c, const std::string& t) override { said.push_back(c + ": " + t); }
};

class ExportStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each process gets its own folder under the test temp folder, removed in TearDown.
        dir = fs::path(testing::TempDir()) / ("corvid-export-start-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Folder, separator, name and extra together may take 254 characters. For a 40-character dir, a
// name of 254 − 40 − 1 − 16 = 197 passes and 198 is too long. An empty name counts as a
// bad-character case.
TEST_F(ExportStartTest, OneSetOfNameRules)
{
    const struct {
        std::string folder, name;
        size_t extra;
        const char* problem;
    } cases[] = {
        {dir.string(), "movie", 16, ""},
        {(dir / "none").string(), "movie", 16, "指定したフォルダが存在していません。"},
        {dir.string(), "a*b", 16, "ファイル名に利用できない文字が含まれています。"},
        {dir.string(), "a/b", 16, "ファイル名に利用できない文字が含まれています。"},
        {dir.string(), "a\\b", 16, "ファイル名に利用できない文字が含まれています。"},
        {dir.string(), "", 16, "ファイル名に利用できない文字が含まれています。"},
        {dir.string(), std::string(254 - dir.string().size() - 1 - 16, 'a'), 16, ""},
        {dir.string(), std::string(254 - dir.string().size() - 1 - 16 + 1, 'a'), 16, "ファイル名が長すぎます。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportTargetProblem(c.folder, c.name, c.extra), c.problem) << c.name;
    // A folder may hold separators but not wildcards.
    EXPECT_EQ(ExportFolderCharsProblem("/a/b c"), "");
    EXPECT_EQ(ExportFolderCharsProblem("/a/b?"), kExportBadCharacter);
}

TEST_F(ExportStartTest, MovieDefaultsFollowTheFirstAndLastFrame)
{
    // Cases: ordinary order, a last frame on the next calendar day (datesDiffer), a clock that ran
    // backwards with or without a fix at the first frame, and all frames in one second, which
    // forces the whole recording.
    const TimeValue a = MakeValidTime(2024, 5, 1, 10, 0, 0), b = MakeValidTime(2024, 5, 1, 10, 5, 0),
                    nextDay = MakeValidTime(2024, 5, 2, 0, 0, 1);
    const struct {
        TimeValue first;
        bool firstFix;
        TimeValue last;
        bool lastFix;
        bool whole, startDisabled, datesDiffer;
    } cases[] = {
        {a, true, b, true, false, false, false},
        {a, true, nextDay, true, false, false, true},
        {b, false, a, true, true, false, false},   // the clock jumped back, a fix only at the end
        {b, true, a, true, false, true, false},    // no section can be chosen
        {a, true, a, true, true, false, false},    // every frame in one second
    };
    for (const auto& c : cases) {
        const MovieDialogDefaults d = PlanMovieDialog(c.first, c.firstFix, c.last, c.lastFix);
        EXPECT_EQ(d.wholeRecording, c.whole);
        EXPECT_EQ(d.startDisabled, c.startDisabled);
        EXPECT_EQ(d.datesDiffer, c.datesDiffer);
    }
}

TEST_F(ExportStartTest, MovieChecksRunInTheirOrder)
{
    const TimeValue a = MakeValidTime(2024, 5, 1, 10, 0, 0), b = MakeValidTime(2024, 5, 1, 10, 5, 0);
    // This existing file makes the name "taken" collide, so the exists question is asked and
    // answering no refuses the start.
    std::ofstream(dir / "taken_001.avi") << "x";
    const struct {
        std::string name;
        TimeValue start, end;
        bool whole, answer, allowed;
        std::vector<std::string> said;
    } cases[] = {
        {"movie", a, b, false, true, true, {"? 動画変換: " + std::string(kMovieLongQuestion)}},
        {"movie", b, a, false, true, false, {"動画変換: " + std::string(kMovieSectionOrder)}},
        {"movie", b, a, true, true, true,
         {"? 動画変換: " + std::string(kMovieWholeQuestion), "? 動画変換: " + std::string(kMovieLongQuestion)}},
        {"taken", a, b, false, false, false, {"? 動画変換: " + std::string(kExportFileExists)}},
        {"bad|name", a, b, false, true, false, {"エラー: " + std::string(kExportBadCharacter)}},
    };
    for (const auto& c : cases) {
        Recorded prompt;
        prompt.answer = c.answer;
        // Reversed times are refused outright unless the whole recording is chosen; then the whole
        // question comes before the length question. A bad character is reported as an error
        // without any question.
        EXPECT_EQ(MovieStartAllowed({dir.string(), c.name, c.start, c.end, c.whole}, prompt), c.allowed) << c.name;
        EXPECT_EQ(prompt.said, c.said) << c.name;
    }
}

TEST_F(ExportStartTest, LogChecksRunInTheirOrder)
{
    std::ofstream(dir / "taken.kml") << "x";
    const struct {
        std::string folder, name;
        int density, width, transparency;
        bool answer, allowed;
        std::vector<std::string> said;
    } cases[] = {
        {dir.string(), "track", 31, 11, 255, true, true, {}},
        {dir.string(), "track", 32, 5, 100, true, false, {"エラー: " + std::string(kExportBadNumber)}},
        {dir.string(), "track", 10, 5, -1, true, false, {"エラー: " + std::string(kExportBadNumber)}},
        {(dir / "none").string(), "track", 10, 5, 100, true, false, {"エラー: " + std::string(kExportFolderMissing)}},
        {dir.string(), "taken", 10, 5, 100, false, false, {"? ログデータ変換: " + std::string(kExportFileExists)}},
        {dir.string(), "t<k", 10, 5, 100, true, false, {"エラー: " + std::string(kExportBadCharacter)}},
    };
    for (const auto& c : cases) {
        Recorded prompt;
        prompt.answer = c.answer;
        EXPECT_EQ(KmlStartAllowed({c.folder, c.name, c.density, c.width, c.transparency}, prompt), c.allowed) << c.name;
        EXPECT_EQ(prompt.said, c.said) << c.name;
    }
    // One separator is placed between folder and name whether or not the folder ends with a slash.
    EXPECT_EQ(KmlPath("/a", "b"), "/a/b.kml");
    EXPECT_EQ(KmlPath("/a/", "b"), "/a/b.kml");
}

} // namespace
} // namespace corvid
