// SFA: the attributes of the current font. For a font without downloaded
// characters they are a fixed spacing (HMI and VMI) kept for its number; for
// a downloaded font they rewrite its header, which goes out again with all
// the font's characters behind it.
#include <cmath>
#include <string>

#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo.h"
#include "prescribe/kyo_font_downloads.h"

namespace qor {

namespace {

constexpr std::uint8_t kResendNext = 7;

void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

// A length of the command in the current unit, in 1/720 inch, scaled.
float Length(std::string_view field, std::uint8_t axis) {
    return MyZoom(fConvertValueToDeziDots(ts_atof_kyo(field), Kyo().cUnitStack[0]), axis);
}

char FirstNonBlank(std::string_view field) {
    const std::uint32_t n = SkipBlank(field);
    return n < field.size() ? field[n] : '\0';
}

// A value in quarter dots (or the like) into a 16-bit field and the byte of
// its fraction in 1/255.
void PutWithFraction(std::uint8_t* header, std::uint32_t at, std::uint32_t fractionAt, float q) {
    const std::int32_t whole = SaturatingInt(q);
    Put16(header + at, static_cast<std::uint32_t>(whole) & 0xFFFF);
    const double fraction = static_cast<double>(q) - whole;
    header[fractionAt] = static_cast<std::uint8_t>(SaturatingInt(fraction * 255.0) & 0xFF);
}

KyoDefinedChar* CharacterWithHeader(std::uint32_t fontId) {
    for (KyoDefinedChar* c = Kyo().pDefinedCharList; c != nullptr; c = c->next)
        if (c->fontId == fontId && c->header != nullptr) return c;
    return nullptr;
}

void SpacingOfFontNumber(KyoCall& call, const std::vector<std::string_view>& f) {
    KYO& k = Kyo();
    float w = Length(f[0], 0);
    k.fFixedHMI = 0.0f;
    bool wrote = false;
    std::string out;
    if (f.size() > 1) {
        const float v = Length(f[1], 1);
        k.fFixedVMI = 0.0f;
        if (v > 0.0f) {
            // The second value is the line spacing: its VMI in 1/48 inch.
            k.fFixedVMI = v * 48.0f / 720.0f;
            PclWriter(out).Page().LineHeight(num::Fixed(k.fFixedVMI, 2));
            wrote = true;
        }
    }
    if (f.size() > 2 && (FirstNonBlank(f[2]) == 'P' || FirstNonBlank(f[2]) == 'p') && w > 0.0f &&
        k.cHpOzHmiMode == 1)
        w *= 0.5f;
    if (w > 0.0f) {
        k.fFixedHMI = w * 120.0f / 720.0f;
        PclWriter(out).Hmi(num::Fixed(k.fFixedHMI, 2));
        // The pitch in characters per inch, so the cursor follows the new HMI.
        k.fActualFontPitch = 720.0f / w;
        wrote = true;
    }
    if (wrote) {
        KyoFontSpacing* s = k.pFontSpacingList;
        while (s != nullptr && s->fontNumber != static_cast<std::uint32_t>(k.iActualFontNumber)) s = s->next;
        if (s == nullptr && (s = ts_create<KyoFontSpacing>()) != nullptr) {
            s->fontNumber = static_cast<std::uint32_t>(k.iActualFontNumber);
            s->next = k.pFontSpacingList;
            k.pFontSpacingList = s;
        }
        if (s != nullptr) {
            s->hmi = k.fFixedHMI;
            s->vmi = k.fFixedVMI;
        }
    }
    call.Put(out);
}

void NewHeader(KyoCall& call, KyoDefinedChar& owner, const std::vector<std::string_view>& f) {
    KYO& k = Kyo();
    std::uint8_t* h = owner.header;
    const auto res = static_cast<float>(owner.resolution);
    const float w = Length(f[0], 1);
    PutWithFraction(h, 16, 40, w * res * 4.0f / 720.0f);
    if (f.size() > 1) {
        // The second value is the text height, a length like the first.
        const float v = Length(f[1], 1);
        if (v > 0.0f) PutWithFraction(h, 32, 41, v * res * 4.0f / 720.0f);
    }
    if (f.size() > 2) h[13] = (FirstNonBlank(f[2]) == 'P' || FirstNonBlank(f[2]) == 'p') ? 1 : 0;
    if (f.size() > 3) {
        const std::int32_t o = KyoFieldInt(f[3]);
        h[12] = static_cast<std::uint8_t>(o >= 0 && o <= 4 ? o : 0);
    }
    if (f.size() > 4) Put16(h + 14, static_cast<std::uint32_t>(KyoFieldInt(f[4])) & 0xFFFF);
    if (f.size() > 5) {
        const float height = Length(f[5], 1);
        if (height > 0.0f) PutWithFraction(h, 18, 41, height * res * 0.00555556f);
    }
    if (f.size() > 6) h[23] = (FirstNonBlank(f[6]) == 'I' || FirstNonBlank(f[6]) == 'i') ? 1 : 0;
    if (f.size() > 7) h[24] = static_cast<std::uint8_t>(KyoFieldInt(f[7]));
    if (f.size() > 8) {
        const auto typeface = static_cast<std::uint32_t>(KyoFieldInt(f[8]));
        h[25] = static_cast<std::uint8_t>(typeface);
        h[26] = static_cast<std::uint8_t>(typeface >> 8);
    }
    if (f.size() > 9) {
        const std::int32_t type = KyoFieldInt(f[9]);
        if (type >= 0 && type <= 2) h[3] = static_cast<std::uint8_t>(type);
    }
    std::string out;
    PclWriter(out).AssignFontId(owner.fontId).FontHeaderFollows(kKyoFontHeaderSize);
    out.append(reinterpret_cast<const char*>(h), kKyoFontHeaderSize);
    if (const char* selection = AddFontToFontList(h, static_cast<std::uint32_t>(k.iActualFontNumber))) {
        out += selection;
        // The pitch in characters per inch, as every other font keeps it.
        k.fActualFontPitch = w > 0.0f ? 720.0f / w : 0.0f;
    }
    call.Put(out);
    // The owner first, then every character of the font again under the new header.
    for (KyoDefinedChar** at = &k.pDefinedCharList; *at != nullptr; at = &(*at)->next) {
        if (*at != &owner) continue;
        *at = owner.next;
        owner.next = k.pDefinedCharList;
        k.pDefinedCharList = &owner;
        break;
    }
    k.pResendChar = nullptr;
    k.cSubState = kResendNext;
}

}  // namespace

void KyoSfa(KyoCall& call) {
    KYO& k = Kyo();
    if (k.iActualFontNumber != 0) {
        const std::vector<std::string_view> f = KyoCommandFields(call, 3);
        if (KyoDefinedChar* owner = CharacterWithHeader(static_cast<std::uint32_t>(k.iActualFontNumber)))
            NewHeader(call, *owner, f);
        else
            SpacingOfFontNumber(call, f);
    }
    KyoConsumeCommand(call);
}

}  // namespace qor
