// The Code 128 and EAN/UPC barcode fonts: the maker's font text turned back
// into data, and HP's font layouts mapped onto the maker's first.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/font_text_decoders.h"
#include "base/bounded_text.h"
#include "base/log.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr std::size_t kMaxDecoded128 = 20005;

// The bytes of a text to map: length 0 means up to its terminating zero.
std::size_t MapLength(const char* text, std::size_t length) { return length == 0 ? std::strlen(text) : length; }

void LogUnknownByte(const char* where, unsigned b) { LogF(10, "%s(): unkown byte val: %u (0x%2X)", where, b, b); }

// The special bytes of Code 128 data.
constexpr char kShift = static_cast<char>(128);
// These are the engine's numbers, not the font's, though the ranges overlap: in set C the font's
// byte 133 asks for Code B and is written as 134.
constexpr char kFnc1 = static_cast<char>(129);
constexpr char kFnc2 = static_cast<char>(130);
constexpr char kFnc3 = static_cast<char>(131);
constexpr char kFnc4 = static_cast<char>(132);
constexpr char kCodeA = static_cast<char>(133);
constexpr char kCodeB = static_cast<char>(134);
constexpr char kCodeC = static_cast<char>(135);

void AppendPair(std::string& out, int value) {
    PclWriter(out).Number(PclNum(value).Width(2, true));
}

// strchr also finds the set's terminating zero, so without the first test the zero that at() gives
// past the end of a text would match any set.
bool OneOf(char ch, const char* set) { return ch != '\0' && std::strchr(set, ch) != nullptr; }

}  // namespace

// Keeps the code set in force in set, which start characters and switches change and which decides
// what the next byte means. A text without a start character is read as set C and leaves DrawnType
// alone.
void DecodeWUK_128(BCDefStruct& c) {
    std::string out;
    char set = 'C';
    std::size_t lastPiece = 0;  // what the last font character wrote
    for (const char* p = c.BarcodeData; *p != '\0' && out.size() < kMaxDecoded128; ++p) {
        const int b = static_cast<unsigned char>(*p);
        if (b == 139) break;
        if (b >= 136 && b <= 138) {
            constexpr Kind kSets[] = {Kind::kCode128A, Kind::kCode128B, Kind::kCode128C};
            c.DrawnType = kSets[b - 136];
            set = static_cast<char>('A' + (b - 136));
            continue;
        }
        const std::size_t before = out.size();
        if (set == 'C') {
            if (b == 133) {
                // The switch goes into the data and also changes how the following bytes are read;
                // one without the other would garble the rest.
                out += kCodeB, set = 'B';
            } else if (b == 134) {
                out += kCodeA, set = 'A';
            } else if (b == 135) {
                out += kFnc1;
            } else {
                AppendPair(out, b - 33);  // 129 to 132 are the values 96 to 99
            }
        } else {
            switch (b) {
                case 129: out += kFnc3; break;
                case 130: out += kFnc2; break;
                case 131: out += kShift; break;
                case 132: out += kCodeC, set = 'C'; break;
                case 133:
                    // In Code 128 the values 100 and 101 mean FNC4 in the set they would otherwise
                    // switch to: 133 is FNC4 in set B and a switch to B in set A, and 134 is the
                    // mirror case.
                    if (set == 'B') {
                        out += kFnc4;
                    } else {
                        out += kCodeB, set = 'B';
                    }
                    break;
                case 134:
                    if (set == 'A') {
                        out += kFnc4;
                    } else {
                        out += kCodeA, set = 'A';
                    }
                    break;
                case 135: out += kFnc1; break;
                default:
                    // 66 is 'A' in both sets, but 98 is 'a' in set B and the control character 1
                    // in set A.
                    out += static_cast<char>(set == 'A' && b > 96 ? b - 97 : b - 1);
                    break;
            }
        }
        lastPiece = out.size() - before;
    }
    // The font's check character: the engine computes its own. In set C it
    // wrote a pair of digits, and both go.
    if (out.size() > 1) out.resize(out.size() - lastPiece);
    SetBarcodeData(c, out);
    // The bound leaves room for the terminating zero; a longer text leaves the readable line as it
    // was.
    if (out.size() < kReadableTextSize) SetReadableText(c, out);
}

// Rewrites the text in place, one byte for one, so its length stays. With a length given, a text
// is mapped past zero bytes too; unknown bytes are logged and kept.
void map_codes_hpcode_to_wukcode(char* text, std::size_t length) {
    DebugInLogFile("map_codes_hpcode_to_wukcode", 101);
    const std::size_t n = MapLength(text, length);
    for (std::size_t i = 0; i < n; ++i) {
        const int b = static_cast<unsigned char>(text[i]);
        int to = b;
        if (b >= 33 && b <= 125) {
            // The maker's font sets a value one place higher: 'A' becomes 66, which DecodeWUK_128
            // lowers to 'A' again.
            to = b + 1;
        } else if (b >= 160 && b <= 164) {
            // 161 to 164 land on 136 to 139, the three starts and the stop of DecodeWUK_128, and
            // 160 on 135, its FNC1.
            to = b - 25;
        } else if (b >= 165 && b <= 173) {
            to = b - 38;
        } else if (b == 127 || b == 174) {
            to = 33;
        } else {
            LogUnknownByte("map_codes_hpcode_to_wukcode", static_cast<unsigned>(b));
        }
        text[i] = static_cast<char>(to);
    }
}

void postmap_codes_hpcodebitmap_to_wukcode(char* text, std::size_t length) {
    DebugInLogFile("postmap_codes_hpcodebitmap_to_wukcode", 101);
    struct Pair {
        unsigned char from, to;
    };
    static constexpr Pair kMap[] = {{1, 167}, {2, 168},  {3, 169},  {4, 170},   {5, 171},   {6, 172}, {7, 173},
                                    {8, 161}, {9, 162},  {12, 164}, {31, 126},  {126, 165}, {127, 166}};
    const std::size_t n = MapLength(text, length);
    for (std::size_t i = 0; i < n; ++i)
        for (const Pair& m : kMap)
            if (static_cast<unsigned char>(text[i]) == m.from) {
                text[i] = static_cast<char>(m.to);
                // Without the break a byte 31, just turned into 126, would meet the later entry
                // for 126 and end as 165.
                break;
            }
}

void map_codes_upc_hpcode_to_wukcode(char* text, std::size_t length) {
    LogF(101, "map_codes_upc_hpcode_to_wukcode(): input: \"%.225s\"", text);
    // Paired by position, so both strings must keep the same length and order: 'v' becomes 'c',
    // which opens an add-on in DecodeWUK_EAN, and 'y' becomes 'n', a centre guard.
    constexpr std::string_view kFrom = ":UVWXYZ[\\uvwxyz{";
    constexpr std::string_view kTo = "dACDEFGBIHcagnfg";
    const std::size_t n = MapLength(text, length);
    for (std::size_t i = 0; i < n; ++i) {
        const int b = static_cast<unsigned char>(text[i]);
        int to = b;
        if (b >= 'a' && b <= 'j') {
            to = b - 49;
        } else if (b >= 'k' && b <= 't') {
            to = b + 5;
        } else if (b >= 'A' && b <= 'J') {
            to = b - 17;
        } else if (b >= 'K' && b <= 'T') {
            to = b - 5;
        } else if (b >= '0' && b <= '9') {
            to = b + 64;
        } else if (b >= 161 && b <= 170) {
            to = b - 96;
        } else if (b >= '!' && b <= '*') {
            to = b;
        } else if (b >= '+' && b <= '/') {
            to = b + 87;
        } else if (b >= ';' && b <= '>') {
            to = b + 71;
        } else if (b == ']') {
            to = 139;
        } else if (const std::size_t k = kFrom.find(static_cast<char>(b)); b != 0 && k != std::string_view::npos) {
            to = static_cast<unsigned char>(kTo[k]);
        } else {
            LogUnknownByte("map_codes_upc_hpcode_to_wukcode", static_cast<unsigned>(b));
        }
        text[i] = static_cast<char>(to);
    }
}

// Tells the layouts apart by where their guard characters stand, then collects in d the digits
// without the check digit, followed by those of an add-on. A text that fits no layout leaves
// DrawnType alone and returns 0.
int DecodeWUK_EAN(BCDefStruct& c, int fontFlag) {
    if (c.DataLength == 0) c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    c.BarcodeData[std::min<std::size_t>(c.DataLength, kBarcodeDataSize - 1)] = '\0';
    const std::string s(c.BarcodeData);
    auto at = [&s](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
    // Set A digits stand for themselves, set B are 'P' to 'Y'.
    auto leftDigit = [](char ch) { return static_cast<char>(ch > '9' ? ch - 32 : ch); };
    std::string d;
    std::size_t i = 0;
    // The kinds with an add-on of two and of five digits.
    Kind addOn2 = Kind::kNone;
    Kind addOn5 = Kind::kNone;
    int result = 0;
    // From the start guard at p come six digits, the centre guard at p + 7, six digits and the end
    // guard at p + 14; p is 1 when a character stands before the bars.
    const bool ean13Here = OneOf(at(1), "bg") && OneOf(at(8), "mn") && OneOf(at(15), "ef");
    if (ean13Here || (OneOf(at(0), "bg") && OneOf(at(7), "mn") && OneOf(at(14), "ef"))) {
        const std::size_t p = ean13Here ? 1 : 0;
        c.DrawnType = Kind::kEan13, addOn2 = Kind::kEan13AddOn2, addOn5 = Kind::kEan13AddOn5, result = 1;
        if (at(p) == 'g' && c.TextMode != 0) c.TextMode = 11;
        // ISO/IEC 15420, the EAN-13 parity table: the first digit by the
        // sets of the six left-hand digits (set B = 1, first digit highest).
        static constexpr int kParity[10] = {-1, 0b001011, 0b001101, 0b001110, 0b010011,
                                            0b011001, 0b011100, 0b010101, 0b010110, 0b011010};
        std::string left;
        int pattern = 0;
        for (std::size_t k = 1; k <= 6; ++k) {
            const char ch = at(p + k);
            left += leftDigit(ch);
            // Sets A, A, B, A, B, B give 001011, and so the first digit 1.
            pattern = pattern * 2 + (ch > '9' ? 1 : 0);
        }
        // Six set A digits give 0, which no entry from 1 to 9 equals, so the first digit stays
        // '0'; a pattern not in the table ends the same way.
        char first = '0';
        for (int digit = 1; digit <= 9; ++digit)
            if (kParity[digit] == pattern) first = static_cast<char>('0' + digit);
        // With HP's fonts a first digit 0 means UPC-A, whose data go without that zero; the
        // maker's fonts stay EAN-13 and keep it.
        if (first == '0' && fontFlag == 0) {
            c.DrawnType = Kind::kUpcA, addOn2 = Kind::kUpcAAddOn2, addOn5 = Kind::kUpcAAddOn5;
        } else {
            d += first;
        }
        d += left;
        for (i = p + 8; i < s.size() && !OneOf(s[i], "ef"); ++i) d += static_cast<char>(s[i] - 64);
        ++i;
        // The last right-hand digit is the check digit, which the encoder works out anew.
        if (!d.empty()) d.pop_back();
    } else if (OneOf(at(0), "bg") && OneOf(at(5), "mn") && OneOf(at(10), "ef")) {
        c.DrawnType = Kind::kEan8, addOn2 = Kind::kEan8AddOn2, addOn5 = Kind::kEan8AddOn5, result = 0;
        if (at(0) == 'g' && c.TextMode != 0) c.TextMode = 11;
        for (i = 1; i < s.size() && !OneOf(s[i], "mn"); ++i) d += s[i];
        for (++i; i < s.size() && !OneOf(s[i], "ef"); ++i) d += static_cast<char>(s[i] - 64);
        ++i;
        if (!d.empty()) d.pop_back();
    } else if ((at(1) == 'b' && at(8) == 'a') || (at(0) == 'b' && at(7) == 'a')) {
        c.DrawnType = Kind::kUpcE, addOn2 = Kind::kUpcEAddOn2, addOn5 = Kind::kUpcEAddOn5, result = 1;
        if (s[0] != 'b') {
            d += static_cast<char>(s[0] - 17);
            i = 1;
        } else {
            d += '0';
        }
        for (++i; i < s.size() && s[i] != 'a'; ++i) d += leftDigit(s[i]);
        ++i;
        if (at(i) >= 'A' && at(i) <= 'J') ++i;
    } else {
        return 0;
    }
    // A plain EAN-13 with its leading character has 16 bytes for 12 digits, so it is not searched
    // for an add-on.
    if (s.size() > d.size() + 4) {
        std::size_t k = s.find('c', std::min(i, s.size()));
        int digits = 0;
        if (k != std::string::npos) {
            for (; k + 1 < s.size() && (s[k] == 'c' || s[k] == 'd'); k += 2, ++digits) {
                const char ch = s[k + 1];
                // '!' gives '0' by adding 15, and 130 gives '0' by taking 82 off; the cast makes
                // that hold for a signed char too.
                d += static_cast<char>(ch >= '!' && ch <= '*' ? ch + 15 : ch - 82);
            }
            c.DrawnType = digits > 2 ? addOn5 : addOn2;
        }
    }
    SetBarcodeData(c, d);
    SetReadableText(c, d);
    return result;
}

}  // namespace qor
