// Code 39 in its check, error-handler, PZN, Danish and French forms, Code 93,
// the makers' Code 128 and EAN fonts,
// Interleaved 2 of 5, Leitcode, Identcode and Codabar drawn by the engine and
// read back by ZXingReader and zbarimg through the test rasteriser. The
// expected texts are worked out by hand from the symbologies' rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcode_request.h"
#include "barcode/barcode_test_support.h"
#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

// One row is one symbol: the first four fields describe what is drawn, the next three what must
// come back. The readers have separate expected texts because they treat Codabar differently:
// ZXingReader leaves out the start and stop letters that zbarimg reports, so 1234 from one is
// A1234B from the other.
struct DecodeCase {
    std::uint32_t typeCode;
    // A hex escape takes in every hex digit that follows it, so "\x89" "Bc!" is split in two;
    // joined, the B and c would become part of the escape.
    const char* data;
    std::uint32_t errorHandling;  // BARCODE_ERRORHANDLER
    std::uint8_t autoLength;      // 2OF5AUTOLENAJUSTMENT
    // Compared as an exact string, and only against ZXingReader's result.
    const char* format;           // ZXingReader's name of the symbology
    const char* zxing;            // what ZXingReader reads
    const char* zbar;             // what zbarimg reads
    const char* why;
};

// Interleaved 2 of 5 holds digits in pairs, so the count with any check digit must be even: type
// 24641 turns 12345 into six digits with its check 7, while 123456 would make seven and gets a 0
// in front. Leitcode and Identcode weigh the digits 4 and 9 in turn from the left: 29 x 4 + 22 x 9
// = 314, and 6 more reach 320. In the pair fonts a byte less its offset is the pair: '4' is 52,
// less 40 gives 12.
const DecodeCase kCases[] = {
    {24670, "QOR 39", 0, 0, "Code39", "QOR 39", "QOR 39", "plain"},
    {24671, "CODE 39", 0, 0, "Code39", "CODE 39R", "CODE 39R", "12+24+13+14+38+3+9 = 113, mod 43 = 27: R"},
    {24670, "A#B", 0, 0, "Code39", "ERROR", "ERROR", "'#' refused: the fall-back word"},
    {24670, "A#B", 1, 0, "Code39", "AB", "AB", "handler 1 drops the character"},
    {24670, "A#B", 2, 0, "Code39", "A", "A", "handler 2 cuts before it"},
    {24670, "a#b", 4, 0, "Code39", "A/CB", "A/CB", "handler 4: full ASCII of the upper-cased data, read raw"},
    {24801, "123456", 0, 0, "Code39", "-1234562", "-1234562", "PZN: 2+6+12+20+30+42 = 112, mod 11 = 2"},
    {24675, "1234567890", 0, 0, "Code39", "12345678908DK", "12345678908DK", "Danish: 212 mod 11 = 3, 11 - 3 = 8"},
    {24676, "ra12345678", 0, 0, "Code39", "RA123456785FR", "RA123456785FR",
     "French: s = 192, 192 - 17 = 175, mod 10 = 5"},
    {24690, "code 93/+%", 0, 0, "Code93", "CODE 93/+%", "CODE 93/+%", "plain, upper-cased"},
    {24691, "Hello, World!", 0, 0, "Code93", "Hello, World!", "Hello, World!", "full ASCII"},
    {24640, "12345", 0, 1, "ITF", "012345", "012345", "odd length: a leading 0"},
    {24640, "12345", 0, 0, "ITF", "012345", "012345", "the same symbol, and error 28 after it"},
    {24641, "12345", 0, 0, "ITF", "123457", "123457", "5x3+4+3x3+2+1x3 = 33: check 7"},
    {24641, "123456", 0, 1, "ITF", "01234565", "01234565", "even: 0 first, 45: check 5"},
    {24642, "1234567890123", 0, 0, "ITF", "12345678901236", "12345678901236", "Leitcode: 314, check 6"},
    {24643, "12345678901", 0, 0, "ITF", "123456789016", "123456789016", "Identcode: 284, check 6"},
    {24645, "123", 0, 0, "ITF", "12345678", "12345678", "USPS of 8 digits, wrong length: fixed digits"},
    {24644, "0123456789", 0, 0, "ITF", "0123456789", "0123456789", "USPS of 10 digits"},
    {24750, "1234", 0, 0, "Codabar", "1234", "A1234B", "start A and stop B added"},
    {24750, "a-$:/.+d", 0, 0, "Codabar", "-$:/.+", "A-$:/.+D", "its own start and stop"},
    {24751, "A1234B", 0, 0, "Codabar", "12345", "A12345B", "16+1+2+3+4+17 = 43: check 16 - 11 = 5"},
    // The makers' barcode fonts, drawn at the font's geometry.
    {10250, "(AhBXY)", 0, 0, "Code93", "Ab", "Ab", "font frame and check characters dropped, 'h' shifts B"},
    {10002, "A1234B", 0, 0, "Codabar", "1234", "A1234B", "the maker's Codabar font"},
    {13010, "#4J`$", 0, 0, "ITF", "123456", "123456", "one character a pair: c - 40"},
    {28673, "\xAB-CY\xAC", 0, 0, "ITF", "123456", "123456", "HP: c - 33 between start 171 and stop 172"},
    {10000, "*A@B*", 0, 0, "Code39", "A B", "A B", "'@' is the font's blank"},
    {11000, "\x8A-C2\x8B", 0, 0, "Code128", "1234", "1234", "Code 128 font: value + 33, set C pairs, check pair dropped"},
    {11000, "\x89" "Bc!\x8B", 0, 0, "Code128", "Ab", "Ab", "Code 128 font in set B: c - 1"},
    {10101, "b0P63XQmsssysqe", 0, 0, "EAN-13", "4006381333931", "4006381333931",
     "EAN font: first digit 4 from the ABAABB parity, check digit 1 drawn anew"},
};

// Each row is drawn once and the same picture goes to both readers, so a disagreement between them
// comes from the reading and not from the drawing.
TEST(LinearDecode, SymbolsReadByBothReaders) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    for (const DecodeCase& c : kCases) {
        // A new request for each row keeps one row's settings out of the next.
        BarcodeRequest r = LinearBarcodeRequest(c.typeCode);
        r.ErrorHandling = c.errorHandling;
        r.AutoLengthAdjust = c.autoLength;
        const std::string pcl = DrawRequest(r, c.data);
        // The file name is the same for every row, so a picture left after a failure belongs to
        // the last row drawn.
        const SymbolReadings read = ReadPclSymbol(pcl, dir.file("symbol.pgm"));
        // This has to be an ASSERT, as front() on an empty list is undefined; it ends the whole
        // test, so later rows are not tried, whereas a wrong text below lets the loop go on.
        ASSERT_FALSE(read.zxing.symbols.empty()) << c.why << "\n" << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().format, c.format) << c.why;
        EXPECT_EQ(read.zxing.symbols.front().text, c.zxing) << c.why;
        ASSERT_FALSE(read.zbar.symbols.empty()) << c.why << "\n" << read.zbar.output;
        EXPECT_EQ(read.zbar.symbols.front().text, c.zbar) << c.why;
    }
}

}  // namespace
}  // namespace qor::test
