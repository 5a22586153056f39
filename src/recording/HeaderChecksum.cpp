/*
 * Computes and checks the header checksum. Storing writes twice the header-plus-parameter field
 * sum. Loading adds the sums computed for both header copies and all their parameter records and
 * compares the total with copy 1's stored value.
 */
#include "recording/HeaderChecksum.h"

namespace corvid {

uint16_t ParamsFieldSum(std::span<const CRecordParams> params) {
    unsigned sum = 0;
    for (const CRecordParams& p : params) sum += p.FieldSum();
    return uint16_t(sum);
}

void StoreChecksum(CCardHeader& header, uint16_t paramSum) {
    const unsigned sum = unsigned(paramSum) + header.FieldSum();
    header.checksum.Set(uint16_t(2u * sum));
}

bool ChecksumMatches(const CCardHeader& copy1, const CCardHeader& copy2,
                     std::span<const CRecordParams> params1,
                     std::span<const CRecordParams> params2) {
    unsigned sum = unsigned(copy1.computedChecksum) + copy2.computedChecksum;
    for (const CRecordParams& p : params1) sum += p.computedChecksum;
    for (const CRecordParams& p : params2) sum += p.computedChecksum;
    // Only copy 1's stored checksum takes part in the comparison.
    return uint16_t(sum) == copy1.checksum.Get();
}

} // namespace corvid
