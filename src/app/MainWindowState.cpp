#include "app/MainWindowState.h"

namespace corvid {

MenuItemState MenuItemRule(int item, const MainWindowState& s)
{
    MenuItemState r;
    const bool loaded = s.recordingLoaded;
    switch (item) {
    // 200 ファイル
    case kPopupLoad:
        r.enabled = s.sourceOpen && !loaded;
        break;
    case 301:
        r.enabled = s.hasEvent;
        break;
    case 302:
        r.enabled = s.hasContinuous;
        break;
    case 303:
        r.enabled = s.hasHistory;
        break;
    case 304:
        r.enabled = loaded;
        break;
    case 305:
        r.enabled = loaded && s.recordingKind != 4;
        break;
    // 201 表示
    case kPopupGraphScale:
        r.enabled = loaded;
        break;
    case 330:
    case 331:
    case 332:
    case 333:
        r.checked = s.graphScale == item - 329;
        break;
    // 202 再生
    case 350:
    case 351:
    case 352:
    case 353:
    case 354:
    case 355:
    case 356:
        r.enabled = loaded;
        break;
    case 360:
    case 361:
    case 362:
        r.enabled = !(loaded && !s.recordingHasSound);
        break;
    // 203 ツール
    case 370:
        r.enabled = s.model != kModelNone;
        break;
    case 372:
    case 373:
        r.enabled = loaded && (s.recordingKind == 1 || s.recordingKind == 2);
        break;
    case 374:
        r.enabled = loaded && s.recordingKind == 4;
        break;
    case 375:
        r.enabled = s.sourceOpen && s.sourceIsCard;
        break;
    case 400:
        r.checked = s.model == kModelK21;
        break;
    case 401:
        r.checked = s.model == kModelK22;
        break;
    case 382:
        r.checked = s.MapShown();
        break;
    case 383:
        r.checked = !s.MapShown();
        break;
    case kPopupMap:
        r.enabled = !loaded;
        break;
    default:
        break;
    }
    return r;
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
