// QR Code Model 2: the data checked against the input mode, the version
// chosen, the bit stream with its error correction, the module matrix with
// its function patterns, mask, format and version information, and the
// drawing of the dark modules. Encoding works on plain values (a QrSymbol of
// its own per request); the drawing walks a drawer (see pdf417.h), so the
// engine draws through its primitives and a test through a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>


namespace qor {

// Error numbers of a QR Code request.
constexpr std::uint8_t kQrTooLong = 21;        // more bits than version 40 holds at the level
constexpr std::uint8_t kQrNoMemory = 43;
constexpr std::uint8_t kQrNotInMode = 64;      // the data do not fit the input mode asked for, or there are none
constexpr std::uint8_t kQrKanji = 65;          // input mode 4 is not offered

// Levels 1 L, 2 M, 3 Q, 4 H; input modes 0 automatic, 1 numeric,
// 2 alphanumeric, 3 byte, 4 Kanji.
constexpr std::uint8_t kQrNumeric = 1;
constexpr std::uint8_t kQrAlphanumeric = 2;
constexpr std::uint8_t kQrByte = 3;
constexpr std::uint8_t kQrKanjiMode = 4;

constexpr std::uint32_t kQrMaxSize = 177;
constexpr std::size_t kQrMaxCodewords = 3706;

struct QrSymbol;

void qr_set_module(QrSymbol& symbol, std::uint32_t row, std::uint32_t column);
bool qr_get_module(const QrSymbol& symbol, std::uint32_t row, std::uint32_t column);

// The matrix while it is built: size x size bytes, row by row; below 16 a
// data module, 16 and above a function module; bit 0 dark.
constexpr std::uint8_t kQrFunction = 16;
constexpr std::uint8_t kQrTiming = 32;

// --- Characters.
// Position in the alphanumeric set "0-9A-Z $%*+-./:" (0 when absent).
std::uint32_t qr_char_index(std::string_view set, char c);
bool qr_is_digit_char(std::uint8_t c);
bool qr_is_alnum_char(std::uint8_t c);
bool qr_is_digit_string(std::span<const std::uint8_t> data);  // an empty text passes
bool qr_is_alnum_string(std::span<const std::uint8_t> data);

// Checks the input mode asked for (0 to 4) and settles it: 0 becomes the
// narrowest mode that takes every byte. Returns 0, 64 or 65.
std::uint8_t QrChooseInputMode(std::span<const std::uint8_t> data, std::uint32_t requested, std::uint8_t& mode);

// --- Bit stream.
// Data bits estimated with the character-count fields of the largest versions.
std::uint64_t qr_calc_bit_length(std::uint8_t mode, std::uint64_t length);
// The smallest version whose data codewords hold the estimate; 0 when none does.
std::uint32_t QrChooseVersion(std::uint64_t estimate, std::uint8_t level);
// Data codewords of a version at a level (1 to 4).
std::uint32_t QrDataCodewords(std::uint32_t version, std::uint8_t level);

// A text of '0' and '1' characters.
struct QrBitText {
    static constexpr std::size_t kCapacity = kQrMaxCodewords * 8 + 32;
    char bits[kCapacity] = {};
    std::size_t length = 0;
};

// A matrix's lines of modules as bits (bit j of a line is module j), for the
// choice of the mask: each mask is scored a line at a time, not a module.
struct QrLine {
    std::uint64_t w[3];  // modules 0 to 63, 64 to 127, 128 to 191
};
static_assert(kQrMaxSize <= 3 * 64);
struct QrMaskLines {
    QrLine rowDark[kQrMaxSize];      // the dark modules of each row
    QrLine rowMaskable[kQrMaxSize];  // its modules that a mask changes
    QrLine columnDark[kQrMaxSize];
    QrLine columnMaskable[kQrMaxSize];
};

// Everything one encoding works on. One area serves every symbol encoded
// into the same QrSymbol: each stage writes the part it reads, so nothing is
// cleared between symbols.
struct QrWork {
    std::uint8_t matrix[kQrMaxSize * kQrMaxSize] = {};
    QrMaskLines lines = {};
    std::uint8_t data[kQrMaxCodewords] = {};
    std::uint8_t final[kQrMaxCodewords] = {};
    QrBitText bits;
};

// One encoded symbol: its modules row by row, 1 dark.
struct QrSymbol {
    std::uint8_t level = 2;
    std::uint8_t version = 0;
    std::uint8_t inputMode = 0;
    std::uint8_t mask = 0;   // the mask pattern chosen
    std::uint32_t size = 0;  // modules a side; 0 until encoded
    std::uint8_t bitmap[kQrMaxSize * kQrMaxSize] = {};
    // The area its encoding works in, kept for the next encoding.
    QrWork work;
};

// Appends the bits of value from the mask bit down to bit 0; false when full.
bool qr_append_bits(QrBitText& text, std::uint32_t value, std::uint32_t topBitMask);
// Mode indicator, count, data, terminator, then pad codewords up to the
// version's data capacity: dataCount codewords into `codewords`.
int qr_build_bit_stream(std::uint8_t* codewords, std::uint32_t version, std::uint32_t dataCount, std::uint8_t mode,
                        std::span<const std::uint8_t> data, QrBitText& scratch);

// --- Reed-Solomon over GF(256).
struct QrRsState {
    std::uint32_t polynomial = 0;
    std::uint32_t degree = 8;   // field degree m
    std::uint32_t fieldSize = 255;
    std::uint32_t generatorDegree = 0;
    std::uint8_t log[256] = {};
    std::uint8_t antilog[256] = {};
    std::uint8_t generator[256] = {};  // g_0 .. g_(k-1); the leading 1 is implied
};
void qr_init_galois_field(QrRsState& rs, std::uint32_t polynomial);
// A generator of the degree whose roots are alpha^first .. alpha^(first+degree-1).
void qr_init_generator_poly(QrRsState& rs, std::uint32_t degree, std::uint32_t firstRoot);
// The remainder of the count data codewords, highest order first.
void qr_rs_remainder(const QrRsState& rs, std::size_t count, const std::uint8_t* data, std::uint8_t* remainder);
// Splits the data codewords into the version's blocks, appends each block's
// error correction and interleaves them into `final` (the version's total).
int qr_add_error_correction(std::uint8_t* final, const std::uint8_t* data, std::uint32_t version,
                            std::uint32_t dataCount, std::uint32_t blockCount);

// --- Matrix.
void qr_put_finder_pattern(std::uint8_t* matrix, std::uint32_t size, std::uint32_t row, std::uint32_t column);
void qr_put_alignment_pattern(std::uint8_t* matrix, std::uint32_t size, std::uint32_t row, std::uint32_t column);
// Finder patterns with separators, timing, alignment patterns, the dark
// module, and the format and version areas reserved (light).
void qr_put_function_patterns(std::uint8_t* matrix, std::uint32_t size, std::uint32_t version);
int qr_get_bit(const std::uint8_t* codewords, std::size_t bit);
// The codewords' bits in the two-column zigzag from the lower right corner.
void qr_place_data(std::uint8_t* matrix, std::uint32_t size, const std::uint8_t* codewords, std::size_t count);
constexpr bool QrMaskCondition(std::uint32_t mask, std::uint32_t i, std::uint32_t j) {
    switch (mask) {
        case 0: return (i + j) % 2 == 0;
        case 1: return i % 2 == 0;
        case 2: return j % 3 == 0;
        case 3: return (i + j) % 3 == 0;
        case 4: return (i / 2 + j / 3) % 2 == 0;
        case 5: return (i * j) % 2 + (i * j) % 3 == 0;
        case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}
void QrApplyMask(std::uint8_t* matrix, std::uint32_t size, std::uint32_t mask);
// The score of a masked matrix: long runs, finder-like patterns, balance.
std::uint32_t qr_mask_penalty(const std::uint8_t* matrix, std::uint32_t size);
// The score qr_mask_penalty gives the matrix under each of the eight masks
// (the modules below kQrFunction masked), worked out on the lines' bits.
void QrMaskScores(const std::uint8_t* matrix, std::uint32_t size, QrMaskLines& lines, std::uint32_t scores[8]);
// The mask of the lowest score (the lowest number on a tie).
std::uint32_t qr_select_mask(const std::uint8_t* matrix, std::uint32_t size, QrMaskLines& lines);
void qr_put_format_info(std::uint8_t* matrix, std::uint32_t size, std::uint8_t level, std::uint32_t mask);
void qr_put_version_info(std::uint8_t* matrix, std::uint32_t size, std::uint32_t version);

// Encodes the data in the symbol's input mode and level: fills the
// version, the size and the bitmap. Returns 0, 21 or 43.
std::uint8_t qr_encode(QrSymbol& symbol, std::span<const std::uint8_t> data);
// The whole encoding of a request: input mode, then qr_encode. Levels other
// than 1 to 4 are read as 2. Returns 0 or the error number.
std::uint8_t QrEncodeData(std::span<const std::uint8_t> data, std::uint32_t level, std::uint32_t inputMode,
                          QrSymbol& symbol);

// The side of a module in millimetres for a module size in 600-dpi dots.
inline float QrModuleMillimetres(std::uint32_t moduleDots) {
    return static_cast<float>(moduleDots) * 1.2f / 28.346455f;
}

// Draws every dark module as a square. The symbol stands on the current
// point, its lower left corner there, without a quiet zone; inverse draws
// it as light modules on a dark square 4 modules larger on every side. The
// current point is where it was. A drawer offers, besides the primitives of
// pdf417.h, SetWhiteFill(value): later bars are white while it is not 0.
// PostScript fills in the current grey, so the white modules of the
// inverse form are drawn with grey 1 there.
template <class Drawer>
void QrDrawSymbol(const QrSymbol& symbol, std::uint32_t moduleDots, bool inverse, Drawer& d) {
    if (symbol.size == 0) return;
    const float m = QrModuleMillimetres(moduleDots);
    const float side = static_cast<float>(symbol.size) * m;
    d.SetWhiteFill(0);
    d.PushCursor();
    d.MoveRelY(-side);
    if (inverse) {
        const float square = static_cast<float>(symbol.size + 8) * m;
        d.DrawLineFunction(square, square);
        d.MoveRelX(4 * m);
        d.MoveRelY(4 * m);
        d.SetWhiteFill(1);
        d.PostScriptText("1 setgray\r\n");
    }
    for (std::uint32_t row = 0; row < symbol.size; ++row) {
        for (std::uint32_t column = 0; column < symbol.size; ++column) {
            if (qr_get_module(symbol, row, column)) d.DrawLineFunction(m, m);
            d.MoveRelX(m);
        }
        d.MoveRelX(-side);
        d.MoveRelY(m);
    }
    d.PopCursor();
    if (inverse) d.PostScriptText("0 setgray\r\n");
    d.SetWhiteFill(0);
}


// A whole request: encodes into the symbol (the requests' kept one: its
// modules are written as far as its size reaches) and draws. Returns 0 or
// the error number; nothing is drawn after an error.
template <class Drawer>
std::uint8_t QrPrint(QrSymbol& symbol, std::span<const std::uint8_t> data, std::uint32_t level,
                     std::uint32_t inputMode, std::uint32_t moduleDots, bool inverse, Drawer& d) {
    std::uint8_t mode = 0;
    if (const std::uint8_t refused = QrChooseInputMode(data, inputMode, mode); refused != 0) return refused;
    const std::uint8_t error = QrEncodeData(data, level, inputMode, symbol);
    if (error == 0) QrDrawSymbol(symbol, moduleDots, inverse, d);
    return error;
}

}  // namespace qor
