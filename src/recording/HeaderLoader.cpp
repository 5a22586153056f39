/*
 * Loads the card header state from a card device. The steps are: the partition table in sector 0,
 * a boot-sector check of every partition, header copy 1 at the second partition's first sector S,
 * copy 2 at its last sector L, the parameter records after S and before L, and finally the
 * checksum across both copies. LoadHeaderFixed reads copy 1 at kStandardHeaderSector instead and
 * derives L from the last area end it names. Each failure records its error, partition and copy in
 * the state and returns 1; 0 means loaded. IsSameCardState rereads copy 1 to tell whether the card
 * changed since loading.
 */
#include "recording/HeaderLoader.h"

#include <array>

#include "card/SourceConfigFiles.h"
#include "recording/BootSector.h"
#include "recording/CarPulseType.h"
#include "recording/CardAreas.h"
#include "recording/HeaderChecksum.h"
#include "recording/RecordParams.h"

namespace corvid {

namespace {

using Sector = std::array<uint8_t, kSectorSize>;

// Sectors the medium holds (0 when unknown).
uint64_t MediumSectors(const CCardDevice& device) {
    // No underlying device means 0 sectors, which makes every ReadAt fail.
    if (!device.Device()) return 0;
    return device.Device()->SizeBytes() / kSectorSize;
}

bool ReadAt(CCardDevice& device, Sector& buf, uint64_t sector) {
    // Sectors past the medium or beyond 32 bits are refused before the device is touched.
    if (sector >= 0xFFFFFFFFull || sector >= MediumSectors(device)) return false;
    return device.ReadSector(buf, uint32_t(sector));
}

// partition and copy are 1-based, and 0 means not tied to one.
uint8_t Fail(CardHeaderState& st, HeaderLoadError e, int partition = 0, int copy = 0) {
    st.loadError = e;
    st.errorPartition = partition;
    st.errorCopy = copy;
    return 1;
}

// Clears the headers, parameter records, counts, sector bounds and error fields, and marks the
// state as a card.
void ResetState(CardHeaderState& st) {
    st.header1 = CCardHeader();
    st.header2 = CCardHeader();
    st.params1.clear();
    st.params2.clear();
    st.paramCount = 0;
    st.partitionCount = 0;
    st.firstHeaderSector = 0;
    st.lastHeaderSector = 0;
    st.isCard = 1;
    st.loadError = HeaderLoadError::None;
    st.errorPartition = 0;
    st.errorCopy = 0;
}

// Step 1: sector 0 as the partition table.
uint8_t LoadMbr(CCardDevice& device, CardHeaderState& st) {
    if (!device.IsOpen()) return Fail(st, HeaderLoadError::NotOpen);
    Sector buf{};
    if (!ReadAt(device, buf, 0)) return Fail(st, HeaderLoadError::MbrUnreadable);
    if (!st.mbr.Parse(buf, 0) || !st.mbr.IsValidMbr()) return Fail(st, HeaderLoadError::InvalidMbr);
    st.partitionCount = st.mbr.PartitionCount();
    return 0;
}

// Steps 4 (after copy 1) to 6: copy 2 at L, the parameter records of both copies,
// and the checksum. S, L and copy 1 are set.
uint8_t LoadCopy2AndParams(CCardDevice& device, CardHeaderState& st) {
    const uint64_t S = st.firstHeaderSector;
    const uint64_t L = st.lastHeaderSector;
    // For example, S 100 with n 1 needs L of at least 103: copy 1 at 100, its record at 101, copy
    // 2's record at L-1 = 102, and copy 2 at 103.
    const uint8_t n = st.paramCount;
    // Both copies with their parameter records must lie within the medium and apart.
    if (L >= MediumSectors(device) || L >= 0xFFFFFFFFull || L < S + 2u * n + 1u)
        return Fail(st, HeaderLoadError::PartitionOutOfRange, 2);

    Sector buf{};
    if (!ReadAt(device, buf, L)) return Fail(st, HeaderLoadError::HeaderUnreadable, 0, 2);
    st.header2.Parse(buf, 0);

    // Both vectors are sized n before reading, so a failure part way leaves default records after
    // the failed index.
    st.params1.assign(n, CRecordParams());
    st.params2.assign(n, CRecordParams());
    // Copy 1's record i lies at S+1+i counting forward, and copy 2's at L-1-i counting backward,
    // mirroring each other.
    for (uint8_t i = 0; i < n; ++i) {
        if (!ReadAt(device, buf, S + 1 + i)) return Fail(st, HeaderLoadError::ParamUnreadable, 0, 1);
        st.params1[i].Parse(buf, kParamsOffset);
        if (!ReadAt(device, buf, L - 1 - i)) return Fail(st, HeaderLoadError::ParamUnreadable, 0, 2);
        st.params2[i].Parse(buf, kParamsOffset);
    }

    if (!ChecksumMatches(st.header1, st.header2, st.params1, st.params2))
        return Fail(st, HeaderLoadError::ChecksumMismatch);
    return 0;
}

// Step 4's first half: copy 1 at S and N from it.
uint8_t LoadCopy1(CCardDevice& device, CardHeaderState& st) {
    Sector buf{};
    if (!ReadAt(device, buf, st.firstHeaderSector))
        return Fail(st, HeaderLoadError::HeaderUnreadable, 0, 1);
    st.header1.Parse(buf, 0);
    // N sets how many parameter records LoadCopy2AndParams reads and how far L must lie from S.
    st.paramCount = st.header1.paramCount.Get();
    // The recorder writes at most one parameter record; anything more is damage.
    if (st.paramCount > 1) return Fail(st, HeaderLoadError::TooManyParamRecords);
    return 0;
}

} // namespace

uint8_t LoadHeader(CCardDevice& device, CardHeaderState& st, const HeaderLoadOptions& options) {
    ResetState(st);
    if (LoadMbr(device, st) != 0) return 1;
    // At least two partitions are needed, because the header lives in the second.
    if (st.partitionCount < 2) return Fail(st, HeaderLoadError::TooFewPartitions);

    Sector buf{};
    // Every listed partition must start with a readable boot sector. The error names the 1-based
    // partition.
    for (int i = 0; i < st.partitionCount; ++i) {
        const uint32_t first = st.mbr.entries[i].firstSector.GetValue();
        if (!ReadAt(device, buf, first)) return Fail(st, HeaderLoadError::PartitionUnreadable, i + 1);
        if (!ClassifyBootSector(buf).IsBoot()) return Fail(st, HeaderLoadError::NotBootSector, i + 1);
    }

    const CPartitionEntry& p2 = st.mbr.entries[1];
    const uint64_t S = p2.firstSector.GetValue();
    // L is the second partition's last sector; for example, first sector 8192 with 4096 sectors
    // gives L 12287. A zero sector count gives L below S, which is rejected here or in
    // LoadCopy2AndParams.
    const uint64_t L = S + p2.sectorCount.GetValue() - 1;
    if (L >= MediumSectors(device) || L >= 0xFFFFFFFFull)
        return Fail(st, HeaderLoadError::PartitionOutOfRange, 2);
    st.firstHeaderSector = uint32_t(S);
    st.lastHeaderSector = uint32_t(L);

    if (LoadCopy1(device, st) != 0) return 1;
    if (LoadCopy2AndParams(device, st) != 0) return 1;

    // The config files are only looked for when the header asks for the override.
    if (options.carPulseOverride && device.isDrive && st.header1.settings.carPulseType.Get() == 1) {
        const std::shared_ptr<const IConfigFiles> files =
            options.configFiles ? options.configFiles : CardConfigFiles(device);
        ApplyCarPulseTypeOverride(st, files.get());
    }
    return 0;
}

uint8_t LoadHeaderFixed(CCardDevice& device, CardHeaderState& st) {
    ResetState(st);
    if (LoadMbr(device, st) != 0) return 1;

    st.firstHeaderSector = kStandardHeaderSector;
    if (LoadCopy1(device, st) != 0) return 1;
    // L comes from the history end, else the event end, else the continuous end, plus room for
    // copy 2's records. For example, history end 5000 with N 1 gives L 5002.
    uint64_t last = st.header1.histEnd.Get();
    if (last == 0) last = st.header1.eventEnd.Get();
    if (last == 0) last = st.header1.contEnd.Get();
    const uint64_t L = last + st.paramCount + 1;
    if (L >= MediumSectors(device) || L >= 0xFFFFFFFFull)
        return Fail(st, HeaderLoadError::PartitionOutOfRange, 2);
    st.lastHeaderSector = uint32_t(L);
    return LoadCopy2AndParams(device, st);
}

bool IsSameCardState(CCardDevice& device, const CardHeaderState& st, uint8_t generation,
                     uint32_t contMark, uint32_t eventMark, uint32_t histMark) {
    // A state not marked as a card always counts as the same.
    if (st.isCard != 1) return true;
    Sector buf{};
    // An unreadable copy 1 counts as a different card.
    if (!ReadAt(device, buf, st.firstHeaderSector)) return false;
    CCardHeader h;
    h.Parse(buf, 0);
    // Only the generation and the three marks are compared.
    return h.generation.Get() == generation && h.contMark.Get() == contMark &&
           h.eventMark.Get() == eventMark && h.histMark.Get() == histMark;
}

} // namespace corvid
