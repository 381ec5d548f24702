/*
 * Runs BARC, XBCP and XBAR commands through a KyoSession and compares the PCL that comes out byte
 * for byte with strings put together here. Helpers wrap a selection and the data in the fixed
 * escape sequences and count the data, so a case states only what differs. The jobs in the tables
 * end with EXIT, whose sequence kExit closes the expected text. The last test repeats one job with
 * several buffer sizes and expects the same output from each.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_support.h"
#include "support/bytes_shown.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";
const std::string SO = "\x0e", SI = "\x0f";

// The frame of a linear BARC: push, moves, the secondary barcode font with
// its width lists, the data, and back.
// The session's font, number 6 of the font table, selected again after a symbol.
const std::string kFont6 = E + "(sp12.00hsb8T" + E + "&k10.00H" + E + "&l6.53C";

// The moves stand between the push and SO, the selection comes without its final T, and the data
// is what remains after the command's text was filtered. The font must follow the pop; it differs
// from kFont6 only where a test replaces the session's font string.
std::string Linear(const std::string& moves, const std::string& selection, const std::string& data,
                   const std::string& font = kFont6) {
    // The count is that of the filtered data, not of the text in the command: '12a45678901234'
    // becomes 12045678901 and must be announced as 11 bytes.
    return E + "&fS" + moves + SO + E + ")s" + selection + "T" + E + "&p" + std::to_string(data.size()) + "X" + data +
           SI + E + "&f1S" + E + "&ap0P" + font;
}

TEST(KyoBarcodes, LinearBarcodes) {
    test::KyoSession kyo;
    // 1.5 cm is 425.2 decipoints: a fifth of it is the shift of the
    // types with digits under the bars, a tenth the v value.
    const std::string down = E + "&a+425.20V";
    // 1.5 / 2.54 * 720 gives 425.2, and a tenth of it, 42.52, is written as 43v. Of the cases with
    // Y only type 0 expects the sideways shift; types 19 and 41 expect the downward move alone.
    const std::string shift = E + "&a+85.04H" + down;
    // The list before the s takes the last four widths of a command, the list before the b the
    // first four. Type 24 has two widths per list by default but writes all four when eight are
    // given.
    const std::string lists4 = "12,24,36,48s12,24,36,48b", lists2 = "12,24s12,24b";
    struct Case {
        const char* what;
        // An empty expected string means that the command writes nothing at all, not even the
        // push.
        std::string commands, expected;
    } cases[] = {
        {"EAN with text: eight zeros fill it up to 11", "BARC 0, Y, '123';",
         Linear(shift, "4p011h43v" + lists4 + "24600", "12300000000")},
        {"15 digits are cut to 11, letters become '0'", "BARC 0,N,'12a45678901234';",
         Linear(down, "1p011h43v" + lists4 + "24600", "12045678901")},
        {"Code 39 set: lower case is not in it", "BARC 19, Y, 'ab-1';", Linear(down, "14p011h43v" + lists2 + "24672", "  -1")},
        {"interleaved 2 of 5 made even by a leading 0", "BARC 21, N, \"12345\";",
         Linear(down, "1p011h43v" + lists2 + "24640", "012345")},
        {"or by dropping a leading 0", "BARC 21, N, '01234';", Linear(down, "1p011h43v" + lists2 + "24640", "1234")},
        {"the odd 2 of 5 type", "BARC 41, Y, '12';", Linear(down, "104p011h43v" + lists2 + "24641", "012")},
        {"ESC ( kept, ESC & l removed to its final", "BARC 24, N, 'A" + E + "(s0BC" + E + "&l1o2OD" + E + "ZE';",
         Linear(down, "1p011h43v" + lists2 + "24700", "A" + E + "(s0BCDE")},
        {"@0D and @86 in Code 128", "BARC 24, N, 'A@0DB@86';",
         Linear(down, "1p011h43v" + lists2 + "24700", "A\rB\x81")},
        {"Code 93 of 9 bytes", "BARC 39, N, '123456789';", Linear(down, "1p011h43v" + lists2 + "24771", "123456789")},
        {"height given: 1 inch", "BARC 24, N, 'AB', 1;", Linear(E + "&a+720.00V", "1p011h72v" + lists2 + "24700", "AB")},
        {"a second height above the first", "BARC 0, N, '1', 0.5, 1;",
         Linear(E + "&a+720.00V", "9993p011h72v" + lists4 + "24600", "10000000000")},
        {"too high: the default", "BARC 24, N, 'AB', 20;", Linear(down, "1p011h43v" + lists2 + "24700", "AB")},
        {"seven widths: the defaults", "BARC 24, N, 'AB', 1, 1, 1,2,3,4,5,6,7;",
         Linear(E + "&a+720.00V", "1p011h72v" + lists2 + "24700", "AB")},
        {"unknown type", "BARC 101, N, 'AB';", ""},
        {"no data", "BARC 24, N, '';", ""},
        {"no quote before the ';'", "BARC 24, N, AB;", ""},
        {"a ';' behind the type", "BARC 24;", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kyo.RunUntil("!R! " + c.commands + " EXIT;", kExit), c.expected + kExit) << c.what;
    // Eight widths in dots (2.4 decipoints each) become 1/600 inch.
    EXPECT_EQ(kyo.RunUntil("!R! UNIT D; BARC 24, N, 'AB', 300, 300, 10,20,30,40,11,21,31,41; EXIT;", kExit),
              Linear(E + "&a+720.00V", "1p011h72v22,42,62,82s20,40,60,80b24700", "AB") + kExit);
    // The cases above compare bytes only; this reads the state that the last run, which printed a
    // symbol, left behind.
    EXPECT_EQ(kyo.Kyo().cPageHasContent, 1);
    // Width kind 2 drops widths whose wide one is above 400; the clamp types
    // keep the wide one between two and three narrow ones.
    EXPECT_EQ(kyo.RunUntil("!R! UNIT D; BARC 25, N, 'AB', 300, 300, 10,300,30,40,11,21,31,41; EXIT;", kExit),
              Linear(E + "&a+720.00V", "1p011h72v" + lists2 + "24817", "AB") + kExit);
    // In 1/600 inch the first pair is 20 and 200, and the wide width comes down to 3 * 20 = 60.
    // The other pair is 10 and 12, where the wide one is less than twice the narrow one; here the
    // narrow one gives way and becomes 12 / 2 = 6.
    EXPECT_EQ(kyo.RunUntil("!R! UNIT D; BARC 31, N, '12', 300, 300, 10,100,30,40,5,6,31,41; EXIT;", kExit),
              Linear(E + "&a+720.00V", "1p011h72v6,12s20,60b24650", "12") + kExit);
    // The current font is selected again behind the barcode.
    kyo.Start("!R! BARC 24, N, 'AB'; EXIT;");
    // The string is set between Start and Continue, so that it is in place when the barcode is
    // written. Its text must then come out behind the pop instead of kFont6.
    std::strcpy(kyo.Kyo().cActualFont_FSET_String, "\x1b(s0p10h0s0b4099T");
    EXPECT_EQ(kyo.Continue(4096, 4096, kExit),
              Linear(down, "1p011h43v" + lists2 + "24700", "AB", E + "(s0p10h0s0b4099T") + kExit);
}

// These symbols have no push, moves or font selection around them. For Data Matrix 0.1 inch at 300
// dots per inch gives 30b; for QR Code the values 4, 0, 2, 3 become 3p4b2s, and a missing last
// value becomes 0p.
TEST(KyoBarcodes, DataMatrixAndQrCode) {
    test::KyoSession kyo;
    struct Case {
        const char* what;
        // Data comes in quotes, behind a count or up to WRED. A ';' inside it is data in all three
        // forms: the count 5 takes AB;CD whole.
        std::string commands, expected;
    } cases[] = {
        {"Data Matrix, K from L", "BARC 100, 0.1, 0, 12, 0, 0, 'HELLO';", SO + E + ")s30b1s24820T" + E + "&p5XHELLO" + SI},
        {"Data Matrix, L above 24", "BARC 100, 0.1, 5, 30, 0, 0, \"A;B\";", SO + E + ")s30b0s24820T" + E + "&p3XA;B" + SI},
        {"QR Code", "BARC 102, 0.1, 4, 0, 2, 3, 'QR';", SO + E + ")s3p4b2s24861T" + E + "&p2XQR" + SI},
        {"counted data", "BARC 102, 0.1, 4, 0, 2, 3, 5;AB;CD;", SO + E + ")s3p4b2s24861T" + E + "&p5XAB;CD" + SI},
        {"data up to WRED", "BARC 100, 0.1, 10, 0, 0, 0;DATA 1;2WRED;", SO + E + ")s30b0s24820T" + E + "&p8XDATA 1;2" + SI},
        {"QR data up to WRED, M and N not checked", "BARC 102, 0.1, 4, 0, 7;DATAWRED,",
         SO + E + ")s0p4b7s24861T" + E + "&p4XDATA" + SI},
        {"no WRED: what follows the ';' is read as commands", "BARC 100, 0.1, 10, 0, 0, 0; no end word;", ""},
        {"QR level out of range", "BARC 102, 0.1, 4, 0, 5, 3, 'QR';", ""},
        {"K out of range", "BARC 100, 0.1, 31, 40, 0, 0, 'HELLO';", ""},
        {"no closing quote", "BARC 100, 0.1, 10, 0, 0, 0, 'HELLO;", ""},
        {"a count beyond the data", "BARC 100, 0.1, 10, 0, 0, 0, 99; HELLO;", ""},
        {"empty data", "BARC 100, 0.1, 10, 0, 0, 0, '';", ""},
        {"too short", "BARC 100,1,1;", ""},
    };
    // The refused cases also show that a bad command does not swallow the rest of the job: even
    // after an unclosed quote or a count of 99 the EXIT is still carried out.
    for (const Case& c : cases)
        EXPECT_EQ(kyo.RunUntil("!R! " + c.commands + " EXIT;", kExit), c.expected + kExit) << c.what;
    // The module size is in dots of the unit D's resolution.
    EXPECT_EQ(kyo.RunUntil("!R! UOM 600; BARC 100, 0.1, 10, 0, 0, 0, 'X'; EXIT;", kExit),
              E + "&u600D" + E + "&k12.00H" + SO + E + ")s60b0s24820T" + E + "&p1XX" + SI + kExit);
}

TEST(KyoBarcodes, XbarWritesPdf417WithTheXbcpSettings) {
    test::KyoSession kyo;
    // XBCP 2 sets the number before the p as 1000 plus its value, so 5 gives 1005, while XBCP 3
    // replaces it by the bare error level. XBCP 4, 5 and 9 fill the fields up to the b, XBCP 6 and
    // 7 the next three, and XBCP 1 the last.
    auto pdf = [](const std::string& settings, const std::string& data) {
        return SO + E + ")s" + settings + "s24850T" + E + "&p" + std::to_string(data.size()) + "X" + data + SI;
    };
    struct Case {
        const char* what;
        std::string commands, expected;
    } cases[] = {
        {"defaults", "XBAR;HELLO PDF;ENDB;", pdf("1010p-1,-1,0,0b1,2,-3,-9", "HELLO PDF")},
        {"blanks and line ends before ENDB, any case", "XBAR;\r\nA;B\r\n; \r\n endb;",
         pdf("1010p-1,-1,0,0b1,2,-3,-9", "\r\nA;B\r\n")},
        {"settings", "XBCP 2,5; XBCP 4,10; XBCP 5,6; XBCP 6,3,4; XBCP 7,5; XBCP 9; XBAR;X;ENDB;",
         pdf("1005p10,6,0,1b3,4,-5,-9", "X")},
        {"out of range settings", "XBCP 2,500; XBCP 4,2; XBCP 5,91; XBCP 6,11,2; XBCP 7,0; XBAR;X;ENDB;",
         pdf("1010p-1,-1,0,0b1,2,-3,-9", "X")},
        {"error level", "XBCP 3,5; XBAR;X;ENDB;", pdf("5p-1,-1,0,0b1,2,-3,-9", "X")},
        {"error level out of range", "XBCP 3,9; XBAR;X;ENDB;", pdf("0p-1,-1,0,0b1,2,-3,-9", "X")},
        {"XBCP 0 resets", "XBCP 2,5; XBCP 9; XBCP 0; XBAR;X;ENDB;", pdf("1010p-1,-1,0,0b1,2,-3,-9", "X")},
        // 0.05 inch is 36 decipoints; three times that in 1/600 inch is 90
        // (90.5 rounded as "%.0f" rounds), 45 dots at 300 dpi.
        {"module length", "XBCP 1, 0.05; XBAR;X;ENDB;", pdf("1010p-1,-1,0,0b1,2,-3,-45", "X")},
        {"module length of 0 leaves it", "XBCP 1, 0; XBAR;X;ENDB;", pdf("1010p-1,-1,0,0b1,2,-3,-9", "X")},
        {"no ENDB: nothing", "XBAR;X;", ""},
        {"empty data: nothing", "XBAR;;ENDB;", ""},
    };
    // The expected defaults hold only if each run starts with fresh settings: the case with out of
    // range values follows one that changed nearly all of them.
    for (const Case& c : cases)
        EXPECT_EQ(kyo.RunUntil("!R! " + c.commands + " EXIT;", kExit), c.expected + kExit) << c.what;
    // A module size that makes no sense at the resolution is refused; the job goes on.
    EXPECT_EQ(kyo.RunUntil("!R! XBCP 1, 1000; XBAR;X;ENDB; EXIT;", kExit), kExit);
    // The default of 9 belongs to 300 dots per inch and grows with the resolution: 7200 / 300 =
    // 24, and 9 * 24 = 216.
    EXPECT_EQ(kyo.RunUntil("!R! UOM 7200; XBAR;X;ENDB; EXIT;", kExit),
              E + "&u7200D" + E + "&k12.00H" + pdf("1010p-1,-1,0,0b1,2,-3,-216", "X") + kExit);
}

// However the buffers cut the job, a barcode command comes whole.
TEST(KyoBarcodes, TheOutputDoesNotDependOnWhereTheBuffersEnd) {
    test::KyoSession kyo;
    // The job is 116 bytes long, so the capacities 64, 80 and 100 used below cut it at different
    // places, while 128 holds it whole.
    const std::string input =
        "text!R! BARC 24, N, 'ABC;DEF', 1; BARC 100, 0.1, 0, 12, 0, 0, 'HELLO'; XBAR;\r\nPDF DATA 1234567890;\r\nENDB;"
        " EXIT;after";
    const std::string whole = kyo.Run(input);
    // Comparing the runs with each other would also succeed if all of them lost a barcode, so the
    // reference is checked first for its three symbols.
    EXPECT_NE(whole.find("&p7XABC;DEF"), std::string::npos);
    EXPECT_NE(whole.find("&p5XHELLO"), std::string::npos);
    EXPECT_NE(whole.find("&p21X\r\nPDF DATA 1234567890\x0f"), std::string::npos);
    for (std::uint32_t capacity : {64u, 80u, 100u, 128u}) EXPECT_EQ(kyo.Run(input, capacity, capacity), whole) << capacity;
}

}  // namespace
}  // namespace qor
