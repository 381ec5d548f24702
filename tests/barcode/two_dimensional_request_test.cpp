// Data Matrix and MaxiCode requests through the request front end: the
// operations draw the encoder's symbol into the request's output, which
// reads back; a failing request sets its error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcode_request.h"
#include "barcode/barcode_test_support.h"
#include "barcode/symbologies.h"
#include "support/barcode_decode.h"
#include "support/pcl_raster.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor::test {
namespace {

std::string Draw(std::string data, std::uint32_t typeCode, const char* bars, const char* spaces) {
    BarcodeRequest r;
    r.TypeCode = typeCode;
    r.Height = 20.0f;
    r.BarWidthList = bars;
    r.SpaceWidthList = spaces;
    std::vector<char> buffer(data.begin(), data.end());
    buffer.resize(data.size() + 256, '\0');
    r.Data = buffer.data();
    r.DataLength = static_cast<std::uint32_t>(data.size());
    return TakeText(DruckeVelmoorBarcode(r));
}

TEST(TwoDimensionalRequest, DataMatrixReadsBack) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    TempDir dir;
    for (const std::string data : {"QOR 24820", "0123456789012345", "Data Matrix from a request, mixed Case 42"}) {
        const std::string pcl = Draw(data, 24820, "6", "");
        ASSERT_NE(pcl.find("\x1b*c"), std::string::npos) << data;
        const SymbolReadings read = ReadPclSymbol(pcl, dir.file("dm.pgm"), 80, {"-format", "DataMatrix"});
        ASSERT_FALSE(read.zxing.symbols.empty()) << data << "\n" << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().text, data);
    }
}

TEST(TwoDimensionalRequest, MaxiCodeReadsBack) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    StateRecords records;  // the job's unit of measure is put back after the symbol
    const std::string gs(1, '\x1d');
    const std::string head = "[)>\x1e" "01" + gs + "96";
    const std::string pcl = Draw("X,Y,3,B1050,056,999," + head + "PARCEL 7", 24800, "", "");
    ASSERT_FALSE(pcl.empty());
    TempDir dir;
    ASSERT_TRUE(WritePgm(dir.file("maxi.pgm"), RasterisePclFitted(pcl, 0)));
    const DecodeResult read = ReadZXingBytes(dir.file("maxi.pgm"), {"-ispure", "-format", "MaxiCode"});
    ASSERT_FALSE(read.symbols.empty()) << read.output;
    // The reader puts the primary message (postal code, country, service
    // class) behind the message header.
    EXPECT_EQ(read.symbols.front().text, head + "B1050 " + gs + "056" + gs + "999" + gs + "PARCEL 7");
}

TEST(TwoDimensionalRequest, WidthsBeyondEveryWholeNumberDrawWithoutFault) {
    // A module size and a size option far beyond 32 bits (from a job's font
    // selection) are taken at the end of the range, never cast undefined.
    for (const float width : {1e20f, -1e20f}) {
        BarcodeContextTest t;
        char data[] = "QOR";
        Datamatrix(BC(), data, 0, 0, width, width, 0);
        EXPECT_EQ(BC().ErrorCode, 0) << width;
    }
}

TEST(TwoDimensionalRequest, ErrorsDrawTheErrorInsteadOfASymbol) {
    // MaxiCode mode 4 is refused (error 50); Data Matrix over 2,334 bytes
    // (error 66). Neither draws a module.
    for (const std::string& pcl :
         {Draw("X,Y,4,1,276,1,TEXT", 24800, "", ""), Draw(std::string(2400, 'A'), 24820, "6", "")}) {
        EXPECT_EQ(pcl.find("\x1b&f23465y3X"), std::string::npos);
        EXPECT_EQ(pcl.find("\x1b*c12h12vP"), std::string::npos);
    }
}

}  // namespace
}  // namespace qor::test
