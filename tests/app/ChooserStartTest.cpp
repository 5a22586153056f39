// The folder chooser starts where this user's cards are mounted, and says why a file
// that is no card image cannot be confirmed.
#include "app/SourcePick.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace corvid {
namespace {

TEST(ChooserStartTest, MediaFolderFirstThenRunMediaThenHome)
{
    const struct {
        std::set<std::string> folders;
        const char* user;
        const char* start;
    } cases[] = {
        {{"/media/ann", "/run/media/ann"}, "ann", "/media/ann"},
        {{"/run/media/ann"}, "ann", "/run/media/ann"},
        {{}, "ann", "/home/ann"},
        {{"/media/"}, "", "/home/ann"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooserStartFolder(c.user, "/home/ann",
                                     [&](const std::string& p) { return c.folders.count(p) > 0; }),
                  c.start);
}

TEST(ChooserStartTest, AFileThatIsNoCardImageIsRefusedWithAReason)
{
    namespace fs = std::filesystem;
    const fs::path file = fs::path(testing::TempDir()) / ("corvid-not-a-card-" + std::to_string(::getpid()) + ".jpg");
    std::ofstream(file) << "a small picture, not a card";
    std::string message;
    // The real probe: a file of a few bytes is far below a card's size.
    EXPECT_FALSE(ChoiceConfirmable(file.string(), [](const std::string& p) { return ProbeCard(p); }, {}, &message));
    EXPECT_EQ(message, std::string(kNotACardImage) + "\n" + file.string());
    // A folder needs no reason.
    message.clear();
    EXPECT_TRUE(ChoiceConfirmable(testing::TempDir(), [](const std::string& p) { return ProbeCard(p); }, {}, &message));
    EXPECT_EQ(message, "");
    fs::remove(file);
}

} // namespace
} // namespace corvid
