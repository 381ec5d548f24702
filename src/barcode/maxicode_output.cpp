// The printer text of a MaxiCode symbol: in PCL a macro holding one hexagon,
// called once for each dark module, and the bullseye as three HP-GL/2
// circles; in PostScript a hexagon procedure and its calls.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "barcode/barcode_output.h"
#include "barcode/maxicode.h"
#include "barcode/module_drawer.h"

namespace qor {

namespace {

constexpr int kHexagonMacro = 23465;
constexpr double kDefaultXScale = 4.3;
constexpr double kDefaultYScale = 4.0;
// Room for a symbol's PostScript: about 30 bytes a dark module, and the rest.
constexpr std::size_t kPostScriptRoom = 32 * 1024;

// The hexagon as raster rows at 600 dots an inch, 24 dots wide.
constexpr unsigned char kHexagonRows[19][3] = {
    {0x00, 0x10, 0x00}, {0x00, 0x7C, 0x00}, {0x00, 0xFF, 0x80}, {0x03, 0xFF, 0xE0}, {0x0F, 0xFF, 0xF0},
    {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8},
    {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x0F, 0xFF, 0xF0},
    {0x03, 0xFF, 0xE0}, {0x00, 0xFF, 0x80}, {0x00, 0x7C, 0x00}, {0x00, 0x10, 0x00},
};

// Units, raster resolution, the saved start and the hexagon macro.
void Maxi_PCL_defs(PclWriter& w, double x, double y) {
    w.UnitOfMeasure(600).RasterResolution(600);
    w.PushCursor();
    w.Macro().MacroId(kHexagonMacro);
    w.MacroControl(pcl_macro::kStartDefinition);
    w.MoveRight(Decimals(3.36 * x, 1));
    if (x == kDefaultXScale && y == kDefaultYScale) {
        w.Cursor().Up(20).Left(15);
        w.Raster().Letter('f').StartRaster(1);
        w.RasterCompression(PclNum::None());
        for (const auto& row : kHexagonRows) w.RasterRow(row);
        w.EndRaster();
    } else {
        const double a = 3.36 * x;
        const double b = 3.36 * 0.9 * y;
        const double p[12] = {a, b, 0, b, -a, b, -a, -b, 0, -b, a, -b};
        w.EnterHpgl2().Raw("SP1;LA1,1,2,6,3,20;PW0;PM0;PD,PR");
        for (int k = 0; k < 12; ++k) {
            if (k > 0) w.Byte(',');
            w.Number(Decimals(p[k], 2));
        }
        w.Raw(";PM2;FP;").EnterPcl(0);
    }
    w.MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
}


void Maxi_draw_hexagon_PCL(PclWriter& w, double dx, double dy) {
    w.PushCursor();
    w.Cursor().Up(Decimals(dy, 1)).Right(Decimals(dx, 1));
    w.Macro().MacroId(kHexagonMacro).MacroControl(pcl_macro::kCall);
    w.PopCursor();
}

// The bullseye around the centre of the symbol's full extent (not of the
// modules that happen to be dark, which would move it with the data).
void Maxi_draw_circles_PCL(PclWriter& w, double x, double y) {
    const double extentX = 290 * 0.6 * x;  // the rightmost module column
    const double extentY = 288 * 0.6 * y;  // the top row
    const double cx = (extentX + 3.36 * x) / 2;
    const double cy = (extentY + 3.36 * 0.9 * y) / 2;
    w.PushCursor();
    w.Cursor().Right(Decimals(cx, 1)).Up(Decimals(cy, 1));
    w.EnterHpgl2();
    w.Raw("SP1;PU;PW").Number(Decimals(0.6 * x / 4.7, 1)).Raw(",1;");
    w.Raw("PD;CI").Number(Decimals(9.3 * x, 2)).Raw(";PU;");
    w.Raw("PD;CI").Number(Decimals(21.6 * x, 2)).Raw(";PU;");
    w.Raw("PD;CI").Number(Decimals(33.6 * x, 2)).Raw(";PU;").EnterPcl(0).PopCursor();
    // Back at the start the symbol's first push is popped, once: the cursor
    // stack is left as the job had it. Then right past the symbol.
    w.EnterPcl(0).PopCursor().MoveRight(Decimals(6.72 * x + extentX, 1));
}

}  // namespace

// The call of the hexagon at a dark module: the cursor saved, moved up and
// right to the module, the macro called, the cursor restored. A module's
// distances depend on its row and on its column and the row's parity, so
// the text is spelled once for each row (up to the right move's sign) and
// once for each column of each parity (from the right move's value on), and
// kept while the scales stay.
class MaxiHexagonCalls {
public:
    void Prepare(double x, double y) {
        if (prepared_ && x == x_ && y == y_) return;
        bool cut = false;
        for (int r = 0; r < kMaxiRows; ++r) {
            PclFixedBuffer b(rows_[r].text);
            PclFixedWriter(b).PushCursor();
            b.append("\x1b&a-", 4);  // the cursor's Up(...).Right(...) up to the right move's value
            AppendPclNum(b, Decimals(Maxi_modulePosition(r, 0).y * 0.6 * y, 1));
            b.append("v+", 2);
            rows_[r].length = static_cast<std::uint8_t>(b.size());
            cut = cut || b.cut();
        }
        for (int parity = 0; parity < 2; ++parity)
            for (int c = 0; c < kMaxiCols; ++c) {
                Piece& piece = columns_[parity][c];
                PclFixedBuffer b(piece.text);
                AppendPclNum(b, Decimals(Maxi_modulePosition(parity, c).x * 0.6 * x, 1));
                b.append("H", 1);
                PclFixedWriter w(b);
                w.Macro().MacroId(kHexagonMacro).MacroControl(pcl_macro::kCall);
                w.PopCursor();
                piece.length = static_cast<std::uint8_t>(b.size());
                cut = cut || b.cut();
            }
        longest_ = 0;
        for (const Piece& row : rows_)
            for (const auto& parity : columns_)
                for (const Piece& column : parity) longest_ = std::max<std::size_t>(longest_, row.length + column.length);
        head_.clear();
        PclWriter w(head_);
        Maxi_PCL_defs(w, x, y);
        x_ = x;
        y_ = y;
        prepared_ = true;
        ready_ = !cut;
    }
    // False when a text did not fit its piece: then each call is spelled whole.
    bool Ready() const { return ready_; }
    // Writes the calls of the dark modules listed (row * 30 + column, in
    // order) from `at` on; returns the end. Room for (dark modules) x
    // Longest() + Slack() bytes is the caller's.
    char* WriteAll(char* at, std::span<const std::uint16_t> dark) const {
        for (const std::uint16_t module : dark) {
            const int r = module / kMaxiCols;
            const Piece& row = rows_[r];
            const Piece& column = columns_[r % 2][module % kMaxiCols];
            // Whole pieces copied (a fixed size copies fastest), the
            // pointer moved by their lengths.
            std::memcpy(at, row.text, sizeof row.text);
            at += row.length;
            std::memcpy(at, column.text, sizeof column.text);
            at += column.length;
        }
        return at;
    }
    std::size_t Longest() const { return longest_; }
    static constexpr std::size_t Slack() { return sizeof(Piece::text); }
    // Units, raster resolution, the saved start and the hexagon macro.
    std::string_view Head() const { return head_; }

private:
    struct Piece {
        char text[32];  // longer (at huge scales): each call spelled whole
        std::uint8_t length = 0;
    };
    std::array<Piece, kMaxiRows> rows_{};
    std::array<std::array<Piece, kMaxiCols>, 2> columns_{};
    std::size_t longest_ = 0;  // the longest call
    std::string head_;
    double x_ = 0, y_ = 0;
    bool prepared_ = false;
    bool ready_ = false;
};

struct MaxiPclWork::Parts {
    MaxiHexagonCalls calls;
    GatherRoom room;
    std::string tail;
};

MaxiPclWork::~MaxiPclWork() = default;
void MaxiPclWork::FreeParts::operator()(Parts* parts) const { std::default_delete<Parts>()(parts); }

std::string_view Maxi_dump_PCL(const MaxiModuleMatrix& m, double xScale, double yScale, int restoreUnits,
                               int restoreRaster, MaxiPclWork& work) {
    const double x = xScale > 0 ? xScale : kDefaultXScale;
    const double y = yScale > 0 ? yScale : kDefaultYScale;
    if (work.parts == nullptr) work.parts.reset(std::make_unique<MaxiPclWork::Parts>().release());
    MaxiHexagonCalls& calls = work.parts->calls;
    GatherRoom& room = work.parts->room;
    std::string& tail = work.parts->tail;
    calls.Prepare(x, y);
    tail.clear();
    PclWriter w(tail);
    Maxi_draw_circles_PCL(w, x, y);
    // The job's unit of measure and raster resolution again (the printer's
    // defaults when the job set none).
    if (restoreUnits <= 0) restoreUnits = 300;
    if (restoreRaster <= 0) restoreRaster = 75;
    w.UnitOfMeasure(restoreUnits).RasterResolution(restoreRaster);

    std::string whole;  // a call longer than its piece: each spelled whole
    if (!calls.Ready()) {
        PclWriter all(whole);
        for (int r = 0; r < kMaxiRows; ++r)
            for (int c = 0; c < kMaxiCols; ++c)
                if (m.At(r, c)) {
                    const MaxiPoint p = Maxi_modulePosition(r, c);
                    Maxi_draw_hexagon_PCL(all, p.x * 0.6 * x, p.y * 0.6 * y);
                }
    }
    // The dark modules listed without a branch on each: dark and light
    // follow no pattern the processor could learn.
    std::array<std::uint16_t, kMaxiRows * kMaxiCols> darkList;
    std::size_t dark = 0;
    for (std::size_t k = 0; k < m.modules.size(); ++k) {
        darkList[dark] = static_cast<std::uint16_t>(k);
        dark += m.modules[k] != 0 ? 1 : 0;
    }
    const std::string_view head = calls.Head();
    room.Reserve(head.size() + dark * calls.Longest() + MaxiHexagonCalls::Slack() + whole.size() + tail.size(), 0);
    char* at = room.data();
    std::memcpy(at, head.data(), head.size());
    at += head.size();
    if (calls.Ready()) {
        at = calls.WriteAll(at, std::span<const std::uint16_t>(darkList.data(), dark));
    } else {
        std::memcpy(at, whole.data(), whole.size());
        at += whole.size();
    }
    std::memcpy(at, tail.data(), tail.size());
    at += tail.size();
    return {room.data(), static_cast<std::size_t>(at - room.data())};
}

namespace {

void Maxi_postsc_defs(std::string& out, double x, double y, double psScale) {
    // Drawing units grow upward; the job's space grows downward at psScale
    // units a millimetre, and a unit is 0.6 x decipoints as in PCL.
    const double mmPerUnitX = 0.6 * x / 28.346455;
    const double mmPerUnitY = 0.6 * y / 28.346455;
    out += "gsave \ncurrentpoint translate \n";
    out += FormatFixed(mmPerUnitX * psScale, 6) + " " + FormatFixed(-mmPerUnitY * psScale, 6) + " scale \n";
    out += "%% circle has 3 params, x offset y offset diameter \n";
    out += "/circle { \n  newpath 0 360 arc stroke \n} def \n";
    out += "  /sdict 3 dict def \n";
    out += "/Hexgone { \n sdict begin \n   /xbase exch def \n   /ybase exch def \n";
    out += "newpath  \n 1  setlinewidth  \n .1 setgray \n";
    auto box = [&](const char* x0, const char* x1, const char* y0, const char* y1) {
        out += std::string("  ") + x0 + " xbase add  " + y1 + " ybase add  moveto \n";
        out += std::string("  ") + x1 + " xbase add  " + y1 + " ybase add  lineto \n";
        out += std::string("  ") + x1 + " xbase add  " + y0 + " ybase add  lineto \n";
        out += std::string("  ") + x0 + " xbase add  " + y0 + " ybase add lineto \n";
        out += "closepath fill \n";
    };
    box("1.5", "9.5", "4.5", "7.5");
    out += "newpath  \n";
    box("4.5", "6.5", "1.5", "10.5");
    out += "newpath \n";
    box("2.5", "8.5", "3.5", "8.5");
    out += "newpath \n";
    box("3.5", "7.5", "2.5", "9.5");
    out += "end \n} def \n";
}

void Maxi_draw_circles_PS(std::string& out) {
    out += " 7 setlinewidth \n";
    out += " 145.000000 150.000000  10 circle  \n";
    out += " 145.000000 150.000000 25.93 circle \n";
    out += " 145.000000 150.000000 41.33 circle \n";
    // The page is the job's: it is not ended here.
    out += "grestore \n";
}

}  // namespace

std::string Maxi_dump_postscript(const MaxiModuleMatrix& m, double xScale, double yScale, double psScale) {
    const double x = xScale > 0 ? xScale : kDefaultXScale;
    const double y = yScale > 0 ? yScale : kDefaultYScale;
    std::string out;
    out.reserve(kPostScriptRoom);
    Maxi_postsc_defs(out, x, y, psScale);
    for (int r = 0; r < kMaxiRows; ++r)
        for (int c = 0; c < kMaxiCols; ++c)
            if (m.At(r, c)) {
                const MaxiPoint p = Maxi_modulePosition(r, c);
                out.append(" ").append(FormatFixed(p.y, 6)).append(" ").append(FormatFixed(p.x, 6)).append(" Hexgone \n");
            }
    Maxi_draw_circles_PS(out);
    return out;
}

}  // namespace qor
