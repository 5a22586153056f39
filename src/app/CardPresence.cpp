/*
 * Checks whether a card path still resolves, and remembers a resolved card's path and, for a disk,
 * its /dev node to match removal events against.
 */
#include "app/CardPresence.h"

namespace corvid {

bool CardStillPresent(const std::string& path, const CardSourceResolver& resolver)
{
    return !path.empty() && resolver.Resolve(path).ok;
}

void CCardPresence::Watch(const std::string& path, const CardSourceResolver& resolver)
{
    Clear();
    const CardSourceResult resolved = path.empty() ? CardSourceResult{} : resolver.Resolve(path);
    if (!resolved.ok)
        return;
    path_ = path;
    if (resolved.source.kind == CardSourceKind::Disk)
        diskDevice_ = "/dev/" + resolved.source.diskName;
}

bool CCardPresence::IsRemoval(const DeviceEvent& event) const
{
    // An image file or a failed resolve leaves the node empty, so no event matches it.
    return event.kind == DeviceEvent::Removed && !diskDevice_.empty() && event.device == diskDevice_;
}

} // namespace corvid
