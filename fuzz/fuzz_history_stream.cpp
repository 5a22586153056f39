// libFuzzer entry of the history_stream target (body in FuzzTargets.cpp).
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return corvid::fuzz::FuzzHistoryStream(data, size);
}
