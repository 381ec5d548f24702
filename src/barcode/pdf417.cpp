// PDF417: the parameters of a request, the size of the grid, the length
// descriptor, padding and error correction, and the rows as values.
#include "barcode/pdf417.h"

#include <cmath>

#include "base/log.h"

namespace qor {

namespace {

// Turns a request's bytes into a finished codeword grid and tells what each row of it looks like.
// Pdf417EncodeSymbol compacts the data, settles the level, has ChooseGrid size the grid, then
// pads, puts the length in front and appends the error correction. That order matters, because the
// correction covers the length and the padding too. The state is in the caller's Pdf417Symbol,
// whose ErrorCode stops the work at a failure; the row functions only read it and need an encoded
// symbol.
constexpr std::int32_t kPadCodeword = 900;

// Integer part, plus 1 when the fraction is one half or more.
double RoundHalfUp(double value) {
    double whole = 0;
    const double fraction = std::modf(value, &whole);
    return fraction >= 0.5 ? whole + 1 : whole;
}

// b must not be 0. 103 codewords in 4 columns take (103 + 3) / 4 = 26 rows.
std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return (a + b - 1) / b; }

void LogTooMany() { DebugInLogFile("PDF ip_run > 929 too many data", 10); }

// Rows and columns for T codewords. The aspect ratio gives the columns; a
// grid that the row limit makes too wide is an error, and one above the
// codewords a symbol may hold is narrowed until it fits.
std::uint8_t ChooseGrid(const Pdf417Parameters& p, std::uint32_t total, std::uint32_t& rows,
                        std::uint32_t& columns) {
    if (p.fixedSize) {
        rows = p.maxRows;
        columns = p.maxColumns;
        // Columns give way first: 90 rows by 30 columns end as 90 by 10, 900 codewords.
        while (rows * columns > kPdf417MaxSymbolCodewords) {
            if (columns > 10) --columns;
            else if (rows > 30) --rows;
            else --columns;
        }
        if (rows * columns < total) {
            LogF(10, "PDF417: a grid of %u rows and %u columns cannot hold %u codewords", rows, columns, total);
            return kPdf417GridTooSmall;
        }
        return 0;
    }
    const double r = p.aspectHeight / p.aspectWidth;
    const double heightPerModule = p.rowHeightModules;  // row height / module width
    // The positive root of 17r c^2 + (73r - 4)c - T h = 0, which makes the height, T / c rows of h
    // modules plus 4, equal r times the width of 17c + 73 modules. With r = 2/3, h = 3 and T = 103
    // it is about 3.6, so 4 columns.
    const double c = ((4 - 73 * r) + std::sqrt(std::pow(73 * r - 4, 2) + 68 * r * total * heightPerModule)) / 2 /
                     17 / r;
    double rounded = RoundHalfUp(c);
    // A small symbol can round to 0 columns, and CeilDiv below divides by this.
    if (rounded < 1) rounded = 1;
    if (rounded > p.maxColumns) rounded = p.maxColumns;
    columns = static_cast<std::uint32_t>(rounded);
    rows = std::max<std::uint32_t>(3, CeilDiv(total, columns));
    std::uint32_t rowLimit = 90;
    std::uint32_t columnLimit = p.maxColumns;
    if (p.maxRows < rows) {
        rows = p.maxRows;
        // The row limit outranks the requested column maximum, so only 30 bounds the columns here.
        // 100 codewords in at most 10 rows get 11 columns, the spare places being padding.
        columns = total / p.maxRows + 1;
        if (columns > 30) {
            LogF(10, "PDF417: %u codewords in at most %u rows need more than 30 columns", total, p.maxRows);
            return kPdf417GridTooSmall;
        }
        rowLimit = p.maxRows;
        columnLimit = 30;
    }
    if (rows * columns <= kPdf417MaxSymbolCodewords) return 0;
    // Too many codewords with the padding: the nearest column count whose
    // shortest grid fits, narrower first.
    auto fits = [&](std::uint32_t cols) {
        // Sets rows and columns only on success. 920 codewords in 30 columns need 31 rows, 930
        // places, which is too many; 29 columns need 32 rows, exactly 928.
        const std::uint32_t need = std::max<std::uint32_t>(3, CeilDiv(total, cols));
        if (need > rowLimit || need * cols > kPdf417MaxSymbolCodewords) return false;
        rows = need;
        columns = cols;
        return true;
    };
    // Starts at the present count, since a row-limited grid may only have too many rows: 900
    // codewords in 50 rows by 19 columns are 950 places, but 48 rows suffice and make 912.
    for (std::uint32_t cols = columns; cols >= 1; --cols)
        if (fits(cols)) return 0;
    for (std::uint32_t cols = columns + 1; cols <= columnLimit; ++cols)
        if (fits(cols)) return 0;
    LogTooMany();
    return kPdf417TooManyCodewords;
}

}  // namespace

Pdf417Parameters Pdf417ReadParameters(const float barWidths[4], float spaceWidths[4]) {
    Pdf417Parameters p;
    const float b1 = barWidths[0], b2 = barWidths[1];
    // The comparison comes before the cast, so the conversion stays in range; 12.7 becomes 12
    // rows.
    if (b1 >= 3 && b1 <= 90) p.maxRows = static_cast<std::uint32_t>(b1);
    if (b2 >= 1 && b2 <= 30) p.maxColumns = static_cast<std::uint32_t>(b2);
    p.fixedSize = barWidths[2] == 1;
    p.compact = barWidths[3] == 1;
    // Must come before the values are read below: a negative one would fail its lower bound and
    // leave the default. If just one of the two is negative, that happens and the symbol is not
    // turned.
    if (spaceWidths[2] < 0 && spaceWidths[3] < 0) {
        spaceWidths[2] = -spaceWidths[2];
        spaceWidths[3] = -spaceWidths[3];
        p.downward = true;
    }
    const float s1 = spaceWidths[0], s2 = spaceWidths[1], s3 = spaceWidths[2], s4 = spaceWidths[3];
    if (s1 >= 1) p.rowHeightModules = s1;
    if (s2 >= 1) p.aspectHeight = s2;
    if (s3 >= 1) p.aspectWidth = s3;
    if (s4 >= 1 && s4 <= 100) p.moduleMils = s4;
    return p;
}

std::uint32_t Error_Codewords(Pdf417Symbol& s, std::uint32_t count, std::uint32_t level, std::uint32_t slot) {
    if (level > 8) level = 8;
    const std::span<const std::int16_t> a = kPdf417Coefficients[level];
    const std::size_t k = a.size();
    std::int32_t c[512] = {};
    // The remainder of the division by the generator, as the standard's
    // procedure computes it.
    for (std::uint32_t i = 0; i < count; ++i) {
        // c[k - 1] is the highest term of the running remainder. Operands stay below 929, so a
        // product is at most 928 x 928 and fits 32 bits.
        const std::int32_t t1 = (s.codewords[i] + c[k - 1]) % 929;
        // Runs downward because c[j] needs the old c[j - 1]. Adding 929 before the remainder keeps
        // the difference from going negative.
        for (std::size_t j = k - 1; j > 0; --j) {
            const std::int32_t t2 = (t1 * a[j]) % 929;
            c[j] = (c[j - 1] + 929 - t2) % 929;
        }
        const std::int32_t t2 = (t1 * a[0]) % 929;
        c[0] = (929 - t2) % 929;
    }
    if (LogLevelActive(101))
        LogF(101, "Error_Codewords(%i, %i, %i, %i)", s.codewords[0], static_cast<int>(count),
             static_cast<int>(level), s.codewords[slot < kPdf417Slots ? slot : kPdf417Slots - 1]);
    for (std::size_t j = k; j-- > 0;) {
        // The negated remainder makes the whole sequence divisible by the generator. Zero stays
        // zero, as 929 would be out of a codeword's range; the highest term is stored first.
        const std::int32_t value = c[j] == 0 ? 0 : 929 - c[j];
        slot = Add_Codeword(s, value, slot);
        if (s.ErrorCode != 0) return count;
    }
    return count + static_cast<std::uint32_t>(k);
}

std::uint8_t Pdf417EncodeSymbol(std::span<const std::uint8_t> data, std::uint32_t level,
                                const Pdf417Parameters& p, Pdf417Symbol& s) {
    s = Pdf417Symbol{};
    s.compact = p.compact;
    s.downward = p.downward;
    if (data.empty()) return 0;
    s.codewords[0] = -1;
    const std::uint32_t n = Mode_Switch(s, data, 0);
    if (s.ErrorCode != 0) return s.ErrorCode;

    if (level > 8) {
        // The last step ends at 863 because level 5 adds 64 codewords and the descriptor one: 863
        // + 64 + 1 = 928.
        if (n <= 40) level = 2;
        else if (n <= 160) level = 3;
        else if (n <= 320) level = 4;
        else if (n <= 863) level = 5;
        else {
            LogF(10, "PDF417: %u data codewords are too many for an automatic level", n);
            return s.ErrorCode = kPdf417TooManyForLevel;
        }
    }
    const std::uint32_t e = 2u << level;
    const std::uint32_t total = n + e + 1;
    if (total > kPdf417MaxSymbolCodewords) {
        LogTooMany();
        return s.ErrorCode = kPdf417TooManyCodewords;
    }

    // Whole dots keep equal widths equal in print. The default 10 mils give 6 dots, and the least
    // accepted, 1 mil, is 0.6 of a dot and rounds to 1.
    const double dots = RoundHalfUp(p.moduleMils * 25.4 / 1000 / kPdf417Dot);
    s.moduleWidth = dots * kPdf417Dot;
    s.rowHeight = p.rowHeightModules * s.moduleWidth;

    std::uint32_t rows = 0, columns = 0;
    if (const std::uint8_t error = ChooseGrid(p, total, rows, columns); error != 0) return s.ErrorCode = error;

    // Padding, then the length descriptor in front of it all.
    const std::uint32_t padding = rows * columns - total;
    std::uint32_t slot = n;
    for (std::uint32_t i = 0; i < padding; ++i) slot = Add_Codeword(s, kPadCodeword, slot);
    // Moves from the end so that no codeword is overwritten before it is copied.
    for (std::uint32_t i = slot; i > 0; --i) s.codewords[i] = s.codewords[i - 1];
    // Counts itself, data and padding but not the correction. 86 data codewords at level 3 total
    // 103; in a 26 by 4 grid one pad is added, so this is 88, and 16 more fill the 104.
    s.codewords[0] = static_cast<std::int32_t>(slot + 1);
    ++slot;
    Error_Codewords(s, slot, level, slot);
    if (s.ErrorCode != 0) return s.ErrorCode;

    s.dataCount = n;
    s.padding = padding;
    s.level = level;
    s.ecCount = e;
    // Set only after everything succeeded: a failed symbol keeps 0 rows.
    s.rows = rows;
    s.columns = columns;
    return 0;
}

// Rows 1, 2, 3, 4 give 0, 3, 6, 0; row 0 would wrap around.
std::uint32_t Pdf417Cluster(std::uint32_t row) { return ((row - 1) % 3) * 3; }

namespace {

// The three indicator values of a row: rows, level with the rows' rest, columns.
std::int32_t IndicatorRows(const Pdf417Symbol& s, std::uint32_t row) {
    return static_cast<std::int32_t>(30 * ((row - 1) / 3) + (s.rows - 1) / 3);
}
std::int32_t IndicatorLevel(const Pdf417Symbol& s, std::uint32_t row) {
    return static_cast<std::int32_t>(30 * ((row - 1) / 3) + 3 * s.level + (s.rows - 1) % 3);
}
std::int32_t IndicatorColumns(const Pdf417Symbol& s, std::uint32_t row) {
    return static_cast<std::int32_t>(30 * ((row - 1) / 3) + s.columns - 1);
}

// Each call starts dark, so a pattern followed by another must have an even number of widths,
// ending light.
void AppendModules(std::string& out, const char* widths) {
    bool dark = true;
    for (const char* w = widths; *w != '\0'; ++w, dark = !dark) out.append(static_cast<std::size_t>(*w - '0'), dark ? '1' : '0');
}

}  // namespace

// Three successive rows carry all three values between them. For 26 rows, level 3 and 4 columns,
// rows 1 to 3 give 8, 10 and 3 on the left.
std::int32_t Pdf417LeftIndicator(const Pdf417Symbol& s, std::uint32_t row) {
    switch (Pdf417Cluster(row)) {
        case 0: return IndicatorRows(s, row);
        case 3: return IndicatorLevel(s, row);
        default: return IndicatorColumns(s, row);
    }
}

std::int32_t Pdf417RightIndicator(const Pdf417Symbol& s, std::uint32_t row) {
    switch (Pdf417Cluster(row)) {
        case 0: return IndicatorColumns(s, row);
        case 3: return IndicatorRows(s, row);
        default: return IndicatorLevel(s, row);
    }
}

const char* Pdf417Pattern(std::int32_t value, std::uint32_t cluster) {
    if (value < 0) value = 0;
    if (value > 928) value = 928;
    if (cluster == 0) return cp_cluster0[value];
    if (cluster == 3) return cp_cluster3[value];
    return cp_cluster6[value];
}

std::string Pdf417RowModules(const Pdf417Symbol& s, std::uint32_t row) {
    std::string out;
    const std::uint32_t cluster = Pdf417Cluster(row);
    AppendModules(out, "81111113");
    AppendModules(out, Pdf417Pattern(Pdf417LeftIndicator(s, row), cluster));
    // Codewords lie row after row, the descriptor first in row 1.
    for (std::uint32_t c = 0; c < s.columns; ++c)
        AppendModules(out, Pdf417Pattern(s.codewords[(row - 1) * s.columns + c], cluster));
    if (s.compact) {
        out += '1';
    } else {
        AppendModules(out, Pdf417Pattern(Pdf417RightIndicator(s, row), cluster));
        AppendModules(out, "711311121");
    }
    return out;
}

}  // namespace qor
