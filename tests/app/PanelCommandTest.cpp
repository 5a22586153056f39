// The window's command routing: each part's table binds commands to its handlers; a
// command runs the handler of the one table that has it, with its own number.
#include "app/PanelCommand.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvid {
namespace {

struct Recorder {
    std::vector<int> ran;
    std::vector<int> stepped;
};

TEST(PanelCommandTest, EachCommandRunsItsTablesHandler)
{
    Recorder lists, graph;
    static constexpr PanelCommand<Recorder> kLists[] = {
        {1020, [](Recorder& r, int id) { r.ran.push_back(id); }},
        {1021, [](Recorder& r, int id) { r.ran.push_back(id); }},
    };
    static constexpr PanelCommand<Recorder> kGraph[] = {
        {5020, [](Recorder& r, int id) { r.stepped.push_back(id); }},
        // Bound by the lists already: the first binding stays.
        {1021, [](Recorder& r, int id) { r.stepped.push_back(-id); }},
    };
    CCommandRouter router;
    router.Bind(lists, kLists);
    router.Bind(graph, kGraph);

    EXPECT_TRUE(router.Run(1021));
    EXPECT_TRUE(router.Run(5020));
    EXPECT_TRUE(router.Run(1020));
    EXPECT_FALSE(router.Run(300));
    EXPECT_EQ(lists.ran, (std::vector<int>{1021, 1020}));
    EXPECT_EQ(graph.stepped, (std::vector<int>{5020}));
    EXPECT_EQ(router.Duplicates(), (std::vector<int>{1021}));
    EXPECT_EQ(router.Commands(), (std::vector<int>{1020, 1021, 5020}));
    EXPECT_TRUE(router.Handles(5020));
    EXPECT_FALSE(router.Handles(300));
}

} // namespace
} // namespace corvid
