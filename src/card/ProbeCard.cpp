#include "card/ProbeCard.h"

#include <cerrno>
#include <cstdio>

#include "card/CardMedium.h"
#include "platform/DeviceDoor.h"
#include "card/FileBlockDevice.h"

namespace corvid {

std::string ProbeFailureMessage(int point, int err) {
    char code[32];
    std::snprintf(code, sizeof code, "(%d:%x)\n", point, static_cast<unsigned>(err));
    return std::string("このSDカードの記録データを読み込むことができません。\n"
                       "実行ユーザの権限などを確認してください。") +
           code;
}

ProbeResult ProbeCard(const std::string& path, const CardSourceResolver& resolver) {
    ProbeResult result;
    // Points 1 and 2: the pick must lead to exactly one disk (or be an image file).
    CardSourceResult res = resolver.Resolve(path);
    if (!res.ok) {
        result.message = ProbeFailureMessage(res.failurePoint, res.error);
        return result;
    }
    // Point 3: the disk itself. Only its size is needed, so reading access is enough.
    FileOpenResult open = OpenCardMedium(res.source.devicePath, FileAccess::ReadOnly);
    if (!open.device) {
        if (open.sizeQueryFailed) return result; // opened, but no size to be had: no message
        result.message = ProbeFailureMessage(3, open.error);
        // A disk that this user may not open: say what would let them.
        if (open.error == EACCES || open.error == EPERM) result.message += std::string(kCardAccessAdvice) + "\n";
        return result;
    }
    result.diskSize = open.device->SizeBytes();
    result.code = result.diskSize >= kMinimumCardBytes ? kProbeUsable : kProbeTooSmall;
    return result;
}

} // namespace corvid
