// libFuzzer target: the barcode engine. The first six bytes choose the
// request, the rest is its data (at most 9,999 bytes, as the filter hands
// over). Bits 0-6 of byte 0 and bit 7 of byte 5 choose the symbology, a row
// of the table (bit 7 of byte 0 set: one of the two-dimensional encoders on
// its own instead); byte 1 the symbol options and the output (bit 7:
// PostScript; bit 6: the data's length given); bytes 2 to 5 the text
// options, the height and the bar and space width lists, from values the
// fonts and emulations use. A request's output must be whole chunks. An
// encoder on its own is held to what it promises: a QR Code symbol is 17 +
// 4 x version modules a side with its three finder patterns, and is drawn
// within that square, back where it began; a Data Matrix symbol has its solid
// finder edges, and its drawing steps stay within its rows and columns and
// end at its lower right corner; the rows of a PDF417 symbol are all as wide
// as its columns make them, and it is drawn within its rows and width.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/barcode_output.h"
#include "barcode/barcode_request.h"
#include "barcode/data_matrix.h"
#include "barcode/pdf417.h"
#include "barcode/qr_code.h"
#include "barcode/symbology_table.h"
#include "base/data_buffer.h"
#include "support.h"

namespace {

using namespace qor;
using namespace qor::fuzz;

constexpr float kTextOptions[] = {0, 1, 2, 3, 4, 5, 8.33f, 4.35f, 0.5f, 12, -1, 255};
constexpr float kHeights[] = {0, 6, 12, 30, -12, 100, 0.1f, 1000};
constexpr const char* kBarLists[] = {"", "1", "2", "3", "7", "-3", "0", "0.5,1,1.5,2", "2,4,6,8", "24"};
constexpr const char* kSpaceLists[] = {"", "24", "1,2", "0,0,-1,-1", "3,3,3,3", "-2", "100", "0.1"};

void Request(const std::uint8_t* options, std::string_view data) {
    const std::span<const SymbologyRow> rows = Symbologies();
    BarcodeRequest r;
    r.TypeCode = rows[((options[0] & 0x7Fu) * 2 + (options[5] >> 7)) % rows.size()].code;
    r.SymbolOptions = options[1] & 0x3F;
    r.OutputMode = (options[1] & 0x80) != 0 ? kBarcodePostScript : kBarcodePcl;
    r.TextOptions = kTextOptions[options[2] % std::size(kTextOptions)];
    r.Height = kHeights[options[3] % std::size(kHeights)];
    r.BarWidthList = kBarLists[options[4] % std::size(kBarLists)];
    r.SpaceWidthList = kSpaceLists[options[5] % std::size(kSpaceLists)];
    r.DataLength = (options[1] & 0x40) != 0 ? static_cast<std::uint32_t>(data.size()) : 0;
    r.PrintDirection = (options[2] >> 4) % 4 * 90;
    r.ErrorHandling = options[3] >> 6;
    // The filter's barcode text: room for 10,000 bytes and a zero.
    std::vector<char> text(10001, '\0');
    std::memcpy(text.data(), data.data(), data.size());
    r.Data = text.data();
    Cycle cycle(nullptr);
    DataBuffer* list = DruckeVelmoorBarcode(r);
    for (const DataBuffer* chunk = list; chunk != nullptr; chunk = chunk->Next)
        QOR_FUZZ_CHECK(chunk->HeapAktLen <= chunk->HeapLen, "an output chunk holds more than its room");
    FreeBarcodeOutputList(list);
}

// Follows the drawing primitives and keeps the box every bar lies in.
class BoundsDrawer {
public:
    void PushCursor() { stack_.push_back({x_, y_}); }
    void PopCursor() {
        QOR_FUZZ_CHECK(!stack_.empty(), "a cursor taken back that was never kept");
        x_ = stack_.back().x;
        y_ = stack_.back().y;
        stack_.pop_back();
    }
    void MoveRelX(float mm) { x_ += mm; }
    void MoveRelY(float mm) { y_ += mm; }
    void DrawLineFunction(float width, float height) {
        minX_ = std::min(minX_, x_);
        minY_ = std::min(minY_, y_);
        maxX_ = std::max(maxX_, x_ + width);
        maxY_ = std::max(maxY_, y_ + height);
        ++bars_;
    }
    void SetWhiteFill(std::uint32_t) {}
    void PostScriptText(std::string_view) {}

    // Every bar within the box (mm, y down), with a little room for rounding.
    bool Within(double left, double top, double right, double bottom) const {
        const double e = 1e-3 * std::max({1.0, right - left, bottom - top});
        return bars_ == 0 || (minX_ >= left - e && minY_ >= top - e && maxX_ <= right + e && maxY_ <= bottom + e);
    }
    bool BackAtStart() const {
        return stack_.empty() && std::fabs(x_) < 1e-3 * (1 + maxX_) && std::fabs(y_) < 1e-3 * (1 + maxY_ - minY_);
    }
    double x() const { return x_; }

private:
    struct Point {
        double x, y;
    };
    double x_ = 0, y_ = 0;
    double minX_ = 1e300, minY_ = 1e300, maxX_ = -1e300, maxY_ = -1e300;
    std::size_t bars_ = 0;
    std::vector<Point> stack_;
};

void QrCode(const std::uint8_t* options, std::span<const std::uint8_t> data) {
    const std::uint32_t level = 1 + options[1] % 4;
    const std::uint32_t inputMode = options[2] % 5;
    const std::uint32_t moduleDots = 1 + options[3] % 16;
    static QrSymbol symbol;
    if (QrEncodeData(data, level, inputMode, symbol) != 0) return;
    QOR_FUZZ_CHECK(symbol.version >= 1 && symbol.version <= 40, "a QR Code version out of range");
    QOR_FUZZ_CHECK(symbol.size == 17 + 4u * symbol.version, "a QR Code of the wrong size for its version");
    // The finder patterns: a dark ring of 7, a light ring of 5, a dark 3 x 3.
    for (const auto& [top, left] : {std::pair{0u, 0u}, {0u, symbol.size - 7}, {symbol.size - 7, 0u}}) {
        for (std::uint32_t r = 0; r < 7; ++r) {
            for (std::uint32_t c = 0; c < 7; ++c) {
                const std::uint32_t ring = std::min({r, c, 6 - r, 6 - c});
                QOR_FUZZ_CHECK(qr_get_module(symbol, top + r, left + c) == (ring != 1), "a QR Code finder pattern broken");
            }
        }
    }
    BoundsDrawer d;
    QrDrawSymbol(symbol, moduleDots, false, d);
    const double side = symbol.size * static_cast<double>(QrModuleMillimetres(moduleDots));
    QOR_FUZZ_CHECK(d.Within(0, -side, side, 0), "a QR Code drawn outside its square");
    QOR_FUZZ_CHECK(d.BackAtStart(), "a QR Code drawing that does not end where it began");
}

void DataMatrix(const std::uint8_t* options, std::string_view data) {
    const DmSymbol symbol = DM_buildSymbol(data, (options[1] & 1) != 0, options[2] % 40 - 5);
    if (symbol.errorCode != 0 || symbol.matrix.rows == 0) return;
    const DmModuleMatrix& m = symbol.matrix;
    QOR_FUZZ_CHECK(m.modules.size() == static_cast<std::size_t>(m.rows) * m.cols, "a Data Matrix of the wrong size");
    for (int r = 0; r < m.rows; ++r) QOR_FUZZ_CHECK(m.At(r, 0) == 1, "a Data Matrix without its solid left edge");
    for (int c = 0; c < m.cols; ++c)
        QOR_FUZZ_CHECK(m.At(m.rows - 1, c) == 1, "a Data Matrix without its solid bottom edge");
    // Steps in modules from the lower left corner, y down.
    int x = 0;
    int y = 0;
    for (const DmDrawStep& step : DM_drawSteps(m, options[3] % 20)) {
        if (step.kind == DmDrawStep::MoveX) x += step.modules;
        if (step.kind == DmDrawStep::MoveY) y += step.modules;
        if (step.kind == DmDrawStep::Square)
            QOR_FUZZ_CHECK(x >= 0 && x < m.cols && y >= -m.rows && y < 0, "a Data Matrix module drawn outside it");
    }
    QOR_FUZZ_CHECK(x == m.cols && y == 0, "Data Matrix steps that do not end at the lower right corner");
}

void Pdf417(const std::uint8_t* options, std::span<const std::uint8_t> data) {
    const float bars[4] = {static_cast<float>(options[1] % 40), static_cast<float>(options[2] % 40),
                           static_cast<float>(options[3] % 7) - 1, static_cast<float>(options[4] % 9)};
    float spaces[4] = {static_cast<float>(options[5] % 8), static_cast<float>(options[5] >> 3 & 7),
                       (options[4] & 0x80) != 0 ? -1.0f : 2.0f, (options[4] & 0x80) != 0 ? -1.0f : 3.0f};
    const Pdf417Parameters parameters = Pdf417ReadParameters(bars, spaces);
    static Pdf417Symbol s;
    s = Pdf417Symbol{};
    if (Pdf417EncodeSymbol(data, options[2] % 10, parameters, s) != 0 || s.rows == 0) return;
    QOR_FUZZ_CHECK(s.columns >= 1 && s.columns <= 30 && s.rows <= 90, "a PDF417 grid out of range");
    QOR_FUZZ_CHECK(1 + s.dataCount + s.padding + s.ecCount <= s.rows * s.columns,
                   "more PDF417 codewords than its grid holds");
    const std::size_t width = Pdf417RowModules(s, 1).size();
    for (std::uint32_t row = 1; row <= s.rows; ++row) {
        const std::string modules = Pdf417RowModules(s, row);
        QOR_FUZZ_CHECK(modules.size() == width, "PDF417 rows of different widths");
        QOR_FUZZ_CHECK(modules.find_first_not_of("01") == std::string::npos, "a PDF417 row that is not modules");
    }
    BoundsDrawer d;
    Pdf417DrawSymbol(s, d);
    const double w = static_cast<double>(width) * s.moduleWidth;
    const double h = static_cast<double>(s.rows + 1) * s.rowHeight;
    QOR_FUZZ_CHECK(d.Within(0, -h, w, h), "a PDF417 symbol drawn outside its rows and width");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kOptions = 6;
    if (size < kOptions || size - kOptions > 9999) return 0;
    const std::span<const std::uint8_t> bytes(data + kOptions, size - kOptions);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if ((data[0] & 0x80) == 0) {
        Request(data, text);
        return 0;
    }
    switch (data[0] % 3) {
        case 0: QrCode(data, bytes); break;
        case 1: DataMatrix(data, text); break;
        default: Pdf417(data, bytes); break;
    }
    return 0;
}
