/*
 * Maps command ids to handlers in an ordered map: Bind feeds table rows through Add, and Run and
 * Handles look an id up.
 */
#include "app/PanelCommand.h"

namespace corvid {

bool CCommandRouter::Run(int id) const
{
    auto it = handlers_.find(id);
    if (it == handlers_.end())
        return false;
    it->second();
    return true;
}

std::vector<int> CCommandRouter::Commands() const
{
    std::vector<int> ids;
    for (const auto& entry : handlers_)
        ids.push_back(entry.first);
    return ids;
}

void CCommandRouter::Add(int id, std::function<void()> run)
{
    // emplace keeps the handler already bound to the id; the repeat is only recorded.
    if (!handlers_.emplace(id, std::move(run)).second)
        duplicates_.push_back(id);
}

} // namespace corvid
