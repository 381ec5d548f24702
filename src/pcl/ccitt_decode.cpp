// CCITT Group 4 strips (PCL compression method 8) decoded into uncompressed
// raster rows. Each row is decoded into a list of changing elements against
// the row before it (ITU-T T.6), its codes looked up in the tables of
// ccitt_codes.h, and its black runs are then set a word at a time.
#include "pcl/ccitt_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "base/data_buffer.h"
#include "base/log.h"
#include "config/config_state.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "pcl/ccitt_codes.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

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
    FaxRunEntry Look(const FaxFirstLevelTable<Bits>& first, const FaxRunEntry (&full)[kFaxTableSize]) const {
        const FaxRunEntry e = first.Entry[word_ >> (64 - Bits)];
        if (e.Length != 0) [[likely]]
            return e;
        return full[word_ >> (64 - kFaxLookBits)];
    }
    void Skip(std::uint32_t bits) {
        word_ <<= bits;
        available_ -= bits;
        bitPos_ += bits;
        if (available_ < kFaxLookBits) Refill();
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
inline FaxRowEnd ReadRun(CodeReader& in, const FaxFirstLevelTable<Bits>& first, const FaxRunEntry (&full)[kFaxTableSize],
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

// Decoded output held before any of it is written (the blocks filled); a
// strip whose rows come to more is decoded to its end first, without its
// rows, to learn whether it is written at all.
constexpr std::size_t kHeldOutputBytes = 1u << 20;

// Decoded rows held until the strip is known to be written: each row its
// head ESC * b # W and its bitmap, packed into blocks of some 64 KB. Most
// strips decode to one block (a strip of 64 rows holds some 20 KB); a strip
// of more rows takes more blocks, kept for the rows after a write, so no
// held row is ever moved or its room cleared twice, and no block is large
// enough to be mapped and unmapped on its own for every strip.
class HeldRows {
public:
    explicit HeldRows(std::uint32_t width) : rowBytes_((width + 7) / 8) {
        PclWriter(head_).RasterRowFollows(rowBytes_);
        rowSize_ = static_cast<std::uint32_t>(head_.size()) + rowBytes_;
        blockBytes_ = std::max<std::size_t>(1, kBlockBytes / rowSize_) * rowSize_;
        block_.reserve(blockBytes_);
    }

    void Add(const FaxChangingElements& row, std::uint32_t width) {
        const std::size_t at = block_.size();
        if (at + rowSize_ > blockBytes_) [[unlikely]]
            return NextBlock(), Add(row, width);
        block_.resize(at + rowSize_);  // the bitmap cleared
        std::memcpy(block_.data() + at, head_.data(), head_.size());
        FaxAddLineBits(row, block_.data() + at + head_.size(), width);
    }

    // The blocks filled hold the bound of held output.
    bool Full() const { return filledBytes_ >= kHeldOutputBytes; }

    // Writes the rows held and forgets them (their blocks are kept).
    void Write() {
        for (std::vector<std::uint8_t>& filled : filled_) {
            WriteBlock(filled);
            filled.clear();
            spare_.push_back(std::move(filled));
        }
        filled_.clear();
        filledBytes_ = 0;
        WriteBlock(block_);
        block_.clear();
    }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    // The block being filled is full: it is kept aside, a spare one taken.
    void NextBlock() {
        filledBytes_ += block_.size();
        filled_.push_back(std::move(block_));
        if (spare_.empty()) {
            block_ = {};
            block_.reserve(blockBytes_);
        } else {
            block_ = std::move(spare_.back());
            spare_.pop_back();
        }
    }

    void WriteBlock(const std::vector<std::uint8_t>& bytes) const {
        if (bytes.empty()) return;
        if (OutputSearched()) {
            // One row at a time, each with the settings the rows before left.
            for (std::size_t at = 0; at < bytes.size(); at += rowSize_)
                if (PclCommands().PRINTONLYASCII == 0) AddOutString(1, bytes.data() + at, rowSize_);
        } else if (PclCommands().PRINTONLYASCII == 0) {
            AddOutString(1, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
    }

    std::uint32_t rowBytes_;
    std::uint32_t rowSize_ = 0;
    std::size_t blockBytes_ = 0;  // whole rows
    std::string head_;
    std::vector<std::uint8_t> block_;                // the rows being added
    std::vector<std::vector<std::uint8_t>> filled_;  // full blocks before them
    std::vector<std::vector<std::uint8_t>> spare_;   // emptied blocks, for reuse
    std::size_t filledBytes_ = 0;
};

// Whether the rest of the strip, from the row after `reference` on, has a
// changing element outside its row.
bool RestLeavesRow(FaxDecoderState state, const FaxChangingElements& reference, std::uint32_t width) {
    FaxChangingElements a = reference;
    FaxChangingElements b(width);
    for (;;) {
        const FaxRowEnd end = FaxUncompress2D(state, a, b, width);
        if (end != FaxRowEnd::Complete && end != FaxRowEnd::EndOfRow) return end == FaxRowEnd::LeavesRow;
        a.Swap(b);
    }
}

void WriteBytes(const std::string& text) {
    if (PclCommands().PRINTONLYASCII != 0) return;
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

// The strip goes to the printer as it came, under method 8, and method 0 is
// set again for the strips that are decoded.
void PassStripUnchanged(const std::uint8_t* data, std::uint32_t length) {
    std::string text;
    PclWriter w(text);
    w.RasterData().Compression(8).RowBytes(length);
    w.Raw(std::string_view(reinterpret_cast<const char*>(data), length)).RasterCompression(0);
    WriteBytes(text);
}

}  // namespace

const FaxRunTables& FaxInitRunTables() { return kFaxTables; }

// The decoder's two loops take nearly all of a fax job's time. Both begin on
// a cache line: placed where the code before them left off, their speed moved
// by a few per cent with changes elsewhere in the program.
[[gnu::aligned(64)]] FaxRowEnd FaxUncompress2D(FaxDecoderState& s, const FaxChangingElements& reference,
                                               FaxChangingElements& coding, std::uint32_t widthPixels) {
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
        const FaxRunEntry mode = in.Look(kFaxModeFirst, kFaxTables.Mode);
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
                e = ReadRun(in, kFaxWhiteFirst, kFaxTables.White, left, run1);
                if (e == FaxRowEnd::Complete) e = ReadRun(in, kFaxBlackFirst, kFaxTables.Black, left - run1, run2);
            } else {
                e = ReadRun(in, kFaxBlackFirst, kFaxTables.Black, left, run1);
                if (e == FaxRowEnd::Complete) e = ReadRun(in, kFaxWhiteFirst, kFaxTables.White, left - run1, run2);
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
            const std::int32_t a1 = b1 + kFaxVerticalShift[mode.Value];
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

// Aligned as FaxUncompress2D is (above).
[[gnu::aligned(64)]] std::int32_t FaxDecode(const std::uint8_t* data, std::uint32_t length, std::uint32_t width) {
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
        reference.Swap(coding);
        if (rows.Full()) {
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
