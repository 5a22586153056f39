// The renderer's view state file "pcdv.dat": one 86-byte little-endian record
// with zoom, roll, camera basis and position, and the mirror and upside-down flags.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "playback/SphereCamera.h"
#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

inline constexpr uint8_t kViewStateRecordSize = 86;
inline constexpr uint8_t kViewStateMirrored = 1;
inline constexpr uint8_t kViewStateUpsideDown = 2;

class CViewStateRecord : public CRecord<CViewStateRecord> {
public:
    CUnitTypeByte length;            // 86
    CUnitTypeUInt zoom;              // float bits
    CUnitTypeUInt roll;              // float bits, radians
    CUnitTypeUInt basis[16];         // float bits, rows right, up, look, position
    CUnitTypeUInt positionXY[2];     // float bits
    CUnitTypeUInt positionZ;         // float bits
    CUnitTypeByte flags;             // bit 0 mirrored, bit 1 upside down

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.length);
        v.field(s.zoom);
        v.field(s.roll);
        for (auto& b : s.basis) v.field(b);
        v.field(s.positionXY[0]);
        v.field(s.positionXY[1]);
        v.field(s.positionZ);
        v.field(s.flags);
    }
    bool IsValid() const { return length.Get() == kViewStateRecordSize; }
};

// The record of a camera's view state.
CViewStateRecord ViewStateRecordOf(const CSphereCamera& camera);
std::vector<uint8_t> SerializeViewState(const CSphereCamera& camera);

// Applies a stored record to the camera: zoom, roll, basis and position are taken,
// mirror and upside down are set when their bits are set (clear bits leave the
// camera's values). Fails and changes nothing when the bytes are shorter than the
// record, the length byte is not 86, or the values cannot describe a view (not
// finite numbers, a camera position at the centre). A zoom outside 0.1 .. pi is
// held to that range.
bool ApplyViewState(std::span<const uint8_t> bytes, CSphereCamera& camera);

// "$XDG_CONFIG_HOME/Orvane/Corvid Mono/pcdv.dat" ($HOME/.config when unset).
std::string ViewStateFilePath();

// Reads the file and applies it; a missing, short or foreign file changes nothing.
bool LoadViewState(const std::string& path, CSphereCamera& camera);
// Writes the record (created or truncated), making the folder when missing.
// False when the file cannot be written.
bool SaveViewState(const std::string& path, const CSphereCamera& camera);

} // namespace corvid
