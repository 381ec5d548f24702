#include "prescribe/kyo.h"

#include "startup/log.h"
#include "startup/platform.h"
#include "startup/state_records.h"
#include "startup/tracked_memory.h"

namespace qor {

void InitKYO(std::uint8_t /*all*/) {
    if (ParseStruct == nullptr) return;
    if (ParseStruct->stKyo == nullptr) {
        ParseStruct->stKyo = ts_create<KYO>();
        if (ParseStruct->stKyo == nullptr) ExitProcess(28);
    }
    *ParseStruct->stKyo = KYO{};
    ParseStruct->stKyo->PRE_XSCALE = 1.0f;
    ParseStruct->stKyo->PRE_YSCALE = 1.0f;
    ParseStruct->stKyo->CommandChar = 'R';
}

void ExitKYO() { DebugInLogFile("ExitKYO", 100); }

// The state files arrive with the emulation.
void StoreAMCRValueToFile() {}

}  // namespace qor
