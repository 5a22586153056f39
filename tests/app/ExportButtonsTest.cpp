// The export buttons are greyed exactly when their menu items are: a still or movie
// (and a printout) needs a loaded continuous or event recording, the log conversion a history
// recording, the backup an open card.
#include "app/MainViewModel.h"

#include <gtest/gtest.h>

namespace corvid {
namespace {

TEST(ExportButtonsTest, ButtonsFollowWhatEachExportNeeds)
{
    const struct {
        bool open, card, loaded;
        uint8_t kind;
        bool still, movie, backup, log;
    } cases[] = {
        {false, false, false, 0, false, false, false, false},
        {true, true, false, 0, false, false, true, false},
        {true, false, false, 0, false, false, false, false},   // a backup folder
        {true, true, true, kKindContinuous, true, true, true, false},
        {true, true, true, kKindEvent, true, true, true, false},
        {true, false, true, kKindEvent, true, true, false, false},
        {true, true, true, kKindHistory, false, false, true, true},
    };
    for (const auto& c : cases) {
        CMainViewModel m;
        m.state.sourceOpen = c.open;
        m.state.sourceIsCard = c.card;
        m.state.recordingLoaded = c.loaded;
        m.state.recordingKind = c.kind;
        EXPECT_EQ(m.ToolEnabled(8002), c.still) << int(c.kind);
        EXPECT_EQ(m.ToolEnabled(8004), c.movie) << int(c.kind);
        EXPECT_EQ(m.ToolEnabled(8003), c.still) << int(c.kind);
        EXPECT_EQ(MenuItemRule(305, m.state).enabled, c.still);
        EXPECT_EQ(m.ToolEnabled(8005), c.backup) << int(c.kind);
        EXPECT_EQ(m.ToolEnabled(8006), c.log) << int(c.kind);
        // The menu items say the same.
        EXPECT_EQ(MenuItemRule(373, m.state).enabled, c.still);
        EXPECT_EQ(MenuItemRule(375, m.state).enabled, c.backup);
    }
}

} // namespace
} // namespace corvid
