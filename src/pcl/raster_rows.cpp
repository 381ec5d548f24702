// Rescaling of raster rows: each gathered row transfer is decompressed,
// scaled down (pixels merged along the row, rows dropped), and written again
// in whichever of methods 0, 1 and 2 is shortest. Every step is one pass over
// the row, so the work stays linear in the size of the job.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "pcl/pcl_fields.h"
#include "pcl/raster.h"

namespace qor {

namespace {

// A decoded row never grows beyond this (half a million pixels: far wider
// than any page); what a row would hold beyond it is dropped.
constexpr std::size_t kMaxRowBytes = 65536;
// An encoder that reaches this many bytes gives up.
constexpr std::size_t kEncoderLimit = 1198;

bool Tracing() { return LogMode() > 100; }

// The row being decoded. It grows to what the data need, within the cap.
class WorkRow {
public:
    void Clear() { row_.clear(); }
    std::vector<std::uint8_t>& Bytes() { return row_; }
    std::size_t Size() const { return row_.size(); }
    // Room up to `size` bytes (new bytes zero); false when the cap stops it.
    bool Reach(std::size_t size) {
        if (size > kMaxRowBytes) {
            if (!capped_) LogF(10, "Raster row longer than %zu bytes cut", kMaxRowBytes);
            capped_ = true;
            size = kMaxRowBytes;
        }
        if (row_.size() < size) row_.resize(size, 0);
        return !capped_;
    }
    void Put(std::uint8_t b) {
        if (row_.size() < kMaxRowBytes) {
            row_.push_back(b);
        } else {
            Reach(kMaxRowBytes + 1);
        }
    }
    void PutRepeated(std::uint8_t b, std::size_t n) {
        const std::size_t room = kMaxRowBytes - row_.size();
        if (n > room) Reach(kMaxRowBytes + 1);
        row_.insert(row_.end(), std::min(n, room), b);
    }
    void ResetCap() { capped_ = false; }

private:
    std::vector<std::uint8_t> row_;
    bool capped_ = false;
};

// Method 1: pairs of a repeat count and a byte.
void DecodeRunLength(std::span<const std::uint8_t> d, WorkRow& row) {
    for (std::size_t i = 0; i + 1 < d.size(); i += 2) row.PutRepeated(d[i + 1], std::size_t(d[i]) + 1);
}

// Method 2: TIFF PackBits.
void DecodePackBits(std::span<const std::uint8_t> d, WorkRow& row) {
    std::size_t i = 0;
    while (i < d.size()) {
        const auto control = static_cast<std::int8_t>(d[i++]);
        if (control >= 0) {
            const std::size_t n = std::min<std::size_t>(std::size_t(control) + 1, d.size() - i);
            for (std::size_t k = 0; k < n; ++k) row.Put(d[i + k]);
            i += n;
        } else if (control != -128) {
            if (i >= d.size()) break;
            row.PutRepeated(d[i++], std::size_t(1 - control));
        }
    }
}

// Method 3: delta row against the seed row.
void DecodeDeltaRow(std::span<const std::uint8_t> d, WorkRow& row) {
    std::size_t pos = 0;
    std::size_t i = 0;
    while (i < d.size()) {
        const std::uint8_t command = d[i++];
        const std::size_t count = (command >> 5) + 1;
        std::size_t offset = command & 31;
        if (offset == 31) {
            while (i < d.size()) {
                const std::uint8_t more = d[i++];
                offset += more;
                if (more != 255) break;
            }
        }
        pos += offset;
        const std::size_t n = std::min(count, d.size() - i);
        if (pos >= kMaxRowBytes) {
            row.Reach(pos + n);  // logs the cut
            break;
        }
        row.Reach(pos + n);
        std::vector<std::uint8_t>& bytes = row.Bytes();
        for (std::size_t k = 0; k < n && pos + k < bytes.size(); ++k) bytes[pos + k] = d[i + k];
        i += n;
        pos += n;
    }
}

void CopySeed(WorkRow& row) {
    const DataBuffer* seed = PclParse().SeedRow;
    if (seed == nullptr) return;
    row.Bytes().assign(seed->Data, seed->Data + seed->HeapLen);
}

// The decoded row becomes the seed of the next; false when it cannot be had.
bool KeepAsSeed(const std::vector<std::uint8_t>& row) {
    PclParseFields& ps = PclParse();
    const std::uint32_t n = static_cast<std::uint32_t>(row.size());
    DataBuffer* seed = ps.SeedRow;
    const std::uint64_t capacity = seed == nullptr ? 0 : ts_blocksize(seed) - sizeof(DataBuffer) - 4;
    if (seed == nullptr || capacity < n) {
        ts_free(seed);
        ps.SeedRow = seed = GetNewDataBuffer(n);
        if (seed == nullptr) return false;
    }
    std::memcpy(seed->Data, row.data(), n);
    seed->HeapLen = n;
    return true;
}

std::uint32_t Step(double factor) {
    const double step = 100.0 / (100.0 - factor);
    return static_cast<std::uint32_t>(step + 0.5);
}

// Reads a row bit by bit, most significant bit first (zeros past its end).
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t bytes) : data_(data), bytes_(bytes) {}
    std::size_t Position() const { return pos_; }
    // The next n bits (1 to 57) as a number.
    std::uint64_t Read(unsigned n) {
        const std::size_t byte = pos_ >> 3;
        std::uint64_t w = 0;
        if (byte + 8 <= bytes_) {
            std::memcpy(&w, data_ + byte, 8);
            w = __builtin_bswap64(w);
        } else {
            for (std::size_t k = 0; k < 8; ++k) w = (w << 8) | (byte + k < bytes_ ? data_[byte + k] : 0u);
        }
        w <<= pos_ & 7;
        pos_ += n;
        return w >> (64 - n);
    }

private:
    const std::uint8_t* data_;
    std::size_t bytes_;
    std::size_t pos_ = 0;
};

// Writes bits most significant first into a cleared row.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* data) : data_(data) {}
    void Write(std::uint64_t value, unsigned n) {
        acc_ = (acc_ << n) | value;
        bits_ += n;
        while (bits_ >= 8) {
            bits_ -= 8;
            data_[byte_++] = static_cast<std::uint8_t>(acc_ >> bits_);
        }
    }
    void Flush() {
        if (bits_ > 0) data_[byte_] = static_cast<std::uint8_t>(acc_ << (8 - bits_));
        bits_ = 0;
    }

private:
    std::uint8_t* data_;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
    std::size_t byte_ = 0;
};

// How the merge positions fall. Positions count the row's own pixels from
// 1; the first merge position is the step, each next one a step further. A
// merge at position p takes pixels p and p + 1 into one. The count starts
// again at 1 with the next pixel not yet taken when the next merge position
// would be exactly 100, after a merge at the held position 100, and when the
// held position 100 is the pixel the last merge took (step 3: the merge at 99
// takes 100). A group ends at a merge: g output pixels from g + 1 pixels of
// the row, the last two merged; the cycle's first group is `step` pixels,
// each further one `step - 1`. Step 1 cannot be counted this way (each next
// merge position is the pixel just taken): there every pixel is merged with
// the next. One count cycle as its group sizes:
std::vector<std::uint32_t> MergeGroups(std::uint32_t step) {
    if (step == 1) return std::vector<std::uint32_t>(99, 1);
    std::vector<std::uint32_t> groups;
    std::uint32_t merge = step < 100 ? step : 100;
    std::uint32_t firstFree = 1;  // the first position not yet taken
    for (;;) {
        groups.push_back(merge + 1 - firstFree);
        firstFree = merge + 2;
        const std::uint32_t next = merge + step;
        if (merge == 100 || next == 100) return groups;
        merge = next > 100 ? 100 : next;
        if (merge < firstFree) return groups;
    }
}

// Copies n bits.
void CopyBits(BitReader& in, BitWriter& out, std::size_t n) {
    while (n > 0) {
        const unsigned k = n > 56 ? 56 : static_cast<unsigned>(n);
        out.Write(in.Read(k), k);
        n -= k;
    }
}

// Horizontal scaling below 100 %: at every merge position the pixel after it
// is merged into it (black wins) and taken out, the rest of the row moving
// one pixel left and white entering at its end. One pass: the pixels are
// read from the row and written in their final place, group by group.
// The groups of a cycle after its first are alike (but for a shorter last
// one where the held position 100 ends the cycle); across that uniform run a
// lookup table merges `GroupsPerLookup` small groups at a time, `InBits` bits
// of the row becoming `OutBits` bits.
struct MergePlan {
    std::uint32_t Step = 0;
    std::vector<std::uint32_t> Groups;
    std::size_t UniformBegin = 0;  // the run of equal groups the table covers
    std::size_t UniformEnd = 0;
    unsigned InBits = 0;
    unsigned OutBits = 0;
    std::size_t GroupsPerLookup = 0;
    std::vector<std::uint16_t> Table;
};

const MergePlan& PlanFor(std::uint32_t step) {
    static MergePlan plan;
    if (plan.Step == step) return plan;
    plan = MergePlan{};
    plan.Step = step;
    plan.Groups = MergeGroups(step);
    const std::vector<std::uint32_t>& groups = plan.Groups;
    std::size_t begin = groups.size() > 1 && groups[0] != groups[1] ? 1 : 0;
    std::size_t end = begin;
    while (end < groups.size() && groups[end] == groups[begin]) ++end;
    const std::uint32_t g = groups[begin];
    if (g + 1 > 8) return plan;
    const unsigned k = 16 / (g + 1);
    if (end - begin < k) return plan;
    plan.UniformBegin = begin;
    plan.UniformEnd = end;
    plan.GroupsPerLookup = k;
    plan.InBits = k * (g + 1);
    plan.OutBits = k * g;
    plan.Table.resize(std::size_t(1) << plan.InBits);
    for (std::uint32_t x = 0; x < plan.Table.size(); ++x) {
        std::uint32_t outBits = 0;
        for (unsigned j = 0; j < k; ++j) {
            const std::uint32_t group = (x >> ((k - 1 - j) * (g + 1))) & ((1u << (g + 1)) - 1);
            outBits = (outBits << g) | (group >> 1) | (group & 1);
        }
        plan.Table[x] = static_cast<std::uint16_t>(outBits);
    }
    return plan;
}

void MergePixels(std::vector<std::uint8_t>& rowBytes, std::uint32_t step) {
    const std::size_t bits = rowBytes.size() * 8;
    if (bits == 0 || step == 0) return;
    const MergePlan& plan = PlanFor(step);
    const std::vector<std::uint32_t>& groups = plan.Groups;
    std::vector<std::uint8_t> merged(rowBytes.size(), 0);
    BitReader in(rowBytes.data(), rowBytes.size());
    BitWriter out(merged.data());
    std::size_t g = 0;
    for (;;) {
        if (g == plan.UniformBegin && !plan.Table.empty()) {
            // Whole lookups while they stay inside the uniform run and the row.
            for (std::size_t left = plan.UniformEnd - g;
                 left >= plan.GroupsPerLookup && bits - in.Position() > plan.InBits;
                 left -= plan.GroupsPerLookup, g += plan.GroupsPerLookup)
                out.Write(plan.Table[in.Read(plan.InBits)], plan.OutBits);
            if (g == groups.size()) g = 0;
        }
        const std::size_t size = groups[g];
        const std::size_t left = bits - in.Position();
        if (left <= size) {
            // The row ends inside the group: no pixel after the last to take.
            CopyBits(in, out, left);
            break;
        }
        CopyBits(in, out, size - 1);
        const std::uint64_t pair = in.Read(2);
        out.Write((pair >> 1) | (pair & 1), 1);
        g = g + 1 == groups.size() ? 0 : g + 1;
    }
    out.Flush();
    rowBytes.swap(merged);
}

// Method 1 encoder; empty when it gives up against `best`.
bool EncodeRunLength(std::span<const std::uint8_t> row, std::size_t best, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < row.size(); ++i) {
        const std::size_t n = out.size();
        if (n >= 2 && static_cast<std::uint8_t>(out[n - 1]) == row[i] && static_cast<std::uint8_t>(out[n - 2]) < 255) {
            ++out[n - 2];
            continue;
        }
        if (n + 2 >= best || n + 2 >= kEncoderLimit) return false;
        out.push_back('\0');
        out.push_back(static_cast<char>(row[i]));
    }
    return true;
}

// Method 2 encoder (TIFF PackBits) as the printer reads it; false when it
// gives up against `best`.
bool EncodePackBits(std::span<const std::uint8_t> row, std::size_t best, std::string& out) {
    out.clear();
    const std::size_t n = row.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 1 < n && row[i] == row[i + 1]) {
            std::size_t run = 2;
            while (i + run < n && row[i + run] == row[i]) ++run;
            const std::size_t covered = std::min<std::size_t>(run - 1, 127);
            if (out.size() + 2 >= best || out.size() + 2 >= kEncoderLimit) return false;
            out.push_back(static_cast<char>(static_cast<std::int8_t>(1 - static_cast<int>(covered))));
            out.push_back(static_cast<char>(row[i]));
            i += covered;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && j - i < 127) {
            if (j + 3 < n && row[j] == row[j + 1] && row[j] == row[j + 2]) break;
            ++j;
        }
        const std::size_t count = j - i;
        if (out.size() + 1 + count >= best || out.size() + 1 + count >= kEncoderLimit) return false;
        out.push_back(static_cast<char>(count - 1));
        out.append(reinterpret_cast<const char*>(row.data() + i), count);
        i = j;
    }
    return true;
}

// One scaled row as PCL: a row skip for a blank row, otherwise the shortest
// of methods 0, 1 and 2.
std::string RowText(std::span<const std::uint8_t> row) {
    std::string text;
    PclWriter w(text);
    if (row.size() == 1 && row[0] == 0) {
        w.RasterSkip(1);
        return text;
    }
    std::uint32_t method = 0;
    std::string best(reinterpret_cast<const char*>(row.data()), row.size());
    std::string candidate;
    if (EncodeRunLength(row, best.size(), candidate)) {
        method = 1;
        best.swap(candidate);
    }
    if (EncodePackBits(row, best.size(), candidate)) {
        method = 2;
        best.swap(candidate);
    }
    if (Tracing())
        LogF(101, "best compression mode %u with length %u", method, static_cast<unsigned>(best.size()));
    w.RasterData().Compression(method == 0 ? kNoValue : PclNum(method)).RowBytes(static_cast<unsigned>(best.size()));
    text += best;
    return text;
}

// The decoded row, scaled along its length, written `repeat` times minus
// the rows the vertical scaling drops. False when the row cannot be kept as
// the seed of the next: the rest of the transfer is then dropped.
bool WriteRows(WorkRow& work, std::uint32_t repeat) {
    PclParseFields& ps = PclParse();
    std::vector<std::uint8_t>& row = work.Bytes();
    if (row.empty()) row.push_back(0);  // an empty transfer is a blank row
    if (!KeepAsSeed(row)) {
        DebugInLogFile("Delta Row Compression error 0", 10);
        return false;
    }
    const bool merge = PclCommands().PCL_X_SCALING < 100.0;
    if (merge && Tracing()) DebugInLogFile(" Scale Graphics", 101);
    // The vertical drop first: a row none of whose copies is written needs
    // no merging and no encoding.
    const std::uint32_t interval = PclCommands().PCL_Y_SCALING < 100.0 ? Step(PclCommands().PCL_Y_SCALING) : 0;
    std::uint32_t written = 0;
    for (std::uint32_t k = 0; k < repeat; ++k) {
        if (interval > 0 && ++PclCommands().RasterRowDropCounter >= interval) {
            PclCommands().RasterRowDropCounter = 0;
            continue;
        }
        ++written;
    }
    if (written == 0) return true;
    if (merge) MergePixels(row, Step(PclCommands().PCL_X_SCALING));
    std::size_t length = row.size();
    if (ps.SourceTransparency == 0) {
        while (length > 1 && row[length - 1] == 0) --length;
    }
    const std::string text = RowText(std::span<const std::uint8_t>(row.data(), length));
    if (PclCommands().PRINTONLYASCII == 0) {
        for (std::uint32_t k = 0; k < written; ++k)
            AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<std::uint32_t>(text.size()));
    }
    return true;
}

// Decodes one row in `method` into the work row; returns how many times it
// is written.
std::uint32_t DecodeRow(std::uint32_t method, std::span<const std::uint8_t> d, std::uint32_t rowCount, WorkRow& row) {
    row.Clear();
    row.ResetCap();
    switch (method) {
        case 0:
            for (std::uint8_t b : d.first(std::min(d.size(), kMaxRowBytes))) row.Put(b);
            if (d.size() > kMaxRowBytes) row.Reach(d.size());
            return 1;
        case 1:
            DecodeRunLength(d, row);
            return 1;
        case 2:
            DecodePackBits(d, row);
            return 1;
        case 3:
            CopySeed(row);
            DecodeDeltaRow(d, row);
            return 1;
        case 4:
            row.Put(0);
            return rowCount;
        case 5:
            CopySeed(row);
            if (row.Size() == 0) row.Put(0);
            return rowCount;
        default:
            return 1;
    }
}

}  // namespace

void ProcessRasterRows(const std::uint8_t* data, std::uint32_t length) {
    const PclParseFields& ps = PclParse();
    static WorkRow work;
    const std::span<const std::uint8_t> all(data, length);
    if (Tracing()) LogF(101, "compression mode at start up %i length %u", static_cast<int>(ps.RasterMethod), length);
    if (ps.RasterMethod != 5) {
        const std::uint32_t repeat = DecodeRow(static_cast<std::uint32_t>(ps.RasterMethod), all, 1, work);
        WriteRows(work, repeat);
    } else {
        // Adaptive compression: blocks of a method byte, a 16-bit length (a
        // row count for methods 4 and 5) and the data.
        std::uint32_t offset = 0;
        while (offset + 3 <= length) {
            const std::uint32_t method = data[offset];
            const std::uint32_t size = (std::uint32_t(data[offset + 1]) << 8) | data[offset + 2];
            if (Tracing())
                LogF(101, " Graphic Row start: uiByteOffset %u von %u, Mode %u, RowLen %u", offset, length, method,
                     size);
            offset += 3;
            if (method > 5) {
                LogF(10, "Adaptive raster block of unknown method %u: rest of the row dropped", method);
                break;
            }
            const bool counts = method >= 4;
            const std::uint32_t take = counts ? 0 : std::min(size, length - offset);
            const std::uint32_t repeat = DecodeRow(method, all.subspan(offset, take), size, work);
            offset += take;
            if (!WriteRows(work, repeat)) break;
        }
    }
    if (Tracing()) {
        DebugInLogFile(" Row Written", 101);
        DebugInLogFile("Graphic Written", 101);
    }
}

}  // namespace qor
