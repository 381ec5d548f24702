// Fonts defined from printer fonts: SETF gives a small id to a font number or
// another defined font, SFNT selects a printer font by name (and defines it
// under an id above 999), GENF generates a font from a scalable typeface.
// Each record they make is kept in the kept-fonts file.
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/text_helpers.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo.h"
#include "prescribe/kyo_font_downloads.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_layout.h"

namespace qor {

namespace {

// Turns three font commands into PCL selection text and font records that later commands can refer
// to by id. Each handler reads its fields, builds the text from a table row or an existing record,
// and has KyoNewFontRecord put a fresh record at the head of the shared list, replacing one with
// the same id. SFNT and GENF also send the text to the printer at once and update the current font
// state in Kyo(), while SETF only records. The record must be filled before
// StoreFontsToKeepTheminMemory is called, since that writes the list out.
constexpr std::size_t kMostNameLength = 48;
constexpr std::int32_t kRoman8 = 277;  // 8U

// Cuts the text to 99 bytes and always ends it, as the record's text fields hold 100.
void CopyBounded(char (&to)[100], std::string_view text) {
    const std::size_t n = std::min(text.size(), sizeof to - 1);
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

const KyoScaledFontEntry* ScaledFont(std::string_view name) {
    // The table ends at an entry with an empty name, so an empty name finds nothing. Names must
    // match exactly, including case.
    for (const KyoScaledFontEntry* e = stKyoScaledFontList; e->name[0] != '\0'; ++e)
        if (name == e->name) return e;
    return nullptr;
}

const KyoBitmapFontEntry* BitmapFont(std::string_view name) {
    for (const KyoBitmapFontEntry* e = stKyoBitMappedFontList; e->name[0] != '\0'; ++e)
        if (name == e->name) return e;
    return nullptr;
}

void AppendSymbolSet(std::string& out, std::int32_t code) {
    // A symbol set code is its number times 32 plus the letter's place in the alphabet: 277 is 8 *
    // 32 + 21, written as 8 and 'U'.
    PclWriter(out).SymbolSet(static_cast<unsigned>(code / 32), static_cast<char>(code % 32 + 64));
}

}  // namespace

void KyoSetf(KyoCall& call) {
    KYO& k = Kyo();
    const std::vector<std::string_view> f = KyoCommandFields(call, 4);
    const std::int32_t n = KyoFieldInt(f[0]);
    const std::int32_t m = f.size() > 1 ? KyoFieldInt(f[1]) : 0;
    // A missing second field, an id outside 0 to 31 or a source of 0 changes nothing; the command
    // is just consumed.
    if (f.size() > 1 && n >= 0 && n <= 31 && m != 0) {
        // The source is copied before the old font n goes: SETF n, n keeps it.
        KyoFontRecord source;
        bool found = false;
        for (const KyoFontRecord* r = k.pFontList; r != nullptr; r = r->next) {
            if (r->fontNumber == m) {
                source = *r;
                found = true;
                break;
            }
        }
        // This deletes the old record n and the characters loaded for it, so from here on only the
        // copy in `source` may be used, not a pointer found in the list.
        if (KyoFontRecord* record = KyoNewFontRecord(n)) {
            if (!found) {
                std::uint32_t orientation = 0;
                // With no record for m, it is taken as the number of a printer bitmap font. The
                // direction text is then emptied and only the orientation is kept, as the flag.
                record->pitch = GetBitMapFontSelectionSeq(0, static_cast<std::uint32_t>(m), record->selection,
                                                          sizeof record->selection, record->direction,
                                                          sizeof record->direction, &orientation, 0);
                record->direction[0] = '\0';
                record->directionFlag = static_cast<std::int32_t>(orientation);
            } else {
                std::memcpy(record->selection, source.selection, sizeof record->selection);
                record->size = source.size;
                record->widthFactor = source.widthFactor;
                record->secondFactor = source.secondFactor;
                record->symbolSet = source.symbolSet;
                record->pitch = source.pitch;
            }
            // The length is bounded by the array, so a stored string that fills it without an end
            // mark is still read correctly.
            const std::string_view hmi(k.cStoredHMI_String, strnlen(k.cStoredHMI_String, sizeof k.cStoredHMI_String));
            const std::string_view selection(record->selection);
            // A source that was itself made by SETF may already end with this text, and adding it
            // again would repeat it with each copy. Text that would not fit into 99 bytes is left
            // out whole, as a cut escape sequence would be invalid.
            if (!hmi.empty() && !(selection.size() > hmi.size() && selection.ends_with(hmi)) &&
                selection.size() + hmi.size() <= sizeof record->selection - 1) {
                std::memcpy(record->selection + selection.size(), hmi.data(), hmi.size());
                record->selection[selection.size() + hmi.size()] = '\0';
            }
            StoreFontsToKeepTheminMemory();
        }
    }
    KyoConsumeCommand(call);
}

void KyoSfnt(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    call.pos += SkipBlank(call.Rest());
    const std::string_view rest = call.Rest();
    // The name must stand in quotes of either kind, and the closing quote must be the same as the
    // opening one. Otherwise the command is consumed without effect.
    if (rest.empty() || (rest[0] != '\'' && rest[0] != '"')) {
        KyoConsumeCommand(call);
        return;
    }
    const std::size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) {
        KyoConsumeCommand(call);
        return;
    }
    const std::string name(rest.substr(1, close - 1));
    call.pos += static_cast<std::uint32_t>(close + 1);
    if (name.size() > kMostNameLength) {
        DebugInLogFile("KYO: SFNT FontName too long", 10);
        KyoConsumeCommand(call);
        return;
    }
    // Up to five values, each behind a ','.
    std::vector<std::string_view> f = KyoCommandFields(call, 0);
    // The position is just behind the closing quote, so the text before the first ',' is no value
    // and is dropped: ",12,1000" gives "", "12", "1000" and leaves size 12 and id 1000.
    f.erase(f.begin());
    float size = f.size() > 0 ? ts_atof_kyo(f[0]) : 0.0f;
    const std::int32_t id = f.size() > 1 ? KyoFieldInt(f[1]) : 0;
    // -1 stands for no symbol set given. A blank field keeps it, so that it is not mistaken for a
    // given 0.
    std::int32_t given = -1;
    if (f.size() > 2 && SkipBlank(f[2]) < f[2].size()) given = KyoFieldInt(f[2]);
    float widthFactor = 0.0f;
    if (f.size() > 3) {
        widthFactor = ts_atof_kyo(f[3]);
        if (k.cCompressFontsBySize == 1) {
            // The factor is worked into the size and then cleared, so the record does not carry it
            // a second time.
            size *= widthFactor;
            widthFactor = 0.0f;
        }
    }
    const float secondFactor = f.size() > 4 ? ts_atof_kyo(f[4]) : 0.0f;

    std::string out;
    float recordPitch = 0.0f;
    bool givenWritten = false;
    // Bitmap fonts are looked up first, so a name found in both tables is taken as a bitmap font.
    if (const KyoBitmapFontEntry* b = BitmapFont(name)) {
        // The second number applies only where the entry has one and the print direction is 0 or
        // 180; otherwise the first is used.
        const std::int32_t number =
            b->second != 0 && (k.iPrintDirection == 0 || k.iPrintDirection == 180) ? b->second : b->first;
        char selection[255] = {};
        char direction[255] = {};
        std::uint32_t orientation = 0;
        const float pitch = GetBitMapFontSelectionSeq(0, static_cast<std::uint32_t>(number), selection,
                                                      sizeof selection, direction, sizeof direction, &orientation, 1);
        if (selection[0] != '\0') {
            k.fActualFontPitch = pitch;
            // The direction text is sent only where page and font disagree: orientation 3 at print
            // direction 0, or orientation 0 at 90.
            if (direction[0] != '\0' && ((k.iPrintDirection == 0 && orientation == 3) ||
                                         (k.iPrintDirection == 90 && orientation == 0)))
                out += direction;
            out += selection;
        }
    } else if (const KyoScaledFontEntry* s = ScaledFont(name)) {
        // The typeface's own symbol set comes first, then the one given in the command, then the
        // current one. The first that exists is written ahead of the font selection.
        if (s->symbolSet != 0) {
            AppendSymbolSet(out, s->symbolSet);
        } else if (given >= 0) {
            AppendSymbolSet(out, given);
            k.iActualSymbolSet = given;
            givenWritten = true;
        } else if (k.iActualSymbolSet != 0) {
            AppendSymbolSet(out, k.iActualSymbolSet);
            // Taking the current set over as the given one puts it into the record as well;
            // givenWritten keeps it from being written twice.
            given = k.iActualSymbolSet;
            givenWritten = true;
        }
        PclWriter w(out);
        w.Font().Spacing(s->spacing).Style(s->style).Weight(s->weight).Typeface(s->typeface);
        if (size > 0.0f) {
            if (s->spacing == 0) {
                // Fixed-spaced typefaces are selected by pitch, found from the size: 120 / 12
                // gives 10, and 140 / 10 gives 14 for names that begin with 'L'.
                const float l = (name[0] == 'L' ? 140.0f : 120.0f) / size;
                // The change MyZoom makes is applied in the opposite direction, as a larger
                // character means a smaller pitch: if it turned 10 into 11, the result would be 9.
                recordPitch = 2.0f * l - MyZoom(l, 0);
                w.Font().Pitch(num::Fixed(recordPitch, 1));
            } else {
                w.Font().PointSize(num::Fixed(MyZoom(size, 1), 1));
            }
        }
    } else {
        KyoConsumeCommand(call);
        return;
    }
    // Reached with a given set for bitmap fonts and for typefaces that have their own set. It is
    // written behind the selection and becomes the current set.
    if (given >= 0 && !givenWritten) {
        AppendSymbolSet(out, given);
        k.iActualSymbolSet = given;
    }
    // Only ids above 999 make a record. Any other id, or none, selects the font for now: the
    // current font number becomes 0 and the text goes to ExchangeFontSetSequence before it is
    // sent.
    if (id > 999) {
        if (KyoFontRecord* record = KyoNewFontRecord(id)) {
            // The record keeps only the first 99 bytes of a longer text; the printer still gets
            // all of it.
            if (out.size() >= 100) DebugInLogFile("KYO SFNT OutBuffer Len > 100", 10);
            CopyBounded(record->selection, out);
            record->size = size;
            record->widthFactor = widthFactor;
            record->secondFactor = secondFactor;
            record->symbolSet = given;
            record->pitch = recordPitch;
            k.iActualFontNumber = id;
            k.fActualFontPitch = recordPitch;
            StoreFontsToKeepTheminMemory();
        }
    } else {
        k.iActualFontNumber = 0;
        ExchangeFontSetSequence(out);
    }
    call.Put(out);
    KyoConsumeCommand(call);
}

void KyoGenf(KyoCall& call) {
    KYO& k = Kyo();
    const std::vector<std::string_view> f = KyoCommandFields(call, 4);
    const std::int32_t id = KyoFieldInt(f[0]);
    char selector = '\0';
    if (f.size() > 1) {
        std::string_view face = f[1];
        face.remove_prefix(SkipBlank(face));
        // "'DYNAMIC" is 8 characters with its opening quote, so the one at index 8 is the
        // selector: "'DYNAMIC1'" gives '1'. The length test makes sure it exists.
        if (face.size() > 8 && StartsNoCase(face, "'DYNAMIC")) selector = face[8];
    }
    float size = f.size() > 2 ? ts_atof_kyo(f[2]) : 0.0f;
    float f1 = f.size() > 6 ? ts_atof_kyo(f[6]) : 0.0f;
    const float f2 = f.size() > 7 ? ts_atof_kyo(f[7]) : 0.0f;
    const std::int32_t o = f.size() > 8 ? KyoFieldInt(f[8]) : 0;
    // A missing or unknown selector falls to the last typeface, so a command without a usable name
    // still generates a font.
    const char* typefaceName = selector == '1'                     ? "Swiss742SWC-RomanCondensed"
                               : selector == '2' || selector == '3' ? "Dutch801SWC-Roman"
                                                                    : "Swiss742SWC-Roman";
    const KyoScaledFontEntry* row = ScaledFont(typefaceName);
    if (row == nullptr) {
        KyoConsumeCommand(call);
        return;
    }
    // Missing fields were read as 0, so a 0 is replaced here: factor 1 and size 12.
    if (f1 == 0.0f) f1 = 1.0f;
    if (size == 0.0f) size = 12.0f;
    // Only the selection text gets this converted and zoomed height. The record keeps the plain
    // size and the factor f1 separately.
    const float height = MyZoom(fConvertValueToDeziDots(size * f1, k.cUnitStack[0]) / 10.0f, 1);
    const std::int32_t symbolSet = row->symbolSet != 0 ? row->symbolSet : kRoman8;
    std::string out;
    PclWriter w(out);
    w.SymbolSet(symbolSet / 32, static_cast<char>(symbolSet % 32 + 64));
    w.Font().Spacing(1).PointSize(num::Fixed(height, 2)).Style(row->style).Weight(row->weight).Typeface(row->typeface);
    if (KyoFontRecord* record = KyoNewFontRecord(id)) {
        CopyBounded(record->selection, out);
        record->size = size;
        std::string direction;
        // The direction text is stored in the record and not sent by this command. An `o` of 3
        // sets the flag to 1 and asks for direction 90.
        SetKyoOrientation(0, direction);
        record->directionFlag = 0;
        if (o == 3) {
            record->directionFlag = 1;
            SetKyoOrientation(90, direction);
        }
        CopyBounded(record->direction, direction);
        record->widthFactor = f1;
        record->secondFactor = f2;
        record->symbolSet = kRoman8;
        record->pitch = 0.0f;
        k.fActualFontPitch = 0.0f;
        k.iActualFontNumber = id;
        StoreFontsToKeepTheminMemory();
    }
    // Sent even when no record could be made. The current font number and pitch then stay as they
    // were.
    call.Put(out);
    KyoConsumeCommand(call);
}

}  // namespace qor
