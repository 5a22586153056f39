// A part of the main window binds the commands it runs to its own handlers, one row
// per command; the window runs a command through the table that has it.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <type_traits>
#include <vector>

namespace corvid {

template <class Owner>
struct PanelCommand {
    int id;                          // a command of the command table (CommandIds.h)
    void (*run)(Owner& owner, int id);
};

class CCommandRouter {
public:
    // Adds the rows of `owner`'s table; `owner` must outlive the router.
    template <class Owner>
    void Bind(Owner& owner, std::span<const PanelCommand<std::type_identity_t<Owner>>> table)
    {
        for (const PanelCommand<Owner>& row : table)
            Add(row.id, [&owner, run = row.run, id = row.id] { run(owner, id); });
    }
    // Runs the handler bound to `id`; false when no table has it.
    bool Run(int id) const;
    bool Handles(int id) const { return handlers_.count(id) != 0; }
    // The commands bound, in order.
    std::vector<int> Commands() const;
    // Commands that a second table tried to bind as well (the first binding stays).
    const std::vector<int>& Duplicates() const { return duplicates_; }

private:
    void Add(int id, std::function<void()> run);
    std::map<int, std::function<void()>> handlers_;
    std::vector<int> duplicates_;
};

} // namespace corvid
