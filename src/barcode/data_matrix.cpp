// Data Matrix ECC 200 symbols: size, padding, Reed-Solomon, the placement
// of the codewords and the finder patterns, and the steps of the drawing.
#include "barcode/data_matrix.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qor {

namespace {

// GF(256) with the field polynomial 301 (x^8 + x^5 + x^3 + x^2 + 1).
// product[i] is alpha^(i mod 255) for the sum of two logarithms (i < 510),
// and 0 from kZeroLog on: a factor of zero has the logarithm kZeroLog, so a
// product is one look-up with no test, whichever factor is zero.
constexpr int kZeroLog = 510;
// Logarithms and powers to the base alpha = 2. Zero has no logarithm and log[0] just keeps its
// initial 0, so a reader of log must test for zero first or put kZeroLog in its place. The last
// index of product, 1020, is the sum for two zero factors.
struct Gf256 {
    std::array<std::uint8_t, 256> log{};
    std::array<std::uint8_t, 255> antilog{};
    std::array<std::uint8_t, 2 * kZeroLog + 1> product{};
};

constexpr Gf256 MakeGf256() {
    Gf256 gf{};
    int value = 1;
    for (int i = 0; i < 255; ++i) {
        gf.antilog[i] = static_cast<std::uint8_t>(value);
        gf.log[value] = static_cast<std::uint8_t>(i);
        value <<= 1;
        // Doubling multiplies by alpha, and a carry out of bit 7 is reduced by the field
        // polynomial: 128 doubles to 256, and 256 xor 301 gives 45, which becomes antilog[8].
        if (value & 0x100) value ^= 301;
    }
    // Two real logarithms add up to 508 at most, so they stay inside this filled part; the entries
    // from 510 on keep the 0 of the initialisation.
    for (int i = 0; i < kZeroLog; ++i) gf.product[i] = gf.antilog[i % 255];
    return gf;
}

constexpr Gf256 kGf256 = MakeGf256();

bool IsRectangular(const DmSymbolAttributes& size) { return size.symbolRows != size.symbolCols; }

}  // namespace

// The result lies between 1 and 254, so a randomised pad is neither 0 nor 255. The pad 129 at
// position 5: 745 mod 253 is 239, the pseudo-random number 240, the sum 369, and the result 115.
std::uint8_t DM_random253(std::uint8_t value, std::size_t position) {
    const int pseudo = static_cast<int>((149 * position) % 253) + 1;
    const int v = value + pseudo;
    return static_cast<std::uint8_t>(v <= 254 ? v : v - 254);
}

// This is an addition modulo 256, so different values at one position stay different and a decoder
// can subtract the same number again. The value 200 at position 1 gives 200 + 150 = 350, less 256
// is 94.
std::uint8_t DM_random255(std::uint8_t value, std::size_t position) {
    const int pseudo = static_cast<int>((149 * position) % 255) + 1;
    const int v = value + pseudo;
    return static_cast<std::uint8_t>(v <= 255 ? v : v - 256);
}

std::uint8_t DM_reedmult(std::uint8_t a, std::uint8_t b) {
    // The test is needed because log[0] is 0, the logarithm of 1; without it a zero factor would
    // act as a one.
    if (a == 0 || b == 0) return 0;
    return kGf256.product[kGf256.log[a] + kGf256.log[b]];
}

// Divides the data polynomial, shifted up by eccCount places, by the generator in a shift
// register; the remainder left in the register is the error correction, highest power first.
void DM_calcRS(std::vector<std::uint8_t>& block, std::size_t dataCount, std::size_t eccCount) {
    // Generator with the roots alpha^1 .. alpha^eccCount; gen[k] is the
    // coefficient of x^k, the leading one implied.
    std::vector<std::uint8_t> gen(eccCount + 1, 0);
    gen[0] = 1;
    for (std::size_t i = 1; i <= eccCount; ++i) {
        const std::uint8_t root = kGf256.antilog[i % 255];
        // Multiplies the generator by (x + root) in place. k runs downward so that gen[k - 1]
        // still holds its value from before this root. With two roots, 2 and 4, the result is x^2
        // + 6x + 8, that is gen = 8, 6, 1.
        for (std::size_t k = i; k > 0; --k) gen[k] = static_cast<std::uint8_t>(gen[k - 1] ^ DM_reedmult(gen[k], root));
        gen[0] = DM_reedmult(gen[0], root);
    }
    // Without this return the code below would index an empty register.
    if (eccCount == 0) {
        block.resize(dataCount);
        return;
    }
    // The coefficients as logarithms in the order the register takes them:
    // a product at each step of the register is then one look-up.
    auto logOf = [](std::uint8_t v) { return v == 0 ? kZeroLog : static_cast<int>(kGf256.log[v]); };
    std::vector<int> genLog(eccCount);
    // genLog[0] belongs to x^(eccCount - 1), the same power as reg[0], so both run through the
    // register with one index.
    for (std::size_t k = 0; k < eccCount; ++k) genLog[k] = logOf(gen[eccCount - 1 - k]);
    std::vector<std::uint8_t> reg(eccCount, 0);
    for (std::size_t d = 0; d < dataCount && d < block.size(); ++d) {
        // When the codeword equals reg[0] the feedback is kZeroLog, every product of this step is
        // 0 and the register just shifts.
        const int feedback = logOf(block[d] ^ reg[0]);
        for (std::size_t k = 0; k + 1 < eccCount; ++k)
            reg[k] = reg[k + 1] ^ kGf256.product[feedback + genLog[k]];
        // The last cell has no right neighbour to shift in, so it takes the product alone.
        reg[eccCount - 1] = kGf256.product[feedback + genLog[eccCount - 1]];
    }
    // Cuts off anything after the data, so that the correction codewords start exactly at index
    // dataCount, where DM_finishCodewords reads them.
    block.resize(dataCount);
    block.insert(block.end(), reg.begin(), reg.end());
}

namespace {

// The placement of ISO/IEC 16022, annex F.
class Placement {
public:
    Placement(int rows, int cols) : rows_(rows), cols_(cols), m_(static_cast<std::size_t>(rows) * cols, 0) {}

    // Walks the matrix in diagonal sweeps, up to the right and then down to the left, and gives
    // each free anchor the next codeword. The corner shapes are tried before each pair of sweeps;
    // what they fill, the At tests then pass over. chr advances only when a codeword is placed, so
    // the numbers have no gaps.
    DmMapping Run() {
        int chr = 1, row = 4, col = 0;
        do {
            if (row == rows_ && col == 0) DM_corner1(chr++);
            // A column count with cols % 8 == 4 is a multiple of 4, so this shape and the next one
            // exclude each other.
            if (row == rows_ - 2 && col == 0 && cols_ % 4) DM_corner2(chr++);
            if (row == rows_ - 2 && col == 0 && cols_ % 8 == 4) DM_corner3(chr++);
            if (row == rows_ + 4 && col == 2 && !(cols_ % 8)) DM_corner4(chr++);
            do {
                if (row < rows_ && col >= 0 && !At(row, col)) DM_utah(row, col, chr++);
                row -= 2;
                col += 2;
            } while (row >= 0 && col < cols_);
            row += 1;
            col += 3;
            do {
                if (row >= 0 && col < cols_ && !At(row, col)) DM_utah(row, col, chr++);
                row += 2;
                col -= 2;
            } while (row < rows_ && col >= 0);
            row += 3;
            col += 1;
        } while (row < rows_ || col < cols_);
        // The lower right corner left unfilled gets its fixed pattern.
        if (!At(rows_ - 1, cols_ - 1)) {
            // Some sizes leave a 2 by 2 corner over: a 10 by 10 mapping has 100 modules, and 12
            // codewords fill 96. The two modules on the diagonal become dark, the other two keep 0
            // and stay light.
            At(rows_ - 1, cols_ - 1) = 1;
            At(rows_ - 2, cols_ - 2) = 1;
        }
        // The modules are moved out, so a Placement can run only once.
        return {rows_, cols_, std::move(m_)};
    }

private:
    int& At(int row, int col) { return m_[static_cast<std::size_t>(row) * cols_ + col]; }

    // A module off the top or the left edge comes back in at the opposite edge, shifted by an
    // amount that depends on the size. With 10 rows, row -2 becomes 8 and the column moves by 4 -
    // (14 % 8) = -2. The row is handled first, since its shift can itself make the column
    // negative.
    void DM_module(int row, int col, int chr, int bit) {
        if (row < 0) {
            row += rows_;
            col += 4 - ((rows_ + 4) % 8);
        }
        if (col < 0) {
            col += cols_;
            row += 4 - ((cols_ + 4) % 8);
        }
        At(row, col) = 10 * chr + bit;
    }
    // The usual shape of a codeword: rows of two, three and three modules, with the anchor (row,
    // col) at the lower right holding bit 8, the least significant.
    void DM_utah(int row, int col, int chr) {
        DM_module(row - 2, col - 2, chr, 1);
        DM_module(row - 2, col - 1, chr, 2);
        DM_module(row - 1, col - 2, chr, 3);
        DM_module(row - 1, col - 1, chr, 4);
        DM_module(row - 1, col, chr, 5);
        DM_module(row, col - 2, chr, 6);
        DM_module(row, col - 1, chr, 7);
        DM_module(row, col, chr, 8);
    }
    // The corner shapes split one codeword between distant corners of the matrix. Their
    // coordinates are all inside it, so DM_module does not wrap them.
    void DM_corner1(int chr) {
        DM_module(rows_ - 1, 0, chr, 1);
        DM_module(rows_ - 1, 1, chr, 2);
        DM_module(rows_ - 1, 2, chr, 3);
        DM_module(0, cols_ - 2, chr, 4);
        DM_module(0, cols_ - 1, chr, 5);
        DM_module(1, cols_ - 1, chr, 6);
        DM_module(2, cols_ - 1, chr, 7);
        DM_module(3, cols_ - 1, chr, 8);
    }
    void DM_corner2(int chr) {
        DM_module(rows_ - 3, 0, chr, 1);
        DM_module(rows_ - 2, 0, chr, 2);
        DM_module(rows_ - 1, 0, chr, 3);
        DM_module(0, cols_ - 4, chr, 4);
        DM_module(0, cols_ - 3, chr, 5);
        DM_module(0, cols_ - 2, chr, 6);
        DM_module(0, cols_ - 1, chr, 7);
        DM_module(1, cols_ - 1, chr, 8);
    }
    void DM_corner3(int chr) {
        DM_module(rows_ - 3, 0, chr, 1);
        DM_module(rows_ - 2, 0, chr, 2);
        DM_module(rows_ - 1, 0, chr, 3);
        DM_module(0, cols_ - 2, chr, 4);
        DM_module(0, cols_ - 1, chr, 5);
        DM_module(1, cols_ - 1, chr, 6);
        DM_module(2, cols_ - 1, chr, 7);
        DM_module(3, cols_ - 1, chr, 8);
    }
    void DM_corner4(int chr) {
        DM_module(rows_ - 1, 0, chr, 1);
        DM_module(rows_ - 1, cols_ - 1, chr, 2);
        DM_module(0, cols_ - 3, chr, 3);
        DM_module(0, cols_ - 2, chr, 4);
        DM_module(0, cols_ - 1, chr, 5);
        DM_module(1, cols_ - 3, chr, 6);
        DM_module(1, cols_ - 2, chr, 7);
        DM_module(1, cols_ - 1, chr, 8);
    }

    int rows_;
    int cols_;
    // A 0 means both not yet placed and light. At tests it as a free module during the run, and
    // DM_createBitmap later draws it light.
    std::vector<int> m_;
};

// Regions side by side for the sizes with two, else a square grid.
int RegionColumns(const DmSymbolAttributes& size) {
    if (size.regions == 2) return 2;
    return static_cast<int>(std::lround(std::sqrt(static_cast<double>(size.regions))));
}

}  // namespace

// The arguments come columns first, while Placement takes rows first.
DmMapping DM_Placer(int cols, int rows) { return Placement(rows, cols).Run(); }

// Writes the frame of each region and leaves its inside untouched. The order of the tests settles
// the corners: the solid left and bottom edges win, and the top right module follows the top
// track, which makes it light because the width is even.
void DM_drawBorders(DmModuleMatrix& matrix, const DmSymbolAttributes& size) {
    const int across = RegionColumns(size);
    const int down = size.regions / across;
    const int h = size.regionRows + 2;
    const int w = size.regionCols + 2;
    for (int ry = 0; ry < down; ++ry)
        for (int rx = 0; rx < across; ++rx)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    bool dark = false;
                    if (x == 0 || y == h - 1)
                        dark = true;  // the solid finder edges
                    else if (y == 0)
                        dark = x % 2 == 0;  // the clock track along the top
                    else if (x == w - 1)
                        dark = y % 2 == 1;  // and down the right side
                    else
                        continue;
                    matrix.modules[static_cast<std::size_t>(ry * h + y) * matrix.cols + rx * w + x] = dark ? 1 : 0;
                }
}

DmModuleMatrix DM_createBitmap(std::span<const std::uint8_t> codewords, const DmSymbolAttributes& size) {
    DmModuleMatrix matrix;
    matrix.rows = size.symbolRows;
    matrix.cols = size.symbolCols;
    matrix.modules.assign(static_cast<std::size_t>(matrix.rows) * matrix.cols, 0);
    DM_drawBorders(matrix, size);
    const DmMapping mapping = DM_Placer(size.matrixCols, size.matrixRows);
    for (int r = 0; r < mapping.rows; ++r)
        for (int c = 0; c < mapping.cols; ++c) {
            const int v = mapping.modules[static_cast<std::size_t>(r) * mapping.cols + c];
            bool dark = false;
            if (v == 1) {
                dark = true;
            } else if (v >= 10) {
                // Undoes 10 * chr + bit: 25 is the second codeword, index 1, and its bit 5,
                // reached by a shift of 3. A codeword index past the end of the list stays light.
                const std::size_t chr = static_cast<std::size_t>(v / 10 - 1);
                const int bit = v % 10;
                dark = chr < codewords.size() && ((codewords[chr] >> (8 - bit)) & 1);
            }
            // Skips the borders between the regions. With regions of 14 rows, mapping row 13 lands
            // on symbol row 14, and row 14 on 16 + 1 + 0 = 17, past the two border rows 15 and 16.
            const int y = (r / size.regionRows) * (size.regionRows + 2) + 1 + r % size.regionRows;
            const int x = (c / size.regionCols) * (size.regionCols + 2) + 1 + c % size.regionCols;
            matrix.modules[static_cast<std::size_t>(y) * matrix.cols + x] = dark ? 1 : 0;
        }
    return matrix;
}

// Takes the first row of the table that fits, which is the smallest capacity because the table is
// in that order. It may shorten or change the end of encoding.codewords, so the codewords must be
// finished after this call and with the row it returns.
int DM_chooseSize(DmEncoding& encoding, int sizeOption) {
    std::vector<std::uint8_t>& cw = encoding.codewords;
    const std::size_t n = cw.size();
    const bool endedInC40 = encoding.finalMode == DmMode::C40 || encoding.finalMode == DmMode::Text;
    // Options 11 to 39 name the row to start from, as a minimum and not a fixed size: 15 starts at
    // row 5, the 16 by 16 symbol, and goes on to larger ones when the data do not fit.
    const int first = sizeOption > 10 && sizeOption < 40 ? sizeOption - 10 : 0;
    for (int row = first; row < static_cast<int>(DM_configuration.size()); ++row) {
        const DmSymbolAttributes& size = DM_configuration[row];
        // Square sizes only: a rectangular size is passed over here, so that
        // the ending fitted below is fitted to the size really used.
        if (sizeOption == 1 && IsRectangular(size)) continue;
        const std::size_t capacity = size.dataCodewords;
        if (endedInC40 && n >= 2 && capacity == n - 1) {
            // A full symbol ends the C40 run by itself: one final ASCII
            // codeword needs no unlatch before it, and a final unlatch none.
            if (encoding.unfinished == 1 && encoding.asciiTail == 1 && cw[n - 2] == kDmUnlatch) {
                // Removes the unlatch and keeps the ASCII codeword after it: 13 codewords become
                // 12 and fill the 16 by 16 symbol.
                cw.erase(cw.end() - 2);
                return row;
            }
            if (encoding.unfinished == 0 && cw.back() == kDmUnlatch) {
                cw.pop_back();
                return row;
            }
        }
        if (capacity >= n) {
            // The unlatch would be the last codeword of a full symbol, where none is needed, so a
            // pad takes its place and the length stays the same.
            if (endedInC40 && encoding.unfinished == 0 && capacity == n && cw.back() == kDmUnlatch) cw.back() = kDmPad;
            return row;
        }
    }
    return -1;
}

// Expects no more codewords than the size holds, as DM_chooseSize ensures. The data keep their
// order in the result; the split into blocks serves the calculation and the order of the
// correction codewords.
std::vector<std::uint8_t> DM_finishCodewords(std::vector<std::uint8_t> data, const DmSymbolAttributes& size) {
    const std::size_t capacity = size.dataCodewords;
    if (data.size() < capacity) {
        // The first pad is written plain, as it marks the end of the data; those after it are
        // randomised by their position counted from 1, hence size() + 1 before the push.
        data.push_back(kDmPad);
        while (data.size() < capacity) data.push_back(DM_random253(kDmPad, data.size() + 1));
    }
    const std::size_t blocks = size.blocks;
    std::vector<std::uint8_t> out(data.begin(), data.end());
    out.resize(capacity + static_cast<std::size_t>(size.eccCodewords), 0);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::vector<std::uint8_t> block;
        for (std::size_t k = b; k < capacity; k += blocks) block.push_back(data[k]);
        // Counted rather than taken from the table, because blocks can differ in length: 1558
        // codewords in 10 blocks give eight blocks of 156 and two of 155.
        const std::size_t dataCount = block.size();
        DM_calcRS(block, dataCount, size.eccPerBlock);
        // Interleaves the correction like the data. With 204 data codewords in 2 blocks, block 1
        // writes to 205, 207 and so on.
        for (std::size_t j = 0; j < size.eccPerBlock; ++j) out[capacity + j * blocks + b] = block[dataCount + j];
    }
    return out;
}

DmSymbol DM_buildSymbol(std::string_view data, bool tilde, int sizeOption) {
    DmSymbol symbol;
    try {
        // Both length limits apply to the data as given, before the tilde escapes are rewritten.
        if (data.size() > kDmMaxLength) {
            symbol.errorCode = kDmErrorTooLong;
            return symbol;
        }
        // Read as unsigned bytes, since char may be signed and the test for 128 and above would
        // then fail.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        const std::span<const std::uint8_t> source(bytes, data.size());
        if (data.size() > kDmMaxBinaryLength && std::any_of(source.begin(), source.end(), [](std::uint8_t c) { return c >= 128; })) {
            symbol.errorCode = kDmErrorTooLongBinary;
            return symbol;
        }
        DmSpecialTable table;
        std::vector<std::uint8_t> text;
        if (tilde) {
            text = DM_applyTilde(source, table);
        } else {
            text.assign(source.begin(), source.end());
            // Without escapes no byte is special, but the encoder still gets one unmarked entry
            // for each byte.
            table.resize(text.size());
        }
        if (text.empty()) return symbol;
        DmEncoding encoding = DM_encodeAuto(text, table);
        const int row = DM_chooseSize(encoding, sizeOption);
        if (row < 0) {
            symbol.errorCode = kDmErrorTooLarge;
            return symbol;
        }
        const DmSymbolAttributes& size = DM_configuration[row];
        const std::vector<std::uint8_t> all = DM_finishCodewords(std::move(encoding.codewords), size);
        symbol.sizeRow = row;
        symbol.matrix = DM_createBitmap(all, size);
    } catch (const std::bad_alloc&) {
        // Throws away what was already set, such as sizeRow, so that an error comes with no
        // symbol.
        symbol = {};
        symbol.errorCode = kDmErrorMemory;
    }
    return symbol;
}

std::vector<DmDrawStep> DM_drawSteps(const DmModuleMatrix& matrix, int moduleDots) {
    // Ten dots of 1/600 inch are 12 decipoints of 1/720 inch, the default; divided by the
    // decipoints in a millimetre, that is about 0.423 mm.
    const float decipoints = moduleDots <= 0 ? 12.0f : static_cast<float>(moduleDots) * 720.0f / 600.0f;
    const float m = decipoints / 28.346455f;
    std::vector<DmDrawStep> steps;
    // The current point in modules: x to the right, y upward from the start.
    int curX = 0, curY = 0;
    // A row's dark columns listed without a branch on each module: dark and
    // light follow no pattern the processor could learn.
    std::vector<int> dark(static_cast<std::size_t>(std::max(matrix.cols, 0)));
    // At most a move and a square a dark module, a move a row and two at the end.
    std::size_t darkModules = 0;
    for (const std::uint8_t module : matrix.modules) darkModules += module != 0 ? 1 : 0;
    steps.reserve(2 * darkModules + static_cast<std::size_t>(std::max(matrix.rows, 0)) + 2);
    for (int row = 0; row < matrix.rows; ++row) {
        const int y = matrix.rows - row;  // the top edge of the row
        std::size_t n = 0;
        for (int col = 0; col < matrix.cols; ++col) {
            // The column is written each time but kept only when n advances; a light module's
            // entry is overwritten by the next. For dark, light, dark the list ends as 0, 2. n is
            // at most col here, so the write stays inside the list.
            dark[n] = col;
            n += matrix.At(row, col) != 0 ? 1 : 0;
        }
        for (std::size_t k = 0; k < n; ++k) {
            const int col = dark[k];
            // Moves are made only when a dark module needs them, so light rows cost no step and
            // their height goes into the next move. The first move of a 10 by 10 symbol is -10
            // modules, upward.
            if (y != curY) {
                steps.push_back({DmDrawStep::MoveY, static_cast<float>(curY - y) * m, curY - y});
                curY = y;
            }
            if (col != curX) {
                steps.push_back({DmDrawStep::MoveX, static_cast<float>(col - curX) * m, col - curX});
                curX = col;
            }
            steps.push_back({DmDrawStep::Square, m, 1});
        }
    }
    // A square leaves the point at its top left corner, so after the bottom row the point is still
    // one module up; these two moves bring it to the lower right corner.
    if (curY != 0) steps.push_back({DmDrawStep::MoveY, static_cast<float>(curY) * m, curY});
    if (curX != matrix.cols) steps.push_back({DmDrawStep::MoveX, static_cast<float>(matrix.cols - curX) * m, matrix.cols - curX});
    return steps;
}

}  // namespace qor
