#include "pcl/barcode_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "job/state_records.h"
#include "pcl/escape_handlers.h"
#include "pcl/sequence_test_support.h"
#include "support/output_capture.h"
#include "support/state_fixture.h"

namespace qor::test {
namespace {

// What the barcode engine was handed.
struct HandedOver {
    std::string text;
    std::int32_t typeface;
    std::string style;
    std::string weight;
    std::int32_t spacing;
    double height;
    std::uint8_t binary;
};
std::vector<HandedOver> handedOver;

void RecordHandOver() {
    ParseStructRec& ps = *ParseStruct;
    const FontSelection& f = ps.Fonts[ps.BarcodeSlotByte != 0 ? (ps.BarcodeSlotByte & 1) : ps.PrimaryFontActive];
    handedOver.push_back({std::string(reinterpret_cast<const char*>(ps.BarcodeText), ps.BarcodeTextLength), static_cast<std::int32_t>(f.Typeface),
                          f.Style.str(), f.StrokeWeight.str(), static_cast<std::int32_t>(f.Spacing), f.Height, ps.BarcodeBinary});
    ps.BarcodeTextLength = 0;  // taken, as the engine takes it
}

class BarcodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        handedOver.clear();
        SetBarcodeHandOver(RecordHandOver);
        Commands->BARCODES = 1;
        ParseStruct->PrimaryFontActive = 1;
    }
    void TearDown() override { SetBarcodeHandOver(nullptr); }

    EscEnd Run(std::uint32_t key, const std::string& seq) {
        Collect(seq);
        return HandleBarcodeSequence(key, FinalOf(seq));
    }
    // Bytes outside sequences through the barcode step; returns those that
    // went on (not taken).
    std::string Feed(const std::string& bytes) {
        std::string passed;
        ParseStruct->EscSEQCount = 0;
        for (char ch : bytes) {
            const auto c = static_cast<std::uint8_t>(ch);
            if (ParseStruct->DataByteCount > 0) --ParseStruct->DataByteCount;
            if (!BarcodeByteStep(c)) passed += ch;
        }
        return passed;
    }
    // ESC * z with the type number, then the data start.
    void StartEscZ(std::int32_t type) {
        Run(37638, E + "*z" + std::to_string(type) + "V");
        EXPECT_EQ(Run(37612, E + "*z<"), EscEnd::Done);
        EXPECT_EQ(Collected(), "");
    }

    StateRecords records_;
};

TEST_F(BarcodeTest, EscZDataAreHandedOverWithTheirType) {
    StartEscZ(0);
    EXPECT_EQ(ParseStruct->BarcodeSlotByte, 15);
    EXPECT_EQ(ParseStruct->BCPSI_Values.BcpsiDataState, 1);
    EXPECT_EQ(Feed("12345>Zafter"), "after");
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].text, "12345");
    EXPECT_EQ(handedOver[0].typeface, 24670);  // Code 39
    EXPECT_EQ(handedOver[0].style, "12,30");   // module 12, wide 12 x 2.5
    EXPECT_EQ(handedOver[0].weight, "12,30");
    EXPECT_EQ(handedOver[0].spacing, 1);
    EXPECT_EQ(handedOver[0].height, -28.0);
    EXPECT_EQ(ParseStruct->BarcodeSlotByte, 0);
    EXPECT_EQ(ParseStruct->BCPSI_Values.BcpsiDataState, 0);
}

TEST_F(BarcodeTest, EscZDataEndRulesAndFixUps) {
    struct Case {
        std::int32_t type;
        std::string bytes;
        std::string handed;  // "" when nothing is converted
        std::string passed;
    } cases[] = {
        {0, "12>34>Z", "12>34", ""},           // a '>' without 'Z' stays in the data
        {0, ">Zrest", "", "rest"},             // data that end at once convert nothing
        {180, "b12*>Z", "B12C", ""},           // Codabar start and stop letters
        {180, "a1n>Z", "A1", "n>Z"},           // 'n' is outside the Codabar range: it ends the text
        {1, ":0123>Z", "0123", ""},            // 2 of 5: the leading guard goes
        {122, "4006381333931>Z", "4006381333931", ""},
        {122, "40A1>Z", "40", "A1>Z"},         // a letter ends an EAN text and prints
        {210, "Ab\x7f>Z", "Ab\x7f", ""},       // Code 128 takes bytes up to 135
    };
    for (const Case& c : cases) {
        handedOver.clear();
        StartEscZ(c.type);
        EXPECT_EQ(Feed(c.bytes), c.passed) << c.type << " " << c.bytes;
        if (c.handed.empty()) {
            EXPECT_TRUE(handedOver.empty()) << c.bytes;
        } else {
            ASSERT_EQ(handedOver.size(), 1u) << c.bytes;
            EXPECT_EQ(handedOver[0].text, c.handed);
        }
        EXPECT_EQ(ParseStruct->BarcodeSlotByte, 0) << c.bytes;
        EXPECT_EQ(ParseStruct->BCPSI_Values.BcpsiDataState, 0) << c.bytes;
    }
}

TEST_F(BarcodeTest, EscZParametersSetTheSymbolAndLeaveTheOutput) {
    struct Case {
        std::uint32_t key;
        std::string seq;
        std::function<bool(const BcpsiValuesRec&)> check;
    } cases[] = {
        {37638, "*z142V", [](const BcpsiValuesRec& v) { return v.BcpsiType == 24600; }},
        {37638, "*z143V", [](const BcpsiValuesRec& v) { return v.BcpsiType == -1; }},
        {37624, "*z100H", [](const BcpsiValuesRec& v) { return v.BcpsiHeight == 100.0f * 0.416f * 0.5f; }},
        {37633, "*z2Q", [](const BcpsiValuesRec& v) { return v.BcpsiQ == 2; }},
        {37633, "*z5Q", [](const BcpsiValuesRec& v) { return v.BcpsiQ == -1; }},
        {37635, "*z3S", [](const BcpsiValuesRec& v) { return v.BcpsiWidth == 6; }},
        {37635, "*z2000000000S", [](const BcpsiValuesRec& v) { return v.BcpsiWidth == INT32_MAX; }},
        {37631, "*z2.8O", [](const BcpsiValuesRec& v) { return v.BcpsiRatio == 2.8f; }},
        {37631, "*z3.5O", [](const BcpsiValuesRec& v) { return v.BcpsiRatio == 2.5f; }},
        {37619, "*z7C", [](const BcpsiValuesRec& v) { return v.BcpsiType == -1; }},
    };
    for (const Case& c : cases) {
        ParseStruct->BCPSI_Values = BcpsiValuesRec{};
        EXPECT_EQ(Run(c.key, E + c.seq), EscEnd::Done) << c.seq;
        EXPECT_EQ(Collected(), "") << c.seq;
        EXPECT_TRUE(c.check(ParseStruct->BCPSI_Values)) << c.seq;
    }
    // A combined sequence keeps collecting without the parameter.
    Collect(E + "*z4q0v");
    EXPECT_EQ(HandleBarcodeSequence(37638, 'v'), EscEnd::Done);
    EXPECT_EQ(Collected(), E + "*z4q");
    // The group decides: ESC & r # R shares the key of ESC * z # V.
    EXPECT_EQ(Run(37638, E + "&r5R"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "&r5R");
}

TEST_F(BarcodeTest, ModuleWidthsAndQualityOfTheRequest) {
    Run(37635, E + "*z5S");  // module width 10
    Run(37633, E + "*z1Q");
    Run(37624, E + "*z50H");
    StartEscZ(122);
    Feed("12>Z");
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].style, "10,20,30,40");
    EXPECT_EQ(handedOver[0].spacing, 5);
    EXPECT_FLOAT_EQ(static_cast<float>(handedOver[0].height), -(50.0f * 0.416f * 0.5f));
    EXPECT_EQ(ParseStruct->Fonts[1].Pitch, 500.0);
}

TEST_F(BarcodeTest, WithoutTypeOrSwitchNothingIsCollected) {
    // Type -1: the data start is dropped and the data state stays untouched,
    // so a later barcode font is not read with the ESC * z end rules.
    Run(37638, E + "*z999V");
    EXPECT_EQ(Run(37612, E + "*z<"), EscEnd::Done);
    EXPECT_EQ(ParseStruct->BCPSI_Values.BcpsiDataState, 0);
    EXPECT_EQ(Feed("123>Z"), "123>Z");
    // A barcode font selected later: '>' is data and a CR ends the text.
    ParseStruct->BarcodeSlotByte = 15;
    ParseStruct->BarcodeFirstChar = ' ';
    ParseStruct->BarcodeLastChar = 'z';
    EXPECT_EQ(Feed("A>Z\r"), "\r");
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].text, "A>Z");

    // BARCODES off: the data start is dropped and the data print.
    handedOver.clear();
    ParseStruct->BarcodeSlotByte = 0;
    Commands->BARCODES = 0;
    Run(37638, E + "*z0V");
    EXPECT_EQ(Run(37612, E + "*z<"), EscEnd::Done);
    EXPECT_EQ(Feed("12>Z"), "12>Z");
    EXPECT_TRUE(handedOver.empty());
}

TEST_F(BarcodeTest, BarcodeFontTextEndsAtTheFirstByteOutsideItsRange) {
    ParseStruct->BarcodeSlotByte = 15;
    ParseStruct->Fonts[1].Typeface = 24670;
    ParseStruct->BarcodeFirstChar = ' ';
    ParseStruct->BarcodeLastChar = 'z';
    EXPECT_EQ(Feed("ABC\r\nDE"), "\r\n");
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].text, "ABC");
    EXPECT_EQ(ParseStruct->BarcodeSlotByte, 15);  // the font stays a barcode font
    // The text "DE" is collected and ends with the next ESC.
    ParseStruct->EscSEQCount = 1;
    EXPECT_FALSE(BarcodeByteStep(27));
    ASSERT_EQ(handedOver.size(), 2u);
    EXPECT_EQ(handedOver[1].text, "DE");
}

TEST_F(BarcodeTest, TwoDimensionalSymbolsTakeLineEnds) {
    ParseStruct->BarcodeSlotByte = 15;
    ParseStruct->Fonts[1].Typeface = 24850;  // PDF417
    ParseStruct->BarcodeFirstChar = ' ';
    ParseStruct->BarcodeLastChar = 255;
    ParseStruct->JobLanguageCode = 1;
    EXPECT_EQ(Feed("ab\r\ncd"), "");
    ParseStruct->EscSEQCount = 1;
    BarcodeByteStep(27);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].text, "ab\r\ncd");
}

TEST_F(BarcodeTest, CollectionEndsAtTheBufferLimit) {
    ParseStruct->BarcodeSlotByte = 15;
    ParseStruct->BarcodeFirstChar = '0';
    ParseStruct->BarcodeLastChar = '9';
    EXPECT_EQ(Feed(std::string(10000, '7')), "");
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].text.size(), 9998u);
    EXPECT_EQ(ParseStruct->BarcodeTextLength, 2u);  // the font's next barcode has begun
}

TEST_F(BarcodeTest, TransparentDataCollectsExactlyItsBytes) {
    ParseStruct->BarcodeSlotByte = 15;
    ParseStruct->BarcodeFirstChar = '0';
    ParseStruct->BarcodeLastChar = '9';
    EXPECT_EQ(Run(37390, E + "&p5X"), EscEnd::Done);
    EXPECT_EQ(Collected(), "");
    EXPECT_EQ(ParseStruct->BarcodeTransparentCount, 5u);
    EXPECT_EQ(ParseStruct->DataByteCount, 6u);  // the letter passes the data step once
    EXPECT_TRUE(BarcodeDataCapturing());
    --ParseStruct->DataByteCount;
    const std::string data("\x1b" "A\0\f9", 5);
    EXPECT_EQ(Feed(data + "77"), "");
    ParseStruct->EscSEQCount = 1;
    EXPECT_FALSE(BarcodeByteStep(27));
    ASSERT_EQ(handedOver.size(), 2u);
    EXPECT_EQ(handedOver[0].text, data);
    EXPECT_EQ(handedOver[0].binary, 1);
    EXPECT_EQ(handedOver[1].text, "77");  // then the font's text goes on
}

TEST_F(BarcodeTest, TransparentDataWithoutBarcodePassAsData) {
    EXPECT_EQ(Run(37390, E + "&p5X"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "&p5X");
    EXPECT_EQ(ParseStruct->DataByteCount, 6u);
    EXPECT_EQ(ParseStruct->PageHasContent, 1);
    EXPECT_EQ(Run(37390, E + "&p-5X"), EscEnd::Tail);  // a negative count is no count
    EXPECT_EQ(ParseStruct->DataByteCount, 1u);
    // A lower-case letter: the data follow it, so the sequence ends there.
    Collect(E + "&p3x");
    EXPECT_EQ(HandleBarcodeSequence(37390, 'x'), EscEnd::Tail);
    EXPECT_EQ(ParseStruct->EscActive, 0);
    EXPECT_EQ(Collected(), E + "&p3x");
}

TEST_F(BarcodeTest, PlainBytePath) {
    OutputCapture out;
    ParseStruct->QOR_SkipPageCounter = 2;
    EXPECT_TRUE(BarcodePlainByteStep('a'));
    EXPECT_TRUE(BarcodePlainByteStep('b'));
    EXPECT_FALSE(BarcodePlainByteStep('c'));
    EXPECT_EQ(ParseStruct->QOR_SkipPageCounter, 0);

    Commands->PRINTONLYASCII = 3;  // a vertical move is pending
    EXPECT_FALSE(BarcodePlainByteStep('x'));
    EXPECT_EQ(Commands->PRINTONLYASCII, 1);
    EXPECT_FALSE(BarcodePlainByteStep('y'));
    ParseStruct->DataByteCount = 4;
    EXPECT_TRUE(BarcodePlainByteStep(0x80));  // data bytes are not text
    EXPECT_EQ(out.Text(), "\n");
}

}  // namespace
}  // namespace qor::test
