// Font files sent in place of a printer's barcode, OCR and MICR fonts, each
// at most once per cycle, and the selections that stand in for other makers'
// barcode fonts.
#include "barcode/barcode_font_downloads.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "barcode/barcode_fields.h"
#include "barcode/barcode_output.h"
#include "barcode/barcode_services.h"
#include "barcode/filter_calls.h"
#include "barcode/symbology_table.h"
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "io/codec.h"
#include "io/font_selection_record.h"
#include "io/output_sink.h"
#include "io/refeed_files.h"

namespace qor {

namespace bc = barcode_code;

namespace {

// Decides, for a font just selected, whether a font file has to go out ahead of it or another
// selection has to take its place. FontFileOrRewrite switches on the typeface in the slot and ends
// in LoadFont, SendOcrBFont or RewriteOtherMakersFont, which put their text on the refeed chain;
// the bitmapped loaders use LoadFont2, which writes to the output instead. These paths share one
// state byte per file in the parse record, so a file sent by one path changes what another does.
// The slot's font and the collected sequence must be filled in before a call, because the
// decisions are read from them.
constexpr std::int32_t kAbsent = -9999;

// Indexed by FontFile, so the names must stand in the order of its enumerators. The assertions
// below compare counts only; two swapped names would still compile and send the wrong font.
constexpr const char* kFontFileNames[] = {
    "kyo.mac",      "kyo1.mac",     "ocr_a1.mac",   "ocr_au.mac",  "ocr_b.mac",   "ocr_bsc.mac",  "us_cmc7.mac",
    "us_ocra.mac",  "us_ocrb1.mac", "us_ocrb2.mac", "us_ocrb3.mac", "us_tax.mac",  "linedraw.mac", "us_micr.mac",
    "wuk_ocrb.mac", "wuk_ocra.mac", "euro.mac",     "wuk_cmc7.mac", "wuk_micr.mac", "esymbols.mac", "symbols.mac",
    "bc_39_4.mac",  "bc_39_8.mac",  "upc4.mac",     "upc8.mac",    "usps_zip.mac", "ocra_bit.mac", "ocrb_bit.mac",
};
static_assert(std::size(kFontFileNames) == static_cast<std::size_t>(FontFile::Count));
static_assert(sizeof(BarcodeParseFields::FontDownloadStates) == static_cast<std::size_t>(FontFile::Count));

// Gives the state to store after a send: 2 while a macro is being defined, otherwise 1.
std::uint8_t InMacroState() { return TestAreWeInAMacro() != 0 ? 2 : 1; }

std::string_view SymbolSetOf(const FontSelection& f) {
    // The stored text begins with the escape character, which is dropped here. The empty case is
    // kept apart because substr(1) on an empty view throws.
    const std::string_view s = f.SymbolSet;
    return s.empty() ? s : s.substr(1);
}

// "nX": the symbol set holds the letter and the whole number just before
// its last occurrence is n.
bool SymbolSetIs(const FontSelection& f, int n, char letter) {
    const std::string_view s = SymbolSetOf(f);
    const std::size_t at = s.rfind(letter);
    if (at == std::string_view::npos) return false;
    std::size_t begin = at;
    while (begin > 0 && s[begin - 1] >= '0' && s[begin - 1] <= '9') --begin;
    // Without this test a letter with no number would pass as number 0, since atoi gives 0 for an
    // empty text. Comparing the whole number also keeps sets apart: "(10U" asked for 0 and 'U'
    // yields "10", which is not 0.
    if (begin == at) return false;
    const std::string digits(s.substr(begin, at - begin));
    return std::atoi(digits.c_str()) == n;
}

bool Contains(const FontSelection& f, std::string_view text) {
    return SymbolSetOf(f).find(text) != std::string_view::npos;
}

bool Proportional(const FontSelection& f) { return f.Spacing == 1; }
std::int32_t StrokeWeight(const FontSelection& f) { return std::atoi(f.StrokeWeight.c_str()); }

// A font file in the table: sent when its state is 0 and the condition holds;
// a send inside a macro definition (2) is tried again at the next selection.
std::int32_t LoadOnce(FontFile file, bool condition, std::int32_t result, std::int32_t slot) {
    if (!condition) return result;
    std::uint8_t& state = FontDownloadState(file);
    // A file sent inside a macro is not sent on this selection: the 2 is only cleared, and the
    // selection after it finds 0 and sends.
    if (state == 2) {
        state = 0;
        return result;
    }
    if (state != 0) return result;
    // When the file is not found, LoadFont leaves the state at 0, so each later matching selection
    // looks for it again.
    return LoadFont(FontFileName(file), result, &state, slot);
}

// The maker's fonts that need a symbol set of their own: the slot gets it, and
// the file goes ahead of the selection once; later only the symbol set is
// written.
std::int32_t LoadWithSymbolSet(FontFile file, const char* symbolSet, std::int32_t result, std::int32_t slot) {
    FontSelection& font = BarcodeFontSlot(slot);
    std::string text;
    PclWriter(text).SymbolSet(symbolSet, slot == 0);
    // Must come before LoadFont, which builds the re-fed selection from the slot and starts it
    // with this symbol set.
    font.SymbolSet = text;
    std::uint8_t& state = FontDownloadState(file);
    if (state == 0) return LoadFont(FontFileName(file), result, &state, slot);
    // As in LoadOnce, a 2 is only cleared here and the file goes out at a later selection; the
    // symbol set is still written now.
    if (state == 2) state = 0;
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
    return result;
}

void Refeed(const std::string& text) {
    AddStringToReFeed(text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 0, 0);
}

bool SequenceHas(const char* text) { return CollectedSequence().find(text) != std::string_view::npos; }

// Other makers' barcode fonts (typeface 0 with a 'Y' symbol set) become
// selections of the pseudo typefaces that the engine draws.
void RewriteOtherMakersFont(std::int32_t slot) {
    // The symbol set, spacing, pitch, style and stroke weight come from the slot, the other values
    // from the collected sequence. A branch that matches but has nothing to write leaves the text
    // empty, and then the selection stays as the job sent it.
    const FontSelection& font = BarcodeFontSlot(slot);
    const std::int32_t s = SequenceLongValue('s');
    const std::int32_t p = SequenceLongValue('p');
    const std::int32_t b = SequenceLongValue('b');
    float v = SequenceFloatValue('v');
    if (v == static_cast<float>(kAbsent)) v = 0.0f;
    const bool canon = BarcodeSwitches().canon == 1;
    // The engine's own typefaces are selected in the slot's font (slot 0 the
    // secondary one).
    std::string rewrite;
    PclWriter w(rewrite);
    const bool secondary = slot == 0;
    if (SymbolSetIs(font, 0, 'Y') && s == 0 && p == 0 && b == 0) {
        DebugInLogFile("B&M Code 39 detected Emulationmode started", 100);
        if (!SequenceHas("8.1")) {
            // State 1 means Load39EANFontBitmapped has already sent the real bitmapped font
            // outside a macro, so no rewrite is made. With 0 or 2 the engine's typeface takes
            // over. The sequence text "8.1" chooses between the two files, and with them the style
            // and weight texts.
            if (FontDownloadState(FontFile::Bc39x4) != 1)
                w.Font(secondary).Spacing(1).PointSize(12).StyleText("8,24").WeightText("8,24").Typeface(
                    bc::kRewrittenCode39);
        } else if (FontDownloadState(FontFile::Bc39x8) != 1) {
            w.Font(secondary).Spacing(1).PointSize(12).StyleText("5,13").WeightText("5,13").Typeface(
                bc::kRewrittenCode39);
        }
    } else if (SymbolSetIs(font, 0, 'Y') && s == 0 && p == 1 && canon) {
        // Other weights write nothing, so such a selection is not rewritten.
        if (b == 0 || b == 1 || b == -3 || b == -5 || b == 5)
            w.Font(secondary).Spacing(1).PointSize(num::Fixed(v, 2)).Style(0).Weight(b).Typeface(bc::kCanonCode39);
    } else if (SymbolSetIs(font, 2, 'Y') && font.Spacing == 0 && font.Pitch > 0.0f) {
        DebugInLogFile("HP US Code128 bitmaps Emulationmode started", 100);
        // Only two pitches are produced: 8.33 when that text occurs in the sequence, and 4.35 for
        // everything else, whatever pitch the slot holds.
        const double pitch = SequenceHas("8.33") ? 8.33 : 4.35;
        w.Font(secondary).Spacing(0).Pitch(num::Fixed(pitch, 2)).PointSize(12).Typeface(bc::kHpCode128Bitmap);
    } else if (SymbolSetIs(font, 5, 'Y') && Proportional(font) && canon && font.StrokeWeight == std::string_view("0")) {
        const std::string_view style = font.Style;
        // Stays -1 for a style other than 0, 24 or 4, which leaves the font without a rewrite.
        int number = -1;
        if (style == "0") {
            DebugInLogFile("Canon Codabar font 1 encountered", 100);
            number = 0;
        } else if (style == "24") {
            DebugInLogFile("Canon Codabar font 2 encountered", 100);
            number = 24;
        } else if (style == "4") {
            DebugInLogFile("Canon Codabar font 3 encountered", 100);
            number = 4;
        }
        if (number >= 0)
            w.Font(secondary)
                .Spacing(1)
                .PointSize(num::Fixed(v, 2))
                .Style(number)
                .Weight(0)
                .Typeface(bc::kCanonCodabar);
    }
    if (rewrite.empty()) return;
    // The new selection is queued first and the slot is then marked as rewritten; neither happens
    // when no branch wrote text.
    Refeed(rewrite);
    SetSelectionRewritten(slot);
}

// Sends "ocr_bsc.mac"; 1 when it was found.
std::int32_t SendOcrBFont(std::int32_t slot, bool rangeSet, bool* rangeEmptied) {
    std::uint8_t& state = FontDownloadState(FontFile::OcrBsc);
    const bool found = FindAndReadMACFileToHeap(FontFileName(FontFile::OcrBsc), MacroFileKey()) != nullptr;
    // Set even when the file was not found, unlike in LoadFont, so a missing file is not searched
    // for at every selection. It also ends the loop with the re-fed selection: when that one
    // arrives, OcrBReadableFont sees a state other than 0 and lets the barcode range stand.
    state = InMacroState();
    if (!found) return 0;
    if (rangeSet) {
        // The selection comes back behind the font.
        const std::string_view sequence = CollectedSequence();
        AddStringToReFeed(sequence.data(), static_cast<std::uint32_t>(sequence.size()), nullptr, 0, 0);
        *rangeEmptied = true;
    } else {
        // Without a range the selection is rebuilt from the slot's fields instead of repeated from
        // the collected bytes.
        GenerateFontSeq(BarcodeFontSlot(slot), slot, nullptr, 0);
    }
    return 1;
}

}  // namespace

// The argument must be a real file; FontFile::Count would index past the table.
const char* FontFileName(FontFile file) { return kFontFileNames[static_cast<std::size_t>(file)]; }

// Returns a reference into the parse record, so callers change the shared state through it.
std::uint8_t& FontDownloadState(FontFile file) {
    return BarcodeParse().FontDownloadStates[static_cast<std::size_t>(file)];
}

DataBuffer* FindAndReadMACFileToHeap(const char* fileName, const char* key) {
    if (MakroDownloadActive == 0 || fileName == nullptr || fileName[0] == '\0') return nullptr;
    bool startUpTried = false;
    const int number = std::atoi(fileName);
    // Names that start with a byte above '9', such as "kyo.mac", and numbers 299 to 304 are looked
    // for in the start-up directory first. Thus "301.mac" tries both directories, while "250.mac"
    // tries the working directory alone. The unsigned cast makes bytes from 128 up count as above
    // '9' where char is signed.
    if ((static_cast<unsigned char>(fileName[0]) > '9' || (number >= 299 && number <= 304)) &&
        !InitWorkingDirectory.empty()) {
        startUpTried = true;
        // The name is joined on without a separator, so the directory text must already end in
        // one; the same holds for the working directory below.
        const std::string path = InitWorkingDirectory.str() + fileName;
        if (DataBuffer* head = ReadFileToHeap(path.c_str(), 0, key)) return head;
        DebugInLogFile("InitWorkingDirectory failed", 101);
    }
    // Directory names are compared exactly: they name files.
    if (WorkingDirectory.empty() || (startUpTried && WorkingDirectory.str() == InitWorkingDirectory.str()))
        return nullptr;
    const std::string path = WorkingDirectory.str() + fileName;
    DataBuffer* head = ReadFileToHeap(path.c_str(), 0, key);
    if (head == nullptr) DebugInLogFile("WorkingDirectory failed", 101);
    return head;
}

std::int32_t LoadFont(const char* fileName, std::int32_t result, std::uint8_t* state, std::int32_t slot) {
    if (FindAndReadMACFileToHeap(fileName, MacroFileKey()) == nullptr) return result;
    *state = InMacroState();
    // Runs after the file was read, and takes the selection from the slot as it stands now,
    // including a symbol set that LoadWithSymbolSet has just put there.
    GenerateFontSeq(BarcodeFontSlot(slot), slot, nullptr, 0);
    return 10;
}

int LoadFont2(const char* fileName, std::uint8_t* state, std::int32_t id) {
    // A reference to the chain's head, not a copy: the read below changes the head, and the dump
    // must see the new one.
    DataBuffer*& refeed = ReFeedChain();
    DataBuffer* const kept = refeed;
    // The chain is emptied for the read so that the dump covers the font file alone. Otherwise the
    // job data waiting in the chain would be written out with it.
    refeed = nullptr;
    const bool found = FindAndReadMACFileToHeap(fileName, MacroFileKey()) != nullptr;
    if (found) {
        *state = InMacroState();
        // The macro id has to reach the output before the file's bytes; an id of 0 writes none.
        if (id > 0) {
            std::string text;
            PclWriter(text).Macro().MacroId(id);
            AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
        }
        DumpFullDataToOutPut(refeed, 0);
    }
    // Put back whether or not the file was found, or the waiting data would be lost.
    refeed = kept;
    return found ? 1 : 0;
}

void GenerateFontSeq(const FontSelection& font, std::int32_t slot, char* destination, std::size_t size) {
    std::string text = font.SymbolSet.str();
    auto selection = PclWriter(text).Font(slot == 0);
    selection.Spacing(font.Spacing);
    // Pitch goes with fixed spacing and height with any other, except that a proportional
    // bc::kCode39 gets both.
    if (font.Spacing == 0 || font.Typeface == bc::kCode39) selection.Pitch(Decimals(font.Pitch, 2));
    if (font.Spacing != 0) selection.PointSize(Decimals(font.Height, 2));
    selection.StyleText(font.Style).WeightText(font.StrokeWeight).Typeface(font.Typeface);
    if (destination == nullptr) {
        Refeed(text);
        return;
    }
    // A size of 0 has no room even for the terminator.
    if (size == 0) return;
    // A longer text is cut to leave room for the terminator: 40 bytes into a buffer of 32 keep the
    // first 31.
    const std::size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

std::int32_t OcrBReadableFont(std::int32_t slot, bool ocrBType, bool* rangeEmptied) {
    *rangeEmptied = false;
    // Any state but 0 means the font was already tried, which is also how the selection re-fed by
    // SendOcrBFont gets through.
    if (FontDownloadState(FontFile::OcrBsc) != 0 || MakroDownloadActive != 1) return 0;
    float pitch = SequenceFloatValue('h');
    // Written as a negation so that a NaN becomes 0 too, along with zero and negative values.
    if (!(pitch > 0.0f)) pitch = 0.0f;
    // The slot takes this pitch even when no font is sent afterwards.
    BarcodeFontSlot(slot).Pitch = pitch;
    // A pitch whose whole part ends in 5 asks for the readable line in OCR-B;
    // one too large for a whole number (or infinite) cannot.
    const bool endsInFive = pitch < 1e9f && static_cast<long>(pitch) % 10 == 5;
    // A pitch of 15.6 has the whole part 15 and asks for OCR-B. A pitch of 10 does not, even where
    // the symbology defaults to it; that default counts only when the pitch is 0.
    const bool readableInOcrB = endsInFive || (pitch == 0.0f && ocrBType);
    if (!readableInOcrB || InitWorkingDirectory.empty()) return 0;
    return SendOcrBFont(slot, true, rangeEmptied);
}

// Returns 10 when LoadFont queued a file, 1 when SendOcrBFont did, and 0 otherwise. Several cases
// also depend on symbol set, spacing, stroke weight or the hpus switch, and a selection that fails
// those tests gets 0.
std::int32_t FontFileOrRewrite(std::int32_t slot) {
    const FontSelection& font = BarcodeFontSlot(slot);
    const bool hpus = BarcodeSwitches().hpus == 1;
    std::int32_t result = 0;
    switch (font.Typeface) {
        case 8: return LoadOnce(FontFile::Kyo, true, result, slot);
        case 4141: return LoadOnce(FontFile::Kyo1, true, result, slot);
        case 104:
            result = LoadOnce(FontFile::OcrA1, SymbolSetIs(font, 0, 'O'), result, slot);
            return LoadOnce(FontFile::OcrAu, SymbolSetIs(font, 18, 'N'), result, slot);
        case 110: return LoadOnce(FontFile::OcrB, SymbolSetIs(font, 1, 'O'), result, slot);
        // Shares its file and state with OcrBReadableFont, so a send by either one counts for
        // both. It follows LoadOnce in clearing a 2 without sending.
        case 23590: {
            if (!SymbolSetIs(font, 0, 'O') && !SymbolSetIs(font, 18, 'N')) return 0;
            std::uint8_t& state = FontDownloadState(FontFile::OcrBsc);
            if (state == 2) {
                state = 0;
                return 0;
            }
            bool emptied = false;
            return state == 0 ? SendOcrBFont(slot, false, &emptied) : 0;
        }
        case 101: return LoadOnce(FontFile::UsCmc7, hpus && Contains(font, "8M"), result, slot);
        case 28698: return LoadOnce(FontFile::UsOcrA, hpus, result, slot);
        case 28699: return LoadOnce(FontFile::UsOcrB1, true, result, slot);
        case 28675: return LoadOnce(FontFile::UsOcrB2, true, result, slot);
        case 28684: return LoadOnce(FontFile::UsOcrB3, true, result, slot);
        case 10450: return LoadWithSymbolSet(FontFile::WukOcrB, "10U", result, slot);
        case 10451: return LoadWithSymbolSet(FontFile::WukOcrA, "10U", result, slot);
        case 10452: return LoadWithSymbolSet(FontFile::Euro, "12U", result, slot);
        case 10453:
            if (!Proportional(font)) return 0;
            return StrokeWeight(font) == 3 ? LoadWithSymbolSet(FontFile::WukCmc7, "10Q", result, slot)
                                           : LoadWithSymbolSet(FontFile::WukMicr, "12U", result, slot);
        case 10400:
            if (!SymbolSetIs(font, 10, 'Q') || !Proportional(font)) return 0;
            return StrokeWeight(font) == 3 ? LoadWithSymbolSet(FontFile::ESymbols, "10Q", result, slot)
                                           : LoadWithSymbolSet(FontFile::Symbols, "10Q", result, slot);
        case 0:
            // Tested before the other symbol sets, so a set containing 'Y' never reaches the font
            // files below. The result is 0 even after a rewrite; SetSelectionRewritten records
            // that instead.
            if (Contains(font, "Y")) {
                RewriteOtherMakersFont(slot);
                return 0;
            }
            if (SymbolSetIs(font, 0, 'B') && font.Spacing == 0) {
                return StrokeWeight(font) == 1 ? LoadOnce(FontFile::UsTax, true, result, slot)
                                               : LoadOnce(FontFile::LineDraw, true, result, slot);
            }
            if (!Contains(font, "B") && SymbolSetIs(font, 0, 'Q') && font.Spacing == 0)
                return LoadOnce(FontFile::UsMicr, true, result, slot);
            return 0;
        default: return 0;
    }
}

namespace {

// Sends a bitmapped font file while its state is 0; one sent inside a macro
// definition is sent again at the next such selection.
void SendBitmapped(FontFile file, std::int32_t id) {
    std::uint8_t& state = FontDownloadState(file);
    if (state != 0) return;
    LoadFont2(FontFileName(file), &state, id);
    // Cleared at once, where LoadOnce spends a whole selection on it, so the very next matching
    // selection sends the file again.
    if (state == 2) state = 0;
}

}  // namespace

void LoadOcrFontBitmapped() {
    if (ParseStruct == nullptr) return;
    switch (SequenceLongValue('o')) {
        case 0: SendBitmapped(FontFile::OcrABit, 0); break;
        case 1: SendBitmapped(FontFile::OcrBBit, 0); break;
        default: break;
    }
}

// Value 0 sends both Code 39 files and 8 both UPC files, each under its own state. Once the Code
// 39 files stand at 1, RewriteOtherMakersFont stops replacing the matching selections. The ZIP
// file is the one sent with a macro id, 2.
void Load39EANFontBitmapped() {
    if (ParseStruct == nullptr) return;
    switch (SequenceLongValue('y')) {
        case 0:
            SendBitmapped(FontFile::Bc39x4, 0);
            SendBitmapped(FontFile::Bc39x8, 0);
            break;
        case 8:
            SendBitmapped(FontFile::Upc4, 0);
            SendBitmapped(FontFile::Upc8, 0);
            break;
        case 15: SendBitmapped(FontFile::UspsZip, 2); break;
        default: break;
    }
}

}  // namespace qor
