// The Code 39 font decoders and the offset around a font's symbol.
#include "barcode/font_text_decoders.h"
#include "support/kind_numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "barcode/barcode_test_support.h"

namespace qor::test {
namespace {

TEST(FontTextDecoders, OffsetAroundTheSymbol) {
    BarcodeContextTest t;
    WUKYOffset(BC(), -63.75f, 0);
    WUKYOffset(BC(), -63.75f, 1);
    WUKYOffset(BC(), 0.0f, 0);
    EXPECT_EQ(t.Output(), E + "&a-63.75V" + E + "&a+63.75V");
}

TEST(FontTextDecoders, Code39FontTexts) {
    {
        // '(' frames a text with a readable line below; '@' is a blank.
        BarcodeContextTest t;
        std::strcpy(BC().BarcodeData, "(AB@C)");
        BC().TextMode = 4;
        BC().ShowStartStop = '1';
        DecodeWUK_3of9(BC());
        EXPECT_STREQ(BC().BarcodeData, "AB C");
        EXPECT_STREQ(BC().ReadableText, "AB C");
        EXPECT_EQ(BC().TextMode, 1u);
        EXPECT_EQ(BC().ShowStartStop, 0);
        EXPECT_EQ(BC().TextFont, 2);
    }
    {
        // Without a line the text keeps its asterisks for the data test.
        BarcodeContextTest t;
        std::strcpy(BC().BarcodeData, ")AB)");
        DecodeWUK_3of9(BC());
        EXPECT_STREQ(BC().BarcodeData, ")AB)");
    }
    {
        BarcodeContextTest t;
        std::strcpy(BC().BarcodeData, "A_B_");
        DecodeHP_3of9(BC());
        EXPECT_STREQ(BC().BarcodeData, "A B ");
        std::strcpy(BC().BarcodeData, "_X");
        DecodeLexmark_3of9(BC());
        EXPECT_STREQ(BC().BarcodeData, " X");
    }
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// Runs a decoder on a font text; the data it leaves.
struct Decoded {
    std::string data;
    KindNo type;
    std::uint32_t textMode;
    std::string readable;
};

template <typename Decoder>
Decoded Decode(const std::string& text, Kind type, std::uint32_t textMode, Decoder decoder) {
    BarcodeContextTest t;
    std::memcpy(BC().BarcodeData, text.data(), text.size());
    BC().BarcodeData[text.size()] = '\0';
    BC().DataLength = 0;
    SetKind(type);
    BC().TextMode = textMode;
    decoder(BC());
    EXPECT_EQ(BC().DataLength, std::strlen(BC().BarcodeData)) << text;
    return {std::string(BC().BarcodeData, BC().DataLength), BC().DrawnType, BC().TextMode, BC().ReadableText};
}

struct TextCase {
    const char* font;
    KindNo type;      // before
    std::uint32_t textMode;  // before
    const char* data;
    KindNo typeAfter;
    std::uint32_t textModeAfter;
};

void ExpectCases(const std::vector<TextCase>& cases, void (*decoder)(BCDefStruct&)) {
    for (const TextCase& c : cases) {
        const Decoded d = Decode(c.font, c.type, c.textMode, decoder);
        EXPECT_EQ(d.data, c.data) << c.font;
        EXPECT_EQ(d.type, c.typeAfter) << c.font;
        EXPECT_EQ(d.textMode, c.textModeAfter) << c.font;
    }
}

TEST(FontTextDecoders, Code93FontTexts) {
    // The frame '(' ')' and the font's two check characters go; the shift
    // letters a, b, h, l make full ASCII (type 44).
    ExpectCases(
        {
            {"(ABCXY)", 43, 0, "ABC", 43, 0},
            {"AB@CXY", 43, 0, "AB C", 43, 0},
            {"X", 43, 0, "X", 43, 0},
            {"(AhBXY)", 43, 0, "Ab", 44, 0},
            {"(aAbVhZlbXY)", 43, 0, "\x01@z!", 44, 0},      // A - 64, '@', Z + 32, b - 65
            {"(bEbFbKbPbWXY)", 43, 0, "\x1f;[{`", 44, 0},   // E - 38, F - 11, K + 16, P + 43, '`'
            {"(bXAXY)", 43, 0, "bXA", 44, 0},               // no shifted X: the b stays
        },
        DecodeWUK_9of3);
}

TEST(FontTextDecoders, TwoOfFiveFontTexts) {
    ExpectCases(
        {
            {"#(\x8B$", 1, 0, "0099", 1, 0},      // '(' is 00 and 139 is 99
            {"#('$", 1, 0, "00 ", 1, 0},          // 39 is no pair
            {"6@", 1, 0, "1424", 1, 0},
        },
        DecodeWUK_2of5);
    ExpectCases(
        {
            {"\xAB!\xA1\xAA\xAC", 1, 0, "009099", 1, 0},  // 33 is 00, 161 is 90, 170 is 99
            {"z{", 1, 0, "89 ", 1, 0},
        },
        DecodeHP_2of5);
    ExpectCases(
        {
            {"a123b456", 40, 1, "123", 40, 21},   // Matrix: a lower-case start sets the line into the bars
            {"A123B", 40, 1, "123", 40, 1},
            {"a123", 9, 1, "123", 9, 1},
            {"A1\xC0" "2", 9, 0, "1", 9, 0},      // a byte above 127 ends the text
        },
        DecodeWUK_2of5ind);
    ExpectCases(
        {
            {"A12B", 102, 1, "12", 102, 11},
            {"a12b", 102, 1, "12", 102, 1},
            {"A12B", 101, 1, "12", 101, 1},
        },
        DecodeWUK_MSI);
    EXPECT_EQ(Decode("#(\x8B$", Kind::kInterleaved2of5, 0, DecodeWUK_2of5).readable, "0099");
}

TEST(FontTextDecoders, Code128FontTexts) {
    // Each symbol value v is the byte v + 33; 136 to 138 start sets A to C
    // (types 15 to 17), 139 stops; the font's check character goes.
    ExpectCases(
        {
            {"\x8A-C2\x8B", 17, 0, "1234", 17, 0},               // set C: pairs; the check pair goes whole
            {"\x89" "Bc!\x8B", 14, 0, "Ab", 16, 0},              // set B: c - 1
            {"\x88" "bB!\x8B", 14, 0, "\x01" "A", 15, 0},        // set A: a control character from 'b'
            {"\x89" "C\x84\x84\x87\x85" "c!\x8B", 14, 0, "B\x87" "99\x81\x86" "b", 16, 0},
            {"\x89\x85\x81" "B!\x8B", 14, 0, "\x84\x83" "A", 16, 0},  // FNC4 and FNC3 in set B
            {"\x89\x8B", 14, 0, "", 16, 0},                      // start and stop alone: no data
        },
        DecodeWUK_128);
}

TEST(FontTextDecoders, HpLayoutsMapOntoTheMakers) {
    std::string code128 = "!}\xA0\xA5\xAD\x7F\xAE\xC8";
    map_codes_hpcode_to_wukcode(code128.data(), 0);
    EXPECT_EQ(code128, "\"~\x87\x7F\x87!!\xC8");  // 200 is unknown and stays
    std::string bitmap = "\x01\x07\x08\x09\x0C\x1F\x7E\x7F\x05" "A";
    postmap_codes_hpcodebitmap_to_wukcode(bitmap.data(), bitmap.size());
    EXPECT_EQ(bitmap, "\xA7\xAD\xA1\xA2\xA4\x7E\xA5\xA6\xAB" "A");
    std::string upc = "ajktAJKT09\xA1!*+;]:UVWXYZ[\\uvwxyz{";
    map_codes_upc_hpcode_to_wukcode(upc.data(), 0);
    EXPECT_EQ(upc, "09py09FOpyA!*\x82\x82\x8B" "dACDEFGBIHcagnfg");
    std::string part = "aa";
    map_codes_upc_hpcode_to_wukcode(part.data(), 1);  // only the length given
    EXPECT_EQ(part, "0a");
}

TEST(FontTextDecoders, EanFontTexts) {
    struct EanCase {
        const char* font;
        int flag;
        std::uint32_t textMode;
        const char* data;
        KindNo type;
        std::uint32_t textModeAfter;
        int result;
    };
    // Left digits in set A ('0') or B ('P' = 0), right ones in set C ('p' = 0);
    // the check digit is dropped.
    const EanCase cases[] = {
        {"b0P63XQmsssysqe", 1, 0, "400638133393", Kind::kEan13, 0, 1},         // ABAABB: first digit 4
        {"xg0P63XQmsssysqf", 1, 1, "400638133393", Kind::kEan13, 11, 1},       // guards one place on; 'g' sets the line in
        {"b0P1Q2Rmsssysqe", 1, 0, "700112233393", Kind::kEan13, 0, 1},         // ABABAB: 7
        {"b036000mryqture", 1, 0, "003600029145", Kind::kEan13, 0, 1},         // AAAAAA: 0
        {"b036000mryqture", 0, 0, "03600029145", Kind::kUpcA, 0, 1},          // HP's: UPC-A
        {"b1234muvwpe", 1, 0, "1234567", Kind::kEan8, 0, 0},                   // EAN-8
        {"g1234muvwpe", 1, 1, "1234567", Kind::kEan8, 11, 0},
        {"Bb1R3T5VaE", 1, 0, "1123456", Kind::kUpcE, 0, 1},                    // UPC-E, number system B - 17
        {"b123456aJ", 1, 0, "0123456", Kind::kUpcE, 0, 1},
        {"b0P63XQmsssysqec!d\"", 1, 0, "40063813339301", Kind::kEan13AddOn2, 0, 1},   // two add-on digits: '!' + 15
        {"b0P63XQmsssysqec!d\"d#d$d%", 1, 0, "40063813339301234", Kind::kEan13AddOn5, 0, 1},
        {"b1234muvwpec\x82" "d\x83", 1, 0, "123456701", Kind::kEan8AddOn2, 0, 0},   // other add-on characters - 82
        {"hello", 1, 0, "hello", Kind::kCode39, 0, 0},                             // no layout of these fonts
    };
    for (const EanCase& c : cases) {
        BarcodeContextTest t;
        std::strcpy(BC().BarcodeData, c.font);
        SetKind(Kind::kCode39);
        BC().TextMode = c.textMode;
        EXPECT_EQ(DecodeWUK_EAN(BC(), c.flag), c.result) << c.font;
        EXPECT_STREQ(BC().BarcodeData, c.data) << c.font;
        EXPECT_EQ(BC().DrawnType, c.type) << c.font;
        EXPECT_EQ(BC().TextMode, c.textModeAfter) << c.font;
        if (c.type.kind != Kind::kCode39) { EXPECT_STREQ(BC().ReadableText, c.data) << c.font; }
    }
}

}  // namespace
}  // namespace qor::test
