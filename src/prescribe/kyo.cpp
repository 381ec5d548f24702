#include "prescribe/kyo.h"

#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "emulations/emulations.h"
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

// The data pass unconverted until the translation arrives.
std::uint32_t GetNextKYO_DataFromInput(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    return PassDataUnconverted(buffer, capacity, length);
}

std::size_t PrescribeBlockStart(std::span<char, kBlockStartSize> mark) {
    if (PrescribeParse().PRESCRIBE == 0 || PrescribeParse().stKyo == nullptr) return 0;
    mark[0] = '!';
    mark[1] = PrescribeParse().stKyo->CommandChar;
    mark[2] = '!';
    return 3;
}

void ReadKYOKeys(const char* section) {
    using namespace keys;
    GetKeyOnOff(&PrescribeParse().PRESCRIBE, section, "PRESCRIBE");
    if (PrescribeParse().PRESCRIBE != 1 || PrescribeParse().stKyo == nullptr) return;
    KYO& kyo = *PrescribeParse().stKyo;
    ReadScale(section, "PRE_XSCALE", kyo.PRE_XSCALE, 0.00001f);
    ReadScale(section, "PRE_YSCALE", kyo.PRE_YSCALE, 0.00001f);
    float f = 0.0f;
    if (ReadFloat(section, "PRE_XMOVE", &f) && f != 0.0f) kyo.PRE_XMOVE = f;
    if (ReadFloat(section, "PRE_YMOVE", &f) && f != 0.0f) kyo.PRE_YMOVE = f;
    if (ReadFloat(section, "PRE_XMOVE_LANDSCAPE", &f) && f != 0.0f) kyo.PRE_XMOVE_LANDSCAPE = f;
    if (ReadFloat(section, "PRE_YMOVE_LANDSCAPE", &f) && f != 0.0f) kyo.PRE_YMOVE_LANDSCAPE = f;
}

}  // namespace qor
