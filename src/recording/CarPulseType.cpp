/*
 * Reads the speed-pulse override file and writes its value into the pulse type of both in-memory
 * header copies, then stores both checksums again.
 */
#include "recording/CarPulseType.h"

#include <optional>
#include <string>
#include <string_view>

#include "recording/HeaderChecksum.h"

namespace corvid {

namespace {

constexpr const char* kCarPulseTypeIni = "carpulsetype.ini";

} // namespace

bool ApplyCarPulseTypeOverride(CardHeaderState& st, const IConfigFiles* files) {
    if (!files || st.header1.settings.carPulseType.Get() != 1) return false;
    const std::optional<std::string> text = files->Read(kCarPulseTypeIni);
    if (!text) return false;

    const std::string_view all(*text);
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        start = end + 1;
        // Only the first 12 characters are compared, so "CARPULSETYPE_X=3" also matches; lines
        // without "=" are skipped.
        if (line.substr(0, 12) != "CARPULSETYPE") continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        uint32_t value = 0;
        // Parsing stops at the first non-digit, and only the low 8 bits are kept, e.g. "300" gives
        // 44.
        for (size_t i = eq + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
            value = value * 10 + uint32_t(line[i] - '0');
        st.header1.settings.carPulseType.Set(uint8_t(value));
        st.header2.settings.carPulseType.Set(uint8_t(value));
    }
    // This runs even when no line matched, and both copies take copy 1's parameter sum.
    const uint16_t paramSum = ParamsFieldSum(st.params1);
    StoreChecksum(st.header1, paramSum);
    StoreChecksum(st.header2, paramSum);
    return true;
}

} // namespace corvid
