// Satellite information: three one-byte values and a signed 16-bit value, in that
// order. No recorder record carries it; the kind exists for completeness.
#pragma once

#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

class CSatInfo : public CRecord<CSatInfo> {
public:
    CUnitTypeByte value1;
    CUnitTypeByte value2;
    CUnitTypeByte value3;
    CUnitTypeShort value4;

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.value1);
        v.field(s.value2);
        v.field(s.value3);
        v.field(s.value4);
    }
};

} // namespace corvid
