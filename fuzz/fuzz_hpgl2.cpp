// libFuzzer target: HP-GL/2 inside a PCL job. The first byte chooses how
// the job enters HP-GL/2 (ESC % 0 B, 1 B or -1 B, or the mode's own label
// terminator changed first); the rest goes byte by byte through the HP-GL/2
// byte step and, for what it leaves, the byte dispatch and the data step, as
// the byte loop hands them over, until the job's end writes what the step
// still holds. The output is kept in memory, checked and dropped.
#include <cstdint>
#include <string_view>

#include "pcl/escape_dispatch.h"
#include "pcl/hpgl2.h"
#include "pcl/pcl_fields.h"
#include "pcl/raster.h"
#include "support.h"

namespace {

using namespace qor;
using namespace qor::fuzz;

constexpr std::string_view kEntries[] = {"\x1b%0B", "\x1b%1B", "\x1b%-1B", "\x1b%1BDT*,1;"};

void Feed(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (PclParse().Gl2State == 0 || !Gl2ByteStep(c)) ByteDispatch(c);
        if (PclParse().DataByteCount != 0) DataByteStep(c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static MemoryFile output;
    output.Clear();
    {
        Cycle cycle(nullptr);
        cycle.Output(output);
        Feed(kEntries[data[0] % std::size(kEntries)]);
        QOR_FUZZ_CHECK(PclParse().Gl2State != 0, "the job did not enter HP-GL/2");
        Feed({reinterpret_cast<const char*>(data) + 1, size - 1});
    }
    // HP-GL/2 passes as data, with a few commands rewritten; the PCL the job
    // goes on with may print text in a barcode font, each character drawn as
    // bars of some thirty bytes each (the two jobs that showed it wrote about
    // ninety bytes an input byte). The output stays within a multiple of the
    // input that leaves room for that.
    QOR_FUZZ_CHECK(output.Size() <= 1024 * (size + 64), "the output grew far beyond the input");
    output.Clear();
    ClearScratchDir();
    return 0;
}
