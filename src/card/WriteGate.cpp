/*
 * Gates every card write: CheckWriteSafety must allow the path before the device is opened for
 * writing, and each failure becomes a verdict plus a message to show.
 */
#include "card/WriteGate.h"

#include "platform/DeviceDoor.h"

namespace corvid {

CardWriteGate OpenCardForWrite(CCardDevice& device, const std::string& path, const SystemRoots& roots) {
    CardWriteGate gate;
    const WriteSafetyResult safety = CheckWriteSafety(path, roots);
    if (!safety.Allowed()) {
        gate.verdict = CardWriteVerdict::Refused;
        gate.message = safety.message;
        return gate;
    }
    device.isDrive = true;
    if (!device.OpenForWrite(path)) {
        // OpenForWrite reports write protection by setting DiskSize to kDiskSizeWriteProtected.
        // Any other failure names the path and, when an errno was recorded, its text.
        if (device.DiskSize == kDiskSizeWriteProtected) {
            gate.verdict = CardWriteVerdict::WriteProtected;
            gate.message = kCardWriteProtectedText;
        } else {
            gate.verdict = CardWriteVerdict::OpenFailed;
            const int err = device.LastError();
            gate.message = path + ": cannot open the card source for writing" +
                           (err != 0 ? " (" + CardAccessFailureText(err) + ")" : std::string());
        }
        return gate;
    }
    gate.verdict = CardWriteVerdict::Open;
    return gate;
}

} // namespace corvid
