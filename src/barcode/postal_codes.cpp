#include "barcode/postal_codes.h"

#include <cctype>
#include <vector>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"
#include "barcode/barcode_data.h"

namespace qor {

namespace {

// USPS POSTNET (DMM 708.4): the digits 0 to 9 as five bars, 'L' a full and
// 'S' a half bar; then the frame bar.
constexpr std::string_view kBarcodeDefZIP[11] = {
    "LLSSS", "SSSLL", "SSLSL", "SSLLS", "SLSSL", "SLSLS", "SLLSS", "LSSSL", "LSSLS", "LSLSS", "L",
};

// USPS Facing Identification Marks A to D (DMM 708.9): bars of one width,
// the spaces between them one (0), two (2) or three (3) bar pitches wide.
// A 110010011, B 101101101, C 110101011, D 111010111.
constexpr std::string_view kBarcodeDefFIM[4] = {
    "000303000", "02000200020", "00020202000", "0000020200000",
};

// Royal Mail 4-State Customer Code / KIX: the four bars of each character,
// '0' full, '1' ascender, '2' descender, '3' tracker; then start and stop.
constexpr std::string_view kBarcodeDefKIX[38] = {
    "3300", "3210", "3201", "2310", "2301", "2211", "3120", "3030", "3021", "2130",
    "2121", "2031", "3102", "3012", "3003", "2112", "2103", "2013", "1320", "1230",
    "1221", "0330", "0321", "0231", "1302", "1212", "1203", "0312", "0303", "0213",
    "1122", "1032", "1023", "0132", "0123", "0033", "1",    "0",
};

// Australia Post customer barcodes: the format control code of each type.
struct AusPostFormat {
    std::uint32_t type;
    const char* fcc;
    std::size_t customerBars;  // 0, 16 or 31
};

constexpr AusPostFormat kAusPostFormats[] = {
    {56, "11", 0}, {57, "87", 0}, {58, "45", 0}, {59, "92", 0}, {60, "59", 16}, {61, "62", 31}, {62, "44", 31},
};

std::size_t CharacterIndex(char c) { return kFourStateCharacters.find(c); }

// Keeps the error of a fall-back symbol while it is drawn.
template <typename Draw>
void DrawWithError(std::uint8_t e, Draw draw) {
    BCDefStruct& c = BC();
    if (e != 0) c.ErrorCode = 0;
    draw();
    if (e != 0) c.ErrorCode = e;
}

}  // namespace

std::span<const std::string_view> BarcodeDefZIP() { return kBarcodeDefZIP; }
std::span<const std::string_view> BarcodeDefFIM() { return kBarcodeDefFIM; }
std::span<const std::string_view> BarcodeDefKIX() { return kBarcodeDefKIX; }

void BerechnePruefZifferZIP() {
    BCDefStruct& c = BC();
    int sum = 0;
    for (char d : SymbolData())
        if (IsDigitByte(d)) sum += d - '0';
    const char check[2] = {static_cast<char>('0' + (10 - sum % 10) % 10), '\0'};
    SetBarcodeData(std::string(SymbolData()) + check[0]);
    c.CheckChars = check;
}

void DruckeBCZIP() {
    BCDefStruct& c = BC();
    std::uint8_t e = TestBarcodeNumeric(c.BarcodeData, 1);
    const std::uint32_t need = c.BarcodeType == 45 ? 11 : (c.BarcodeType == 46 ? 9 : 5);
    if (e == 0 && c.DataLength != need) e = 24;
    if (e == 0) {
        BerechnePruefZifferZIP();
    } else {
        SetBarcodeData("1");
    }
    c.PatternTable = BarcodeDefZIP();
    DrawWithError(e, [] { BarcodeAusgabe(); });
}

void DruckeFIM() {
    BCDefStruct& c = BC();
    std::uint8_t e = 0;
    if (c.DataLength != 1 || c.BarcodeData[0] < 'A' || c.BarcodeData[0] > 'D') {
        SetBarcodeData("A");
        e = 25;
    }
    c.PatternTable = BarcodeDefFIM();
    DrawWithError(e, [] { BarcodeAusgabe(); });
}

char Rm4sccCheckCharacter(std::string_view data) {
    int top = 0;
    int bottom = 0;
    for (char ch : data) {
        const std::size_t i = CharacterIndex(ch);
        if (i == std::string_view::npos) continue;
        static constexpr int kWeight[3] = {4, 2, 1};
        for (int k = 0; k < 3; ++k) {
            const char s = kBarcodeDefKIX[i][static_cast<std::size_t>(k)];
            if (s == '0' || s == '1') top += kWeight[k];
            if (s == '0' || s == '2') bottom += kWeight[k];
        }
    }
    const int r = top % 6 == 0 ? 6 : top % 6;
    const int c = bottom % 6 == 0 ? 6 : bottom % 6;
    return kFourStateCharacters[static_cast<std::size_t>(6 * (r - 1) + (c - 1))];
}

char Singapore4StateCheckCharacter(std::string_view data) {
    int rows = 0;
    int columns = 0;
    for (char ch : data) {
        const std::size_t i = CharacterIndex(ch);
        if (i == std::string_view::npos) continue;
        rows += static_cast<int>(i / 6 + 1) % 6;  // row 6 counts 0
        columns += static_cast<int>(i % 6 + 1) % 6;
    }
    const int r = rows % 6 == 0 ? 6 : rows % 6;
    const int c = columns % 6 == 0 ? 6 : columns % 6;
    return kFourStateCharacters[static_cast<std::size_t>(6 * (r - 1) + (c - 1))];
}

void GenerateRM4SCCCheckSum() { SetBarcodeData(std::string(SymbolData()) + Rm4sccCheckCharacter(SymbolData())); }

void GenerateSing4StateCheckSum() {
    SetBarcodeData(std::string(SymbolData()) + Singapore4StateCheckCharacter(SymbolData()));
}

void DruckeBCKix() {
    BCDefStruct& c = BC();
    const std::uint32_t t = c.BarcodeType;
    c.PatternTable = BarcodeDefKIX();
    std::string data(SymbolData());
    for (char& ch : data) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (t == 65 && data.size() >= 2 && data.front() == '(' && data.back() == ')') data = data.substr(1, data.size() - 2);
    std::uint8_t e = 0;
    const char* fallBack = t == 64 ? "1A2B" : (t == 65 ? "11223344" : "112344");
    // A character the table lacks has no bars: the type's fall-back is drawn.
    if (data.find_first_not_of(kFourStateCharacters) != std::string::npos) {
        e = 32;
        data = fallBack;
    }
    if (t == 64) {
        if (data.size() == 6 && !AllDigits(data)) {
            if (e == 0) e = 39;
            data = "112233";
        } else if (data.size() != 6 && data.size() != 4) {
            if (e == 0) e = 39;
            data = fallBack;
        }
        SetBarcodeData(data);
        GenerateSing4StateCheckSum();
    } else if (t == 65) {
        if (data.size() < 7 || data.size() > 9) {
            if (e == 0) e = 41;
            data = fallBack;
        }
        SetBarcodeData(data);
        GenerateRM4SCCCheckSum();
    } else {
        if (data.size() < 6) {
            if (e == 0) e = 33;
            data = fallBack;
        }
        SetBarcodeData(data);
    }
    SetReadableText(SymbolData());
    DrawWithError(e, [&] {
        BarcodeAusgabe();
        if (e == 0 && c.ErrorCode == 0 && c.TextMode != 0) AusgabeText();
    });
}

std::size_t ConvertN(std::string& bars, std::size_t position, std::string_view digits) {
    for (char d : digits) {
        const int v = IsDigitByte(d) ? d - '0' : 0;
        const char pair[2] = {static_cast<char>('0' + v / 3), static_cast<char>('0' + v % 3)};
        for (char s : pair) {
            if (position < bars.size()) {
                bars[position] = s;
            } else {
                bars.resize(position, '3');
                bars += s;
            }
            ++position;
        }
    }
    return position;
}

std::uint8_t ConvertC(std::string& bars, std::string_view text, std::uint8_t error) {
    for (char ch : text) {
        std::size_t p = kAusPostCTable.find(ch);
        if (ch == ',' || p == std::string_view::npos) {
            p = 0;  // taken as 'A'
            if (error == 0) error = 38;
        }
        bars += static_cast<char>('0' + p / 16);
        bars += static_cast<char>('0' + (p % 16) / 4);
        bars += static_cast<char>('0' + p % 4);
    }
    return error;
}

namespace {

// GF(64) with the primitive polynomial x^6 + x + 1.
std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    while (b != 0) {
        if ((b & 1) != 0) product ^= a;
        b >>= 1;
        a <<= 1;
        if ((a & 0x40) != 0) a ^= 0x43;
    }
    return product;
}

}  // namespace

void RSEncode(std::span<const std::uint8_t> message, std::uint8_t parity[4]) {
    // Australia Post customer barcode technical standard: generator
    // x^4 + 30x^3 + 29x^2 + 17x + 48, coefficients from the constant term.
    static constexpr std::uint8_t kGenerator[5] = {48, 17, 29, 30, 1};
    const std::size_t n = message.size();
    std::vector<std::uint8_t> t(n + 4, 0);
    for (std::size_t k = 0; k < n; ++k) t[4 + k] = message[n - 1 - k];  // the first symbol is the highest term
    for (std::size_t i = n; i-- > 0;) {
        const std::uint8_t lead = t[i + 4];
        for (std::size_t j = 0; j < 5; ++j) t[i + j] ^= GfMultiply(kGenerator[j], lead);
    }
    for (int k = 0; k < 4; ++k) parity[k] = t[static_cast<std::size_t>(k)];
}

void AppendRSParity(std::string& bars) {
    while (bars.size() < 2 || (bars.size() - 2) % 3 != 0) bars += '3';
    std::vector<std::uint8_t> message;
    for (std::size_t i = 2; i + 3 <= bars.size(); i += 3) {
        message.push_back(static_cast<std::uint8_t>(16 * (bars[i] - '0') + 4 * (bars[i + 1] - '0') + (bars[i + 2] - '0')));
    }
    std::uint8_t parity[4] = {};
    RSEncode(message, parity);
    for (int k = 3; k >= 0; --k) {
        const std::uint8_t p = parity[k];
        bars += static_cast<char>('0' + p / 16);
        bars += static_cast<char>('0' + (p % 16) / 4);
        bars += static_cast<char>('0' + p % 4);
    }
}

void Drucke4state() {
    BCDefStruct& c = BC();
    std::string data(SymbolData());
    std::uint8_t e = 0;
    if (data.find_first_not_of(std::string(kAusPostCTable) + ",") != std::string::npos) {
        e = 32;
        c.BarcodeType = 56;
        data = "12345678";
    }
    const AusPostFormat* format = &kAusPostFormats[0];
    for (const AusPostFormat& f : kAusPostFormats)
        if (f.type == c.BarcodeType) format = &f;
    SetReadableText(std::string(format->fcc) + data);
    std::string_view sorting = std::string_view(data).substr(0, 8);
    const bool sortingGood = sorting.size() == 8 && AllDigits(sorting) && (data.size() == 8 || data[8] == ',');
    std::string customer = data.size() > 9 ? data.substr(9) : std::string();
    if (!sortingGood) {
        // The fall-back is a whole 37-bar symbol, its format code included.
        if (e == 0) e = 35;
        c.BarcodeType = 56;
        format = &kAusPostFormats[0];
        sorting = "12345678";
        customer.clear();
    }
    std::string bars = "13";
    ConvertN(bars, 2, format->fcc);
    ConvertN(bars, 6, sorting);
    const std::size_t field = format->customerBars;
    if (field == 0) {
        bars.resize(22, '3');
        bars += '3';
        if (data.size() > 8 && e == 0) e = 36;
    } else {
        if (c.FourStateMode == 0 && !AllDigits(customer)) c.FourStateMode = 1;
        const std::size_t cLimit = field == 16 ? 5 : 10;
        if (c.FourStateMode == 1 && customer.size() > cLimit) {
            if (AllDigits(customer)) {
                c.FourStateMode = 0;
            } else {
                customer.resize(cLimit);
                if (e == 0) e = 37;
            }
        }
        if (c.FourStateMode == 0) {
            const std::size_t nLimit = field == 16 ? 8 : 15;
            if (customer.size() > nLimit) {
                customer.resize(nLimit);
                if (e == 0) e = 37;
            }
            bars.resize(22);
            ConvertN(bars, 22, customer);
        } else {
            bars.resize(22);
            e = ConvertC(bars, customer, e);
        }
        bars.resize(22 + field, '3');
    }
    if (e == 0) AppendRSParity(bars);
    bars += "13";
    SetBarcodeData(bars);
    DrawWithError(e, [&] {
        BarcodeAusgabe();
        if (e == 0 && c.ErrorCode == 0 && c.TextMode != 0) AusgabeText();
    });
}

}  // namespace qor
