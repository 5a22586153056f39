/*
 * Sets the derived history class after each parse and updates the header's two generation bytes
 * and its three area deletion marks.
 */
#include "recording/CardHeader.h"

#include "recording/CardAreas.h"

namespace corvid {

void CCardHeader::OnParsed() { historyClass = HistoryClass(*this); }

void MarkDeleted(CCardHeader& header, uint32_t cont, uint32_t event, uint32_t hist) {
    header.contMark.Set(cont);
    header.eventMark.Set(event);
    header.histMark.Set(hist);
}

void BumpGeneration(CCardHeader& header) {
    // The uint8_t cast wraps 255 to 0, and the three marks advance together with the generation
    // bytes.
    header.generation.Set(uint8_t(header.generation.Get() + 1));
    header.generation2.Set(uint8_t(header.generation2.Get() + 1));
    header.contMark.Set(header.contMark.Get() + 1);
    header.eventMark.Set(header.eventMark.Get() + 1);
    header.histMark.Set(header.histMark.Get() + 1);
}

// ResetGeneration goes through MarkDeleted, so all three marks become 0.
void ResetGeneration(CCardHeader& header) {
    header.generation.Set(0);
    header.generation2.Set(0);
    MarkDeleted(header, 0, 0, 0);
}

} // namespace corvid
