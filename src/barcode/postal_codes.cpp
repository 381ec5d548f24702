/*
 * Turns the data of postal codes (POSTNET, FIM, Royal Mail, KIX, Singapore and Australia Post)
 * into strings of bar elements and draws them. Each Drucke function takes the data from the
 * context, has an Encode function fill the shared c.Work->symbol, and passes symbol and error code
 * on to DrawHeightCode. Data that fail a test do not stop the drawing: they are replaced, cut or
 * filled in, and the error code is reported beside the symbol. Where several tests could fail, the
 * first error is kept. The check digits, bar conversion and Reed-Solomon parity are separate
 * functions that the encoders call in a fixed order.
 */
#include "barcode/postal_codes.h"

#include <cctype>
#include <string>
#include <vector>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_workspace.h"
#include "barcode/linear_engine.h"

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
    // The type that selects the row. The first row doubles as the fall-back format in
    // EncodeAusPost, so it has to stay the plain 37-bar one.
    Kind type;
    const char* fcc;
    // Bars between the sorting code and the parity. Where it is 0, a single filler bar takes that
    // place.
    std::size_t customerBars;  // 0, 16 or 31
};

constexpr AusPostFormat kAusPostFormats[] = {
    {Kind::kFcc37, "11", 0}, {Kind::kFcc37Rout, "87", 0}, {Kind::kFcc37Repl, "45", 0}, {Kind::kFcc37Refi, "92", 0}, {Kind::kFcc52, "59", 16}, {Kind::kFcc67, "62", 31}, {Kind::kFcc67Man, "44", 31},
};

// The position found here also indexes kBarcodeDefKIX, so both must list the characters in the
// same order. An unknown character gives npos, which callers must test before using it as an
// index.
std::size_t CharacterIndex(char c) { return kFourStateCharacters.find(c); }

// Draws the symbol; a bad one's error is set again after it.
void DrawHeightCode(BCDefStruct& c, const LinearSymbol& symbol, std::uint8_t e, bool line) {
    // For data with an error the code is cleared before the drawing and, on the path without a
    // readable line, set again after it, replacing whatever the drawing reported. With a line, the
    // code is handed to DrawLinearSymbol instead. When `e` is 0, c.ErrorCode is left alone here.
    if (e != 0) c.ErrorCode = 0;
    if (line) return DrawLinearSymbol(c, symbol, e);
    PutLinearSymbol(c, symbol);
    DrawLinearElements(c);
    if (e != 0) c.ErrorCode = e;
}

// The data as they came; their line as far as their first zero byte.
void BeginSymbol(LinearSymbol& s, Kind type, std::string_view data) {
    s.Clear();
    s.type = type;
    s.data.assign(data);
    s.readable.assign(CText(data));
}

// Start bar, the four bar states of each character of the table, stop bar.
void KixElements(LinearSymbol& s, bool startStop) {
    s.elements.clear();
    if (startStop) s.elements += kBarcodeDefKIX[36];
    for (const char ch : CText(s.data))
        if (const std::size_t i = CharacterIndex(ch); i != std::string_view::npos) s.elements += kBarcodeDefKIX[i];
    if (startStop) s.elements += kBarcodeDefKIX[37];
}

}  // namespace


// The digit that brings the sum up to a multiple of ten: 12345 sums to 15, so the check digit is
// 5. The outer % 10 turns the 10 that a sum like 20 would give into 0. Bytes that are not digits
// are skipped.
char PostnetCheckDigit(std::string_view digits) {
    int sum = 0;
    for (char d : digits)
        if (IsDigitByte(d)) sum += d - '0';
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::uint8_t EncodePostnet(std::string_view data, Kind type, LinearSymbol& s) {
    BeginSymbol(s, type, data);
    std::uint8_t e = NumericText(s.data) ? 0 : postal_error::kNotDigits;
    // A type other than kZip11 and kZip9 is held to five digits.
    const std::size_t need = type == Kind::kZip11 ? 11 : (type == Kind::kZip9 ? 9 : 5);
    if (e == 0 && s.data.size() != need) e = postal_error::kPostnetLength;
    if (e == 0) {
        const char check = PostnetCheckDigit(s.data);
        // The check digit becomes part of the data, so the loop below draws it like the others.
        // Five digits thus give six groups of five bars and two frame bars, 32 in all.
        s.data += check;
        s.checkChars.assign(1, check);
    } else {
        // The substitute is one digit without a check digit, drawn as L SSSLL L. The readable text
        // still holds the data as they came.
        s.data = "1";
    }
    // Frame bar, five bars a digit, frame bar.
    s.elements.assign(kBarcodeDefZIP[10]);
    for (const char d : CText(s.data))
        if (IsDigitByte(d)) s.elements += kBarcodeDefZIP[d - '0'];
    s.elements += kBarcodeDefZIP[10];
    return e;
}

// Takes exactly one capital letter from A to D. Empty data, a lower-case letter or a longer text
// is drawn as mark A with an error. The size is tested first, so the first character is read only
// when there is one.
std::uint8_t EncodeFim(std::string_view data, LinearSymbol& s) {
    BeginSymbol(s, Kind::kFim, data);
    std::uint8_t e = 0;
    if (s.data.size() != 1 || s.data[0] < 'A' || s.data[0] > 'D') {
        s.data = "A";
        e = postal_error::kFimData;
    }
    s.elements.assign(kBarcodeDefFIM[s.data[0] - 'A']);
    return e;
}

void DruckeBCZIP(BCDefStruct& c) {
    LinearSymbol& symbol = c.Work->symbol;
    // POSTNET has no readable line.
    DrawHeightCode(c, symbol, EncodePostnet(SymbolData(c), c.DrawnType, symbol), false);
}

void DruckeFIM(BCDefStruct& c) {
    LinearSymbol& symbol = c.Work->symbol;
    DrawHeightCode(c, symbol, EncodeFim(SymbolData(c), symbol), false);
}

// Rebuilds each character's row and column from its bars. The first three bars weigh 4, 2 and 1; a
// full or ascending bar adds to the row, a full or descending one to the column. Bars 3210 give
// row 1 and column 2, which is table position 6 * 0 + 1 = 1.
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
    // Rows and columns count from 1 to 6, so a remainder of 0 stands for 6. Left at 0 it would
    // make the index below negative.
    const int r = top % 6 == 0 ? 6 : top % 6;
    const int c = bottom % 6 == 0 ? 6 : bottom % 6;
    return kFourStateCharacters[static_cast<std::size_t>(6 * (r - 1) + (c - 1))];
}

// Works out row and column from the table position instead of the bars: position 7 lies in row 7 /
// 6 + 1 = 2 and column 7 % 6 + 1 = 2. For the 36 characters in the table this agrees with the bar
// weights in Rm4sccCheckCharacter.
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

// Serves three types with one table. The order matters: capitals first, then the enclosing
// brackets of Royal Mail data, then the character set, then the length, and the check character
// last, so that it is worked out from the data finally drawn, a fall-back included. KIX gets no
// check character and has no upper length limit.
std::uint8_t EncodeFourState(std::string_view data, Kind type, LinearSymbol& s) {
    BeginSymbol(s, type, data);
    std::string& d = s.data;
    for (char& ch : d) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (type == Kind::kRoyalMail && d.size() >= 2 && d.front() == '(' && d.back() == ')') d = d.substr(1, d.size() - 2);
    std::uint8_t e = 0;
    // Each fall-back passes the form test of its own type, so after a character error the tests
    // below leave both data and error code unchanged.
    const char* fallBack = type == Kind::kSingapore4State ? "1A2B" : (type == Kind::kRoyalMail ? "11223344" : "112344");
    // A character the table lacks has no bars: the type's fall-back is drawn.
    if (d.find_first_not_of(kFourStateCharacters) != std::string::npos) {
        e = postal_error::kOutsideSet;
        d = fallBack;
    }
    if (type == Kind::kSingapore4State) {
        // Six characters must all be digits, while four may be any from the table. The six-digit
        // form has a substitute of its own, so its length is kept.
        if (d.size() == 6 && !AllDigits(d)) {
            if (e == 0) e = postal_error::kSingaporeForm;
            d = "112233";
        } else if (d.size() != 6 && d.size() != 4) {
            if (e == 0) e = postal_error::kSingaporeForm;
            d = fallBack;
        }
        d += Singapore4StateCheckCharacter(d);
    } else if (type == Kind::kRoyalMail) {
        if (d.size() < 7 || d.size() > 9) {
            if (e == 0) e = postal_error::kRoyalMailLength;
            d = fallBack;
        }
        d += Rm4sccCheckCharacter(d);
    } else if (d.size() < 6) {
        if (e == 0) e = postal_error::kKixLength;
        d = fallBack;
    }
    // Set again after BeginSymbol, so the readable line shows the capitals, any fall-back and the
    // check character that are really drawn.
    s.readable = d;
    // KIX has no start and stop bars.
    KixElements(s, type != Kind::kKix);
    return e;
}

void DruckeBCKix(BCDefStruct& c) {
    LinearSymbol& symbol = c.Work->symbol;
    DrawHeightCode(c, symbol, EncodeFourState(SymbolData(c), c.DrawnType, symbol), true);
}

// Writes each digit as two base 3 bars, so 7 becomes '2' and '1', and returns the position after
// the last one. Existing bars are overwritten; beyond the end the string grows, with any gap
// filled by '3'. A byte that is not a digit is written as 0.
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

// Writes each character as three base 4 bars: table position 27 gives '1', '2', '3', as 16 + 8 + 3
// = 27. An error passed in is handed back unchanged, so an earlier one is not replaced.
std::uint8_t ConvertC(std::string& bars, std::string_view text, std::uint8_t error) {
    for (char ch : text) {
        std::size_t p = kAusPostCTable.find(ch);
        if (ch == ',' || p == std::string_view::npos) {
            p = 0;  // taken as 'A'
            if (error == 0) error = postal_error::kAusPostCustomerCharacter;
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
    // Shift-and-add multiplication, with XOR as the addition. Both factors must be below 64.
    std::uint8_t product = 0;
    while (b != 0) {
        if ((b & 1) != 0) product ^= a;
        b >>= 1;
        a <<= 1;
        // A doubled factor that reaches bit 6 is brought back below 64 by XOR with 0x43, the
        // polynomial itself: 32 times 2 gives 64, which becomes 3.
        if ((a & 0x40) != 0) a ^= 0x43;
    }
    return product;
}

}  // namespace

// Leaves the remainder of the message, shifted up by four places, divided by the generator.
// parity[k] is the coefficient of x^k, so the highest term comes last and AppendRSParity writes
// the array backwards.
void RSEncode(std::span<const std::uint8_t> message, std::uint8_t parity[4]) {
    // Australia Post customer barcode technical standard: generator
    // x^4 + 30x^3 + 29x^2 + 17x + 48, coefficients from the constant term.
    static constexpr std::uint8_t kGenerator[5] = {48, 17, 29, 30, 1};
    const std::size_t n = message.size();
    std::vector<std::uint8_t> t(n + 4, 0);
    for (std::size_t k = 0; k < n; ++k) t[4 + k] = message[n - 1 - k];  // the first symbol is the highest term
    // Long division from the highest term down. The generator's top coefficient is 1, so each step
    // clears t[i + 4], and what remains in the end stands in t[0] to t[3]. `lead` is copied first
    // because the inner loop changes that element.
    for (std::size_t i = n; i-- > 0;) {
        const std::uint8_t lead = t[i + 4];
        for (std::size_t j = 0; j < 5; ++j) t[i + j] ^= GfMultiply(kGenerator[j], lead);
    }
    for (int k = 0; k < 4; ++k) parity[k] = t[static_cast<std::size_t>(k)];
}

// Expects the start bars "13" and the whole data field in `bars`, but not yet the stop bars. The
// two start bars are left out of the message. The rest is filled up to whole groups of three, as
// bars that do not complete a symbol would otherwise be missing from the parity.
void AppendRSParity(std::string& bars) {
    while (bars.size() < 2 || (bars.size() - 2) % 3 != 0) bars += '3';
    std::vector<std::uint8_t> message;
    for (std::size_t i = 2; i + 3 <= bars.size(); i += 3) {
        // Three bars are the base 4 digits of one symbol from 0 to 63, so "123" is 16 + 8 + 3 =
        // 27.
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

std::uint8_t EncodeAusPost(std::string_view text, const AusPostOptions& o, LinearSymbol& s) {
    s.Clear();
    s.type = o.type;
    std::uint32_t mode = o.fourStateMode;
    std::string data(text);
    std::uint8_t e = 0;
    // The comma is let through here because it separates the sorting code from the customer data.
    // A second comma, inside the customer data, is dealt with by ConvertC.
    if (data.find_first_not_of(std::string(kAusPostCTable) + ",") != std::string::npos) {
        e = postal_error::kOutsideSet;
        s.type = Kind::kFcc37;
        data = "12345678";
    }
    const AusPostFormat* format = &kAusPostFormats[0];
    // A type that is in no row keeps the first format set above.
    for (const AusPostFormat& f : kAusPostFormats)
        if (f.type == s.type) format = &f;
    s.readable = std::string(format->fcc) + data;
    std::string_view sorting = std::string_view(data).substr(0, 8);
    // Eight digits must be followed by the end of the data or by a comma. The size test comes
    // first in each part, so data[8] is read only when it exists.
    const bool sortingGood = sorting.size() == 8 && AllDigits(sorting) && (data.size() == 8 || data[8] == ',');
    std::string customer = data.size() > 9 ? data.substr(9) : std::string();
    if (!sortingGood) {
        // The fall-back is a whole 37-bar symbol, its format code included.
        if (e == 0) e = postal_error::kAusPostSorting;
        s.type = Kind::kFcc37;
        format = &kAusPostFormats[0];
        sorting = "12345678";
        customer.clear();
    }
    std::string& bars = s.data;
    bars = "13";
    // The start bars take positions 0 and 1, the two format digits 2 to 5 and the eight sorting
    // digits 6 to 21, so the customer field begins at 22.
    ConvertN(bars, 2, format->fcc);
    ConvertN(bars, 6, sorting);
    const std::size_t field = format->customerBars;
    if (field == 0) {
        bars.resize(22, '3');
        // The filler bar makes 21 bars after the start bars, seven whole symbols. With 12 parity
        // bars and the two stop bars the symbol comes to 37.
        bars += '3';
        if (data.size() > 8 && e == 0) e = postal_error::kAusPostNoCustomerField;
    } else {
        // Mode 0 packs digits in two bars each, so customer data with anything but digits are
        // moved to mode 1, the table with three bars a character.
        if (mode == 0 && !AllDigits(customer)) mode = 1;
        // Five characters take 15 of the 16 bars, ten take 30 of the 31. Digits too long for this
        // move to mode 0, where 8 or 15 of them fit; other text is cut.
        const std::size_t cLimit = field == 16 ? 5 : 10;
        if (mode == 1 && customer.size() > cLimit) {
            if (AllDigits(customer)) {
                mode = 0;
            } else {
                customer.resize(cLimit);
                if (e == 0) e = postal_error::kAusPostCustomerTooLong;
            }
        }
        if (mode == 0) {
            const std::size_t nLimit = field == 16 ? 8 : 15;
            if (customer.size() > nLimit) {
                customer.resize(nLimit);
                if (e == 0) e = postal_error::kAusPostCustomerTooLong;
            }
            bars.resize(22);
            ConvertN(bars, 22, customer);
        } else {
            bars.resize(22);
            e = ConvertC(bars, customer, e);
        }
        // Pads the unused end of the field with '3'. The fields of 16 and 31 bars then leave 36
        // and 51 bars after the start bars, both multiples of three, so AppendRSParity adds no
        // filler of its own.
        bars.resize(22 + field, '3');
    }
    if (e == 0) AppendRSParity(bars);
    bars += "13";
    s.elements = bars;
    return e;
}

void Drucke4state(BCDefStruct& c) {
    LinearSymbol& symbol = c.Work->symbol;
    // The order of the braces follows AusPostOptions: first the type, then the four-state mode.
    DrawHeightCode(c, symbol, EncodeAusPost(SymbolData(c), {c.DrawnType, c.FourStateMode}, symbol), true);
}

// Returns a fixed text for each code of the encoders above. For 0 and unknown codes it returns a
// null pointer, which a caller must test before printing.
const char* PostalErrorStep(std::uint8_t error) {
    switch (error) {
        case postal_error::kNotDigits: return "the POSTNET test: not digits";
        case postal_error::kPostnetLength: return "the POSTNET test: not 5, 9 or 11 digits";
        case postal_error::kFimData: return "the FIM test: not one of A to D";
        case postal_error::kOutsideSet: return "the data test: a character outside the set";
        case postal_error::kKixLength: return "the KIX test: fewer than six characters";
        case postal_error::kAusPostSorting: return "the Australia Post test: no sorting code of eight digits";
        case postal_error::kAusPostNoCustomerField: return "the Australia Post test: customer data for a form without them";
        case postal_error::kAusPostCustomerTooLong: return "the Australia Post customer field: too long";
        case postal_error::kAusPostCustomerCharacter: return "the Australia Post customer field: a character outside the table";
        case postal_error::kSingaporeForm: return "the Singapore test: data of a wrong form";
        case postal_error::kRoyalMailLength: return "the Royal Mail test: not 7 to 9 characters";
        default: return nullptr;
    }
}

}  // namespace qor
