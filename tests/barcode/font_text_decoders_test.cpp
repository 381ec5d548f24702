// The Code 39 font decoders and the offset around a font's symbol.
#include "barcode/font_text_decoders.h"

#include <gtest/gtest.h>

#include <cstring>

#include "barcode/barcode_test_support.h"

namespace qor::test {
namespace {

TEST(FontTextDecoders, OffsetAroundTheSymbol) {
    BarcodeContextTest t;
    WUKYOffset(-63.75f, 0);
    WUKYOffset(-63.75f, 1);
    WUKYOffset(0.0f, 0);
    EXPECT_EQ(t.Output(), E + "&a-63.75V" + E + "&a+63.75V");
}

TEST(FontTextDecoders, Code39FontTexts) {
    {
        // '(' frames a text with a readable line below; '@' is a blank.
        BarcodeContextTest t;
        std::strcpy(BC().BarcodeData, "(AB@C)");
        BC().TextMode = 4;
        BC().ShowStartStop = '1';
        DecodeWUK_3of9();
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
        DecodeWUK_3of9();
        EXPECT_STREQ(BC().BarcodeData, ")AB)");
    }
    {
        BarcodeContextTest t;
        std::strcpy(BC().BarcodeData, "A_B_");
        DecodeHP_3of9();
        EXPECT_STREQ(BC().BarcodeData, "A B ");
        std::strcpy(BC().BarcodeData, "_X");
        DecodeLexmark_3of9();
        EXPECT_STREQ(BC().BarcodeData, " X");
    }
}

}  // namespace
}  // namespace qor::test
