// The command line as a tool of its own: every command's help, the language of the
// messages chosen by the locale, errors that name their path, the manual page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/Messages.h"

namespace fs = std::filesystem;
using corvid::test::CommandResult;
using corvid::test::RunCommand;

namespace {

// The commands the tool dispatches.
const std::vector<std::string> kCommands = {"info",   "list",     "frame",  "movie",       "kml",      "still",
                                            "backup", "settings", "format", "delete-data", "password", "version-info",
                                            "samples"};

// The path is quoted for the shell; no locale is set, so the language follows the environment the
// tests run in.
std::string Tool() { return std::string("'") + CORVID_CLI + "'"; }

TEST(CommandHelp, OverviewListsEveryCommand) {
    const CommandResult r = RunCommand(Tool() + " --help");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& c : kCommands)
        EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  " + c + " +[a-z]"))) << c << "\n" << r.out;
}

TEST(CommandHelp, EveryCommandAnswersHelpWithItsUsageAndTheIndexBase) {
    for (const std::string& c : kCommands) {
        for (const char* flag : {"--help", "-h"}) {
            const CommandResult r = RunCommand(Tool() + " " + c + " " + flag);
            EXPECT_EQ(r.status, 0) << c << " " << flag << ": " << r.err;
            // rfind with position 0 only matches at the start, so the output must begin with the
            // command's usage line.
            EXPECT_EQ(r.out.rfind("usage: corvid " + c + " ", 0), 0u) << c << "\n" << r.out;
            EXPECT_TRUE(r.err.empty()) << c << ": " << r.err;
            // Says how indexes count: from zero, from one, or that it takes none.
            EXPECT_TRUE(std::regex_search(r.out, std::regex("counts? from (zero|one)|[Tt]akes no index")))
                << c << "\n" << r.out;
        }
    }
}

TEST(CommandHelp, HelpAfterOtherArgumentsStillHelps) {
    // The path does not exist, so status 0 shows --help is honoured before the arguments are acted
    // on.
    const CommandResult r = RunCommand(Tool() + " movie /nonexistent --list continuous --help");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: corvid movie ", 0), 0u) << r.out;
}

TEST(CommandHelp, WrongCommandLineShowsTheUsageOnStderrWithStatus2) {
    for (const std::string& c : kCommands) {
        // An unknown option is an argument error: status 2 with the command's usage on stderr.
        const CommandResult r = RunCommand(Tool() + " " + c + " --no-such-option");
        EXPECT_EQ(r.status, 2) << c << ": " << r.out << r.err;
        EXPECT_NE(r.err.find("usage: corvid " + c + " "), std::string::npos) << c << ": " << r.err;
    }
}

TEST(CommandHelp, UnknownCommandIsNamed) {
    // LANG=C selects English so the message text can be matched.
    const CommandResult r = RunCommand("LANG=C " + Tool() + " frobnicate");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown command 'frobnicate'"), std::string::npos) << r.err;
}

TEST(MessageLanguage, LocaleVariablesChooseTheLanguage) {
    struct Case {
        const char* env;
        bool japanese;
    };
    const std::string path = "/nonexistent/corvid-no-card";
    // The first of LC_ALL, LC_MESSAGES and LANG that is set decides, and only its language part
    // counts: LC_ALL=C beats Japanese in the others, and ja_JP.eucJP is still Japanese.
    for (const Case& c : {Case{"env -u LC_ALL -u LC_MESSAGES -u LANG", false},
                          Case{"env -u LC_ALL -u LC_MESSAGES LANG=C", false},
                          Case{"env -u LC_ALL -u LC_MESSAGES LANG=en_GB.UTF-8", false},
                          Case{"env -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8", true},
                          Case{"env -u LC_ALL LC_MESSAGES=ja_JP.UTF-8 LANG=C", true},
                          Case{"env LC_ALL=C LC_MESSAGES=ja_JP.UTF-8 LANG=ja_JP.UTF-8", false},
                          Case{"env LC_ALL=ja_JP.eucJP LANG=C", true}}) {
        // list on a missing path fails with status 1 and a message that names the path, in the
        // chosen language.
        const CommandResult r = RunCommand(std::string(c.env) + " " + Tool() + " list " + path);
        EXPECT_EQ(r.status, 1) << c.env;
        const std::string expected = c.japanese ? "有効なドライブまたはフォルダではありません。" : "Not a valid drive or folder.";
        EXPECT_NE(r.err.find(expected), std::string::npos) << c.env << ": " << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << c.env << ": " << r.err;
    }
}

TEST(MessageLanguage, ErrorsNameThePathTheyAreAbout) {
    struct Case {
        std::string args;
        std::string path;
        std::string english;
    };
    const std::string card = "/nonexistent/card.img";
    const std::string dir = "/nonexistent/out-folder";
    // The movie case reads from the temporary folder, which exists, so the path in its error is
    // the missing output folder.
    const std::vector<Case> cases = {
        {"info " + card, card, "cannot open the card source"},
        {"list " + card, card, "Not a valid drive or folder."},
        {"frame " + card + " --list continuous --index 0 --frame 0", card, "could not be read"},
        {"movie " + fs::temp_directory_path().string() + " --list continuous --index 0 --out " + dir + " --name x", dir,
         "The folder does not exist."},
        {"settings " + card, card, "cannot open the card source"},
    };
    for (const Case& c : cases) {
        // LC_ALL=C forces English; stdin from /dev/null means no prompt can wait for input.
        const CommandResult r = RunCommand("LANG=C LC_ALL=C " + Tool() + " " + c.args + " </dev/null");
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.path), std::string::npos) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.english), std::string::npos) << c.args << ": " << r.err;
    }
}

// Both sides of every message pair take the same conversions in the same order, so a
// format string may be looked up in either language.
TEST(MessageTable, BothLanguagesTakeTheSameConversions) {
    // Matches a printf conversion: flags, width and precision, an optional l, ll or z, then the
    // letter; for example %-5zu, or %% itself.
    const std::regex conversion("%[-+ #0-9.]*(l|ll|z)?[a-zA-Z%]");
    auto conversions = [&](const char* text) {
        std::vector<std::string> out;
        const std::string s(text);
        for (auto it = std::sregex_iterator(s.begin(), s.end(), conversion); it != std::sregex_iterator(); ++it)
            out.push_back(it->str());
        return out;
    };
    size_t count = 0;
    // The table comes back as a pointer, with its length written into count.
    const corvid::cli::MessagePair* table = corvid::cli::MessageTable(count);
    ASSERT_GT(count, 10u);
    // The sequences are compared whole, so the same conversions in a different order also fail.
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(conversions(table[i].ja), conversions(table[i].en)) << table[i].en;
}

TEST(MessageTable, LanguageFromLocaleFollowsThePosixOrder) {
    using corvid::cli::LanguageFromLocale;
    using corvid::cli::MessageLanguage;
    EXPECT_EQ(LanguageFromLocale(nullptr, nullptr, nullptr), MessageLanguage::English);
    // Empty strings count as unset, so the third argument decides here.
    EXPECT_EQ(LanguageFromLocale("", "", "ja_JP.UTF-8"), MessageLanguage::Japanese);
    // A set first argument wins over the others, even a C locale.
    EXPECT_EQ(LanguageFromLocale("C.UTF-8", "", "ja_JP.UTF-8"), MessageLanguage::English);
    EXPECT_EQ(LanguageFromLocale(nullptr, "ja", "C"), MessageLanguage::Japanese);
    // jv_ID starts with j but is not Japanese: the language code must match as a whole.
    EXPECT_EQ(LanguageFromLocale(nullptr, nullptr, "jv_ID"), MessageLanguage::English);
}

// The manual page is written from the help texts: every command's usage line is in it.
TEST(ManualPage, HoldsEveryCommandsUsage) {
    // The process id keeps the page's name apart from other runs.
    const fs::path page = fs::temp_directory_path() / ("corvid-man-" + std::to_string(::getpid()) + ".1");
    const CommandResult made = RunCommand(std::string("'") + CORVID_SOURCE_DIR + "/scripts/make-manpage.sh' " + Tool() +
                                          " '" + page.string() + "' 0");
    ASSERT_EQ(made.status, 0) << made.err;
    // A wide MANWIDTH keeps each usage line on one rendered line so it can be found whole.
    const CommandResult shown = RunCommand("MANWIDTH=200 man -l '" + page.string() + "'");
    // Removed before any check so a failing test leaves no file behind.
    fs::remove(page);
    // Skipped only when man fails with no output, as where it cannot render pages.
    if (shown.status != 0 && shown.out.empty()) GTEST_SKIP() << "man cannot render pages here: " << shown.err;
    for (const std::string& c : kCommands) {
        const CommandResult help = RunCommand(Tool() + " " + c + " --help");
        // The usage line is the first line of the command's help.
        const std::string usage = help.out.substr(0, help.out.find('\n'));
        EXPECT_NE(shown.out.find(usage), std::string::npos) << usage;
    }
}

} // namespace
