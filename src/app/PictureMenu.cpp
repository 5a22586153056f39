/*
 * Lists the picture menu's items from a snapshot of the view state; command texts come from the
 * command table, while greying and check marks follow the view flags, zoom and model.
 */
#include "app/PictureMenu.h"

#include "app/CommandTable.h"
#include "playback/SphereCamera.h"

namespace corvid {

namespace {

std::string Text(int id)
{
    // Every id passed here must be in the command table, since FindCommand's result is used
    // directly.
    return FindCommand(id)->text;
}

} // namespace

std::vector<PictureMenuItem> PictureMenuItems(const PictureMenuState& s)
{
    std::vector<PictureMenuItem> items;
    items.push_back({kPictureStatus, s.mirrored ? "画像状態：反転" : "画像状態：正転", false, false, true});
    items.push_back({kPictureSeparator, ""});
    // 501 is enabled while any of the low eight view-state bits is set.
    items.push_back({501, Text(501), (s.viewFlags & 0xFF) != 0});
    items.push_back({kPictureSeparator, ""});
    items.push_back({505, Text(505)});
    items.push_back({506, Text(506)});
    items.push_back({507, Text(507)});
    items.push_back({kPictureSeparator, ""});
    // At the narrowest view only widening is offered, at the widest only narrowing.
    const bool narrowest = s.zoom <= kMinZoom;
    items.push_back({508, Text(508), !narrowest});
    items.push_back({509, Text(509), narrowest || s.zoom < kMaxZoom});
    if (s.secondModel) {
        items.push_back({kPictureSeparator, ""});
        items.push_back({512, Text(512), true, s.night});
    }
    return items;
}

} // namespace corvid
