#include "barcode/code11.h"

#include <string>

#include "barcode/barcode_context.h"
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

std::span<const std::string_view> BarcodeDefCode11() { return kBarcodeDefCode11; }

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

std::uint8_t TestCode11Data() {
    BCDefStruct& c = BC();
    const std::string_view d(c.BarcodeData);
    if (d.find_first_not_of(kCode11Characters) == std::string_view::npos) return 0;
    DebugInLogFile("ERROR: Illegal character Code11", 10);
    c.ErrorCode = 19;
    return 19;
}

int BerechnePruefZifferCode11(int k) {
    BCDefStruct& c = BC();
    const char text[2] = {Code11CheckCharacter(c.BarcodeData, k == 0 ? 10 : 9), '\0'};
    AppendBarcodeData(text);
    c.CheckChars.append(text);
    if (c.ShowCheckDigit != 0) AppendReadableText(text);
    return k;
}

void DruckeBCCode11() {
    BCDefStruct& c = BC();
    const std::uint8_t e = TestCode11Data();
    if (e != 0) {
        SetBarcodeData("12345");
        c.ErrorCode = 0;
    }
    if (c.BarcodeType == 38 || c.BarcodeType == 39) BerechnePruefZifferCode11(0);
    if (c.BarcodeType == 39) BerechnePruefZifferCode11(1);
    c.PatternTable = BarcodeDefCode11();
    DrawSymbolWithText(e);
}

}  // namespace qor
