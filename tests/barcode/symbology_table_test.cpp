// The table of symbologies and its two readers: the request front end's type
// lookup and the filter's character-range test.
#include "barcode/symbology_table.h"

#include <gtest/gtest.h>

#include "barcode/barcode_font_types.h"
#include "barcode/barcode_request.h"

namespace qor {
namespace {

TEST(SymbologyTable, RowsAreFoundByTheirCodesAndGapsAreNot) {
    const auto rows = Symbologies();
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(rows[i - 1].code, rows[i].code);
        }
        EXPECT_EQ(FindSymbology(rows[i].code), &rows[i]) << rows[i].code;
    }
    for (std::uint32_t gap : {0u, 9999u, 24603u, 24677u, 24825u, 24849u, 28675u, 28684u, 28698u, 99999u})
        EXPECT_EQ(FindSymbology(gap), nullptr) << gap;
}

// The rows whose two readers part: a typeface that is a barcode font but no
// request code, and a request code whose font selection is no barcode font.
TEST(SymbologyTable, RowsReadDifferentlyByTheTwoReaders) {
    EXPECT_FALSE(LookupBarcodeType(barcode_code::kRewrittenCode39, 0, "", "").known);
    EXPECT_EQ(BarcodeRangeOf(barcode_code::kRewrittenCode39, "", false, false).last, 'Z');
    EXPECT_TRUE(LookupBarcodeType(barcode_code::kCode128C, 0, "", "").known);
    EXPECT_EQ(BarcodeRangeOf(barcode_code::kCode128C, "", false, false).last, 0);
}

}  // namespace
}  // namespace qor
