/*
 * Refreshes the checksums of header copy 1 and its parameter records, then writes them to both
 * header positions of the card. The guard in WriteHeader keeps L at least S + 2n + 1, so the two
 * runs of parameter records never overlap.
 */
#include "recording/HeaderWriter.h"

#include <array>

#include "recording/HeaderChecksum.h"
#include "recording/RecordParams.h"

namespace corvid {

uint8_t WriteHeader(CCardDevice& device, CardHeaderState& st) {
    const uint32_t S = st.firstHeaderSector;
    const uint32_t L = st.lastHeaderSector;
    const size_t n = st.header1.paramCount.Get();
    // Never let a header that was not loaded land on the partition table, and never
    // write a parameter count that the records in memory cannot back.
    if (S == 0 || uint64_t(L) < uint64_t(S) + 2 * n + 1 || st.params1.size() < n) return kWriteFailed;

    // Each record's checksum is refreshed first. The header's checksum is then stored from the
    // field sum of the first n records, so all written sectors agree.
    for (size_t i = 0; i < n; ++i) st.params1[i].computedChecksum = st.params1[i].FieldSum();
    StoreChecksum(st.header1, ParamsFieldSum(std::span<const CRecordParams>(st.params1.data(), n)));

    uint8_t result = kWriteOk;
    std::array<uint8_t, kSectorSize> buf{};
    // Each write starts from a zeroed buffer. A protected or unopened card aborts the sequence,
    // while any other write error only turns the final result into kWriteFailed.
    auto put = [&](uint32_t sector, auto&& serialise) -> bool {
        buf.fill(0);
        serialise();
        const uint8_t r = device.WriteSector(buf, sector);
        if (r == kWriteProtected || r == kWriteNotOpen) {
            result = r;
            return false;
        }
        if (r != kWriteOk) result = kWriteFailed;
        return true;
    };

    auto header = [&] { st.header1.WriteTo(buf, 0); };
    if (!put(S, header) || !put(L, header)) return result;
    for (size_t i = 0; i < n; ++i) {
        auto params = [&] { st.params1[i].WriteTo(buf, kParamsOffset); };
        // For example, with S = 100, L = 200 and n = 1, the record goes to sectors 101 and 199.
        if (!put(S + 1 + uint32_t(i), params) || !put(L - 1 - uint32_t(i), params)) return result;
    }
    return result;
}

} // namespace corvid
