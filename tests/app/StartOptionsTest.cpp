// The viewer's command line: which words make a start and which are refused.
#include "app/StartOptions.h"
#include "playback/ViewerSessionFrames.h"

#include <gtest/gtest.h>

namespace corvid {
namespace {

// Each argument list goes through ParseStartOptions. Accepted lines are compared field by field,
// and refused ones only need an error text. No arguments, or a path alone, give the defaults. The
// cases refuse an unknown list name, --list without --index, a negative index, --play with no
// list, a list without a leading path, and an index too large for 32 bits.
TEST(StartOptionsTest, ParsesTheViewerCommandLine)
{
    const struct {
        std::vector<std::string> args;
        bool ok;
        uint8_t kind;
        uint32_t index, frame;
        bool play;
        std::string stats;
    } cases[] = {
        {{}, true, 0, 0, 0, false, ""},
        {{"card.img"}, true, 0, 0, 0, false, ""},
        {{"card.img", "--list", "event", "--index", "2"}, true, kKindEvent, 2, 0, false, ""},
        {{"card.img", "--list", "continuous", "--index", "0", "--frame", "17", "--play", "--stats", "s.json"},
         true, kKindContinuous, 0, 17, true, "s.json"},
        {{"card.img", "--list", "history", "--index", "1", "--frame", "3"}, true, kKindHistory, 1, 3, false, ""},
        {{"card.img", "--list", "parked", "--index", "0"}, false, 0, 0, 0, false, ""},
        {{"card.img", "--list", "event"}, false, 0, 0, 0, false, ""},
        {{"card.img", "--index", "-1", "--list", "event"}, false, 0, 0, 0, false, ""},
        {{"card.img", "--play"}, false, 0, 0, 0, false, ""},
        {{"--list", "event", "--index", "0"}, false, 0, 0, 0, false, ""},
        {{"card.img", "--index", "99999999999", "--list", "event"}, false, 0, 0, 0, false, ""},
    };
    for (const auto& c : cases) {
        StartOptions o;
        std::string error;
        const bool ok = ParseStartOptions(c.args, o, error);
        // The last word of the line, or "(none)", labels a failing case in the output.
        const std::string name = c.args.empty() ? "(none)" : c.args.back();
        ASSERT_EQ(ok, c.ok) << name << ": " << error;
        // For refused lines the remaining expected fields in the table are placeholders and are
        // not compared.
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(o.kind, c.kind) << name;
        EXPECT_EQ(o.index, c.index) << name;
        EXPECT_EQ(o.frame, c.frame) << name;
        EXPECT_EQ(o.play, c.play) << name;
        EXPECT_EQ(o.statsPath, c.stats) << name;
    }
}

} // namespace
} // namespace corvid
