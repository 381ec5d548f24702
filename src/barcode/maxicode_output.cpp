// The printer text of a MaxiCode symbol: in PCL a macro holding one hexagon,
// called once for each dark module, and the bullseye as three HP-GL/2
// circles; in PostScript a hexagon procedure and its calls.
#include <cstdint>
#include <string>

#include "barcode/barcode_output.h"
#include "barcode/maxicode.h"

namespace qor {

namespace {

constexpr char kEsc = '\x1b';
constexpr int kHexagonMacro = 23465;
constexpr double kDefaultXScale = 4.3;
constexpr double kDefaultYScale = 4.0;

std::string Esc(std::string_view rest) { return std::string(1, kEsc) + std::string(rest); }

// The hexagon as raster rows at 600 dots an inch, 24 dots wide.
constexpr unsigned char kHexagonRows[19][3] = {
    {0x00, 0x10, 0x00}, {0x00, 0x7C, 0x00}, {0x00, 0xFF, 0x80}, {0x03, 0xFF, 0xE0}, {0x0F, 0xFF, 0xF0},
    {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8},
    {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x0F, 0xFF, 0xF0},
    {0x03, 0xFF, 0xE0}, {0x00, 0xFF, 0x80}, {0x00, 0x7C, 0x00}, {0x00, 0x10, 0x00},
};

// Units, raster resolution, the saved start and the hexagon macro.
void Maxi_PCL_defs(std::string& out, double x, double y) {
    out += Esc("&u600D") + Esc("*t600R");
    out += Esc("&fS") + Esc("&f" + std::to_string(kHexagonMacro) + "Y") + Esc("&f0X") + Esc("&a+" + FormatFixed(3.36 * x, 1) + "H");
    if (x == kDefaultXScale && y == kDefaultYScale) {
        out += Esc("&a-20v-15H") + Esc("*rf1A") + Esc("*bM");
        for (const auto& row : kHexagonRows) {
            out += Esc("*b3W");
            out.append(reinterpret_cast<const char*>(row), 3);
        }
        out += Esc("*rC");
    } else {
        const double a = 3.36 * x;
        const double b = 3.36 * 0.9 * y;
        const double p[12] = {a, b, 0, b, -a, b, -a, -b, 0, -b, a, -b};
        out += Esc("%1BSP1;LA1,1,2,6,3,20;PW0;PM0;PD,PR");
        for (int k = 0; k < 12; ++k) {
            if (k > 0) out += ',';
            out += FormatFixed(p[k], 2);
        }
        out += ";PM2;FP;" + Esc("%0A");
    }
    out += Esc("&f1X") + Esc("&f10X");
}

void Maxi_draw_hexagon_PCL(std::string& out, double dx, double dy) {
    out += Esc("&fS") + Esc("&a-" + FormatFixed(dy, 1) + "v+" + FormatFixed(dx, 1) + "H") +
           Esc("&f" + std::to_string(kHexagonMacro) + "y3X") + Esc("&f1S");
}

// The bullseye around the centre of the symbol's full extent (not of the
// modules that happen to be dark, which would move it with the data).
void Maxi_draw_circles_PCL(std::string& out, double x, double y) {
    const double extentX = 290 * 0.6 * x;  // the rightmost module column
    const double extentY = 288 * 0.6 * y;  // the top row
    const double cx = (extentX + 3.36 * x) / 2;
    const double cy = (extentY + 3.36 * 0.9 * y) / 2;
    out += Esc("&fS") + Esc("&a+" + FormatFixed(cx, 1) + "h-" + FormatFixed(cy, 1) + "V") + Esc("%1B");
    out += "SP1;PU;PW" + FormatFixed(0.6 * x / 4.7, 1) + ",1;";
    out += "PD;CI" + FormatFixed(9.3 * x, 2) + ";PU;";
    out += "PD;CI" + FormatFixed(21.6 * x, 2) + ";PU;";
    out += "PD;CI" + FormatFixed(33.6 * x, 2) + ";PU;" + Esc("%0A") + Esc("&f1S");
    // Back at the start the symbol's first push is popped, once: the cursor
    // stack is left as the job had it. Then right past the symbol.
    out += Esc("%0A") + Esc("&f1S") + Esc("&a+" + FormatFixed(6.72 * x + extentX, 1) + "H");
}

}  // namespace

std::string Maxi_dump_PCL(const MaxiModuleMatrix& m, double xScale, double yScale, int restoreUnits,
                          int restoreRaster) {
    const double x = xScale > 0 ? xScale : kDefaultXScale;
    const double y = yScale > 0 ? yScale : kDefaultYScale;
    std::string out;
    Maxi_PCL_defs(out, x, y);
    for (int r = 0; r < kMaxiRows; ++r)
        for (int c = 0; c < kMaxiCols; ++c)
            if (m.At(r, c)) {
                const MaxiPoint p = Maxi_modulePosition(r, c);
                Maxi_draw_hexagon_PCL(out, p.x * 0.6 * x, p.y * 0.6 * y);
            }
    Maxi_draw_circles_PCL(out, x, y);
    // The job's unit of measure and raster resolution again (the printer's
    // defaults when the job set none).
    if (restoreUnits <= 0) restoreUnits = 300;
    if (restoreRaster <= 0) restoreRaster = 75;
    out += Esc("&u" + std::to_string(restoreUnits) + "D") + Esc("*t" + std::to_string(restoreRaster) + "R");
    return out;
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
    Maxi_postsc_defs(out, x, y, psScale);
    for (int r = 0; r < kMaxiRows; ++r)
        for (int c = 0; c < kMaxiCols; ++c)
            if (m.At(r, c)) {
                const MaxiPoint p = Maxi_modulePosition(r, c);
                out += " " + FormatFixed(p.y, 6) + " " + FormatFixed(p.x, 6) + " Hexgone \n";
            }
    Maxi_draw_circles_PS(out);
    return out;
}

}  // namespace qor
