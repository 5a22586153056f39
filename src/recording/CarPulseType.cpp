#include "recording/CarPulseType.h"

#include <fstream>

#include "recording/HeaderChecksum.h"

namespace corvid {

bool ApplyCarPulseTypeOverride(CardHeaderState& st, const std::string& configRoot) {
    if (configRoot.empty() || st.header1.settings.carPulseType.Get() != 1) return false;
    std::ifstream in(configRoot + "/config/carpulsetype.ini", std::ios::binary);
    if (!in) return false;

    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 12, "CARPULSETYPE") != 0) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        uint32_t value = 0;
        for (size_t i = eq + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
            value = value * 10 + uint32_t(line[i] - '0');
        st.header1.settings.carPulseType.Set(uint8_t(value));
        st.header2.settings.carPulseType.Set(uint8_t(value));
    }
    const uint16_t paramSum = ParamsFieldSum(st.params1);
    StoreChecksum(st.header1, paramSum);
    StoreChecksum(st.header2, paramSum);
    return true;
}

} // namespace corvid
