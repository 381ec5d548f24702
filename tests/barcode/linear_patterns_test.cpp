// The symbols of the 2 of 5 family, MSI, Code 11, Codabar and Code 93 as the
// engine draws them, compared element by element with zint's module dump of
// the same data: data characters, check characters, start and stop. Where
// zint needs an option for the same check characters, the row names it.
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include <string>
#include <vector>

#include "barcode/barcode_test_support.h"
#include "barcode/element_pattern.h"

namespace qor::test {
namespace {

struct PatternCase {
    std::uint32_t typeCode;
    const char* data;
    const char* zintType;
    std::vector<std::string> zintOptions;
    const char* zintData;  // the same data as zint takes them
};

// The engine's symbol, no readable line, narrow elements of 6 dots and wide
// ones of 12 (Code 93: 6 dots a module).
std::string Draw(std::uint32_t typeCode, const std::string& data) {
    BarcodeRequest r = LinearBarcodeRequest(typeCode);
    r.BarWidthList = "6,12";
    r.SpaceWidthList = "6,12";
    r.AutoLengthAdjust = 1;
    r.DataLength = static_cast<std::uint32_t>(data.size());  // blanks at either end are data
    return DrawRequest(r, data);
}

TEST(LinearPatterns, TwoWidthSymbolsMatchZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    const PatternCase cases[] = {
        {24650, "1234567", "C25IND", {}, "1234567"},
        {24651, "1234567", "C25IND", {"--vers=1"}, "1234567"},         // modulo 10, weights 3, 1
        {24660, "1234567", "C25STANDARD", {}, "1234567"},               // Matrix 2 of 5
        {24661, "1234567", "C25STANDARD", {"--vers=1"}, "1234567"},
        {24640, "123", "C25INTER", {}, "123"},                          // odd: a leading 0
        {24641, "1234", "C25INTER", {"--vers=1"}, "1234"},              // even: 0, then the check digit
        {24641, "12345", "C25INTER", {"--vers=1"}, "12345"},
        {24642, "1234567890123", "DPLEIT", {}, "1234567890123"},
        {24643, "12345678901", "DPIDENT", {}, "12345678901"},
        {24760, "1234", "MSI_PLESSEY", {}, "1234"},
        {24761, "1234", "MSI_PLESSEY", {"--vers=1"}, "1234"},
        {24762, "1234567", "MSI_PLESSEY", {"--vers=2"}, "1234567"},
        {24763, "1234567", "MSI_PLESSEY", {"--vers=4"}, "1234567"},     // modulo 11 (weights 2 to 7), then 10
        // 30 digits: the doubled number has 15 digits, past any 32-bit value.
        {24761, "987654321098765432109876543210", "MSI_PLESSEY", {"--vers=1"}, "987654321098765432109876543210"},
        {24762, "99999999999999999999999999999999999999999999999999", "MSI_PLESSEY", {"--vers=2"},
         "99999999999999999999999999999999999999999999999999"},
        {24810, "123-45", "CODE11", {"--vers=2"}, "123-45"},            // no check character
        {24811, "123-45", "CODE11", {"--vers=1"}, "123-45"},            // C
        {24812, "123-45", "CODE11", {}, "123-45"},                      // C and K
        {24812, "0123456789-0123456789", "CODE11", {}, "0123456789-0123456789"},  // weights wrap at 10 and 9
        {24750, "A1234B", "CODABAR", {}, "A1234B"},
        {24750, "0-$:/.+9", "CODABAR", {}, "A0-$:/.+9B"},               // start A and stop B added
        {24751, "C1234D", "CODABAR", {"--vers=1"}, "C1234D"},           // modulo-16 check character
        // The maker's fonts at their own geometry: start 'A' or 'a', stop 'B'.
        {12004, "A1234567B", "C25IND", {}, "1234567"},
        {10500, "a1234567b", "C25STANDARD", {}, "1234567"},
        {10750, "A1234B", "MSI_PLESSEY", {}, "1234"},                  // no check digits added to font text
    };
    for (const PatternCase& c : cases) {
        const std::string zint = ZintElements(c.zintType, c.zintOptions, c.zintData, true);
        ASSERT_FALSE(zint.empty()) << c.zintType << " " << c.zintData;
        EXPECT_EQ(PclElements(Draw(c.typeCode, c.data), 6, true), zint) << c.typeCode << " " << c.data;
    }
}

// The bytes from..to as data, and as zint's escaped input.
struct AsciiRun {
    std::string data;
    std::string escaped;
};
AsciiRun Ascii(int from, int to) {
    AsciiRun run;
    for (int b = from; b <= to; ++b) {
        run.data += static_cast<char>(b);
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", b);
        run.escaped += text;
    }
    return run;
}

TEST(LinearPatterns, FullAsciiTablesMatchZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    // Every ASCII code but 0 (which ends the data), in pieces that zint
    // takes (85 characters after expansion at most).
    for (const auto& [from, to] : {std::pair{1, 31}, std::pair{32, 63}, std::pair{64, 95}, std::pair{96, 127}}) {
        const AsciiRun run = Ascii(from, to);
        const std::string zint39 = ZintElements("EXCODE39", {"--esc"}, run.escaped, true);
        ASSERT_FALSE(zint39.empty());
        EXPECT_EQ(PclElements(Draw(24680, run.data), 6, true), zint39) << from;
        const std::string zint93 = ZintElements("CODE93", {"--esc"}, run.escaped, false);
        ASSERT_FALSE(zint93.empty());
        EXPECT_EQ(PclElements(Draw(24691, run.data), 6, false), zint93) << from;
    }
}

TEST(LinearPatterns, Code93MatchesZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    const PatternCase cases[] = {
        {24690, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", "CODE93", {}, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
        {24690, "code 93", "CODE93", {}, "CODE 93"},                    // upper-cased
        {24691, "Full ASCII: a!\x1b~", "CODE93", {}, "Full ASCII: a!\x1b~"},
    };
    for (const PatternCase& c : cases) {
        const std::string zint = ZintElements(c.zintType, c.zintOptions, c.zintData, false);
        ASSERT_FALSE(zint.empty()) << c.zintData;
        EXPECT_EQ(PclElements(Draw(c.typeCode, c.data), 6, false), zint) << c.data;
    }
}

}  // namespace
}  // namespace qor::test
