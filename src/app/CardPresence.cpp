#include "app/CardPresence.h"

namespace corvid {

bool CardStillPresent(const std::string& path, const CardSourceResolver& resolver)
{
    return !path.empty() && resolver.Resolve(path).ok;
}

} // namespace corvid
