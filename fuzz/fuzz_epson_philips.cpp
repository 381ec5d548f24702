// libFuzzer target: the Epson and Philips emulations, reading the input (held in
// memory) through their data readers as the job front end does, a block of 4,096
// bytes a call, with each call's output checked and dropped. The first byte
// chooses the configuration: the Epson emulation (ESC/P with its start-up
// settings), Philips alone, and the two in their chain.
#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qor::fuzz::PrepareProcess({"config/qor_fuzz_epson.ini", "config/qor_fuzz_philips.ini", "config/qor_fuzz_epson_philips.ini"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qor::fuzz::ReadThroughEmulations({data, size});
    return 0;
}
