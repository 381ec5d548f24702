// The text path: each printable byte is written unchanged, rewritten through
// the character conversion table, or taken as a byte of a multi-byte
// character (UTF-8 or a two-byte Asian encoding) that is decoded to a code
// point and printed through the glyph databases. ESC & t # P chooses how the
// text bytes form characters.
#include "pcl/text_path.h"

#include <cstring>

#include "barcode/barcode_services.h"
#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "config/char_conversion_table.h"
#include "config/config_state.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "pcl/char_conversion.h"
#include "pcl/escape_handlers.h"
#include "pcl/escape_helpers.h"
#include "pcl/page_break.h"
#include "pcl/pcl_fields.h"
#include "pcl/unicode_glyphs.h"

namespace qor {

namespace {

constexpr std::uint8_t kFormFeed = 12;
constexpr std::int32_t kNoFontId = -999999;
constexpr std::int32_t kMethodUtf8 = 83;
constexpr std::int32_t kMethodTwoByte = 38;
constexpr std::int32_t kMethodJapan = 31;
// Symbol-set numbers (value * 32 + letter - 64).
constexpr std::int32_t kSet18T = 596;
constexpr std::int32_t kSet18C = 579;
constexpr std::int32_t kSet19H = 616;
constexpr std::int32_t kSet19K = 619;

bool DecodedMethod(std::int32_t m) { return m == kMethodUtf8 || m == kMethodTwoByte || m == kMethodJapan; }

// The steps of a text byte return whether it was a form feed written as
// itself: a page ends once the byte is done.
bool WritePlain(std::uint8_t c) {
    AddOutString(1, &c, 1);
    return c == kFormFeed;
}

void WriteText(std::uint8_t mode, const char* text) {
    AddOutString(mode, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(std::strlen(text)));
}

bool ConversionTableOn() {
    const CharConvertionTable* table = CharConvertion();
    return table != nullptr && table->State == 1;
}

// The barcode-font analysis records a font selection at the first text that
// uses it.
void BarcodeAnalysisStep() {
    PclParseFields& ps = PclParse();
    if (BarcodeAnalyzeMode() == 0 || (ps.BarcodeAnalyzeMask[0] <= 31 && ps.BarcodeAnalyzeMask[1] <= 31)) return;
    if (ps.BarcodeAnalyzeSelectionMade != 0) {
        barcodeanalyze_check_and_add_selection_seq(ParseStruct);
        ps.BarcodeAnalyzeSelectionMade = 0;
    }
    ps.BarcodeAnalyzeMask[0] &= ~0x40u;
    ps.BarcodeAnalyzeMask[1] &= ~0x40u;
    ps.SelectionRewritten[0] = 0;
    ps.SelectionRewritten[1] = 0;
}

// The two-byte table for the symbol set, loaded on first use; null when it
// cannot be had. name, maximum and minimum describe it.
std::uint16_t* TwoByteTable(std::uint16_t*& table, const char* name, std::uint32_t maximum, std::uint32_t minimum) {
    if (table == nullptr) table = GetFontTable(name, maximum, minimum);
    return table;
}

// A two-byte table that cannot be loaded: the error character replaces the
// character and the text is no longer decoded.
void TableFailed() {
    PclParseFields& ps = PclParse();
    char text[200];
    OutputUnicodeDollarSign(text, sizeof text);
    ps.SAP_UNICODE = 0;
    WriteText(0, text);
    // The character ends here, so the bytes after it are interpreted again.
    ps.UnicodeCharLen = 0;
    ps.UnicodeValue = 0;
}

// Looks code up in a table of minimum..maximum; false when the table is missing.
bool LookUp(std::uint16_t*& table, const char* name, std::uint32_t maximum, std::uint32_t minimum, std::int64_t code) {
    PclParseFields& ps = PclParse();
    if (TwoByteTable(table, name, maximum, minimum) == nullptr) {
        TableFailed();
        return false;
    }
    ps.UnicodeValue = 0;
    if (code >= minimum && code <= maximum) ps.UnicodeValue = table[code - minimum];
    return true;
}

bool ContinueCharacter(std::uint8_t c);

// The first byte of a character.
bool LeadByte(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    const std::int32_t m = ps.TextParsingMethod;
    bool single = false;  // a one-byte character of the Japanese set above 127
    ps.UnicodeCharPos = 1;
    if (c >= 1 && c <= 127) {
        ps.UnicodeCharLen = 1;
        ps.UnicodeValue = c;
    } else if (c > 127 && m == kMethodUtf8) {
        if (c >= 0xF0 && c <= 0xF7) {
            ps.UnicodeCharLen = 4;
            ps.UnicodeValue = c & 7u;
        } else if (c >= 0xE0 && c <= 0xEF) {
            ps.UnicodeCharLen = 3;
            ps.UnicodeValue = c & 15u;
        } else {
            ps.UnicodeCharLen = 2;
            ps.UnicodeValue = c & 31u;
        }
    } else if (c > 127) {
        ps.UnicodeCharLen = 2;
        if (m == kMethodJapan && c >= 0xA1 && c <= 0xDF && GetFontSymboSetNumber() == kSet19K) {
            ps.UnicodeValue = 0;
            single = true;
        } else {
            ps.UnicodeValue = static_cast<std::uint32_t>(c) * 256;
        }
    }

    if (ps.SAP_UNICODE == 0) {
        // The printer decodes the text: the rest of the character passes as it is.
        const bool formFeed = WritePlain(c);
        if (ps.UnicodeCharLen > 1 && !single) ps.DataByteCount = static_cast<std::uint32_t>(ps.UnicodeCharLen);
        ps.UnicodeCharLen = 0;
        return formFeed;
    }
    if (c == 0) return false;  // dropped
    if (single) {
        // The byte is its own second byte.
        return ContinueCharacter(c);
    }
    if (ps.UnicodeCharLen == 1) {
        if (c < 32) {
            // Line ends, form feeds and the other control bytes are no glyphs.
            ps.UnicodeCharLen = 0;
            ps.UnicodeValue = 0;
            return WritePlain(c);
        }
        PrintUnicodeCharacter(ps.UnicodeValue);
    }
    return false;
}

// A further byte of the character being assembled.
bool ContinueCharacter(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    if (ps.SAP_UNICODE == 0) {
        const bool formFeed = WritePlain(c);
        ps.UnicodeCharLen = 0;
        return formFeed;
    }
    const std::int32_t m = ps.TextParsingMethod;
    if (m == kMethodJapan) {
        const std::int64_t code = static_cast<std::int64_t>(ps.UnicodeValue) + c;
        if (GetFontSymboSetNumber() == kSet19K) {
            if (!LookUp(ps.TableJapan, "japan", 60068, 32, code)) return false;
            if (code >= 32 && code <= 60068 && ps.UnicodeValue == 0) ps.UnicodeValue = 20;
        } else {
            ps.UnicodeValue = static_cast<std::uint32_t>(code);
        }
    } else if (m == kMethodTwoByte) {
        const std::int64_t code = static_cast<std::int64_t>(ps.UnicodeValue) + c;
        switch (GetFontSymboSetNumber()) {
            case kSet18T:
                if (!LookUp(ps.TableTradChi, "tradchi", 65278, 32929, code)) return false;
                break;
            case kSet18C:
                if (!LookUp(ps.TableSimplChi, "simplchi", 30590, 8481, code - 0x8080)) return false;
                break;
            case kSet19H:
                if (!LookUp(ps.TableKorean, "korean", 65022, 33089, code)) return false;
                break;
            default:
                ps.UnicodeValue = static_cast<std::uint32_t>(code);
                break;
        }
    } else {
        if ((c & 0xC0) != 0x80) DebugInLogFile("Error 2 Bytes followup char does not start with 10", 50);
        ps.UnicodeValue = ps.UnicodeValue * 64 + (c & 63u);
    }

    ++ps.UnicodeCharPos;
    if (ps.UnicodeCharPos < static_cast<std::uint8_t>(ps.UnicodeCharLen)) return false;

    if (ps.UnicodeValue > 65535) {
        LogF(100, "UTF8 > 65K, Value %u", ps.UnicodeValue);
        ps.UnicodeValue = 0;
        if (c == 0xF2) {
            ps.UnicodeCharPos = 0;
            return LeadByte(c);
        }
        ps.UnicodeCharLen = 0;
        return false;
    }
    if (ps.UnicodeUsedFlag == 0) {
        AddChangeVariable(0, "#VAR_UNICODE_USED#", "TRUE", kKindVariable, 0);
        ps.UnicodeUsedFlag = 1;
    }
    PrintUnicodeCharacter(ps.UnicodeValue);
    return false;
}

// The first byte of a character under the text parsing method in force.
bool StartCharacter(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    const std::int32_t m = ps.TextParsingMethod;
    if (!DecodedMethod(m)) {
        if (m > 0) ps.DataByteCount = 2;  // this byte and the next pass as a pair
        return WritePlain(c);
    }
    if (ps.SelectedFontId != kNoFontId) {
        // A soft font selected by number carries its own encoding.
        if (ps.TextMethodResend == 1) {
            WriteText(1, PclText([&](PclWriter& w) { w.TextParsingMethod(m); }).c_str());
            ps.TextMethodResend = 0;
        }
        if (c > 127 && m == kMethodTwoByte && ps.SAP_UNICODE == 0) {
            return LeadByte(c);
        }
        return WritePlain(c);
    }
    if (ps.TextMethodResend == 1) {
        WriteText(1, PclText([](PclWriter& w) { w.TextParsingMethod(kNoValue); }).c_str());
        ps.TextMethodResend = 5;
    }
    if (GetFontSymboSetNumber() == -1) {
        return WritePlain(c);
    }
    return LeadByte(c);
}

bool TextStep(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    if (ConversionTableOn() && ps.DataByteCount == 0) {
        DoConvertionCharactersWithTable(static_cast<std::int8_t>(c), 0);
        return c == kFormFeed;
    }
    BarcodeAnalysisStep();
    if (c > 27 && ps.PjlHeaderText != 1) ps.PageHasContent = 1;
    if (ps.DataByteCount != 0) {
        return WritePlain(c);
    }
    return ps.UnicodeCharLen != 0 ? ContinueCharacter(c) : StartCharacter(c);
}

}  // namespace

void TextPathByte(std::uint8_t c) {
    if (TextStep(c) && PclParse().UnicodeCharLen == 0) FormFeedPostProcessing();
}

void NoteTextRun(const std::uint8_t* bytes, std::uint32_t length) {
    PclParseFields& ps = PclParse();
    if (ps.PjlHeaderText != 1 && ps.PageHasContent == 0) {
        for (std::uint32_t i = 0; i < length; ++i) {
            if (bytes[i] > 27) {
                ps.PageHasContent = 1;
                break;
            }
        }
    }
}

void TextPathRun(const std::uint8_t* bytes, std::uint32_t length) {
    if (length == 0) return;
    BarcodeAnalysisStep();
    NoteTextRun(bytes, length);
    AddOutString(1, bytes, length);
}

bool TextPathTakesRuns() {
    const PclParseFields& ps = PclParse();
    return ps.TextParsingMethod <= 0 && ps.UnicodeCharLen == 0 && !ConversionTableOn();
}

EscEnd HandleTextSequence(std::uint32_t /*key*/, std::uint8_t /*c*/) {
    PclParseFields& ps = PclParse();
    std::int32_t v = GetEscLongValueOutOfString(reinterpret_cast<const char*>(ps.EscSEQ), 'p');
    const std::int32_t s = GetFontSymboSetNumber();
    if (v != -1) {
        if (v == 1008) v = kMethodUtf8;
        if (s == -2) ps.Fonts[ps.PrimaryFontActive != 0 ? 1 : 0].SymbolSet = PclText([](PclWriter& w) { w.SymbolSet("18N"); });
        ps.TextParsingMethod = v;
        ps.MacroTextParsingMethod = v;
    }
    if (ps.SAP_UNICODE == 1) {
        if (s == -1) return EscEnd::Tail;
        if (DecodedMethod(ps.TextParsingMethod) || v == -1) {
            // The program decodes such text itself; the printer stays at method 0.
            EraseLastSequence(1);
            return EscEnd::Done;
        }
        return EscEnd::Tail;
    }
    if (PclCommands().MacroDepth == 0) ps.TextMethodResend = 5;
    return EscEnd::Tail;
}

}  // namespace qor
