// libFuzzer target: the Printronix PGL emulation, reading the input (held in
// memory) through its data reader as the job front end does, a block of 4,096
// bytes a call, with each call's output checked and dropped. The first byte
// chooses the configuration: PGL with its control characters, form feeds and
// page size, and PGL with its defaults.
#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qor::fuzz::PrepareProcess({"config/qor_fuzz_pgl.ini", "config/pgl_plain.ini"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qor::fuzz::ReadThroughEmulations({data, size});
    return 0;
}
