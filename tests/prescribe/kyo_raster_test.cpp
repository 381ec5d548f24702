/*
 * Runs blocks of raster commands through a KyoSession and checks the PCL raster stream that comes
 * out. The expected stream is put together from kStart, a Row for a transferred row and kEnd, with
 * kExit where EXIT closes the block. Tests that look at fields of KYO use RunUntil to stop at
 * kExit, because running to the end of the input after a block resets that state. Some inputs are
 * run again with small buffers, since a row or skipped data may be cut anywhere.
 */
#include <gtest/gtest.h>

#include <string>

#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_support.h"
#include "support/bytes_shown.h"

namespace qor {
namespace {

using test::E;
using test::Hex;

const std::string kExit = E + "*vT";
const std::string kStart = E + "*r3f1A" + E + "*bM";  // presentation 3, no size, compression 0
const std::string kEnd = E + "*rC";

// The count is taken from the data, so zero bytes and ';' need no special care. An empty row would
// give "*b0W" here, while the converter writes "*bW", so that case is spelled out in its test.
std::string Row(const std::string& bytes) { return E + "*b" + std::to_string(bytes.size()) + "W" + bytes; }

TEST(KyoRaster, ResolutionAndPresentation) {
    test::KyoSession kyo;
    struct Case {
        const char* commands;
        std::string output;
        // A resolution of -300 is what stands while no STR has been accepted, as after STR 72. A
        // size of 4199 is taken and 4200 is not, nor is 0. SRO 1 clears a size that was set before
        // it.
        std::int32_t resolution, presentation, width, height;
    } cases[] = {
        {"STR 72;", "", -300, 3, 0, 0},
        {"STR 150;", E + "*t150R", 150, 3, 0, 0},
        {"STR 600; STR 75;", E + "*t600R" + E + "*t75R", 75, 3, 0, 0},
        {"SRO 0, 100, 50;", E + "*r3F" + E + "*r100S" + E + "*r50T", -300, 3, 100, 50},
        {"SRO 1;", E + "*rF", -300, 0, 0, 0},
        {"SRO 2, 100;", E + "*r100S", -300, 3, 100, 0},
        {"SRO 2, 0, 4200;", "", -300, 3, 0, 0},
        {"SRO 2, 4199, 1; SRO 1;", E + "*r4199S" + E + "*r1T" + E + "*rF", -300, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kyo.RunUntil("!R! " + std::string(c.commands) + " EXIT;", kExit), c.output + kExit) << c.commands;
        EXPECT_EQ(kyo.Kyo().iRasterResolution, c.resolution) << c.commands;
        EXPECT_EQ(kyo.Kyo().iRasterPresentation, c.presentation) << c.commands;
        EXPECT_EQ(kyo.Kyo().iRasterWidth, c.width) << c.commands;
        EXPECT_EQ(kyo.Kyo().iRasterHeight, c.height) << c.commands;
    }
}

// A row begins with its byte count. In decimal form a value keeps its low byte, so 300 becomes 300
// - 256 = 44, or 0x2C. A packed group yields two bytes, so a count of 3 needs two groups and sends
// four bytes.
TEST(KyoRaster, RvrdRowsInDecimalAndPackedForm) {
    test::KyoSession kyo;
    // Packed groups: characters 64 to 127 give six bits each (three end the
    // group), 48 to 63 four bits and end it, 32 to 47 count as 127.
    // "ABC": ((1 << 6) + 2 << 6) + 3 = 0x1083. "A1": (1 << 4) + 1 = 0x0011.
    // " 1": (63 << 4) + 1 = 0x03F1.
    struct Case {
        const char* what;
        std::string rows, expected;
    } cases[] = {
        {"decimal values, missing ones are 0", "3,1,2;", Row(std::string("\x01\x02\0", 3))},
        {"values kept to a byte", "2, 255, 300;", Row("\xff\x2c")},
        {"a count of 0 is a white byte", "0;", Row(std::string(1, '\0'))},
        {"packed, two bytes", "2;ABC;", Row("\x10\x83")},
        {"packed, count 3 takes two groups", "3;A1 1;", Row(std::string("\x00\x11\x03\xf1", 4))},
        {"packed across a line end", "2;A\r\nBC;", Row("\x10\x83")},
        {"a count above 499 skips the row", "500,1,2; 1,7;", Row("\x07")},
        {"several rows", "1,1;\r\n1,2;", Row("\x01") + Row("\x02")},
    };
    for (const Case& c : cases) {
        const std::string out = kyo.Run("!R! RVRD; " + c.rows + " ENDR; EXIT;");
        EXPECT_EQ(Hex(out), Hex(kStart + c.expected + kEnd + kExit)) << c.what;
    }
    // The raster start carries the size that SRO set; the end clears it.
    EXPECT_EQ(kyo.RunUntil("!R! SRO 0, 16, 2; RVRD; 1,255; endr; EXIT;", kExit),
              E + "*r3F" + E + "*r16S" + E + "*r2T" + E + "*r3f16s2t1A" + E + "*bM" + Row("\xff") + kEnd + kExit);
    EXPECT_EQ(kyo.Kyo().iRasterWidth, 0);
    EXPECT_EQ(kyo.Kyo().cSubState, 0);
    // EXIT and a block start end the raster and are read as commands.
    EXPECT_EQ(kyo.Run("!R! RVRD; 1,9; EXIT;x"), kStart + Row("\x09") + kEnd + kExit + "x");
    EXPECT_EQ(kyo.Run("!R! RVRD; 1,9; !R! ; EXIT;x"), kStart + Row("\x09") + kEnd + kExit + "x");
}

TEST(KyoRaster, RvcdRowsAreCopiedByTheirCount) {
    test::KyoSession kyo;
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    const std::string binary = std::string("a;b\0\r\n", 6);
    // Exactly the counted bytes after the ',' are data: in "2,;;;" the first two ';' are the row
    // and the third ends it. A count of 0 still sends a transfer command, without a number.
    EXPECT_EQ(Hex(kyo.Run("!R! RVCD 0; 6," + binary + "; 0,;\r\n2,;;; ENDR; EXIT;")),
              Hex(kStart + Row(binary) + E + "*bW" + Row(";;") + kEnd + kExit));
    EXPECT_EQ(kyo.Run("!R! RVCD 3; 1,x; EXIT;"), kExit)
        << "an unknown mode opens no raster: its rows are read as commands";
}

// Wherever the buffers end, and however long the rows are, the stream of the
// raster is the same: every transfer command and all of its bytes.
TEST(KyoRaster, LongRowsAreSplitOverCallsAndNeverLost) {
    test::KyoSession kyo;
    std::string row5000(5000, 'x'), row300(300, 'y');
    // A ';' at every seventh byte would end the row early if the reader looked for it instead of
    // counting.
    for (std::size_t i = 0; i < row5000.size(); i += 7) row5000[i] = ';';
    for (const char* mode : {"RVCD 1", "RVCL 1"}) {
        const std::string input = std::string("!R! ") + mode + "; 300," + row300 + "; 5000," + row5000 + ";\n300," +
                                  row300 + "; ENDR; EXIT;after";
        const std::string expected = kStart + Row(row300) + Row(row5000) + Row(row300) + kEnd + kExit + "after";
        EXPECT_EQ(kyo.Run(input), expected) << mode;
        // The capacities lie on both sides of the 300 byte rows and far below the 5000 byte row,
        // which therefore has to be carried over several calls.
        for (std::uint32_t capacity : {64u, 200u, 333u, 1024u})
            EXPECT_EQ(kyo.Run(input, capacity, capacity), expected) << mode << " " << capacity;
    }
}

TEST(KyoRaster, RvclTakesTheWidthFromTheFirstRowOfDirectColour) {
    test::KyoSession kyo;
    // Direct colour takes three bytes for a pixel, so the first row of 6 bytes gives a width of 2,
    // seen as "2s" in the raster start.
    const std::string pixels = "abcdef";
    EXPECT_EQ(kyo.Run("!R! CID 0, 3; RVCL 0; 6," + pixels + "; ENDR; EXIT;"),
              E + "*vabci255abc1ia255bc2i255a255bc3iab255c4i255ab255c5ia255b255c6i255a255b255c7I" + E + "*v6W" +
                  std::string("\0\x03\x08\x08\x08\x08", 6) + E + "*r3f2s1A" + E + "*bM" + Row(pixels) + kEnd + kExit);
    // With mode 1, or a size set by SRO, the first row says nothing.
    EXPECT_NE(kyo.Run("!R! CID 0, 3; RVCL 1; 6," + pixels + "; ENDR; EXIT;").find(kStart + Row(pixels)),
              std::string::npos);
    // The size from SRO wins: the start says "5s1t" although the row holds two pixels.
    EXPECT_NE(kyo.Run("!R! CID 0, 3; SRO 2, 5, 1; RVCL 0; 6," + pixels + "; ENDR; EXIT;")
                  .find(E + "*r3f5s1t1A" + E + "*bM" + Row(pixels)),
              std::string::npos);
}

TEST(KyoRaster, GrrdDataAreSkippedUpToEndg) {
    test::KyoSession kyo;
    // The EXIT, the block start and the first UOM are data and have no effect. The word that ends
    // them may be lower case and needs no ';' of its own, so the second UOM runs.
    const std::string input = "!R! GRRD; 1,2,3 EXIT; !R! UOM 600;\r\n;endg UOM 600; EXIT;after";
    const std::string expected = E + "&u600D" + E + "&k12.00H" + kExit + "after";
    EXPECT_EQ(kyo.Run(input), expected);
    // The g of "endg" is the 41st byte of the input, so a buffer of 40 bytes ends inside the word.
    for (std::uint32_t capacity : {16u, 23u, 40u}) EXPECT_EQ(kyo.Run(input, capacity, capacity), expected) << capacity;
}

}  // namespace
}  // namespace qor
