// PDF417: the data compacted into codewords, the size of the grid, error
// correction, and the drawing of the rows. Encoding works on plain values:
// each request has a Pdf417Symbol of its own, which holds the codewords and
// the text sub-mode state while they are built and the grid afterwards. The
// drawing walks a drawer (below), so the engine draws through its primitives
// and a test through a picture of its own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/tracked_memory.h"
#include "barcode/drawer_segments.h"
#include "barcode/pdf417_tables.h"

namespace qor {

// Error numbers of a PDF417 request.
constexpr std::uint8_t kPdf417GridTooSmall = 42;    // the row limit needs more than 30 columns, or a fixed grid is too small
constexpr std::uint8_t kPdf417NoMemory = 43;
constexpr std::uint8_t kPdf417TooManyForLevel = 44; // automatic level with more than 863 data codewords
constexpr std::uint8_t kPdf417CodewordRange = 45;   // a codeword above 928
constexpr std::uint8_t kPdf417TooManyCodewords = 46;

// Codewords a symbol may hold: storing into the last of these slots is
// already an overflow, so a symbol has at most 928.
constexpr std::uint32_t kPdf417Slots = 929;
constexpr std::uint32_t kPdf417MaxSymbolCodewords = 928;

// 600-dpi dot in millimetres.
constexpr double kPdf417Dot = 0.042333333333;

enum class Pdf417SubMode : std::uint8_t { Alpha, Lower, Mixed, Punctuation };

// The request's width lists as this symbology reads them: the bar list holds
// whole numbers (rows, columns, fixed size, compact), the space list
// decimals (row height in modules, aspect height and width, module width in
// thousandths of an inch). Out-of-range values take the defaults.
struct Pdf417Parameters {
    std::uint32_t maxRows = 90;
    std::uint32_t maxColumns = 30;
    bool fixedSize = false;
    bool compact = false;
    double rowHeightModules = 3;
    double aspectHeight = 2;
    double aspectWidth = 3;
    double moduleMils = 10;
    bool downward = false;  // hangs below the current point
};

// Bounds the lists. When the third and fourth space values are both
// negative the symbol hangs downward and both are made positive in place.
Pdf417Parameters Pdf417ReadParameters(const float barWidths[4], float spaceWidths[4]);

// One request's codewords and grid.
struct Pdf417Symbol {
    // Codewords from slot 0 on; slot 0 holds -1 until something is stored,
    // which tells a text segment that it opens the symbol.
    std::int32_t codewords[kPdf417Slots + 1] = {};
    Pdf417SubMode subMode = Pdf417SubMode::Alpha;
    std::int32_t i_temp1 = 30;  // pending sub-mode values of a pair; 30 empty
    std::int32_t i_temp2 = 30;
    std::int32_t i_temp3 = 0;   // the last pair codeword
    std::uint8_t ErrorCode = 0;

    // The grid, set by Pdf417EncodeSymbol.
    std::uint32_t dataCount = 0;     // data codewords (n), without descriptor and padding
    std::uint32_t padding = 0;
    std::uint32_t level = 0;
    std::uint32_t ecCount = 0;       // 2^(level+1)
    std::uint32_t rows = 0;          // 0: nothing to draw
    std::uint32_t columns = 0;
    bool compact = false;
    bool downward = false;
    double moduleWidth = 0;          // X, mm
    double rowHeight = 0;            // mm
};

// --- Compaction. Each takes the slot to store into and returns the next free one.

// Cuts the data into numeric, text and byte segments and compacts each.
std::uint32_t Mode_Switch(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::uint32_t slot);
// One segment of count bytes at start; the text sub-modes look at the byte
// after a character, also past the segment (0 past the data).
std::uint32_t Text_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start, std::size_t count,
                        std::uint32_t slot);
std::uint32_t Numeric_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                           std::size_t count, std::uint32_t slot);
std::uint32_t Byte_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start, std::size_t count,
                        std::uint32_t slot);
// One run of a text segment in a sub-mode, latched into first.
std::uint32_t Alpha_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                         std::size_t count, std::uint32_t slot);
std::uint32_t Lower_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                         std::size_t count, std::uint32_t slot);
std::uint32_t Mixed_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                         std::size_t count, std::uint32_t slot);
std::uint32_t Punct_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                         std::size_t count, std::uint32_t slot);
// One sub-mode value (0..29); every second one completes the codeword
// 30 x first + second.
std::uint32_t Text_Calc(Pdf417Symbol& s, std::int32_t value, std::uint32_t slot);
// Stores one codeword: above 928 is stored as 928 with error 45; storing
// into the last slot sets error 46 and returns the same slot again.
std::uint32_t Add_Codeword(Pdf417Symbol& s, std::int32_t value, std::uint32_t slot);
// Appends the 2^(level+1) error-correction codewords of the first count
// codewords; returns count plus their number, or count after an error.
std::uint32_t Error_Codewords(Pdf417Symbol& s, std::uint32_t count, std::uint32_t level, std::uint32_t slot);

// Encodes the data (level 0..8, above 8 automatic) and sizes the grid: the
// descriptor, data, padding and error correction end up in the first
// rows x columns codewords. Returns 0 or the error number (also in
// s.ErrorCode). No data gives no rows and no error.
std::uint8_t Pdf417EncodeSymbol(std::span<const std::uint8_t> data, std::uint32_t level,
                                const Pdf417Parameters& parameters, Pdf417Symbol& s);

// --- The rows as values. Rows count from 1; the cluster is 0, 3 or 6.
std::uint32_t Pdf417Cluster(std::uint32_t row);
std::int32_t Pdf417LeftIndicator(const Pdf417Symbol& s, std::uint32_t row);
std::int32_t Pdf417RightIndicator(const Pdf417Symbol& s, std::uint32_t row);
// The eight widths of a codeword in a cluster (any cluster but 0 and 3 is 6).
const char* Pdf417Pattern(std::int32_t value, std::uint32_t cluster);
// A whole row as modules, '1' dark: start, left indicator, the row's
// codewords, right indicator and stop (one bar when compact).
std::string Pdf417RowModules(const Pdf417Symbol& s, std::uint32_t row);

// --- Drawing. A Drawer offers the engine's primitives by their names:
//   PushCursor(), PopCursor(), MoveRelX(mm), MoveRelY(mm) (positive down),
//   DrawLineFunction(width, height) (a bar whose top left corner is the
//   current point, which stays), and PostScriptText(text) (written only
//   when the request draws PostScript).

// One codeword from the current point: each bar, then a move past it and
// its space.
template <class Drawer>
void Print_Codeword(Drawer& d, std::int32_t value, std::uint32_t cluster, float rowHeight, float module) {
    const char* widths = Pdf417Pattern(value, cluster);
    for (int i = 0; i < 8; i += 2) {
        const int bar = widths[i] - '0';
        const int space = widths[i + 1] - '0';
        d.DrawLineFunction(static_cast<float>(bar) * module, rowHeight);
        d.MoveRelX(static_cast<float>(bar + space) * module);
    }
}

// The symbol: it stands on the current point, its lowest row ending there
// (or, hanging downward, its first row starts one row below it), and the
// current point ends at its right edge.
template <class Drawer>
void Pdf417DrawSymbol(const Pdf417Symbol& s, Drawer& d) {
    if (s.rows == 0 || s.ErrorCode != 0) return;
    const float x = static_cast<float>(s.moduleWidth);
    const float h = static_cast<float>(s.rowHeight);
    const float rowsAndOne = static_cast<float>(s.rows + 1) * h;
    const std::uint64_t context = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x)) << 32 |
                                  std::bit_cast<std::uint32_t>(h);
    d.PostScriptText("0 setlinecap\r\n");
    d.PushCursor();
    if (!s.downward) d.MoveRelY(-rowsAndOne);
    std::uint32_t next = 0;
    for (std::uint32_t row = 1; row <= s.rows; ++row) {
        const std::uint32_t cluster = Pdf417Cluster(row);
        d.MoveRelY(h);
        d.PushCursor();
        d.PushCursor();
        // Start pattern 81111113.
        d.DrawLineFunction(8 * x, h);
        d.MoveRelX(9 * x);
        d.DrawLineFunction(x, h);
        d.MoveRelX(2 * x);
        d.DrawLineFunction(x, h);
        d.MoveRelX(2 * x);
        d.DrawLineFunction(x, h);
        d.PopCursor();
        d.MoveRelX(17 * x);
        d.PushCursor();
        auto codeword = [&](std::int32_t value) {
            // A codeword's steps depend on its value, its cluster and the
            // sizes alone: a drawer may keep them.
            const std::uint32_t id = value >= 0 && value <= 928 ? static_cast<std::uint32_t>(value) * 3 + (cluster == 0 ? 0 : cluster == 3 ? 1 : 2)
                                                                : ~std::uint32_t{0};
            DrawSegment(d, id, context, [&] {
                Print_Codeword(d, value, cluster, h, x);
                d.PopCursor();
                d.MoveRelX(17 * x);
                d.PushCursor();
            });
        };
        codeword(Pdf417LeftIndicator(s, row));
        for (std::uint32_t c = 0; c < s.columns; ++c) codeword(s.codewords[next++]);
        if (s.compact) {
            d.DrawLineFunction(x, h);
        } else {
            codeword(Pdf417RightIndicator(s, row));
            // Stop pattern 711311121.
            d.DrawLineFunction(7 * x, h);
            d.MoveRelX(8 * x);
            d.DrawLineFunction(x, h);
            d.MoveRelX(4 * x);
            d.DrawLineFunction(x, h);
            d.MoveRelX(2 * x);
            d.DrawLineFunction(x, h);
            d.MoveRelX(3 * x);
            d.DrawLineFunction(x, h);
        }
        d.PopCursor();
        d.PopCursor();
    }
    d.PopCursor();
    d.PostScriptText("currentpoint\r\n");
    const std::uint32_t modules = 17 * (s.columns + (s.compact ? 2 : 4)) + 1;
    d.MoveRelX(static_cast<float>(modules) * x);
    d.PostScriptText("moveto\r\n");
    if (s.downward) d.MoveRelY(-rowsAndOne);
}

// A whole request: reads the width lists, encodes and draws. Returns 0 or
// the error number; nothing is drawn after an error, nor for no data.
template <class Drawer>
std::uint8_t Pdf417Print(std::span<const std::uint8_t> data, std::uint32_t level, const float barWidths[4],
                         float spaceWidths[4], Drawer& d) {
    const Pdf417Parameters parameters = Pdf417ReadParameters(barWidths, spaceWidths);
    if (data.empty()) return 0;
    // Given back also when a drawer throws (memory short while gathering).
    const auto destroy = [](Pdf417Symbol* p) { ts_destroy(p); };
    const std::unique_ptr<Pdf417Symbol, decltype(destroy)> s(ts_create<Pdf417Symbol>(), destroy);
    if (s == nullptr) return kPdf417NoMemory;
    const std::uint8_t error = Pdf417EncodeSymbol(data, level, parameters, *s);
    if (error == 0) Pdf417DrawSymbol(*s, d);
    return error;
}

}  // namespace qor
