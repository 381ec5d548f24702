#include "barcode/code11.h"

#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_workspace.h"
#include "barcode/barcode_data.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"
#include "base/log.h"

namespace qor {

namespace {

// Code 11 as published by Intermec: five elements, bar first, '1' wide,
// then the narrow gap; last the start/stop character.
constexpr std::string_view kBarcodeDefCode11[12] = {
    "000010", "100010", "010010", "110000", "001010", "101000",
    "011000", "000110", "100100", "100000", "001000", "001100",
};

}  // namespace

// For "123" and maxWeight 10 the sum is 3*1 + 2*2 + 1*3 = 10, which gives '-'. A character outside
// the set adds nothing but still uses up a weight.
char Code11CheckCharacter(std::string_view data, int maxWeight) {
    std::size_t sum = 0;
    int weight = 1;
    for (auto it = data.rbegin(); it != data.rend(); ++it) {
        const std::size_t v = kCode11Characters.find(*it);
        if (v != std::string_view::npos) sum += v * static_cast<std::size_t>(weight);
        weight = weight == maxWeight ? 1 : weight + 1;
    }
    return kCode11Characters[sum % 11];
}

namespace {

// Appends the C (k 0) or K (k 1) check character.
void AppendCheckCharacter(LinearSymbol& s, int k, bool show) {
    // C is already in the data when K is worked out, so K covers it: "123-" gives 26, modulo 11
    // '4'.
    const char check = Code11CheckCharacter(CText(s.data), k == 0 ? 10 : 9);
    s.data.resize(CText(s.data).size());
    s.data += check;
    s.checkChars += check;
    if (show) s.readable += check;
}

}  // namespace

std::uint8_t EncodeCode11(std::string_view data, std::string_view readable, const Code11Options& o,
                          LinearSymbol& s) {
    s.Begin(o.type, data, readable);
    std::uint8_t e = 0;
    if (s.data.find_first_not_of(kCode11Characters) != std::string::npos) {
        DebugInLogFile("ERROR: Illegal character Code11", 10);
        e = code11_error::kOutsideSet;
        s.data = "12345";
    }
    if (s.type == Kind::kCode11C || s.type == Kind::kCode11Check) AppendCheckCharacter(s, 0, o.showCheckDigit);
    if (s.type == Kind::kCode11Check) AppendCheckCharacter(s, 1, o.showCheckDigit);
    const std::string_view startStop = kBarcodeDefCode11[11];
    s.elements.assign(startStop);
    // The lookup cannot miss: the data passed the test or were replaced, and check characters come
    // from the set.
    for (const char ch : s.data) s.elements += kBarcodeDefCode11[kCode11Characters.find(ch)];
    s.elements += startStop;
    s.startPattern = startStop;
    s.stopPattern = startStop;
    return e;
}

void DruckeBCCode11(BCDefStruct& c) {
    LinearSymbol& symbol = c.Work->symbol;
    const std::uint8_t e =
        EncodeCode11(c.BarcodeData, c.ReadableText, {c.DrawnType, c.ShowCheckDigit != 0}, symbol);
    // An error already in the context is cleared only when the data fail too.
    if (e != 0) c.ErrorCode = 0;
    DrawLinearSymbol(c, symbol, e);
}

const char* Code11ErrorStep(std::uint8_t error) {
    switch (error) {
        case code11_error::kOutsideSet: return "the data test: a character outside the set";
        default: return nullptr;
    }
}

}  // namespace qor
