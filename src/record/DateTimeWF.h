// Seven-byte date-time field: the six bytes of CDateTimeMN and a seventh byte that
// is carried with the field but takes no part in any conversion.
#pragma once

#include "record/DateTimeMN.h"

namespace corvid {

class CDateTimeWF : public CDateTimeMN {
public:
    CDateTimeWF() : CDateTimeMN(7) {}
    // Copying a six-byte field in takes its width and bytes.
    CDateTimeWF& operator=(const CDateTimeMN& other) {
        Assign(other);
        return *this;
    }
};

} // namespace corvid
