// Units: the emulation works in decipoints (1/720 inch) held as single
// precision floats; the job gives lengths in inches, centimetres, points or
// dots of a resolution it chooses.
#include <cstdlib>
#include <string>

#include "base/number_helpers.h"
#include "prescribe/kyo_internal.h"

namespace qor {

// Decipoints are 1/720 inch, so 2.54 in unit C gives 720, and 150 dots at a resolution of 300 give
// 360. Only the four capital letters are known; another unit gives 0, not an error.
float fConvertValueToDeziDots(float value, char unit) {
    switch (unit) {
        case 'I': return value * 720.0f;
        case 'C': return value * 720.0f / 2.54f;
        case 'P': return value * 720.0f / 72.0f;
        case 'D': return value * 720.0f / static_cast<float>(Kyo().iDotResolution);
        default: return 0.0f;
    }
}

// The inverse for the same letters: 360 decipoints are 150 dots at a resolution of 300.
float fConvertDeziDotsToValue(float value, char unit) {
    switch (unit) {
        case 'I': return value / 720.0f;
        case 'C': return value * 2.54f / 720.0f;
        case 'P': return value * 72.0f / 720.0f;
        case 'D': return value * static_cast<float>(Kyo().iDotResolution) / 720.0f;
        default: return 0.0f;
    }
}

// Axis 1 takes the vertical percentage, any other value the horizontal one. At 50 percent 720
// becomes 360.
float MyZoom(float value, std::uint8_t axis) {
    const float scale = axis == 1 ? Kyo().fYScalePercent : Kyo().fXScalePercent;
    if (scale == 100.0f) return value;
    return value * scale / 100.0f;
}

void KyoUnit(KyoCall& call) {
    call.pos += 4;
    call.pos += SkipBlank(call.Rest());
    if (call.Left() > 0) {
        const char c = static_cast<char>(call.data[call.pos]);
        // Small letters are folded to capitals because the conversions above match capitals only;
        // another character leaves the unit as it was.
        if (std::string_view("ICPDicpd").find(c) != std::string_view::npos)
            Kyo().cUnitStack[0] = static_cast<char>(c >= 'a' ? c - 32 : c);
    }
    KyoConsumeCommand(call);
}

namespace {

// The resolutions PCL's unit of measure takes.
bool PclUnitOfMeasure(std::int32_t n) {
    for (const std::int32_t v : {96, 100, 120, 144, 150, 160, 180, 200, 225, 240, 288, 300, 360,
                                 400, 450, 480, 600, 720, 800, 900, 1200, 1440, 1800, 2400, 3600, 7200})
        if (n == v) return true;
    return false;
}

}  // namespace

void KyoUom(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 3;
    call.pos += SkipBlank(call.Rest());
    bool restoring = false;
    if (call.Left() > 0 && call.data[call.pos] == '(') {
        ++call.pos;
        restoring = true;
    }
    char number[16] = {};
    const std::string_view rest = call.Rest();
    // At most 15 characters are copied, so the zeroed last byte ends the text for ts_atoi.
    for (std::size_t i = 0; i < rest.size() && i + 1 < sizeof number; ++i) number[i] = rest[i];
    const std::int32_t n = ts_atoi(number);
    const std::uint32_t before = k.iDotResolution;
    if (PclUnitOfMeasure(n)) k.iDotResolution = static_cast<std::uint32_t>(n);
    // After a bracket, output is written only if the resolution changed: "(300" while 300 is set
    // writes nothing. Without one the unit is written even when the number is not in the table and
    // the old resolution stands.
    if (!restoring || k.iDotResolution != before) {
        call.PutPcl([&](PclWriter& w) { w.UnitOfMeasure(k.iDotResolution); });
        if (k.fActualFontPitch > 0.0f) call.PutPcl([&](PclWriter& w) { w.Hmi(num::Fixed(k.fActualFontPitch, 2)); });
    }
    KyoConsumeCommand(call);
}

}  // namespace qor
