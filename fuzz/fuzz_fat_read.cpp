// libFuzzer entry of the fat_read target (body in FuzzTargets.cpp).
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return corvid::fuzz::FuzzFatRead(data, size);
}
