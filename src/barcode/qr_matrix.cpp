// QR Code matrix: function patterns, data placement, masks with this
// program's penalty score, format and version information.
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "barcode/qr_code.h"
#include "barcode/qr_tables.h"

namespace qor {

namespace {

constexpr std::uint8_t kLight = kQrFunction;
constexpr std::uint8_t kDark = kQrFunction | 1;

void Put(std::uint8_t* matrix, std::uint32_t size, std::uint32_t row, std::uint32_t column, std::uint8_t value) {
    if (row < size && column < size) matrix[row * size + column] = value;
}

// The two places of format bit i (0 the lowest): beside the upper left
// finder, and split between the other two.
void FormatPlaces(std::uint32_t size, std::uint32_t i, std::uint32_t place[2][2]) {
    if (i <= 5) { place[0][0] = i; place[0][1] = 8; }
    else if (i == 6) { place[0][0] = 7; place[0][1] = 8; }
    else if (i == 7) { place[0][0] = 8; place[0][1] = 8; }
    else if (i == 8) { place[0][0] = 8; place[0][1] = 7; }
    else { place[0][0] = 8; place[0][1] = 14 - i; }
    if (i <= 7) { place[1][0] = 8; place[1][1] = size - 1 - i; }
    else { place[1][0] = size - 15 + i; place[1][1] = 8; }
}

}  // namespace

void qr_put_finder_pattern(std::uint8_t* matrix, std::uint32_t size, std::uint32_t row, std::uint32_t column) {
    // 7 x 7 finder with its light separator around it (clipped at the edges).
    for (int dr = -1; dr <= 7; ++dr) {
        for (int dc = -1; dc <= 7; ++dc) {
            const int r = static_cast<int>(row) + dr, c = static_cast<int>(column) + dc;
            if (r < 0 || c < 0) continue;
            const bool inside = dr >= 0 && dr <= 6 && dc >= 0 && dc <= 6;
            const int ring = std::max(std::abs(dr - 3), std::abs(dc - 3));
            const bool dark = inside && ring != 2;
            Put(matrix, size, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), dark ? kDark : kLight);
        }
    }
}

void qr_put_alignment_pattern(std::uint8_t* matrix, std::uint32_t size, std::uint32_t row, std::uint32_t column) {
    for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc)
            Put(matrix, size, row + dr, column + dc, std::max(std::abs(dr), std::abs(dc)) == 1 ? kLight : kDark);
}

void qr_put_function_patterns(std::uint8_t* matrix, std::uint32_t size, std::uint32_t version) {
    std::memset(matrix, 0, static_cast<std::size_t>(size) * size);
    qr_put_finder_pattern(matrix, size, 0, 0);
    qr_put_finder_pattern(matrix, size, 0, size - 7);
    qr_put_finder_pattern(matrix, size, size - 7, 0);
    for (std::uint32_t i = 8; i + 8 < size; ++i) {
        const std::uint8_t value = static_cast<std::uint8_t>(kQrTiming | (i % 2 == 0 ? 1 : 0));
        Put(matrix, size, 6, i, value);
        Put(matrix, size, i, 6, value);
    }
    const std::uint8_t* centres = kQrAlignment[version];
    for (std::size_t a = 0; a < 8 && centres[a] != 0; ++a) {
        for (std::size_t b = 0; b < 8 && centres[b] != 0; ++b) {
            const std::uint32_t r = centres[a], c = centres[b];
            // None where the centre lies on a finder or its separator.
            if ((r < 9 && c < 9) || (r < 9 && c + 9 > size) || (r + 9 > size && c < 9)) continue;
            qr_put_alignment_pattern(matrix, size, r, c);
        }
    }
    for (std::uint32_t i = 0; i < 15; ++i) {
        std::uint32_t place[2][2];
        FormatPlaces(size, i, place);
        Put(matrix, size, place[0][0], place[0][1], kLight);
        Put(matrix, size, place[1][0], place[1][1], kLight);
    }
    Put(matrix, size, size - 8, 8, kDark);  // the module that is always dark
    if (version >= 7) {
        for (std::uint32_t i = 0; i < 18; ++i) {
            Put(matrix, size, i / 3, size - 11 + i % 3, kLight);
            Put(matrix, size, size - 11 + i % 3, i / 3, kLight);
        }
    }
}

int qr_get_bit(const std::uint8_t* codewords, std::size_t bit) { return (codewords[bit / 8] >> (7 - bit % 8)) & 1; }

void qr_place_data(std::uint8_t* matrix, std::uint32_t size, const std::uint8_t* codewords, std::size_t count) {
    std::size_t bit = 0;
    const std::size_t bits = count * 8;
    for (int right = static_cast<int>(size) - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;  // the vertical timing column
        const bool upward = ((right + 1) & 2) == 0;
        for (std::uint32_t step = 0; step < size; ++step) {
            const std::uint32_t row = upward ? size - 1 - step : step;
            for (int j = 0; j < 2; ++j) {
                const std::uint32_t column = static_cast<std::uint32_t>(right - j);
                std::uint8_t& module = matrix[row * size + column];
                if (module >= kQrFunction) continue;
                module = bit < bits ? static_cast<std::uint8_t>(qr_get_bit(codewords, bit)) : 0;
                ++bit;
            }
        }
    }
}

namespace {

// Each mask repeats every 12 rows and columns (its terms are i and j modulo 2
// and 3, i / 2 modulo 2 and j / 3 modulo 2): its conditions on a 12 x 12 tile.
using MaskTile = std::array<std::array<std::array<std::uint8_t, 12>, 12>, 8>;
constexpr MaskTile MakeMaskTile() {
    MaskTile tile{};
    for (std::uint32_t mask = 0; mask < 8; ++mask)
        for (std::uint32_t i = 0; i < 12; ++i)
            for (std::uint32_t j = 0; j < 12; ++j) tile[mask][i][j] = QrMaskCondition(mask, i, j) ? 1 : 0;
    return tile;
}
constexpr MaskTile kMaskTile = MakeMaskTile();

// The score of the runs and finder-like windows of one line of modules (1
// dark), as qr_mask_penalty counts them.
std::uint32_t LinePenalty(const std::uint8_t* line, std::uint32_t size) {
    std::uint32_t score = 0;
    std::uint32_t counter = 0;
    std::uint8_t colour = line[0];
    for (std::uint32_t k = 0; k < size; ++k) {
        if (line[k] == colour) {
            ++counter;
        } else {
            if (counter > 5) score += counter + 3;
            counter = 0;
            colour = line[k];
        }
    }
    if (counter > 5) score += counter + 3;
    // Dark, light, dark, dark, dark, light, dark at k .. k + 6, for every k
    // with k + 8 <= size.
    if (size >= 8) {
        std::uint32_t window = 0;
        for (std::uint32_t k = 0; k < 6; ++k) window = window << 1 | line[k];
        for (std::uint32_t k = 0; k + 8 <= size; ++k) {
            window = (window << 1 | line[k + 6]) & 0x7F;
            if (window == 0x5D) score += 40;
        }
    }
    return score;
}

// The score of a matrix given as its dark modules (1 dark) row by row;
// `columns` receives them column by column.
std::uint32_t DarkPenalty(const std::uint8_t* dark, std::uint32_t size, std::uint8_t* columns) {
    std::uint32_t score = 0;
    std::uint32_t darkCount = 0;
    for (std::uint32_t r = 0; r < size; ++r)
        for (std::uint32_t c = 0; c < size; ++c) columns[c * size + r] = dark[r * size + c];
    for (std::uint32_t line = 0; line < size; ++line) score += LinePenalty(columns + line * size, size);
    for (std::uint32_t line = 0; line < size; ++line) score += LinePenalty(dark + line * size, size);
    for (std::uint32_t k = 0; k < size * size; ++k) darkCount += dark[k];
    const int percent = static_cast<int>(100 * darkCount / (size * size));
    score += 10 * static_cast<std::uint32_t>(std::abs(percent - 50) / 5);
    return score;
}

}  // namespace

void QrApplyMask(std::uint8_t* matrix, std::uint32_t size, std::uint32_t mask) {
    const auto& tile = kMaskTile[mask & 7];
    for (std::uint32_t i = 0; i < size; ++i) {
        const auto& tileRow = tile[i % 12];
        std::uint8_t* row = matrix + static_cast<std::size_t>(i) * size;
        for (std::uint32_t j = 0; j < size; ++j)
            if (row[j] < kQrFunction) row[j] ^= tileRow[j % 12];
    }
}

std::uint32_t qr_mask_penalty(const std::uint8_t* matrix, std::uint32_t size) {
    std::vector<std::uint8_t> dark(static_cast<std::size_t>(size) * size * 2);
    for (std::size_t k = 0; k < static_cast<std::size_t>(size) * size; ++k) dark[k] = matrix[k] & 1;
    return DarkPenalty(dark.data(), size, dark.data() + static_cast<std::size_t>(size) * size);
}

namespace {

// The conditions of each mask as lines of bits: for row i (modulo 12) over
// its columns, and for column j (modulo 12) over its rows.
struct MaskLines {
    QrLine line[8][12];
};
constexpr MaskLines MakeMaskLines(bool columns) {
    MaskLines lines{};
    for (std::uint32_t mask = 0; mask < 8; ++mask)
        for (std::uint32_t fixed = 0; fixed < 12; ++fixed)
            for (std::uint32_t k = 0; k < 3 * 64; ++k) {
                const bool on = columns ? kMaskTile[mask][k % 12][fixed] != 0 : kMaskTile[mask][fixed][k % 12] != 0;
                if (on) lines.line[mask][fixed].w[k / 64] |= std::uint64_t{1} << (k % 64);
            }
    return lines;
}
constexpr MaskLines kRowMasks = MakeMaskLines(false);
constexpr MaskLines kColumnMasks = MakeMaskLines(true);

// The word operations are written out, without loops or checked indexing:
// the fuzz build counts every compare, and a loop over three words cost more
// there than the module-by-module walk they replace.
QrLine And(const QrLine& x, const QrLine& y) { return {{x.w[0] & y.w[0], x.w[1] & y.w[1], x.w[2] & y.w[2]}}; }
QrLine Xor(const QrLine& x, const QrLine& y) { return {{x.w[0] ^ y.w[0], x.w[1] ^ y.w[1], x.w[2] ^ y.w[2]}}; }
QrLine Or(const QrLine& x, const QrLine& y) { return {{x.w[0] | y.w[0], x.w[1] | y.w[1], x.w[2] | y.w[2]}}; }
QrLine AndNot(const QrLine& x, const QrLine& y) { return {{x.w[0] & ~y.w[0], x.w[1] & ~y.w[1], x.w[2] & ~y.w[2]}}; }

// Bit k of the result is bit k + s of the line (0 < s < 64).
QrLine Down(const QrLine& x, unsigned s) {
    return {{x.w[0] >> s | x.w[1] << (64 - s), x.w[1] >> s | x.w[2] << (64 - s), x.w[2] >> s}};
}

// Bit k of the result is bit k - 1 of the line.
QrLine UpOne(const QrLine& x) { return {{x.w[0] << 1, x.w[1] << 1 | x.w[0] >> 63, x.w[2] << 1 | x.w[1] >> 63}}; }

// The first n bits set.
QrLine FirstBits(std::uint32_t n) {
    QrLine out{};
    for (std::uint32_t word = 0; word < 3; ++word) {
        const std::uint32_t from = word * 64;
        if (n >= from + 64) out.w[word] = ~std::uint64_t{0};
        else if (n > from) out.w[word] = (std::uint64_t{1} << (n - from)) - 1;
    }
    return out;
}

std::uint32_t Count(const QrLine& x) {
    return static_cast<std::uint32_t>(std::popcount(x.w[0]) + std::popcount(x.w[1]) + std::popcount(x.w[2]));
}

// The set bits from bit 0 on, up to the first clear one.
std::uint32_t LeadingRun(const QrLine& x) {
    const auto first = static_cast<std::uint32_t>(std::countr_one(x.w[0]));
    if (first < 64) return first;
    const auto second = static_cast<std::uint32_t>(std::countr_one(x.w[1]));
    if (second < 64) return 64 + second;
    return 128 + static_cast<std::uint32_t>(std::countr_one(x.w[2]));
}

// The runs of one colour (its modules the set bits) as LinePenalty counts
// them: a run after a change of colour counts one module less than it holds
// (the change starts the count at nothing), so a run of n there scores
// n + 2 from n = 7 on: its n - 6 windows of seven set bits and 8 for its
// first. The line's first run, counted whole, is the caller's.
std::uint32_t RunScore(const QrLine& x) {
    const QrLine two = And(x, Down(x, 1));       // bits k, k + 1 set
    const QrLine four = And(two, Down(two, 2));  // k to k + 3
    const QrLine seven = And(four, Down(four, 3));
    return Count(seven) + 8 * Count(AndNot(seven, UpOne(seven)));
}

// LinePenalty of a line of `size` modules whose dark ones are the set bits
// (none beyond size); `valid` holds the first size bits, `starts` the first
// size - 7 (where a finder-like window may begin).
std::uint32_t BitLinePenalty(const QrLine& dark, const QrLine& valid, const QrLine& starts) {
    const QrLine light = AndNot(valid, dark);
    std::uint32_t score = RunScore(dark) + RunScore(light);
    // The first run counts all its n modules: n + 3 from n = 6 on, where
    // RunScore gave n + 2 from n = 7 on.
    const std::uint32_t first = LeadingRun((dark.w[0] & 1) != 0 ? dark : light);
    if (first == 6) score += 9;
    else if (first > 6) score += 1;
    // Dark, light, dark, dark, dark, light, dark from bit k on: k and k + 6
    // dark, k + 2 to k + 4 dark, k + 1 and k + 5 light.
    const QrLine ends = And(dark, Down(dark, 6));
    const QrLine three = And(And(dark, Down(dark, 1)), Down(dark, 2));  // k to k + 2 dark
    const QrLine gaps = AndNot(valid, Or(dark, Down(dark, 4)));         // k and k + 4 light
    const QrLine window = And(And(starts, ends), And(Down(three, 2), Down(gaps, 1)));
    return score + 40 * Count(window);
}

}  // namespace

void QrMaskScores(const std::uint8_t* matrix, std::uint32_t size, QrMaskLines& lines, std::uint32_t scores[8]) {
    const std::uint32_t n = size < kQrMaxSize ? size : kQrMaxSize;
    for (std::uint32_t k = 0; k < n; ++k) {
        lines.rowDark[k] = {};
        lines.rowMaskable[k] = {};
        lines.columnDark[k] = {};
        lines.columnMaskable[k] = {};
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* row = matrix + static_cast<std::size_t>(i) * size;
        const std::uint64_t rowBit = std::uint64_t{1} << (i % 64);
        // Without a branch a module: a symbol has up to 31,329 of them.
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::uint64_t dark = row[j] & 1u;
            const std::uint64_t maskable = row[j] < kQrFunction ? 1u : 0u;
            lines.rowDark[i].w[j / 64] |= dark << (j % 64);
            lines.rowMaskable[i].w[j / 64] |= maskable << (j % 64);
            lines.columnDark[j].w[i / 64] |= dark * rowBit;
            lines.columnMaskable[j].w[i / 64] |= maskable * rowBit;
        }
    }
    const QrLine valid = FirstBits(n);
    const QrLine starts = FirstBits(n >= 7 ? n - 7 : 0);
    for (std::uint32_t mask = 0; mask < 8; ++mask) {
        std::uint32_t score = 0;
        std::uint32_t darkCount = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            const QrLine row = Xor(lines.rowDark[k], And(lines.rowMaskable[k], kRowMasks.line[mask][k % 12]));
            const QrLine column =
                Xor(lines.columnDark[k], And(lines.columnMaskable[k], kColumnMasks.line[mask][k % 12]));
            darkCount += Count(row);
            score += BitLinePenalty(row, valid, starts) + BitLinePenalty(column, valid, starts);
        }
        const std::uint32_t area = n * n;
        const int percent = area == 0 ? 0 : static_cast<int>(100 * darkCount / area);
        scores[mask] = score + 10 * static_cast<std::uint32_t>(std::abs(percent - 50) / 5);
    }
}

std::uint32_t qr_select_mask(const std::uint8_t* matrix, std::uint32_t size, QrMaskLines& lines) {
    std::uint32_t scores[8];
    QrMaskScores(matrix, size, lines, scores);
    std::uint32_t best = 0;
    for (std::uint32_t mask = 1; mask < 8; ++mask)
        if (scores[mask] < scores[best]) best = mask;
    return best;
}

void qr_put_format_info(std::uint8_t* matrix, std::uint32_t size, std::uint8_t level, std::uint32_t mask) {
    const std::uint32_t word = kQrFormatWords[level >= 1 && level <= 4 ? level - 1 : 1][mask & 7];
    for (std::uint32_t i = 0; i < 15; ++i) {
        const std::uint8_t value = ((word >> i) & 1) != 0 ? kDark : kLight;
        std::uint32_t place[2][2];
        FormatPlaces(size, i, place);
        Put(matrix, size, place[0][0], place[0][1], value);
        Put(matrix, size, place[1][0], place[1][1], value);
    }
}

void qr_put_version_info(std::uint8_t* matrix, std::uint32_t size, std::uint32_t version) {
    if (version < 7 || version > 40) return;
    const std::uint32_t word = kQrVersionWords[version];
    for (std::uint32_t i = 0; i < 18; ++i) {
        const std::uint8_t value = ((word >> i) & 1) != 0 ? kDark : kLight;
        Put(matrix, size, i / 3, size - 11 + i % 3, value);
        Put(matrix, size, size - 11 + i % 3, i / 3, value);
    }
}

}  // namespace qor
