// libFuzzer target: the PCL filter (the byte loop, the escape dispatch and
// its fast paths, the data steps, HP-GL/2, fonts, macros, barcode fonts) on
// the input as one job that streams through it block by block. The first byte
// chooses the configuration (config/pcl_*.ini: ~ for ESC, the input read byte
// by byte, pages rescaled, the defaults); the rest is the job, held in memory.
// The output is kept in memory and must stay within the configured bound.
#include <cstdint>

#include "io/output_sink.h"
#include "pcl/byte_loop.h"
#include "support.h"

namespace {

// The sink stops writing once the configured bound is passed, at most a write
// buffer later.
constexpr std::uint64_t kOutputBound = qor::fuzz::kOutputLimit + qor::kWriteBufferSize;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qor::fuzz::PrepareProcess(
        {"config/pcl_stream.ini", "config/pcl_bytemode.ini", "config/pcl_scaled.ini", "config/pcl_plain.ini"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qor::fuzz;
    if (size == 0) return 0;
    static MemoryFile input;
    static MemoryFile output;
    // The output was emptied after the input before (and is empty at the first).
    input.Put({data + 1, size - 1});
    {
        Cycle cycle(ChooseConfiguration(data[0]));
        cycle.Input(input);
        cycle.Output(output);
        cycle.ReadSettings();
        qor::RunByteLoop();
    }
    QOR_FUZZ_CHECK(output.Size() <= kOutputBound, "the output grew beyond its bound");
    if (OutputsDigested()) {
        const std::string_view bytes = output.View();
        NoteOutput({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    output.Clear();
    ClearScratchDir();
    return 0;
}
