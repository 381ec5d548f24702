#include "prescribe/kyo.h"

#include "config/config_sections.h"
#include "config/key_reading.h"
#include "prescribe/prescribe_fields.h"

namespace qor {

std::size_t PrescribeBlockStart(std::span<char, kBlockStartSize> mark) {
    if (PrescribeParse().PRESCRIBE == 0 || !KyoStateMade()) return 0;
    mark[0] = '!';
    mark[1] = Kyo().cCommandChar;
    mark[2] = '!';
    return 3;
}

std::int32_t KyoAutoMacroValue() {
    return KyoStateMade() ? Kyo().iAmcrValue : -1;
}

void ReadKYOKeys(const char* section) {
    using namespace keys;
    GetKeyOnOff(&PrescribeParse().PRESCRIBE, section, "PRESCRIBE");
    if (PrescribeParse().PRESCRIBE != 1 || !KyoStateMade()) return;
    KYO& kyo = Kyo();
    ReadScale(section, "PRE_XSCALE", kyo.fXScalePercent, 0.00001f);
    ReadScale(section, "PRE_YSCALE", kyo.fYScalePercent, 0.00001f);
    float f = 0.0f;
    if (ReadFloat(section, "PRE_XMOVE", &f) && f != 0.0f) kyo.fXMove = f;
    if (ReadFloat(section, "PRE_YMOVE", &f) && f != 0.0f) kyo.fYMove = f;
    if (ReadFloat(section, "PRE_XMOVE_LANDSCAPE", &f) && f != 0.0f) kyo.fXMoveLandscape = f;
    if (ReadFloat(section, "PRE_YMOVE_LANDSCAPE", &f) && f != 0.0f) kyo.fYMoveLandscape = f;
}

}  // namespace qor
