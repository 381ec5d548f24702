#include "barcode/code128.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/font_text_decoders.h"
#include "barcode/linear_engine.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_workspace.h"
#include "base/log.h"

namespace qor {

namespace {

// ISO/IEC 15417 (Code 128), the symbol character table: the widths of the
// six elements (bar first) of each symbol value minus one module, then Start
// A, Start B, Start C and the seven elements of the stop character.
constexpr std::string_view kBarcodeDefCode128[107] = {
    "101111", "111011", "111110", "010112", "010211", "020111", "011102", "011201",
    "021101", "110102", "110201", "120101", "001121", "011021", "011120", "002111",
    "012011", "012110", "112100", "110021", "110120", "102101", "112001", "201020",
    "200111", "210011", "210110", "201101", "211001", "211100", "101012", "101210",
    "121010", "000212", "020012", "020210", "001202", "021002", "021200", "100202",
    "120002", "120200", "001022", "001220", "021020", "002012", "002210", "022010",
    "202010", "100220", "120020", "102002", "102200", "102020", "200012", "200210",
    "220010", "201002", "201200", "221000", "203000", "110300", "320000", "000113",
    "000311", "010013", "010310", "030011", "030110", "001103", "001301", "011003",
    "011300", "031001", "031100", "130100", "110003", "302000", "130001", "023000",
    "000131", "010031", "010130", "003101", "013001", "013100", "300101", "310001",
    "310100", "101030", "103010", "301010", "000032", "000230", "020030", "003002",
    "003200", "300002", "300200", "002030", "003020", "200030", "300020", "100301",
    "100103", "100121", "1220001",
};

constexpr std::size_t kMaxSymbolString = 20004;

// The symbol that switches to a code set, as a symbol-string byte.
constexpr char kCodeSymbol[3] = {static_cast<char>(101 + 32), static_cast<char>(100 + 32),
                                 static_cast<char>(99 + 32)};

char Symbol(int value) { return static_cast<char>(value + 32); }

bool Automatic(Kind type) { return type == Kind::kCode128 || type == Kind::kEan128; }
bool Automatic(std::uint32_t set) { return set == CodeSetOf(Kind::kCode128) || set == CodeSetOf(Kind::kEan128); }

void WriteSet(std::string& out, std::uint32_t set) { out += kCodeSymbol[set - kCode128SetA]; }

// The data being encoded, read past their end as zero bytes.
struct Code128Data {
    std::string_view d;
    std::uint8_t ByteAt(std::size_t p) const { return p < d.size() ? static_cast<std::uint8_t>(d[p]) : 0; }
    bool DigitAt(std::size_t p) const { return p < d.size() && IsDigitByte(d[p]); }
    bool TwoDigits(std::size_t p) const { return DigitAt(p) && DigitAt(p + 1); }
    bool FourDigits(std::size_t p) const { return TwoDigits(p) && TwoDigits(p + 2); }
};

// GS1 General Specifications (Release 18), figure 7.8.4-2: the element
// strings of predefined length, by the first two digits of their application
// identifier (the length counts the identifier). Every other element string
// is of variable length and ends with FNC1 when another follows it.
constexpr std::string_view kGs1PredefinedLength[] = {
    "00", "01", "02", "03", "04", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "31", "32", "33", "34", "35", "36", "41",
};

bool Gs1PredefinedLength(std::string_view identifier) {
    if (identifier.size() < 2) return false;
    for (const std::string_view prefix : kGs1PredefinedLength)
        if (identifier.starts_with(prefix)) return true;
    return false;
}

// The set an explicit switch byte at a position selects; -1 when it does not
// apply, 0 when the byte is no switch byte.
int TestCodeSwitch(const Code128Data& d, std::size_t position, std::uint32_t currentSet) {
    const std::uint8_t b = d.ByteAt(position);
    if (b < kCode128ToA || b > kCode128ToC) return 0;
    const std::uint32_t to = kCode128SetA + (b - kCode128ToA);
    // The automatic types stand for "no set yet", from which every switch applies.
    return (currentSet != to || Automatic(currentSet)) ? static_cast<int>(to) : -1;
}

// The code set for the symbol at a position of the data.
std::uint32_t GetTypCode128(const Code128Data& d, std::size_t p, std::uint32_t current, Kind type,
                            bool first) {
    const int sw = TestCodeSwitch(d, p, current);
    if (sw > 0) return static_cast<std::uint32_t>(sw);
    if (sw < 0) return current;
    const std::uint8_t c = d.ByteAt(p);
    if ((first && Automatic(type)) || current == CodeSetOf(type)) {
        std::size_t q = p;
        if (c == kCode128Fnc1 && type == Kind::kEan128) q = p + 1;
        if (c == kCode128Fnc1 && type == Kind::kCode128) {
            if (AllDigits(d.d.substr(p + 1))) return kCode128SetC;
            q = p + 1;
        }
        if (d.TwoDigits(q) && (type == Kind::kCode128 || type == Kind::kCode128C || type == Kind::kEan128)) return kCode128SetC;
        const std::uint8_t cq = d.ByteAt(q);
        if (cq < 32 || cq > 128 || !(type == Kind::kCode128 || type == Kind::kCode128B || type == Kind::kEan128)) return kCode128SetA;
        return kCode128SetB;
    }
    if (current == kCode128SetC && d.TwoDigits(p)) return kCode128SetC;
    if (current == kCode128SetB && c >= 32 && c <= 128) {
        return (Automatic(type) && d.FourDigits(p)) ? kCode128SetC : kCode128SetB;
    }
    if (current == kCode128SetA && c < 96) return kCode128SetA;
    if (c >= 128) return current;
    if (c < 32) return kCode128SetA;
    return d.FourDigits(p) ? kCode128SetC : kCode128SetB;
}

// Checks the data for a type; the error code (0 when good). A leading byte
// past the special bytes (a font's start character) is dropped.
std::uint8_t TestData(std::string& data, Kind type) {
    if (data.empty()) return 0;
    if (type != Kind::kCode128C && static_cast<std::uint8_t>(data[0]) >= 136) data.erase(0, 1);
    bool digitsOnly = type == Kind::kCode128C;
    for (const char ch : data) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b >= 136) return code128_error::kBadByte;
        if (digitsOnly && b < 128 && !IsDigitByte(ch)) return code128_error::kSetCNotDigits;
        if (digitsOnly && b >= 128 && b != kCode128Fnc1) digitsOnly = false;
    }
    return 0;
}

// Replaces the data by the symbol string: one byte per symbol, its value
// plus 32, beginning with the start character; the error code.
std::uint8_t GenerateCode128(std::string& data, Kind type, std::string& out) {
    if (type == Kind::kEan128) data = Gs1ElementStrings(data);
    const Code128Data d{data};
    const std::size_t n = data.size();
    std::uint32_t set = Automatic(type) ? GetTypCode128(d, 0, CodeSetOf(type), type, true) : CodeSetOf(type);
    if (set < kCode128SetA || set > kCode128SetC) set = kCode128SetB;
    out.clear();
    out += static_cast<char>(set + 120);
    std::size_t p = 0;
    if (type == Kind::kEan128) {
        out += Symbol(102);
        if (d.ByteAt(0) == kCode128Fnc1) p = 1;
    }
    bool first = true;
    while (p < n) {
        const std::uint8_t b = d.ByteAt(p);
        const int sw = TestCodeSwitch(d, p, set);
        if (sw != 0) {
            // A switch as the last byte would leave an empty code set behind.
            if (sw > 0 && p + 1 < n) {
                set = static_cast<std::uint32_t>(sw);
                WriteSet(out, set);
            }
            ++p;
        } else if (b >= kCode128Shift && b <= kCode128Fnc4) {
            static constexpr int kValue[5] = {98, 102, 97, 96, 0};
            if (set == kCode128SetC && b != kCode128Fnc1) return code128_error::kFunctionInSetC;
            const int v = b == kCode128Fnc4 ? (set == kCode128SetA ? 101 : 100) : kValue[b - kCode128Shift];
            out += Symbol(v);
            ++p;
        } else if (b >= 136) {
            return code128_error::kFunctionInSetC;
        } else {
            if (!first) {
                const std::uint32_t next = GetTypCode128(d, p, set, type, false);
                if (next != set && next >= kCode128SetA && next <= kCode128SetC) {
                    set = next;
                    WriteSet(out, set);
                }
            }
            if (set == kCode128SetC && !d.TwoDigits(p)) {
                // Set C carries digit pairs only: a lone digit goes out in set B.
                set = kCode128SetB;
                WriteSet(out, set);
            }
            if (set == kCode128SetC) {
                out += Symbol(10 * (b - '0') + (d.ByteAt(p + 1) - '0'));
                p += 2;
            } else {
                const bool inA = set == kCode128SetA;
                // A character that the set lacks goes out behind a SHIFT.
                if ((inA && b >= 96) || (!inA && b < 32)) out += Symbol(98);
                out += static_cast<char>(b < 32 ? b + 96 : b);
                ++p;
            }
        }
        first = false;
        if (out.size() > kMaxSymbolString) return code128_error::kTooLong;
    }
    data.swap(out);
    return 0;
}

// Appends the modulo-103 check character to the symbol string; a line that
// shows it in set A gets its character.
void AppendCheckCharacter(LinearSymbol& s, bool showCheckDigit) {
    const std::string_view symbols = s.data;
    if (symbols.empty()) return;
    const auto value = [](char ch) { return static_cast<std::uint64_t>(static_cast<std::uint8_t>(ch) - 32); };
    std::uint64_t sum = value(symbols[0]);
    std::uint32_t finalSet = static_cast<std::uint8_t>(symbols[0]) - 120u;
    for (std::size_t i = 1; i < symbols.size(); ++i) {
        sum = (sum + value(symbols[i]) * i) % 103;
        const auto b = static_cast<std::uint8_t>(symbols[i]);
        if (b >= 131 && b <= 133) finalSet = kCode128SetC - (b - 131u);
    }
    const int check = static_cast<int>(sum % 103);
    s.data += Symbol(check);
    s.checkChars.assign(1, Symbol(check));
    if (showCheckDigit) {
        s.checkChars.clear();
        if (finalSet == kCode128SetA && check != 0) {
            s.checkChars.assign(1, static_cast<char>(check));
            s.readable += static_cast<char>(check);
        }
    }
}

// The check digit of the UCC form: ten less the digit sum of its first 19
// characters.
void AppendUccCheck(LinearSymbol& s) {
    int sum = 0;
    for (char ch : std::string_view(s.data).substr(0, 19))
        if (IsDigitByte(ch)) sum += ch - '0';
    const char check = static_cast<char>('0' + (10 - sum % 10) % 10);
    s.data += check;
    s.readable += check;
    s.checkChars.assign(1, check);
}

// The check digit of the UPS form, weights 1 and 2 after the first two
// characters; the line shows the whole data.
void AppendUpsCheck(LinearSymbol& s) {
    int sum = 0;
    int weight = 1;
    for (char ch : std::string_view(s.data).substr(std::min<std::size_t>(2, s.data.size()))) {
        sum += (static_cast<std::uint8_t>(ch) - '0') * weight;
        weight = 3 - weight;
    }
    const int r = ((sum % 10) + 10) % 10;
    const char check = static_cast<char>('0' + (10 - r) % 10);
    s.data += check;
    s.checkChars.assign(1, check);
    s.readable.assign(CText(s.data));
}

// The UPS and UCC forms become their code sets with their check digits.
std::uint8_t SpecialForms(LinearSymbol& s) {
    if (s.type == Kind::kUpsCode128) {
        s.type = Kind::kCode128;
        if (s.data.size() != 17) return code128_error::kUpsLength;
        AppendUpsCheck(s);
    } else if (s.type == Kind::kUccCode128) {
        s.type = Kind::kCode128C;
        if (!NumericText(s.data)) return code128_error::kNotDigits;
        if (s.data.size() != 19) return code128_error::kUccLength;
        AppendUccCheck(s);
        if (static_cast<std::uint8_t>(s.data[0]) != kCode128Fnc1) s.data.insert(0, 1, static_cast<char>(kCode128Fnc1));
    }
    return 0;
}

// Digits of odd count cannot all go out in pairs: set C gets a leading 0,
// the automatic forms a switch to set B before the last digit. An FNC1 in
// front of the digits counts as nothing.
void EvenDigits(LinearSymbol& s) {
    std::string& data = s.data;
    const std::size_t from = (s.type == Kind::kCode128 && !data.empty() && static_cast<std::uint8_t>(data[0]) == kCode128Fnc1) ? 1 : 0;
    const std::string_view digits = std::string_view(data).substr(from);
    if (digits.empty() || !AllDigits(digits) || digits.size() % 2 == 0) return;
    if (s.type == Kind::kCode128C && from == 0) {
        data.insert(0, 1, '0');
        s.readable.insert(0, 1, '0');
    } else if (s.type == Kind::kCode128 || s.type == Kind::kEan128) {
        data.insert(data.size() - 1, 1, static_cast<char>(kCode128ToB));
    }
}

// The elements of the symbol string and the stop character.
void BuildElements(LinearSymbol& s) {
    const std::string_view symbols = CText(s.data);
    s.elements.clear();
    s.elements.reserve(6 * symbols.size() + 7);
    const auto entry = [](std::size_t v) { return v < 107 ? kBarcodeDefCode128[v] : std::string_view(); };
    for (const char ch : symbols) {
        const auto v = static_cast<unsigned char>(ch);
        if (v >= 32) s.elements += entry(v - 32u);
    }
    s.elements += kBarcodeDefCode128[106];
    const auto first = symbols.empty() ? 0u : static_cast<unsigned char>(symbols.front());
    s.startPattern = first >= 32 ? entry(first - 32u) : std::string_view();
    s.stopPattern = kBarcodeDefCode128[106];
}

}  // namespace

std::string Gs1ElementStrings(std::string_view data) {
    std::string out;
    out.reserve(data.size() + 8);
    bool variable = false;  // the element string being written is of variable length
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == ')') continue;
        if (data[i] != '(') {
            out += data[i];
            continue;
        }
        if (variable && !out.empty() && static_cast<std::uint8_t>(out.back()) != kCode128Fnc1)
            out += static_cast<char>(kCode128Fnc1);
        const std::size_t close = data.find(')', i + 1);
        const std::string_view identifier =
            data.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
        variable = !Gs1PredefinedLength(identifier);
    }
    return out;
}

std::span<const std::string_view> BarcodeDefCode128() { return kBarcodeDefCode128; }

void Code128StandIn(LinearSymbol& s) {
    s.data = "123456";
    s.type = Kind::kCode128C;
    std::erase_if(s.readable, [](char ch) { return static_cast<std::uint8_t>(ch) >= 128; });
    BuildElements(s);
}

std::uint8_t EncodeCode128(std::string_view data, std::string_view readable, const Code128Options& o,
                           LinearSymbol& s) {
    s.Clear();
    s.type = o.type;
    s.data.assign(data);
    s.readable.assign(CText(readable));
    std::uint8_t e = 0;
    if (s.type == Kind::kUpc128) {
        if (s.data.size() != 19) {
            e = code128_error::kUpc128Length;
        } else if (!NumericText(s.data)) {
            e = code128_error::kNotDigits;
        } else {
            const char check = Mod10Weighted31(s.data);
            s.data += check;
            s.checkChars.assign(1, check);
            if (o.showCheckDigit) s.readable += check;
            s.type = Kind::kCode128C;
        }
    } else {
        e = TestData(s.data, s.type);
    }
    if (e == 0) e = SpecialForms(s);
    if (e == 0) {
        EvenDigits(s);
        e = GenerateCode128(s.data, s.type, s.scratch);
        if (e == 0) AppendCheckCharacter(s, o.showCheckDigit);
    }
    if (e != 0) {
        Code128StandIn(s);
        return e;
    }
    std::erase_if(s.readable, [](char ch) { return static_cast<std::uint8_t>(ch) >= 128; });
    BuildElements(s);
    return 0;
}

namespace {

// The geometry of the Code 128 fonts: the narrow element as the bar height
// divided by the font's number (or times it), the vertical offset, the maps.
struct FontGeometry {
    Kind type;
    float narrowDivisor;
    bool hpMap;
    bool bitmapMap;
};

constexpr FontGeometry kFontGeometry[] = {
    {Kind::kWuk11000, 16.6f, false, false}, {Kind::kHp28685, 61.0f, true, false},   {Kind::kHp28686, 118.5f, true, false},
    {Kind::kHp28687, 29.85f, true, false}, {Kind::kHpCode128Bitmap, 15.5f, true, true},    {Kind::kHpCode128BitmapWide, 1.0f / 0.125f, true, true},
};

// A font's text becomes Code 128 data at the font's geometry: the kind drawn
// is the code set its text names. Returns the vertical offset (decipoints).
float FontVariant(BCDefStruct& c) {
    const FontGeometry* g = nullptr;
    for (const FontGeometry& row : kFontGeometry)
        if (row.type == c.BarcodeType) g = &row;
    if (g == nullptr) return 0.0f;
    const float h = c.BarHeight;
    const float narrow = h / g->narrowDivisor;
    const float y = g->type == Kind::kWuk11000 ? 0.0f : h * 65.0f / 7.0555f;
    c.WideRatio = 2.0f;
    if (g->hpMap) map_codes_hpcode_to_wukcode(c.BarcodeData, c.DataLength);
    if (g->bitmapMap) postmap_codes_hpcodebitmap_to_wukcode(c.BarcodeData, c.DataLength);
    DecodeWUK_128(c);
    c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    // A text that names no Code 128 type is taken as automatic Code 128.
    if (c.DrawnType < Kind::kCode128 || c.DrawnType > Kind::kEan128) c.DrawnType = Kind::kCode128;
    c.SymbolWidth = 1.5f * static_cast<float>(c.DataLength);
    for (float* widths : {c.BarWidths, c.SpaceWidths}) {
        for (int i = 0; i < 4; ++i) widths[i] = narrow * (i == 0 ? 1.0f : c.WideRatio + static_cast<float>(i - 1));
    }
    return y;
}

// Draws the data as the kind drawn, y decipoints below the cursor.
void DrawCode128(BCDefStruct& c, float y) {
    WUKYOffset(c, y, 0);
    LinearSymbol& symbol = c.Work->symbol;
    std::uint8_t e = c.ErrorCode;
    if (e == 0) {
        e = EncodeCode128(SymbolData(c), c.ReadableText, {c.DrawnType, c.ShowCheckDigit != 0}, symbol);
    } else {
        symbol.Clear();
        symbol.readable.assign(c.ReadableText);
        Code128StandIn(symbol);
    }
    c.ErrorCode = 0;
    DrawLinearSymbol(c, symbol, e);
    WUKYOffsetBack(c, y);
}

}  // namespace

void DruckeBC128(BCDefStruct& c) { DrawCode128(c, 0.0f); }

void DruckeBC128Font(BCDefStruct& c) { DrawCode128(c, FontVariant(c)); }

void DruckeBCHpCode128Bitmap(BCDefStruct& c) {
    DebugInLogFile(c.BarcodeType == Kind::kHpCode128Bitmap ? "press: HPUS_CODE128BITMAP encountered"
                                                            : "press: HPUS_CODE128BITMAP_WIDE encountered",
                   101);
    DruckeBC128Font(c);
}

const char* Code128ErrorStep(std::uint8_t error) {
    switch (error) {
        case code128_error::kNotDigits: return "the UCC test: not digits";
        case code128_error::kTooLong: return "the code sets: the symbol too long";
        case code128_error::kBadByte: return "the data test: a byte of 136 or more";
        case code128_error::kUpsLength: return "the UPS test: not 17 characters";
        case code128_error::kUpc128Length: return "the UPC 128 test: not 19 digits";
        case code128_error::kUccLength: return "the UCC test: not 19 digits";
        case code128_error::kFunctionInSetC: return "the code sets: a function character or a byte of 136 or more";
        case code128_error::kSetCNotDigits: return "the data test: set C data not digits";
        default: return nullptr;
    }
}

}  // namespace qor
