// Test helper: opens a card source as the viewer does and prints sectors in hex.
//   corvid-read-sectors SOURCE FIRST COUNT
// Exit 0 with one line of hex; 3 with the reason on standard error when the source
// cannot be opened; 4 when the read fails; 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "card/CardDevice.h"
#include "platform/DeviceDoor.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    corvid::CCardDevice device;
    device.isDrive = true;
    if (!device.Open(argv[1])) {
        std::fprintf(stderr, "%s: %s\n", argv[1], corvid::CardAccessFailureText(device.LastError()).c_str());
        return 3;
    }
    const uint64_t first = std::strtoull(argv[2], nullptr, 10);
    const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::vector<uint8_t> bytes(size_t(count) * corvid::kSectorSize);
    if (!device.ReadSectors(bytes, first * corvid::kSectorSize, count)) return 4;
    for (uint8_t b : bytes) std::printf("%02x", b);
    std::printf("\n");
    return 0;
}
