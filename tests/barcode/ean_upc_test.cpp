// EAN and UPC: data checks, check digits, the readable line's parts, the
// UPC-E expansion, and the add-ons against zint's module patterns. The check
// digits are worked out by hand (weights 3 and 1 from the right).
#include "barcode/ean_upc.h"
#include "support/kind_numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "barcode/barcode_request.h"
#include "barcode/barcode_test_support.h"
#include "barcode/element_pattern.h"
#include "barcode/linear_engine.h"
#include "support/barcode_decode.h"

namespace qor::test {
namespace {

void SetData(KindNo type, const std::string& data, std::uint32_t textMode = 1) {
    std::strcpy(BC().BarcodeData, data.c_str());
    BC().DataLength = static_cast<std::uint32_t>(data.size());
    std::strcpy(BC().ReadableText, data.c_str());
    SetKind(type);
    BC().TextMode = textMode;
}

TEST(EanUpc, UpcEExpandsByItsLastDigit) {
    const std::pair<const char*, const char*> cases[] = {
        {"0123450", "01200000345"}, {"0123452", "01220000345"},  // last 0 to 2: it follows the first two
        {"0123453", "01230000045"},                               // 3: after the first three
        {"0123454", "01234000005"},                               // 4: after the first four
        {"0123456", "01234500006"}, {"1123459", "11234500009"},  // 5 to 9: at the end
    };
    for (const auto& [e, a] : cases) EXPECT_EQ(ExpandUpcE(e), a) << e;
}

struct CheckCase {
    KindNo type;
    const char* data;
    std::uint8_t error;
    const char* symbol;    // data with the check digit
    const char* readable;  // the line at text mode 1
    const char* lead;
    const char* trail;
    const char* addOn = "";  // the add-on's data (five digits: with the parity digit)
};

TEST(EanUpc, CheckDigitsAndReadableParts) {
    const CheckCase cases[] = {
        {Kind::kEan13, "590123412345", 0, "5901234123457", "901234 123457", "5", ""},
        {Kind::kEan13, "5901234123450", 0, "5901234123457", "901234 123457", "5", ""},  // a carried check digit is replaced
        {Kind::kEan8, "9638507", 0, "96385074", "9638 5074", "", ""},
        {Kind::kEan8, "96385070", 0, "96385074", "9638 5074", "", ""},
        {Kind::kEanVelo, "638507", 0, "06385071", "0638 5071", "", ""},                   // EAN-8 of six digits: a leading 0
        {Kind::kUpcA, "03600029145", 0, "036000291452", "36000 29145", "0", "2"},
        {Kind::kUpcE, "123456", 0, "01234565", "0123456", "0", "5"},                   // number system 0 added
        {Kind::kUpcE, "1123456", 0, "11234562", "1123456", "1", "2"},
        {Kind::kUpcE, "2123456", 18, nullptr, nullptr, nullptr, nullptr},              // number system 2
        {Kind::kUpcE, "01234565", 17, nullptr, nullptr, nullptr, nullptr},             // UPC-E takes no check digit
        {Kind::kEan13, "59012341234", 17, nullptr, nullptr, nullptr, nullptr},
        {Kind::kEan13, "59012A412345", 4, nullptr, nullptr, nullptr, nullptr},
        // 3 x (1 + 3 + 5) + 9 x (2 + 4) = 81: parity digit 1.
        {Kind::kEan13AddOn5, "59012341234512345", 0, "5901234123457", "901234 123457", "5", "", "123451"},
        {Kind::kEan13AddOn5, "590123412345712345", 0, "5901234123457", "901234 123457", "5", "", "123451"},  // 13th removed
        {Kind::kUpcEAddOn2, "12345612", 0, "01234565", "0123456", "0", "5", "12"},
    };
    for (const CheckCase& c : cases) {
        LinearSymbol main;
        LinearSymbol addOn;
        const std::uint8_t error = EncodeEan(c.data, {c.type, 1}, main, addOn);
        EXPECT_EQ(error, c.error) << c.data;
        if (error != 0) {
            EXPECT_EQ(main.data, "12345670") << c.data;  // the stand-in: EAN-8 of 1234567
            EXPECT_EQ(main.type, Kind::kEan8);
            continue;
        }
        EXPECT_EQ(main.data, c.symbol) << c.data;
        EXPECT_EQ(main.readable, c.readable) << c.data;
        EXPECT_EQ(main.leadDigit, c.lead) << c.data;
        EXPECT_EQ(main.trailDigit, c.trail) << c.data;
        EXPECT_EQ(addOn.data, c.addOn) << c.data;
    }
    // Without a line the readable text is the data whole.
    LinearSymbol main;
    LinearSymbol addOn;
    ASSERT_EQ(EncodeEan("590123412345", {Kind::kEan13, 0}, main, addOn), 0);
    EXPECT_EQ(main.readable, "5901234123457");
    EXPECT_EQ(main.leadDigit, "");
}

// The module pattern of an element string: its '1' and '0', blanks dropped.
std::string Modules(std::string_view elements) {
    std::string m;
    for (char e : elements)
        if (e != ' ') m += e;
    return m;
}

// Symbols against zint 2.11.1's module dumps (`zint -b TYPE -d DATA --dump`,
// zint adding the check digit; an add-on after '+'): the main symbol is the
// dump's head, the add-on follows after the gap.
TEST(EanUpc, EncoderModulesMatchZint) {
    struct Case {
        KindNo type;
        const char* data;
        const char* zintDump;
    };
    const Case cases[] = {
        // -b EANX -d 590123412345
        {Kind::kEan13, "590123412345", "A2 D3 B3 26 F4 EA B3 6C 85 72 74 4A"},
        // -b EANX -d 1234567
        {Kind::kEan8, "1234567", "A6 49 BD 46 A9 D4 22 72 A"},
        // -b UPCA -d 01234567890
        {Kind::kUpcA, "01234567890", "A3 4C 93 7A 8D 8A A8 44 91 D3 94 EA"},
        // -b UPCE -d 0123456, 1123456 (number system 1: the parities inverted)
        {Kind::kUpcE, "0123456", "AC C9 BD 3A E5 7A A"},
        {Kind::kUpcE, "1123456", "A6 49 A1 3A C4 2A A"},
        // -b EANX -d 590123412345+12, +52495
        {Kind::kEan13AddOn2, "59012341234512", "A2 D3 B3 26 F4 EA B3 6C 85 72 74 4A 02 CC A4 C"},
        {Kind::kEan13AddOn5, "59012341234552495", "A2 D3 B3 26 F4 EA B3 6C 85 72 74 4A 02 DC A4 D3 A8 B5 88"},
    };
    for (const Case& c : cases) {
        LinearSymbol main;
        LinearSymbol addOn;
        ASSERT_EQ(EncodeEan(c.data, {c.type, 0}, main, addOn), 0) << c.data;
        const std::string zint = DumpBits(c.zintDump);
        const std::string ours = Modules(main.elements);
        EXPECT_EQ(zint.substr(0, ours.size()), ours) << c.data;
        if (addOn.data.empty()) {
            EXPECT_EQ(zint.find('1', ours.size()), std::string::npos) << c.data;
            continue;
        }
        const std::string extra = Modules(addOn.elements);
        const std::size_t at = zint.find('1', ours.size());
        ASSERT_NE(at, std::string::npos) << c.data;
        EXPECT_EQ(zint.substr(at, extra.size()), extra) << c.data;
        EXPECT_EQ(zint.find('1', at + extra.size()), std::string::npos) << c.data;
    }
}

TEST(EanUpc, AddOnsMatchZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    // Two digits: the value mod 4 chooses the sets; five: the parity digit
    // does, and 0000k has the parity 3k mod 10, so these take all ten.
    const auto addOnOf = [](const std::string& digits) {
        LinearSymbol main;
        LinearSymbol addOn;
        const KindNo type = digits.size() == 2 ? 26 : 30;
        EXPECT_EQ(EncodeEan("590123412345" + digits, {type, 0}, main, addOn), 0);
        return Modules(addOn.elements);
    };
    for (const char* two : {"00", "01", "02", "03", "12", "99"}) {
        const std::vector<std::string> rows = ZintRows("EANX", two);
        ASSERT_EQ(rows.size(), 1u) << two;
        const std::string ours = addOnOf(two);
        EXPECT_EQ(rows[0].substr(0, ours.size()), ours) << two;
        EXPECT_EQ(ours.size(), 20u);
    }
    for (int k = 0; k < 10; ++k) {
        const std::string five = "0000" + std::to_string(k);
        const std::vector<std::string> rows = ZintRows("EANX", five);
        ASSERT_EQ(rows.size(), 1u) << five;
        const std::string ours = addOnOf(five);
        EXPECT_EQ(ours.size(), 47u);
        EXPECT_EQ(rows[0].substr(0, ours.size()), ours) << five;
    }
}

TEST(EanUpc, RefusedDataPrintEan8Of1234567) {
    BarcodeContextTest t;
    SetData(Kind::kEan13, "ABC", 0);
    BC().BarHeight = 10.0f;
    DrawKind(Kind::kEan13);
    EXPECT_EQ(BC().ErrorCode, ean_error::kNotDigits);
    EXPECT_STREQ(BC().BarcodeData, "12345670");
    EXPECT_EQ(BC().DrawnType, Kind::kEan8);
}

TEST(EanUpc, MainSymbolAndAddOnDrawnOneAfterTheOther) {
    char data[] = "590123412345" "12";
    BarcodeRequest r;
    r.TypeCode = 24631;  // EAN-13 with a two-digit add-on
    r.SymbolOptions = 1;
    r.Height = 36.0f;
    r.BarWidthList = "4";
    r.Data = data;
    const std::string out = TakeText(DruckeVelmoorBarcode(r));
    // Each symbol goes up to its top and back to the base line.
    std::size_t symbols = 0;
    for (std::size_t at = out.find(E + "&a-360V"); at != std::string::npos; at = out.find(E + "&a-360V", at + 1))
        ++symbols;
    EXPECT_EQ(symbols, 2u);
    // EAN-13: 30 bars; the add-on 1011 + 7 + 01 + 7 modules: 2 + 1 + 2 + 1 + ... bars.
    std::size_t bars = 0;
    for (std::size_t at = out.find(E + "*c"); at != std::string::npos; at = out.find(E + "*c", at + 1)) ++bars;
    // "12": value 12, mod 4 = 0: both digits in set A: 0011001 and 0010011, two bars each.
    EXPECT_EQ(bars, 30u + 2u + 2u + 1u + 2u);
}

TEST(EanUpc, UpcALineShowsNumberSystemAndCheckDigitOutside) {
    char data[] = "03600029145";
    BarcodeRequest r;
    r.TypeCode = 24600;
    r.SymbolOptions = 4;  // line below the bars
    r.Height = 36.0f;
    r.BarWidthList = "4";
    r.Data = data;
    const std::string out = TakeText(DruckeVelmoorBarcode(r));
    EXPECT_NE(out.find("36000 29145"), std::string::npos);
    const std::size_t line = out.find("36000 29145");
    // The lead digit and the trail digit follow the line, each after its move.
    EXPECT_NE(out.find("H0", line), std::string::npos);
    EXPECT_NE(out.find("H2", line), std::string::npos);
}

TEST(EanUpc, PostScriptAddOnHasNoReadableDigits) {
    char data[] = "590123412345" "12";
    BarcodeRequest r;
    r.TypeCode = 24631;
    r.SymbolOptions = 4;  // line below the bars
    r.Height = 36.0f;
    r.BarWidthList = "4";
    r.Data = data;
    r.OutputMode = kBarcodePostScript;
    const std::string out = TakeText(DruckeVelmoorBarcode(r));
    EXPECT_NE(out.find("(901234 123457) "), std::string::npos);
    EXPECT_EQ(out.find("(12) "), std::string::npos);
    r.OutputMode = kBarcodePcl;
    char again[] = "590123412345" "12";
    r.Data = again;
    const std::string pcl = TakeText(DruckeVelmoorBarcode(r));
    EXPECT_NE(pcl.find("X12" + E + "&f1S"), std::string::npos);  // in PCL the add-on prints its digits
}

TEST(EanUpc, FontTypesTakeTheFontsGeometry) {
    struct Case {
        KindNo type;
        const char* data;
        float height;
        float narrow;
        float barHeight;
        std::uint32_t textMode;
    };
    const Case cases[] = {
        {Kind::kWuk10100, "5901234123457", 43.7f, 1.0f, 43.7f, 0},
        {Kind::kWuk10100Bars2, "5901234123457", 43.7f, 1.0f, 87.4f, 0},   // height x 2
        {Kind::kWuk10101, "5901234123457", 43.7f, 1.0f, 43.7f, 21},  // line set into the bars
        {Kind::kHp28688, "59y01234123457", 77.75f, 1.0f, 77.75f, 21},
        {Kind::kHp28691, "59y!01234123457", 77.75f, 1.0f, 77.75f * 0.45f, 2},
        {Kind::kHp28694, "5901234123457", 10.0f, 9.2f / 71.25f, 9.2f, 0},
        {Kind::kHp28696, "5901234123457", 10.0f, 9.2f / 72.5f, 9.2f, 0},
        {Kind::kHp28697, "5901234123457", 78.0f, 1.0f, 78.0f * 0.45f, 0},
    };
    for (const Case& c : cases) {
        BarcodeContextTest t;
        SetData(c.type, c.data, 0);
        BC().BarHeight = c.height;
        BC().PresetWidths = 1;
        DrawKind(c.type);
        EXPECT_NEAR(BC().BarWidths[0], c.narrow, 1e-4) << c.type;
        EXPECT_NEAR(BC().SpaceWidths[3], 4 * c.narrow, 1e-4) << c.type;
        EXPECT_NEAR(BC().BarHeight, c.barHeight, 1e-3) << c.type;
        EXPECT_EQ(BC().TextMode, c.textMode) << c.type;
    }
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// The bar commands ("ESC*c...vP") of an output, in order.
std::vector<std::string> Bars(const std::string& out) {
    std::vector<std::string> bars;
    for (std::size_t at = out.find(E + "*c"); at != std::string::npos; at = out.find(E + "*c", at + 1))
        bars.push_back(out.substr(at, out.find('P', at) - at));
    return bars;
}

// The line under the bars shortens the main symbol's bars by its own height,
// which follows from the kind the main symbol is drawn as, not from the add-on
// code the request asked for.
TEST(EanUpc, AnAddOnLeavesTheMainSymbolAsItIs) {
    BarcodeRequest plain = LinearBarcodeRequest(barcode_code::kEan13);
    plain.SymbolOptions = 3;  // the line set into the bars
    BarcodeRequest withAddOn = plain;
    withAddOn.TypeCode = barcode_code::kEan13AddOn2;
    const std::vector<std::string> main = Bars(DrawRequest(plain, "400638133393"));
    const std::vector<std::string> both = Bars(DrawRequest(withAddOn, "40063813339312"));
    ASSERT_EQ(main.size(), 30u);  // two bars a digit, three guards of two
    ASSERT_GT(both.size(), main.size());
    EXPECT_EQ(std::vector<std::string>(both.begin(), both.begin() + 30), main);
    EXPECT_NE(main[2], main[0]);  // the bars under the line are shorter than the guards
}

}  // namespace
}  // namespace qor::test
