// CCITT Group 4 strips (PCL compression method 8) decoded into uncompressed
// raster rows. The decoding tables are built at compile time from the code
// lists of ITU-T T.4 and looked up 13 bits at a time; each row is decoded
// into a list of changing elements against the row before it (ITU-T T.6).
#include "pcl/ccitt_decode.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/data_buffer.h"
#include "base/log.h"
#include "config/config_state.h"
#include "io/output_sink.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

constexpr std::uint32_t kLookBits = 13;

struct Code {
    const char* Bits;
    std::uint16_t Value;
};

// ITU-T T.4, Table 4 (two-dimensional mode codes). The extension codes of
// T.6 (uncompressed mode) are not listed: they read as invalid.
constexpr Code kModeCodes[] = {
    {"0001", kFaxPass}, {"001", kFaxHorizontal}, {"1", kFaxV0},         {"011", kFaxVR1},  {"000011", kFaxVR2},
    {"0000011", kFaxVR3}, {"010", kFaxVL1},      {"000010", kFaxVL2}, {"0000010", kFaxVL3},
};

// ITU-T T.4, Table 2: white run terminating codes (0 to 63) and make-up codes.
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},    {"000111", 1},      {"0111", 2},        {"1000", 3},        {"1011", 4},
    {"1100", 5},        {"1110", 6},        {"1111", 7},        {"10011", 8},       {"10100", 9},
    {"00111", 10},      {"01000", 11},      {"001000", 12},     {"000011", 13},     {"110100", 14},
    {"110101", 15},     {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},    {"0010111", 21},    {"0000011", 22},    {"0000100", 23},    {"0101000", 24},
    {"0101011", 25},    {"0010011", 26},    {"0100100", 27},    {"0011000", 28},    {"00000010", 29},
    {"00000011", 30},   {"00011010", 31},   {"00011011", 32},   {"00010010", 33},   {"00010011", 34},
    {"00010100", 35},   {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},   {"00101010", 41},   {"00101011", 42},   {"00101100", 43},   {"00101101", 44},
    {"00000100", 45},   {"00000101", 46},   {"00001010", 47},   {"00001011", 48},   {"01010010", 49},
    {"01010011", 50},   {"01010100", 51},   {"01010101", 52},   {"00100100", 53},   {"00100101", 54},
    {"01011000", 55},   {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},   {"00110010", 61},   {"00110011", 62},   {"00110100", 63},   {"11011", 64},
    {"10010", 128},     {"010111", 192},    {"0110111", 256},   {"00110110", 320},  {"00110111", 384},
    {"01100100", 448},  {"01100101", 512},  {"01101000", 576},  {"01100111", 640},  {"011001100", 704},
    {"011001101", 768}, {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

// ITU-T T.4, Table 3: black run terminating codes (0 to 63) and make-up codes.
constexpr Code kBlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// ITU-T T.4, Table 5: extended make-up codes, shared by white and black.
constexpr Code kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

template <std::size_t N>
constexpr void Fill(FaxRunEntry (&table)[kFaxTableSize], const Code (&codes)[N]) {
    for (const Code& c : codes) {
        std::uint32_t bits = 0;
        std::uint32_t length = 0;
        for (const char* p = c.Bits; *p != '\0'; ++p, ++length)
            bits = (bits << 1) | static_cast<std::uint32_t>(*p - '0');
        const std::uint32_t first = bits << (kLookBits - length);
        const std::uint32_t count = 1u << (kLookBits - length);
        for (std::uint32_t i = first; i < first + count; ++i) {
            // Two codes with a common prefix would be a mistake in the lists.
            if (table[i].Length != 0) throw "codes overlap";
            table[i] = FaxRunEntry{c.Value, static_cast<std::uint16_t>(length)};
        }
    }
}

constexpr FaxRunTables BuildTables() {
    FaxRunTables t{};
    for (std::uint32_t i = 0; i < kFaxTableSize; ++i) {
        t.Mode[i] = FaxRunEntry{kFaxInvalid, 0};
        t.White[i] = t.Black[i] = FaxRunEntry{kFaxRunInvalid, 0};
    }
    Fill(t.Mode, kModeCodes);
    Fill(t.White, kWhiteCodes);
    Fill(t.White, kExtendedCodes);
    Fill(t.Black, kBlackCodes);
    Fill(t.Black, kExtendedCodes);
    // Thirteen zero bits end the current row.
    t.Mode[0] = FaxRunEntry{kFaxEndOfRow, kLookBits};
    t.White[0] = t.Black[0] = FaxRunEntry{kFaxRunEndOfRow, kLookBits};
    return t;
}

constexpr FaxRunTables kTables = BuildTables();

// Shifts of a1 from b1 in the vertical modes, by mode value.
constexpr std::int32_t kVerticalShift[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};

// First-level tables: the codes no longer than Bits, looked up by the next
// Bits bits, which is all most codes need; an entry of length 0 sends the
// lookup on to the full table (longer codes, invalid codes, the end of row).
template <std::uint32_t Bits>
struct FirstLevelTable {
    FaxRunEntry Entry[1u << Bits];
};

template <std::uint32_t Bits>
constexpr FirstLevelTable<Bits> FirstLevel(const FaxRunEntry (&full)[kFaxTableSize]) {
    FirstLevelTable<Bits> t{};
    for (std::uint32_t i = 0; i < (1u << Bits); ++i) {
        const FaxRunEntry e = full[i << (kLookBits - Bits)];
        if (e.Length != 0 && e.Length <= Bits) t.Entry[i] = e;
    }
    return t;
}

// Mode codes are at most seven bits long; all white codes but the extended
// make-up codes at most nine, and the black codes that short runs have.
constexpr FirstLevelTable<7> kModeFirst = FirstLevel<7>(kTables.Mode);
constexpr FirstLevelTable<9> kWhiteFirst = FirstLevel<9>(kTables.White);
constexpr FirstLevelTable<9> kBlackFirst = FirstLevel<9>(kTables.Black);

// The 64 bits from a bit position on, the first in the top bit; zeros past
// the end of the data.
inline std::uint64_t Window(const std::uint8_t* data, std::uint32_t length, std::uint64_t bitPos) {
    const std::uint64_t byte = bitPos >> 3;
    std::uint64_t w = 0;
    if (byte + 8 <= length) {
        std::memcpy(&w, data + byte, 8);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    } else {
        for (std::uint64_t k = 0; k < 8; ++k) w = (w << 8) | (byte + k < length ? data[byte + k] : 0u);
    }
    return w << (bitPos & 7);
}

// The input from the decoder's position on, read a code at a time: at least
// thirteen bits are always at hand.
class CodeReader {
public:
    CodeReader(const std::uint8_t* data, std::uint32_t length, std::uint64_t bitPos)
        : data_(data), length_(length), bitPos_(bitPos) {
        Refill();
    }
    std::uint64_t Position() const { return bitPos_; }

    // The entry of the code that begins here: first by the table's bits,
    // then, where that is not enough, by thirteen.
    template <std::uint32_t Bits>
    FaxRunEntry Look(const FirstLevelTable<Bits>& first, const FaxRunEntry (&full)[kFaxTableSize]) const {
        const FaxRunEntry e = first.Entry[word_ >> (64 - Bits)];
        if (e.Length != 0) [[likely]]
            return e;
        return full[word_ >> (64 - kLookBits)];
    }
    void Skip(std::uint32_t bits) {
        word_ <<= bits;
        available_ -= bits;
        bitPos_ += bits;
        if (available_ < kLookBits) Refill();
    }

private:
    void Refill() {
        word_ = Window(data_, length_, bitPos_);
        available_ = 64 - static_cast<std::uint32_t>(bitPos_ & 7);
    }
    const std::uint8_t* data_;
    std::uint32_t length_;
    std::uint64_t bitPos_;
    std::uint64_t word_ = 0;
    std::uint32_t available_ = 0;
};

// One run of a horizontal mode: make-up codes and a terminating code.
template <std::uint32_t Bits>
inline FaxRowEnd ReadRun(CodeReader& in, const FirstLevelTable<Bits>& first, const FaxRunEntry (&full)[kFaxTableSize],
                         std::uint32_t limit, std::uint32_t& run) {
    run = 0;
    for (;;) {
        const FaxRunEntry e = in.Look(first, full);
        if (e.Value == kFaxRunEndOfRow) {
            in.Skip(e.Length);
            return FaxRowEnd::EndOfRow;
        }
        if (e.Length == 0) return FaxRowEnd::InvalidCode;
        in.Skip(e.Length);
        run += e.Value;
        if (run > limit) return FaxRowEnd::BadRun;
        if (e.Value < 64) return FaxRowEnd::Complete;
    }
}

// More room for a row's elements (the elements kept).
std::int32_t* Grow(FaxChangingElements& row) {
    row.Positions.resize(row.Positions.size() * 2 + 8);
    return row.Positions.data();
}

// Sets the pixels [from, to) of a row.
inline void SetRun(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
    if (from >= to) return;
    const std::uint32_t first = from >> 3;
    const std::uint32_t last = (to - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFFu >> (from & 7));
    const auto tail = static_cast<std::uint8_t>(0xFF00u >> (((to - 1) & 7) + 1));
    if (first == last) {
        row[first] |= static_cast<std::uint8_t>(head & tail);
        return;
    }
    row[first] |= head;
    std::uint32_t i = first + 1;
    constexpr std::uint64_t kBlack = ~std::uint64_t{0};
    for (; i + 8 <= last; i += 8) std::memcpy(row + i, &kBlack, 8);
    for (; i < last; ++i) row[i] = 0xFF;
    row[last] |= tail;
}

// Whether the job's output goes through the output searches, which must see
// it row by row as they always did (a hit may act on the output written so
// far and change the settings of what follows).
bool OutputSearched() { return OutSearchList() != nullptr && DataMode() == kDataModeNormal; }

// Decoded rows held until the strip is known to be written: each row its
// head ESC * b # W and its bitmap.
class HeldRows {
public:
    explicit HeldRows(std::uint32_t width) : rowBytes_((width + 7) / 8) {
        char head[24];
        const int n = std::snprintf(head, sizeof head, "%c*b%uW", 27, rowBytes_);
        head_.assign(head, static_cast<std::size_t>(n));
        rowSize_ = static_cast<std::uint32_t>(head_.size()) + rowBytes_;
    }

    void Add(const FaxChangingElements& row, std::uint32_t width) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + rowSize_);  // the bitmap cleared
        std::memcpy(bytes_.data() + at, head_.data(), head_.size());
        FaxAddLineBits(row, bytes_.data() + at + head_.size(), width);
    }

    std::size_t Size() const { return bytes_.size(); }

    // Writes the rows held and forgets them.
    void Write() {
        if (bytes_.empty()) return;
        if (OutputSearched()) {
            // One row at a time, each with the settings the rows before left.
            for (std::size_t at = 0; at < bytes_.size(); at += rowSize_)
                if (PclCommands().PRINTONLYASCII == 0) AddOutString(1, bytes_.data() + at, rowSize_);
        } else if (PclCommands().PRINTONLYASCII == 0) {
            AddOutString(1, bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
        }
        bytes_.clear();
    }

private:
    std::uint32_t rowBytes_;
    std::uint32_t rowSize_ = 0;
    std::string head_;
    std::vector<std::uint8_t> bytes_;
};

// Decoded output held before any of it is written; a strip whose rows come
// to more is decoded to its end first, without its rows, to learn whether it
// is written at all.
constexpr std::size_t kHeldOutputBytes = 1u << 20;

// Whether the rest of the strip, from the row after `reference` on, has a
// changing element outside its row.
bool RestLeavesRow(FaxDecoderState state, const FaxChangingElements& reference, std::uint32_t width) {
    FaxChangingElements a = reference;
    FaxChangingElements b(width);
    for (;;) {
        const FaxRowEnd end = FaxUncompress2D(state, a, b, width);
        if (end != FaxRowEnd::Complete && end != FaxRowEnd::EndOfRow) return end == FaxRowEnd::LeavesRow;
        std::swap(a, b);
    }
}

void WriteBytes(const std::string& text) {
    if (PclCommands().PRINTONLYASCII != 0) return;
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

// The strip goes to the printer as it came, under method 8, and method 0 is
// set again for the strips that are decoded.
void PassStripUnchanged(const std::uint8_t* data, std::uint32_t length) {
    char head[32];
    std::snprintf(head, sizeof head, "%c*b8m%uW", 27, length);
    std::string text = head;
    text.append(reinterpret_cast<const char*>(data), length);
    std::snprintf(head, sizeof head, "%c*b0M", 27);
    text += head;
    WriteBytes(text);
}

}  // namespace

const FaxRunTables& FaxInitRunTables() { return kTables; }

FaxRowEnd FaxUncompress2D(FaxDecoderState& s, const FaxChangingElements& reference, FaxChangingElements& coding,
                          std::uint32_t widthPixels) {
    CodeReader in(s.Data, s.Length, s.BitPos);
    // A mode code is read only while three input bytes are left.
    const std::uint64_t modeEnd = s.Length >= 3 ? (std::uint64_t{s.Length} - 2) * 8 : 0;
    const auto width = static_cast<std::int32_t>(widthPixels);
    // Changing elements may lie up to the end of the row's last byte.
    const auto limit = static_cast<std::int32_t>((widthPixels + 7) / 8 * 8);
    const std::int32_t* const ref = reference.Positions.data();
    std::int32_t* out = coding.Positions.data();
    // Two elements more and the widths behind them fit while count + 5 stays within this.
    std::size_t capacity = coding.Positions.size();
    std::uint32_t count = 0;
    std::int32_t a0 = -1;  // the imaginary white element before the row
    std::uint32_t colour = 0;
    // The first element of the reference row right of a0 with a0's colour's
    // parity: b1 (even elements change from white to black). It only moves
    // right, two at a time, and one back where a0's colour changes.
    std::uint32_t k = 0;
    FaxRowEnd end = FaxRowEnd::Complete;
    while (a0 < width) {
        if (in.Position() >= modeEnd) {
            end = FaxRowEnd::InputSpent;
            break;
        }
        const FaxRunEntry mode = in.Look(kModeFirst, kTables.Mode);
        if (mode.Value == kFaxEndOfRow) {
            in.Skip(mode.Length);
            end = FaxRowEnd::EndOfRow;
            break;
        }
        if (mode.Length == 0) {
            end = FaxRowEnd::InvalidCode;
            break;
        }
        in.Skip(mode.Length);
        if (count + 5 > capacity) {
            out = Grow(coding);
            capacity = coding.Positions.size();
        }

        // b1: the first element of the reference row right of a0 that
        // changes to the colour opposite a0's; b2 the one after it. The
        // widths behind the reference row's elements stand for elements that
        // are not there.
        while (ref[k] <= a0) k += 2;
        const std::int32_t b1 = ref[k];
        const std::int32_t b2 = ref[k + 1];

        if (mode.Value == kFaxPass) {
            if (b2 > limit) {
                end = FaxRowEnd::LeavesRow;
                break;
            }
            a0 = b2;
        } else if (mode.Value == kFaxHorizontal) {
            const std::int32_t start = a0 < 0 ? 0 : a0;
            const auto left = static_cast<std::uint32_t>(limit - start);
            std::uint32_t run1 = 0;
            std::uint32_t run2 = 0;
            FaxRowEnd e;
            if (colour == 0) {
                e = ReadRun(in, kWhiteFirst, kTables.White, left, run1);
                if (e == FaxRowEnd::Complete) e = ReadRun(in, kBlackFirst, kTables.Black, left - run1, run2);
            } else {
                e = ReadRun(in, kBlackFirst, kTables.Black, left, run1);
                if (e == FaxRowEnd::Complete) e = ReadRun(in, kWhiteFirst, kTables.White, left - run1, run2);
            }
            if (e != FaxRowEnd::Complete) {
                // An end of row inside the runs keeps what was decoded.
                end = e;
                break;
            }
            const std::int32_t a1 = start + static_cast<std::int32_t>(run1);
            const std::int32_t a2 = a1 + static_cast<std::int32_t>(run2);
            out[count++] = a1;
            out[count++] = a2;
            a0 = a2;
        } else {
            const std::int32_t a1 = b1 + kVerticalShift[mode.Value];
            if (a1 < (a0 < 0 ? 0 : a0) || a1 > limit) {
                end = FaxRowEnd::LeavesRow;
                break;
            }
            out[count++] = a1;
            a0 = a1;
            colour ^= 1;
            // Those of the other parity left of k - 1 lie left of the old a0.
            k = k == 0 ? 1 : k - 1;
        }
    }
    s.BitPos = in.Position();
    if (count + 3 > capacity) out = Grow(coding);
    out[count] = out[count + 1] = out[count + 2] = width;
    coding.Count = count;
    return end;
}

void FaxAddLineBits(const FaxChangingElements& elements, std::uint8_t* row, std::uint32_t width) {
    // Pixels from the width on are the padding of the last byte: white.
    const std::int32_t* e = elements.Positions.data();
    const std::uint32_t n = elements.Count;
    auto clip = [width](std::int32_t x) { return std::min(static_cast<std::uint32_t>(x), width); };
    std::uint32_t i = 0;
    for (; i + 1 < n; i += 2) SetRun(row, static_cast<std::uint32_t>(e[i]), clip(e[i + 1]));
    if (i < n) SetRun(row, static_cast<std::uint32_t>(e[i]), width);
}

std::int32_t FaxDecode(const std::uint8_t* data, std::uint32_t length, std::uint32_t width) {
    FaxDecoderState state{data, length, 0};
    FaxChangingElements reference(width);  // the first reference row is all white
    FaxChangingElements coding(width);
    HeldRows rows(width);
    // Set once the strip is known to keep its elements within the rows.
    bool checked = false;
    for (;;) {
        const FaxRowEnd end = FaxUncompress2D(state, reference, coding, width);
        if (end != FaxRowEnd::Complete && end != FaxRowEnd::EndOfRow) {
            // A strip whose elements leave the row passes whole: none of its
            // rows is written.
            if (end == FaxRowEnd::LeavesRow) return 3;
            rows.Write();
            return end == FaxRowEnd::BadRun ? 2 : 0;
        }
        rows.Add(coding, width);
        std::swap(reference, coding);
        if (rows.Size() >= kHeldOutputBytes) {
            if (!checked && RestLeavesRow(state, reference, width)) return 3;
            checked = true;
            rows.Write();
        }
    }
}

void ConvertComp8StripToComp5() {
    DebugInLogFile("Comp8StripToComp5", 50);
    const DataBuffer* strip = PclParse().FaxStrip;
    if (strip == nullptr || strip->HeapAktLen == 0) return;
    // The first byte gathered is the parameter letter.
    const std::uint8_t* data = strip->Data + 1;
    const std::uint32_t length = strip->HeapAktLen - 1;
    if (length <= 6) return;
    const std::uint32_t width = (std::uint32_t(data[2]) << 8) | data[3];
    if (width == 0 || width >= 32767) {
        LogF(10, "Method 8 strip with a row width of %u passed unchanged", width);
        PassStripUnchanged(data, length);
        return;
    }
    switch (FaxDecode(data + 4, length - 4, width)) {
        case 2:
            LogF(10, "Method 8 strip: a run beyond the row width %u ends the strip", width);
            break;
        case 3:
            LogF(10, "Method 8 strip: a changing element outside the row width %u, strip passed unchanged", width);
            PassStripUnchanged(data, length);
            break;
        default:
            break;
    }
}

}  // namespace qor
