// libFuzzer target: the IBM PPDS emulation, reading the input (held in memory)
// through its data reader as the job front end does, a block of 4,096 bytes a
// call, with each call's output checked and dropped. The first byte chooses the
// configuration: PPDS with its scales, start-up sequences and barcode settings,
// and PPDS with its defaults.
#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qor::fuzz::PrepareProcess({"config/qor_fuzz_ppds.ini", "config/ppds_plain.ini"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qor::fuzz::ReadThroughEmulations({data, size});
    return 0;
}
