#include "prescribe/kyo.h"

#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "prescribe/prescribe_fields.h"

namespace qor {

void InitKYO(std::uint8_t /*all*/) {
    if (ParseStruct == nullptr) return;
    if (PrescribeParse().stKyo == nullptr) {
        PrescribeParse().stKyo = ts_create<KYO>();
        if (PrescribeParse().stKyo == nullptr) ExitProcess(28);
    }
    *PrescribeParse().stKyo = KYO{};
    PrescribeParse().stKyo->PRE_XSCALE = 1.0f;
    PrescribeParse().stKyo->PRE_YSCALE = 1.0f;
    PrescribeParse().stKyo->CommandChar = 'R';
}

void ExitKYO() { DebugInLogFile("ExitKYO", 100); }

// The state files arrive with the emulation.
void StoreAMCRValueToFile() {}

}  // namespace qor
