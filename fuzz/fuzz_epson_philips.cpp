// libFuzzer target: the Epson and Philips emulations, reading the input (held in
// memory) through their data readers as the job front end does, a block of 4,096
// bytes a call, with each call's output checked and dropped. The first byte
// chooses the configuration: the Epson emulation (ESC/P with its start-up
// settings), Philips alone, and the two in their chain.
#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qor::fuzz::LoadConfigurations(
        {"config/qor_fuzz_epson.ini", "config/qor_fuzz_philips.ini", "config/qor_fuzz_epson_philips.ini"});
    qor::fuzz::PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qor::fuzz;
    if (size == 0) return 0;
    static MemoryFile input;
    input.Put({data + 1, size - 1});
    ReadThroughEmulations(input, ChooseConfiguration(data[0]));
    ClearScratchDir();
    return 0;
}
