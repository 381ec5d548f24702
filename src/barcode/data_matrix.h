// Data Matrix ECC 200: the encoding of a request's data into the module
// matrix of a symbol, apart from its drawing. Every stage takes and returns
// plain values, so it can be checked on its own; the drawing operation turns
// the steps of DM_drawSteps into cursor moves and squares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qor {

// The encodations, numbered as the look-ahead answers them.
enum class DmMode : std::uint8_t { Ascii = 0, C40 = 1, Text = 2, Base256 = 3 };

// Codewords of the ASCII encodation and the latches.
inline constexpr std::uint8_t kDmPad = 129;
inline constexpr std::uint8_t kDmDigitPairBase = 130;
inline constexpr std::uint8_t kDmLatchC40 = 230;
inline constexpr std::uint8_t kDmLatchBase256 = 231;
inline constexpr std::uint8_t kDmFnc1 = 232;
inline constexpr std::uint8_t kDmStructuredAppend = 233;
inline constexpr std::uint8_t kDmReaderProgramming = 234;
inline constexpr std::uint8_t kDmUpperShift = 235;
inline constexpr std::uint8_t kDmMacro05 = 236;
inline constexpr std::uint8_t kDmMacro06 = 237;
inline constexpr std::uint8_t kDmLatchText = 239;
inline constexpr std::uint8_t kDmEci = 241;
inline constexpr std::uint8_t kDmUnlatch = 254;

// Error results of a symbol.
inline constexpr std::uint8_t kDmErrorMemory = 1;
inline constexpr std::uint8_t kDmErrorTooLarge = 59;
inline constexpr std::uint8_t kDmErrorTooLong = 66;
inline constexpr std::uint8_t kDmErrorTooLongBinary = 67;
inline constexpr std::size_t kDmMaxLength = 2334;
inline constexpr std::size_t kDmMaxBinaryLength = 1558;

// One symbol size and its attributes.
struct DmSymbolAttributes {
    std::uint16_t symbolRows, symbolCols;
    std::uint16_t regionRows, regionCols, regions;
    std::uint16_t matrixRows, matrixCols;
    std::uint16_t dataCodewords, eccCodewords;
    std::uint16_t dataPerBlock, eccPerBlock, blocks;
};

// ISO/IEC 16022, table 7 (ECC 200 symbol attributes): the 30 sizes in order
// of data capacity, a square size before a rectangular one of the same
// capacity.
inline constexpr std::array<DmSymbolAttributes, 30> DM_configuration{{
    {10, 10, 8, 8, 1, 8, 8, 3, 5, 3, 5, 1},
    {12, 12, 10, 10, 1, 10, 10, 5, 7, 5, 7, 1},
    {8, 18, 6, 16, 1, 6, 16, 5, 7, 5, 7, 1},
    {14, 14, 12, 12, 1, 12, 12, 8, 10, 8, 10, 1},
    {8, 32, 6, 14, 2, 6, 28, 10, 11, 10, 11, 1},
    {16, 16, 14, 14, 1, 14, 14, 12, 12, 12, 12, 1},
    {12, 26, 10, 24, 1, 10, 24, 16, 14, 16, 14, 1},
    {18, 18, 16, 16, 1, 16, 16, 18, 14, 18, 14, 1},
    {20, 20, 18, 18, 1, 18, 18, 22, 18, 22, 18, 1},
    {12, 36, 10, 16, 2, 10, 32, 22, 18, 22, 18, 1},
    {22, 22, 20, 20, 1, 20, 20, 30, 20, 30, 20, 1},
    {16, 36, 14, 16, 2, 14, 32, 32, 24, 32, 24, 1},
    {24, 24, 22, 22, 1, 22, 22, 36, 24, 36, 24, 1},
    {26, 26, 24, 24, 1, 24, 24, 44, 28, 44, 28, 1},
    {16, 48, 14, 22, 2, 14, 44, 49, 28, 49, 28, 1},
    {32, 32, 14, 14, 4, 28, 28, 62, 36, 62, 36, 1},
    {36, 36, 16, 16, 4, 32, 32, 86, 42, 86, 42, 1},
    {40, 40, 18, 18, 4, 36, 36, 114, 48, 114, 48, 1},
    {44, 44, 20, 20, 4, 40, 40, 144, 56, 144, 56, 1},
    {48, 48, 22, 22, 4, 44, 44, 174, 68, 174, 68, 1},
    {52, 52, 24, 24, 4, 48, 48, 204, 84, 102, 42, 2},
    {64, 64, 14, 14, 16, 56, 56, 280, 112, 140, 56, 2},
    {72, 72, 16, 16, 16, 64, 64, 368, 144, 92, 36, 4},
    {80, 80, 18, 18, 16, 72, 72, 456, 192, 114, 48, 4},
    {88, 88, 20, 20, 16, 80, 80, 576, 224, 144, 56, 4},
    {96, 96, 22, 22, 16, 88, 88, 696, 272, 174, 68, 4},
    {104, 104, 24, 24, 16, 96, 96, 816, 336, 136, 56, 6},
    {120, 120, 18, 18, 36, 108, 108, 1050, 408, 175, 68, 6},
    {132, 132, 20, 20, 36, 120, 120, 1304, 496, 163, 62, 8},
    {144, 144, 22, 22, 36, 132, 132, 1558, 620, 156, 62, 10},
}};

// The C40 values of one byte (one to four; the Shift 2 and Upper Shift values
// first for the bytes from 128 on).
struct DmC40Values {
    std::uint8_t count = 0;
    std::array<std::uint8_t, 4> values{};
};
// ISO/IEC 16022, table 8 (C40 encodation set); Text uses the same values for
// the byte with its letter case swapped.
const DmC40Values& DM_C40Codes(std::uint8_t byte);

// A byte of the data that stands for a special codeword (FNC1, structured
// append, reader programming, the macros, ECI), with the bytes it carries.
struct DmSpecialCodeword {
    std::array<std::uint8_t, 8> extra{};
    std::uint32_t count = 0;
    std::uint8_t mark = 0;
};
// One entry per byte of the data after the tilde escapes.
using DmSpecialTable = std::vector<DmSpecialCodeword>;

void DM_SetData(DmSpecialTable& table, std::size_t position, std::span<const std::uint8_t> extra);
void DM_RemoveData(DmSpecialTable& table, std::size_t position);
// True when the byte at position stands for a special codeword.
bool DM_IsMarked(const DmSpecialTable& table, std::size_t position);

// 1 for the digits "0" to "9".
int MyisDigit(std::uint8_t byte);
// The integer part of value + 0.5.
int DM_round(float value);

// Rewrites the tilde escapes of the source; the table gets an entry for
// every byte written, marked where a byte stands for a special codeword.
std::vector<std::uint8_t> DM_applyTilde(std::span<const std::uint8_t> source, DmSpecialTable& table);

// The encodation to use from position on, coming from the mode given.
DmMode DM_lookAheadTest(std::span<const std::uint8_t> data, DmMode mode, std::size_t position);

// Appends the ASCII codewords of count bytes from position (digit pairs
// inside those bytes in one codeword); returns the codewords written.
std::size_t DM_encodeAscii(std::span<const std::uint8_t> data, std::size_t position, std::size_t count,
                           const DmSpecialTable& table, std::vector<std::uint8_t>& codewords);

// What one run of C40 or Text encodation did.
struct DmC40Run {
    std::size_t position = 0;  // the next byte to encode
    bool endOfData = false;    // the data ended inside this run (and the run ended them)
    bool leftMode = false;     // the run went back to ASCII: the mode is ASCII now
    bool latchRemoved = false; // it did so by taking back the latch it wrote
    int unfinished = 0;        // values of an unfinished triple at the end of the data
    std::size_t asciiTail = 0; // codewords written in ASCII after the unlatch at the end
};
// Encodes from position in C40 (or Text), writing the latch first when asked,
// up to the first byte after which the triple is empty. At the end of the data
// the run is ended so that it decodes to the data: an empty triple gets the
// unlatch; an unfinished one is taken back and its bytes follow the unlatch in
// ASCII. A byte that stands for a special codeword cannot be written in C40:
// the run is taken back in the same way and ends in ASCII before it.
DmC40Run DM_encodeC40(std::span<const std::uint8_t> data, std::size_t position, const DmSpecialTable& table,
                      bool text, bool latch, std::vector<std::uint8_t>& codewords);

// Appends one Base 256 field from position (with lookAhead up to the byte
// after which the look-ahead leaves Base 256, else to the end of the data);
// returns the position after its last byte.
std::size_t DM_encodeBase256(std::span<const std::uint8_t> data, std::size_t position,
                             std::vector<std::uint8_t>& codewords, bool lookAhead);

// The codewords of the data with the encodations chosen automatically.
struct DmEncoding {
    std::vector<std::uint8_t> codewords;
    DmMode finalMode = DmMode::Ascii;
    int unfinished = 0;         // values of an unfinished C40 or Text triple at the end
    std::size_t asciiTail = 0;  // codewords after the final unlatch of such a triple
};
DmEncoding DM_encodeAuto(std::span<const std::uint8_t> data, const DmSpecialTable& table);

// The randomising of pad (253 states) and Base 256 (255 states) codewords;
// position counts from 1.
std::uint8_t DM_random253(std::uint8_t value, std::size_t position);
std::uint8_t DM_random255(std::uint8_t value, std::size_t position);

// Product in GF(256) with the field polynomial 301.
std::uint8_t DM_reedmult(std::uint8_t a, std::uint8_t b);
// Appends eccCount error-correction codewords for the first dataCount
// codewords of the block.
void DM_calcRS(std::vector<std::uint8_t>& block, std::size_t dataCount, std::size_t eccCount);

// The mapping matrix: each module holds codeword * 10 + bit (bit 1 the most
// significant; codewords from 1), 1 for a fixed dark module, 0 for light.
struct DmMapping {
    int rows = 0;
    int cols = 0;
    std::vector<int> modules;  // row-major
};
DmMapping DM_Placer(int cols, int rows);

// A module matrix, row 0 at the top, 1 for dark.
struct DmModuleMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<std::uint8_t> modules;  // row-major
    std::uint8_t At(int row, int col) const { return modules[static_cast<std::size_t>(row) * cols + col]; }
};
// The symbol: finder and clock patterns of every data region, and the
// mapping matrix filled from the codewords.
DmModuleMatrix DM_createBitmap(std::span<const std::uint8_t> codewords, const DmSymbolAttributes& size);
// The solid and alternating borders of the data regions.
void DM_drawBorders(DmModuleMatrix& matrix, const DmSymbolAttributes& size);

// The size row chosen for the codewords (-1: none), after the ending of a
// final C40 or Text run is fitted to it; sizeOption as the request gives it.
int DM_chooseSize(DmEncoding& encoding, int sizeOption);
// Pads the codewords to the capacity of the size and adds the interleaved
// error correction.
std::vector<std::uint8_t> DM_finishCodewords(std::vector<std::uint8_t> data, const DmSymbolAttributes& size);

// The whole encoding of a request: error 0 with the symbol, or an error and
// no symbol; nothing (rows 0) for data that are empty after the escapes.
struct DmSymbol {
    std::uint8_t errorCode = 0;
    int sizeRow = -1;
    DmModuleMatrix matrix;
};
DmSymbol DM_buildSymbol(std::string_view data, bool tilde, int sizeOption);

// The drawing of a symbol as moves and squares. The start is the lower left
// corner of the symbol; a vertical move goes down when positive; a square has
// its top left corner at the current point and the point does not move.
struct DmDrawStep {
    enum Kind : std::uint8_t { MoveX, MoveY, Square } kind;
    float millimetres;  // the distance of a move, the side of a square
    int modules;        // the same in modules (a square: 1)
};
// Module size in 600-dpi dots (0 or less: 10). The steps end at the lower
// right corner.
std::vector<DmDrawStep> DM_drawSteps(const DmModuleMatrix& matrix, int moduleDots);

}  // namespace qor
