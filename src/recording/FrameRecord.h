// The picture record (tag 0xFFFFD101) and sound record (tag 0xFFFFD102) of a
// frame chunk: one sector plus the first 4 bytes of the following sector, which
// repeat the recording identity.
#pragma once

#include <cstdint>

#include "record/Record.h"
#include "record/Unit.h"
#include "recording/RecordInfo.h"

namespace corvid {

inline constexpr uint32_t kTagPicture = 0xFFFFD101;
inline constexpr uint32_t kTagSound = 0xFFFFD102;
// A frame or index record spans its sector and 4 bytes of the next.
inline constexpr size_t kChainedRecordSize = 516;

class CFrameRecord : public CRecord<CFrameRecord> {
public:
    CUnitTypeUInt tag;             // 0
    CUnitTypeUInt identity;        // 4: recording identity
    CUnitTypeByte kind;            // 8: recording kind
    CRecordInfo info;              // 9
                                   // 120: gap 4
    CUnitTypeUInt keyRecordSector; // 124
    CUnitTypeUInt u128;            // 128
    CUnitTypeUInt u132;            // 132
    CUnitTypeUInt u136;            // 136
    CUnitTypeUInt u140;            // 140
                                   // 144: gap 282
    CUnitTypeUInt pictureSize;     // 426
    CUnitTypeByte b430;            // 430
                                   // 431: gap 1
    CUnitTypeUInt chunkLength;     // 432: sectors to the segment's next record
    CUnitTypeUInt pictureSector;   // 436: this picture record's sector
    CUnitTypeUInt soundSector;     // 440: the frame's sound record
    CUnitTypeUInt u444;            // 444
    CUnitTypeUInt soundSize;       // 448
    CUnitTypeUInt backLinks[5];    // 452..468: shortest (index 0) to longest (index 4)
    CUnitTypeUInt frameSequence;   // 472: grows by one per frame, across passes
    CUnitTypeUInt passNumber;      // 476
    CUnitTypeUInt u480;            // 480
    CUnitTypeByte b484;            // 484
                                   // 485: gap 1
    CUnitTypeUInt u486;            // 486
    CUnitTypeUInt u490;            // 490
                                   // 494: gap 18
    CUnitTypeUInt identityRepeat;  // 512: first 4 bytes of the next sector

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.tag);
        v.field(s.identity);
        v.field(s.kind);
        v.record(s.info);
        v.gap(4);
        v.field(s.keyRecordSector);
        v.field(s.u128);
        v.field(s.u132);
        v.field(s.u136);
        v.field(s.u140);
        v.gap(282);
        v.field(s.pictureSize);
        v.field(s.b430);
        v.gap(1);
        v.field(s.chunkLength);
        v.field(s.pictureSector);
        v.field(s.soundSector);
        v.field(s.u444);
        v.field(s.soundSize);
        for (auto& link : s.backLinks) v.field(link);
        v.field(s.frameSequence);
        v.field(s.passNumber);
        v.field(s.u480);
        v.field(s.b484);
        v.gap(1);
        v.field(s.u486);
        v.field(s.u490);
        v.gap(18);
        v.field(s.identityRepeat);
    }

    // The identity repeat in the following sector matches the identity.
    bool IdentityAgrees() const { return identity.Get() == identityRepeat.Get(); }
    bool IsPicture() const { return tag.Get() == kTagPicture && IdentityAgrees(); }
    bool IsSound() const { return tag.Get() == kTagSound && IdentityAgrees(); }
};

} // namespace corvid
