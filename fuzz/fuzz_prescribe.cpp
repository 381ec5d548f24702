// libFuzzer target: the PRESCRIBE emulation, reading the input (held in memory)
// through its data reader as the job front end does, a block of 4,096 bytes a
// call, with each call's output checked and dropped. The first byte chooses the
// configuration: PRESCRIBE with ~ for ESC and its start-up settings, and
// PRESCRIBE with its defaults.
#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qor::fuzz::PrepareProcess({"config/qor_fuzz_prescribe.ini", "config/prescribe_plain.ini"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qor::fuzz::ReadThroughEmulations({data, size});
    return 0;
}
