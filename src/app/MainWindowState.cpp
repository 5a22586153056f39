/*
 * Derives menu item state and the window title from MainWindowState alone, using the rule
 * functions in the command table's rows.
 */
#include "app/MainWindowState.h"

#include "app/CommandTable.h"

namespace corvid {

MenuItemState MenuItemRule(int item, const MainWindowState& s)
{
    StateRule enabled = nullptr, checked = nullptr;
    // Popup entries have only an enabled rule. Any rule that is missing counts as enabled and
    // unchecked.
    if (const PopupRow* popup = FindPopup(item)) {
        enabled = popup->enabled;
    } else if (const CommandRow* row = FindCommand(item)) {
        enabled = row->enabled;
        checked = row->checked;
    }
    return {enabled ? enabled(s) : true, checked ? checked(s) : false};
}

std::string WindowTitle(uint8_t model)
{
    if (model == kModelK21)
        return "Corvid Mono[K-21]";
    if (model == kModelK22)
        return "Corvid Mono[K-22]";
    return "Corvid Mono";
}

} // namespace corvid
