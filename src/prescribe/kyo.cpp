/*
 * Reads the PRESCRIBE settings of a configuration section into the shared Kyo() state and answers
 * small queries from that state. The queries check KyoStateMade() before touching the state and
 * give a neutral result without it. The key name tables at the end must be kept in step with the
 * keys read.
 */
#include "prescribe/kyo.h"

#include "config/config_sections.h"
#include "config/key_reading.h"
#include "prescribe/prescribe_fields.h"

namespace qor {

// Gives 0 and leaves mark untouched when PRESCRIBE is off; otherwise 3 bytes without a terminating
// null, so a command character 'R' gives !R!.
std::size_t PrescribeBlockStart(std::span<char, kBlockStartSize> mark) {
    if (PrescribeParse().PRESCRIBE == 0 || !KyoStateMade()) return 0;
    mark[0] = '!';
    mark[1] = Kyo().cCommandChar;
    mark[2] = '!';
    return 3;
}

// -1 stands for no state.
std::int32_t KyoAutoMacroValue() {
    return KyoStateMade() ? Kyo().iAmcrValue : -1;
}

void ReadKYOKeys(const char* section) {
    using namespace keys;
    // Read first, because its value decides whether the other keys are read at all.
    GetKeyOnOff(&PrescribeParse().PRESCRIBE, section, "PRESCRIBE");
    if (PrescribeParse().PRESCRIBE != 1 || !KyoStateMade()) return;
    KYO& kyo = Kyo();
    ReadScale(section, "PRE_XSCALE", kyo.fXScalePercent, 0.00001f);
    ReadScale(section, "PRE_YSCALE", kyo.fYScalePercent, 0.00001f);
    float f = 0.0f;
    // A move of 0 counts as not given: with fXMove at 5, PRE_XMOVE=0 leaves 5.
    if (ReadFloat(section, "PRE_XMOVE", &f) && f != 0.0f) kyo.fXMove = f;
    if (ReadFloat(section, "PRE_YMOVE", &f) && f != 0.0f) kyo.fYMove = f;
    if (ReadFloat(section, "PRE_XMOVE_LANDSCAPE", &f) && f != 0.0f) kyo.fXMoveLandscape = f;
    if (ReadFloat(section, "PRE_YMOVE_LANDSCAPE", &f) && f != 0.0f) kyo.fYMoveLandscape = f;
}


namespace {
constexpr std::string_view kKeysOfEverySection[] = {
    "PRESCRIBE", "PRE_XSCALE", "PRE_YSCALE", "PRE_XMOVE", "PRE_YMOVE", "PRE_XMOVE_LANDSCAPE", "PRE_YMOVE_LANDSCAPE",
};
// PRE_STAPLE, PRE_CASS and PRE_PSRC with a number: the text of that code.
constexpr std::string_view kOwnSectionKeys[] = {
    "PRE_7BITUPPERSYMBOLSET", "PRE_COMPRESSFONTSBYSIZE", "PRE_DELM_STOPSMACRORECODRING", "PRE_DONTSTOREMACROS",
    "PRE_DUTCH", "PRE_ERASEALL", "PRE_FORMFEEDMODE", "PRE_FTMD", "PRE_HP_OZ_HMI_MODE", "PRE_IGNOREBOTTOMMARGIN",
    "PRE_INIT", "PRE_INIT_AT_FIRST_!R!", "PRE_INIT_UNIT", "PRE_INIT_UOM", "PRE_LEFTMARGIN", "PRE_LEFTMARGINAMCR",
    "PRE_PERFORM_PAGE_COMMANDS", "PRE_PUSHCURSORFIX", "PRE_QUEUEDEDICATEDFPROFILE", "PRE_STOREFONTS", "PRE_SWISS",
    "PRE_SYMBOLSET", "PRE_TOPMARGIN", "PRE_TOPMARGINAMCR", "PRE_WRITEOUT", "PRE_XMOVE", "PRE_XMOVE_LANDSCAPE",
    "PRE_XSCALE", "PRE_YMOVE", "PRE_YMOVE_LANDSCAPE", "PRE_YSCALE", "pre_DEFAULTFONTNUMBER", "PRE_STAPLE*",
    "PRE_CASS*", "PRE_PSRC*",
};
// The null section name marks keys that ReadKYOKeys takes from whichever section it is passed.
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {"PRESCRIBE", kOwnSectionKeys},
};
}  // namespace

// The span stays valid after the return, as the table has static storage.
std::span<const SectionKeyNames> KYOKeyNames() { return kKeyNames; }

}  // namespace qor
