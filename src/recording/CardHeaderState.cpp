/*
 * Turns the recorded header load failure into a short English message that names the partition or
 * header copy the load stored.
 */
#include "recording/CardHeaderState.h"

namespace corvid {

std::string HeaderLoadErrorText(const CardHeaderState& st) {
    // Both texts are built on every call, even for errors that do not use them; for example,
    // errorPartition 2 gives "partition 2".
    const std::string part = "partition " + std::to_string(st.errorPartition);
    const std::string copy = "copy " + std::to_string(st.errorCopy);
    switch (st.loadError) {
    // None gives the empty string, so an empty result means no failure.
    case HeaderLoadError::None: return "";
    case HeaderLoadError::NotOpen: return "the card is not open";
    case HeaderLoadError::MbrUnreadable: return "cannot read the partition table";
    case HeaderLoadError::InvalidMbr: return "no valid partition table";
    case HeaderLoadError::TooFewPartitions: return "fewer than two partitions";
    case HeaderLoadError::PartitionUnreadable: return "cannot read the first sector of " + part;
    case HeaderLoadError::NotBootSector: return part + " is not a boot sector";
    case HeaderLoadError::PartitionOutOfRange: return "the recorder partition lies outside the medium";
    case HeaderLoadError::HeaderUnreadable: return "cannot read card header " + copy;
    case HeaderLoadError::TooManyParamRecords: return "unsupported parameter record count";
    case HeaderLoadError::ParamUnreadable: return "cannot read the parameter record of " + copy;
    case HeaderLoadError::ChecksumMismatch: return "card header checksum mismatch";
    }
    // This is reached only for a loadError value outside the listed enumerators.
    return "unknown header error";
}

} // namespace corvid
