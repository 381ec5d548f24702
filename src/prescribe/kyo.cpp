#include "prescribe/kyo.h"

#include "base/log.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "job/state_records.h"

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
