// Fonts a PRESCRIBE job defines: the font records (newest first, one per
// id), the characters LDFC loaded, the PCL soft-font header they go out
// under, and the commands that delete them (DAF, DELF).
#include "prescribe/kyo_font_downloads.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo.h"

namespace qor {

namespace {

constexpr char kCopyright[25] = "qor PRESCRIBE soft font.";
static_assert(sizeof kCopyright == 25);

void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

std::uint32_t Get16(const std::uint8_t* at) { return static_cast<std::uint32_t>(at[0]) << 8 | at[1]; }

}  // namespace

KyoDefinedChar::~KyoDefinedChar() {
    ts_free(bitmap);
    ts_free(header);
}

std::uint8_t* CreateEmptyFontHeader() {
    auto* h = static_cast<std::uint8_t*>(ts_malloc(kKyoFontHeaderSize));
    if (h == nullptr) return nullptr;
    std::memset(h, 0, kKyoFontHeaderSize);
    Put16(h + 0, 68);   // font descriptor size
    h[2] = 20;          // header format: resolution-specified bitmap
    h[3] = 2;           // font type
    Put16(h + 14, 341); // 10U
    Put16(h + 16, 120); // pitch in quarter dots
    Put16(h + 18, 200); // height in quarter dots
    Put16(h + 20, 150); // x-height
    h[28] = 2;          // quality
    h[30] = static_cast<std::uint8_t>(-36);  // underline position
    h[31] = 3;          // underline thickness
    Put16(h + 32, 240); // text height
    Put16(h + 34, 120); // text width
    Put16(h + 38, 255); // last code
    std::memcpy(h + 48, "Tovarin Kyo", 11);
    Put16(h + 64, 300);
    Put16(h + 66, 300);
    std::memcpy(h + 68, kCopyright, sizeof kCopyright);
    return h;
}

KyoFontRecord* KyoNewFontRecord(std::int32_t fontId) {
    DeleteOneFontID(fontId);
    KyoFontRecord* record = ts_create<KyoFontRecord>();
    if (record == nullptr) {
        DebugInLogFile("MALLOC Error KYO SFNT memory", 10);
        return nullptr;
    }
    record->fontNumber = fontId;
    record->next = Kyo().pFontList;
    Kyo().pFontList = record;
    return record;
}

const char* AddFontToFontList(const std::uint8_t* header, std::uint32_t fontId) {
    if (header == nullptr || fontId == 0) return nullptr;
    KyoFontRecord* record = ts_create<KyoFontRecord>();
    if (record == nullptr) {
        DebugInLogFile("MALLOC Error KYO SFNT memory", 10);
        return nullptr;
    }
    record->fontNumber = static_cast<std::int32_t>(fontId);
    const bool dpi600 = header[64] == 2;
    float size = (static_cast<float>(Get16(header + 18)) + static_cast<float>(header[41]) / 256.0f) * 0.06f;
    if (dpi600) size /= 2.0f;
    record->size = size;
    record->symbolSet = static_cast<std::int32_t>(Get16(header + 14));
    std::string sizeText;
    if (header[13] != 0) {
        PclWriter(sizeText).Number(num::Fixed(size, 2)).Byte('v');
    } else {
        const float quarterDots = static_cast<float>(Get16(header + 16)) + static_cast<float>(header[40]) / 256.0f;
        // A header whose pitch is 0 gives pitch 0, not a division by zero.
        float pitch = quarterDots > 0.0f ? 1200.0f / quarterDots : 0.0f;
        if (dpi600) pitch *= 2.0f;
        record->pitch = pitch;
        PclWriter(sizeText).Number(num::Fixed(pitch, 2)).Byte('h').Number(num::Fixed(size, 2)).Byte('v');
    }
    std::string selection;
    const std::uint32_t symbolSet = Get16(header + 14);
    // The header's spacing and style as digits, its weight signed.
    const char spacing = static_cast<char>('0' + header[13]);
    const char style = static_cast<char>('0' + header[23]);
    PclWriter w(selection);
    w.SymbolSet(symbolSet / 32, static_cast<char>(symbolSet % 32 + 64));
    w.Font()
        .Raw({&spacing, 1})
        .Letter('p')
        .Raw(sizeText.c_str())
        .Raw({&style, 1})
        .Letter('s')
        .Weight(static_cast<int>(static_cast<std::int8_t>(header[24])))
        .Typeface(static_cast<std::uint32_t>(header[26]) << 8 | header[25]);
    const std::size_t n = std::min(selection.size(), sizeof record->selection - 1);
    std::memcpy(record->selection, selection.data(), n);
    KYO& k = Kyo();
    record->next = k.pFontList;
    k.pFontList = record;
    for (KyoFontRecord* r = record; r->next != nullptr;) {
        if (r->next->fontNumber == record->fontNumber) {
            KyoFontRecord* gone = r->next;
            r->next = gone->next;
            ts_destroy(gone);
        } else {
            r = r->next;
        }
    }
    StoreFontsToKeepTheminMemory();
    return record->selection;
}

void DeleteOneDefinedFontCharacter(std::uint32_t fontId, std::uint32_t code) {
    KYO& k = Kyo();
    if (fontId == 0) return;
    for (KyoDefinedChar** at = &k.pDefinedCharList; *at != nullptr; at = &(*at)->next) {
        KyoDefinedChar* c = *at;
        if (c->fontId != fontId || c->code != code) continue;
        *at = c->next;
        if (k.pResendChar == c) k.pResendChar = nullptr;
        ts_destroy(c);
        return;
    }
}

int DeleteOneFontID(std::int32_t fontId) {
    KYO& k = Kyo();
    for (KyoFontRecord** at = &k.pFontList; *at != nullptr; at = &(*at)->next) {
        KyoFontRecord* r = *at;
        if (r->fontNumber != fontId) continue;
        *at = r->next;
        ts_destroy(r);
        for (std::uint32_t code = 0; code <= 255; ++code)
            DeleteOneDefinedFontCharacter(static_cast<std::uint32_t>(fontId), code);
        return 1;
    }
    return 0;
}

void KyoDaf(KyoCall& call) {
    // Every temporary soft font deleted.
    call.PutPcl([](PclWriter& w) { w.FontControl(1); });
    KyoConsumeCommand(call);
}

void KyoDelf(KyoCall& call) {
    call.pos += 4;
    char number[16] = {};
    const std::string_view rest = call.Rest();
    for (std::size_t i = 0; i < rest.size() && i + 1 < sizeof number; ++i) number[i] = rest[i];
    // The kept-fonts file is written again, so that a deleted font does not
    // come back with the next job.
    if (DeleteOneFontID(ts_atoi(number)) == 1) StoreFontsToKeepTheminMemory();
    KyoConsumeCommand(call);
}

}  // namespace qor
