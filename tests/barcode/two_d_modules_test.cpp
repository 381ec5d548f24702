// The encoders of the two-dimensional symbols called directly: each one's
// modules for a table of data, compared with zint's symbol for the same data
// and options (the options qor chose, where zint would choose otherwise).
// The data are such that both encoders choose the same encodation: on mixed
// text the two look-aheads may part, and zint shifts a long run of digits
// into MaxiCode's numeric set by itself, where a request asks for it (both
// symbols read back: the decoding tests of each symbology cover those).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/data_matrix.h"
#include "barcode/maxicode.h"
#include "barcode/pdf417.h"
#include "barcode/qr_code.h"
#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// zint's rows cut to the symbol's width (its dump pads them to whole bytes).
std::vector<std::string> Zint(const std::string& type, const std::string& data, std::size_t width,
                              const std::vector<std::string>& args = {}) {
    std::vector<std::string> rows = ZintRows(type, data, args);
    for (std::string& row : rows) row.resize(width, '0');
    return rows;
}

TEST(TwoDimensionalModules, DataMatrixAsZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    for (const std::string data : {"0123456789012345", "qor 58", "A", "0123456789 qor"}) {
        const DmSymbol s = DM_buildSymbol(data, false, 0);
        ASSERT_EQ(s.errorCode, 0) << data;
        std::vector<std::string> ours;
        for (int r = 0; r < s.matrix.rows; ++r) {
            std::string row;
            for (int c = 0; c < s.matrix.cols; ++c) row += s.matrix.At(r, c) != 0 ? '1' : '0';
            ours.push_back(row);
        }
        EXPECT_EQ(ours, Zint("71", data, static_cast<std::size_t>(s.matrix.cols))) << data;
    }
}

TEST(TwoDimensionalModules, QrCodeAsZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    struct Row {
        std::string data;
        std::uint32_t level;
    };
    for (const Row& row : {Row{"01234567", 2}, Row{"HELLO WORLD 58", 1}, Row{"qor two-dimensional modules", 3},
                           Row{std::string(200, 'z'), 4}}) {
        QrSymbol s;
        ASSERT_EQ(QrEncodeData(Bytes(row.data), row.level, 0, s), 0) << row.data;
        std::vector<std::string> ours;
        for (std::uint32_t r = 0; r < s.size; ++r) {
            std::string line;
            for (std::uint32_t c = 0; c < s.size; ++c) line += qr_get_module(s, r, c) ? '1' : '0';
            ours.push_back(line);
        }
        EXPECT_EQ(ours, Zint("58", row.data, s.size,
                             {"--secure=" + std::to_string(row.level), "--mask=" + std::to_string(s.mask)}))
            << row.data;
    }
}

TEST(TwoDimensionalModules, MaxiCodeMode3AsZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    const std::string gs(1, '\x1d');
    for (const std::string message : {"[)>\x1e" "01" "\x1d" "96TRACK", "[)>\x1e" "01" "\x1d" "96MAXICODE FROM QOR, PARCEL 7"}) {
        const std::string request = "X,Y,3,B1050A,056,999," + message;
        const MaxiEncoding e = Maxi_encodeRequest(request, static_cast<std::uint32_t>(request.size()), 1);
        ASSERT_EQ(e.errorCode, 0) << message;
        const MaxiModuleMatrix m = Maxi_moduleMatrix(e.work);
        std::vector<std::string> ours;
        for (int r = 0; r < kMaxiRows; ++r) {
            std::string row;
            for (int c = 0; c < kMaxiCols; ++c) row += m.At(r, c) ? '1' : '0';
            ours.push_back(row);
        }
        EXPECT_EQ(ours, Zint("57", message, kMaxiCols, {"--mode=3", "--primary=B1050A056999"})) << message;
    }
}

TEST(TwoDimensionalModules, Pdf417AsZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    for (const std::string data : {"PDF417 from qor", "0123456789012345678901234567890", "QOR PDF417 MODULES"}) {
        Pdf417Symbol s;
        ASSERT_EQ(Pdf417EncodeSymbol(Bytes(data), 9, {}, s), 0) << data;
        std::vector<std::string> ours;
        for (std::uint32_t r = 1; r <= s.rows; ++r) ours.push_back(Pdf417RowModules(s, r));
        EXPECT_EQ(ours, Zint("55", data, ours.front().size(),
                             {"--cols=" + std::to_string(s.columns), "--secure=" + std::to_string(s.level),
                              "--rows=" + std::to_string(s.rows)}))
            << data;
    }
}

}  // namespace
}  // namespace qor::test
