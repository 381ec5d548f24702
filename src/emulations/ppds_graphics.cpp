// IBM PPDS: raster graphics (ESC [ h), 8-pin bit images (ESC K, L, Z), the
// page-break marker this program puts into job data, and barcodes in the OKI
// form (ESC DLE) and the IBM form (ESC [ f, ESC [ p), which are asked of the
// barcode engine as a secondary font of a barcode typeface.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "barcode/symbology_table.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "emulations/ppds_state.h"
#include "io/pcl_writer.h"
#include "pcl/command_state_services.h"

namespace qor::ppds {

namespace bc = barcode_code;

namespace {

constexpr std::uint8_t kSO = 14;
constexpr std::uint8_t kSI = 15;
// Barcode data longer than this are no barcode: they are skipped.
constexpr std::uint32_t kMaxBarcodeData = 2048;

bool MustWait(std::span<const std::uint8_t> data, std::uint32_t total) {
    return data.size() < total && (total <= 64 || total <= Call().capacity);
}

double DotsPerColumn(std::uint8_t command) {
    if (command == 'K') return 10.0;
    if (command == 'L') return 5.0;
    return 2.5;
}

// Writes one piece through write(PclFixedWriter&) at `at` of the record, cut
// where the record ends; `at` moves behind it.
template <class Write>
void WriteInto(std::uint8_t* data, std::uint32_t size, std::uint32_t& at, Write write) {
    if (at >= size) return;
    PclFixedBuffer piece(reinterpret_cast<char*>(data + at), size - at);
    PclFixedWriter w(piece);
    write(w);
    at += static_cast<std::uint32_t>(piece.size());
}

// The dots eight columns of one pin draw, from the first dot of the first
// column: for each pattern of the eight bits (the first column in the lowest
// bit) and each offset of that dot in its byte (0 or 4), up to ten bytes.
using PinSpread = std::array<std::array<std::array<std::uint8_t, 12>, 256>, 2>;

PinSpread MakeSpread(double f) {
    PinSpread t{};
    const std::uint32_t steps = static_cast<std::uint32_t>(std::ceil(f));
    for (std::uint32_t phase = 0; phase < 2; ++phase) {
        for (std::uint32_t bits = 0; bits < 256; ++bits) {
            auto& bytes = t[phase][bits];
            for (std::uint32_t j = 0; j < 8; ++j) {
                if ((bits & (1u << j)) == 0) continue;
                const std::uint32_t x = phase * 4 + static_cast<std::uint32_t>(j * f);
                for (std::uint32_t s = 0; s < steps; ++s) bytes[(x + s) / 8] |= static_cast<std::uint8_t>(0x80u >> ((x + s) % 8));
            }
        }
    }
    return t;
}

// The table of a command (K, L, or the others): made once, as it depends on
// the command alone.
const PinSpread& Spread(std::uint8_t command) {
    static const std::array<PinSpread, 3> kTables{MakeSpread(DotsPerColumn('K')), MakeSpread(DotsPerColumn('L')),
                                                  MakeSpread(DotsPerColumn('Z'))};
    return kTables[command == 'K' ? 0 : command == 'L' ? 1 : 2];
}

// How a group of eight columns lays its dots into a row: K and L fill whole
// bytes of their own (10 and 5), so a group's bytes are stored over what the
// groups before it spilled (zeros) and the groups after it store their own;
// Z's groups share bytes and are or-ed in.
enum class Lay { Store5, Store10, Or };

// Lays one pin of a group of eight columns (bits: the first column in the
// lowest bit) into its row; whole: the row has the table's twelve bytes from
// the group's first byte on.
template <Lay lay>
inline void LayPin(const std::uint8_t* dots, std::uint8_t* row, bool whole, std::uint32_t left) {
    if (!whole) {
        for (std::uint32_t b = 0; b < left; ++b) row[b] |= dots[b];
    } else if constexpr (lay == Lay::Store5) {
        std::memcpy(row, dots, 8);
    } else if constexpr (lay == Lay::Store10) {
        std::memcpy(row, dots, 12);
    } else {
        std::uint64_t r8, d8;
        std::uint32_t r4, d4;
        std::memcpy(&r8, row, 8);
        std::memcpy(&d8, dots, 8);
        r8 |= d8;
        std::memcpy(row, &r8, 8);
        std::memcpy(&r4, row + 8, 4);
        std::memcpy(&d4, dots + 8, 4);
        r4 |= d4;
        std::memcpy(row + 8, &r4, 4);
    }
}

// Draws the pins of the columns into the eight rows at rows, stride bytes
// apart: column k's dots [k * f, k * f + ceil(f)), cut at the row's end.
// The columns go eight at a time, in order (a group's stores may spill zeros
// into the next group's bytes, which that group then writes): their bits
// turned into one byte per pin whose dots come from a table. A group or pin
// without dots is laid like any other (its table entry is zeros): testing
// for it costs more than the stores on images that mix empty and filled
// columns.
template <Lay lay>
void DrawPinsLaid(std::span<const std::uint8_t> columns, const PinSpread& spread, std::uint32_t dotsPer8,
                  std::uint32_t width, std::uint8_t* rows, std::uint32_t stride) {
    const std::uint32_t n = static_cast<std::uint32_t>(columns.size());
    std::uint32_t k0 = 0;
#if defined(__SSE2__)
    // Sixteen columns at a time while both their groups lie whole in the
    // row: the top bits of the sixteen bytes are one pin of them.
    for (; k0 + 16 <= n; k0 += 16) {
        const std::uint32_t x0 = (k0 / 8) * dotsPer8, x1 = x0 + dotsPer8;
        const std::uint32_t first0 = x0 / 8, first1 = x1 / 8;
        if (first1 >= width || width - first1 < 12) break;
        const auto& table0 = spread[(x0 % 8) / 4];
        const auto& table1 = spread[(x1 % 8) / 4];
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.data() + k0));
#pragma GCC unroll 8
        for (std::uint32_t pin = 0; pin < 8; ++pin) {
            const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(v));
            v = _mm_add_epi8(v, v);
            std::uint8_t* row = rows + pin * stride;
            LayPin<lay>(table0[mask & 0xFF].data(), row + first0, true, 12);
            LayPin<lay>(table1[mask >> 8].data(), row + first1, true, 12);
        }
    }
#endif
    for (; k0 < n; k0 += 8) {
        // The eight columns as a matrix of bits, the first column in the
        // lowest byte, turned so that each byte holds one pin of the eight
        // columns (the first column in its lowest bit), the first pin on top.
        const std::uint32_t count = n - k0 < 8 ? n - k0 : 8;
        std::uint64_t m = 0;
        if (count == 8 && std::endian::native == std::endian::little) {
            std::memcpy(&m, columns.data() + k0, 8);
        } else {
            for (std::uint32_t j = 0; j < count; ++j) m |= static_cast<std::uint64_t>(columns[k0 + j]) << (8 * j);
        }
        m = (m & 0xAA55AA55AA55AA55ull) | ((m & 0x00AA00AA00AA00AAull) << 7) | ((m >> 7) & 0x00AA00AA00AA00AAull);
        m = (m & 0xCCCC3333CCCC3333ull) | ((m & 0x0000CCCC0000CCCCull) << 14) | ((m >> 14) & 0x0000CCCC0000CCCCull);
        m = (m & 0xF0F0F0F00F0F0F0Full) | ((m & 0x00000000F0F0F0F0ull) << 28) | ((m >> 28) & 0x00000000F0F0F0F0ull);
        // A whole number of dots from every eighth column: K 80, L 40, Z 20.
        const std::uint32_t x0 = (k0 / 8) * dotsPer8;
        const std::uint32_t first = x0 / 8;
        if (first >= width) continue;
        const auto& table = spread[(x0 % 8) / 4];
        const bool whole = width - first >= 12;
#pragma GCC unroll 8
        for (std::uint32_t pin = 0; pin < 8; ++pin) {
            const auto bits = static_cast<std::uint8_t>(m >> (56 - 8 * pin));
            LayPin<lay>(table[bits].data(), rows + pin * stride + first, whole, width - first);
        }
    }
}

void DrawPins(std::span<const std::uint8_t> columns, std::uint8_t command, double f, std::uint32_t width,
              std::uint8_t* rows, std::uint32_t stride) {
    const PinSpread& spread = Spread(command);
    const auto dotsPer8 = static_cast<std::uint32_t>(8 * f);
    if (command == 'K') DrawPinsLaid<Lay::Store10>(columns, spread, dotsPer8, width, rows, stride);
    else if (command == 'L') DrawPinsLaid<Lay::Store5>(columns, spread, dotsPer8, width, rows, stride);
    else DrawPinsLaid<Lay::Or>(columns, spread, dotsPer8, width, rows, stride);
}

// Draws the columns as eight pins of nine raster rows each into a record
// that becomes PendingOutput; false when no record could be had.
bool MakeBitImage(std::span<const std::uint8_t> columns, std::uint8_t command) {
    const double f = DotsPerColumn(command);
    const std::uint32_t n = static_cast<std::uint32_t>(columns.size());
    const std::uint32_t width = static_cast<std::uint32_t>((n * f + 7) / 8);
    // Per pin: the row command, the row, the eight repeats; then the end.
    const std::uint32_t size = 8 * (width + 64) + 64;
    DataBuffer* record = GetNewDataBuffer(size);
    if (record == nullptr) return false;
    std::uint8_t* d = record->Data;
    // Every pin is framed alike: the row command before its row and, after
    // it, the row eight times more (empty rows of method 3 repeat the seed).
    PclShortText head;
    head.writer().Sequence("*b").Param(width, 'W');
    static const std::string tailText = [] {
        std::string text;
        PclWriter w(text);
        w.RasterCompression(3);
        for (int r = 0; r < 8; ++r) w.Sequence("*b").Letter('W');
        w.RasterCompression(kNoValue);
        return text;
    }();
    const std::string_view tail = tailText;
    const std::uint32_t stride = static_cast<std::uint32_t>(head.view().size() + width + tail.size());
    std::uint32_t at = 0;
    if (8 * stride + 1 < size) {
        for (std::uint32_t pin = 0; pin < 8; ++pin) {
            std::uint8_t* p = d + pin * stride;
            std::memcpy(p, head.view().data(), head.view().size());
            std::memset(p + head.view().size(), 0, width);
            std::memcpy(p + head.view().size() + width, tail.data(), tail.size());
        }
        DrawPins(columns, command, f, width, d + head.view().size(), stride);
        at = 8 * stride;
    } else {
        DebugInLogFile("ASCII_L PPDS EMulation Internal fatal error", 10);
    }
    WriteInto(d, size, at, [&](PclFixedWriter& w) {
        w.EndRaster().PopCursor().CursorDots().Param('+', num::Fixed(n * f, 0), 'X');
    });
    if (at + 1 >= size) DebugInLogFile("ASCII_L PPDS EMulation Internal fatal error", 10);
    record->HeapLen = at;
    record->HeapAktLen = 0;
    ts_free(PPDS().PendingOutput);
    PPDS().PendingOutput = record;
    return true;
}

// Written first into a pass of its own: the same bytes every time, spelled once.
void BitImageStart(PassOut& out) {
    static const std::string start = [] {
        std::string text;
        PclWriter(text).UnitOfMeasure(600).RasterResolution(600).PushCursor().RasterCompression(kNoValue).Raster().StartRaster(1);
        return text;
    }();
    out.Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(start.data()), start.size()));
}

void BitImageFailed(PassOut& out) {
    out.Pcl().EndRaster();
    DebugInLogFile("Mallco error ar ASCII_L PPDS EMulation", 10);
}

}  // namespace

std::uint32_t RasterGraphics(std::span<const std::uint8_t> data, PassOut& out) {
    if (MustWait(data, 5)) return kCut;
    const std::uint32_t n = PPDS_CommandOffset(&data[3]);
    PPDS().RasterRowBytes = 0;
    PPDS().RowBytesLeft = 0;
    if (n == 0) return 5;
    if (MustWait(data, 6)) return kCut;
    if (data[5] != 7 || n < 8) {
        DebugInLogFile("PPDS graphics header len wrong", 10);
        return SkipBytes(data, 5, n);
    }
    if (MustWait(data, 13)) return kCut;
    if (PPDS_2ByteArgument(&data[6]) != 300 || PPDS_2ByteArgument(&data[8]) != 300) {
        DebugInLogFile("PPDS graphics resolution not 300", 10);
        return SkipBytes(data, 5, n);
    }
    out.Pcl().RasterResolution(300).UnitOfMeasure(600).Raster().StartRaster(1);
    PPDS().RasterRowBytes = PPDS_2ByteArgument(&data[10]);
    PPDS().PendingDataBytes = n - 8;
    return 13;
}

std::uint32_t RasterContinuation(std::span<const std::uint8_t> data, PassOut& out) {
    if (PPDS().RasterRowBytes == 0) {
        const std::uint32_t k = PPDS().PendingDataBytes < data.size() ? PPDS().PendingDataBytes
                                                                    : static_cast<std::uint32_t>(data.size());
        PPDS().PendingDataBytes -= k;
        return k;
    }
    if (PPDS().RowBytesLeft == 0) {
        // A last row shorter than the others is written with its own length.
        const std::uint32_t row =
            PPDS().RasterRowBytes < PPDS().PendingDataBytes ? PPDS().RasterRowBytes : PPDS().PendingDataBytes;
        out.Pcl().Sequence("*b").Param(row, 'W');
        PPDS().RowBytesLeft = row;
    }
    std::uint32_t k = PPDS().RowBytesLeft;
    if (k > data.size()) k = static_cast<std::uint32_t>(data.size());
    if (k + 8 > out.Room()) k = out.Room() - 8;
    out.Bytes(data.first(k));
    PPDS().RowBytesLeft -= k;
    PPDS().PendingDataBytes -= k;
    if (PPDS().PendingDataBytes == 0) {
        PPDS().RowBytesLeft = 0;
        out.Pcl().Raster().Letter('B');
    }
    return k;
}

std::uint32_t BitImage(std::span<const std::uint8_t> data, PassOut& out) {
    if (MustWait(data, 4)) return kCut;
    const std::uint8_t command = data[1];
    const std::uint32_t n = PPDS_CommandOffset(&data[2]);
    if (n == 0) return 4;
    if (data.size() >= 4 + n) {
        BitImageStart(out);
        if (!MakeBitImage(data.subspan(4, n), command)) {
            BitImageFailed(out);
            return 4;
        }
        return 4 + n;
    }
    // The columns come over several buffers: they are collected first.
    auto* columns = static_cast<std::uint8_t*>(ts_malloc(n));
    if (columns == nullptr) {
        BitImageStart(out);
        BitImageFailed(out);
        return 4;
    }
    const std::uint32_t have = static_cast<std::uint32_t>(data.size()) - 4;
    std::memcpy(columns, data.data() + 4, have);
    ts_free(PPDS().BitImageColumns);
    PPDS().BitImageColumns = columns;
    PPDS().BitImageHave = have;
    PPDS().BitImageCount = n;
    PPDS().BitImageCommand = command;
    return 4 + have;
}

std::uint32_t BitImageContinuation(std::span<const std::uint8_t> data, PassOut& out) {
    std::uint32_t k = PPDS().BitImageCount - PPDS().BitImageHave;
    if (k > data.size()) k = static_cast<std::uint32_t>(data.size());
    std::memcpy(PPDS().BitImageColumns + PPDS().BitImageHave, data.data(), k);
    PPDS().BitImageHave += k;
    if (PPDS().BitImageHave == PPDS().BitImageCount) {
        BitImageStart(out);
        if (!MakeBitImage(std::span<const std::uint8_t>(PPDS().BitImageColumns, PPDS().BitImageCount),
                          PPDS().BitImageCommand)) {
            BitImageFailed(out);
        }
        ts_free(PPDS().BitImageColumns);
        PPDS().BitImageColumns = nullptr;
        PPDS().BitImageHave = PPDS().BitImageCount = 0;
    }
    return k;
}

std::uint32_t PageBreakMarker(std::span<const std::uint8_t> data, PassOut& out) {
    constexpr std::string_view kMarker = kPclPageBreakMarker;
    if (MustWait(data, 3)) return kCut;
    if (data[2] != 'f') {
        if (PPDS().OnErrorExit == 1) return RequestExit();
        out.Byte('&');
        return 2;
    }
    std::uint32_t i = 3;
    while (i < data.size() && !(data[i] >= 'A' && data[i] <= 'Z')) ++i;
    if (i == data.size()) {
        if (data.size() < 64 && data.size() < Call().capacity) return kCut;
        return i;
    }
    if (i == 3 && data[3] == 'S') {
        const std::size_t have = data.size() < kMarker.size() ? data.size() : kMarker.size();
        const bool prefix = std::memcmp(data.data(), kMarker.data(), have) == 0;
        if (prefix && have == kMarker.size()) return static_cast<std::uint32_t>(kMarker.size());
        if (prefix && data.size() < Call().capacity) return kCut;
    }
    return i + 1;
}

namespace {

void OkiDefinition(std::span<const std::uint8_t> b, std::uint32_t n) {
    // b[i] is the parameter bi; those not given count as 0.
    auto at = [&](std::uint32_t i) -> std::uint8_t { return i <= n ? b[i] : 0; };
    PPDS().BarcodeHeight = n >= 4 ? 10u * at(3) + at(4) : 10;
    PPDS().BarcodeWidth = n >= 5 ? at(5) : 3;
    if (PPDS().BarcodeType == 128 || PPDS().BarcodeType == 129) {
        PPDS().BarcodeRatio = 0;
    } else {
        PPDS().BarcodeWidth = n >= 6 ? at(6) + PPDS().BarcodeWidth + 3 : 2 * PPDS().BarcodeWidth + 4;
        PPDS().BarcodeRatio = n >= 7 ? at(7) : 4;
    }
    PPDS().BarcodeText = n == 8 ? at(8) : (PPDS().DefaultBarcodeTextPos == 1 ? 1 : 0);
}

double Code128Factor(long narrow) {
    switch (narrow) {
    case 2: return 1.5;
    case 4: return 2.366;
    case 5: return 2.8;
    case 6: return 3.233;
    case 7: return 3.666;
    default: return 1.9;
    }
}

// A list of element widths ("8,16,24,32").
std::string ElementWidths(std::initializer_list<long> widths) {
    std::string list;
    PclWriter w(list);
    for (const long v : widths) {
        if (!list.empty()) w.Byte(',');
        w.Number(v);
    }
    return list;
}

// Up by the move, shifted out to the barcode font of the secondary slot: its
// element widths stand as its style and its weight, its height is negative.
void BarcodeFont(PassOut& out, double move, int p, int pitch, double h, std::initializer_list<long> widths,
                 std::uint32_t typeface) {
    const std::string list = ElementWidths(widths);
    auto pcl = out.Pcl();
    pcl.MoveUp(num::Fixed(move, 2)).Byte(static_cast<char>(kSO));
    pcl.Font(true).Spacing(p).Pitch(pitch).Param('-', num::Fixed(h, 2), 'v').StyleText(list).WeightText(list).Typeface(typeface);
}

void OkiPrint(std::span<const std::uint8_t> bytes, PassOut& out) {
    if (bytes.empty() || PPDS().BarcodeType == 0) return;
    double h = PPDS().BarcodeHeight * 6.0 * PPDS().YScale / 100.0 * PPDS().DefaultBarcodeYScale;
    const double move = PPDS().YScale;
    int p = PPDS().BarcodeText != 0 ? 4 : 1;
    int pitch = 102;
    std::uint32_t typeface = bc::kInterleaved2of5;
    const bool code128 = PPDS().BarcodeType == 128 || PPDS().BarcodeType == 129;
    if (PPDS().BarcodeType == 128) {
        typeface = bc::kCode128;
        h /= 144.0;
    } else if (PPDS().BarcodeType == 129) {
        typeface = bc::kCode128;
    } else if (PPDS().BarcodeType == 39) {
        typeface = bc::kCode39Blank;
    } else {
        pitch = 103;
        SetTwoOfFiveAutoLengthAdjustment();
    }
    if (bytes.back() == '@') {
        bytes = bytes.first(bytes.size() - 1);
        ++typeface;
        p += 100;
    }
    if ((PPDS().BarcodeRemoveStartStop & 1) != 0 && !bytes.empty()) bytes = bytes.subspan(1);
    if ((PPDS().BarcodeRemoveStartStop & 2) != 0 && !bytes.empty()) bytes = bytes.first(bytes.size() - 1);
    bool printable = false;
    for (const std::uint8_t c : bytes)
        if (c > 32) printable = true;
    if (!printable) return;
    // Widths in dots, kept to what a page can hold whatever the scales say.
    auto dots = [](double v) { return std::isnan(v) ? 0L : std::lround(std::clamp(v, 0.0, 100000.0)); };
    const double base = PPDS().BarcodeWidth * 2.0833 * PPDS().XScale / 100.0;
    const long narrow = dots(base);
    if (code128) {
        const int m = static_cast<int>(dots(6.0 * Code128Factor(narrow) * PPDS().DefaultBarcodeXScale));
        BarcodeFont(out, move, p, pitch, h, {m, 2 * m, 3 * m, 4 * m}, typeface);
    } else {
        long wide = dots((PPDS().BarcodeRatio - 1.0) * base / 3.0 * PPDS().XScale / 100.0 * PPDS().DefaultBarcodeYScale +
                         2.0 * base);
        if (wide < 2 * narrow) wide = 2 * narrow;
        if (wide > 3 * narrow) wide = 3 * narrow;
        BarcodeFont(out, move, p, pitch, h, {narrow, wide}, typeface);
    }
    out.Bytes(bytes);
    out.Pcl().Byte(static_cast<char>(kSI)).MoveDown(num::Fixed(move, 2));
}

void OkiPosition(std::span<const std::uint8_t> b, PassOut& out) {
    // b1 b2 d1 d2 d3 d4
    const std::uint32_t v = b[2] * 1000u + b[3] * 100u + b[4] * 10u + b[5];
    const double pitch = PPDS().Pitch != 0 ? PPDS().Pitch : 10.0;
    double distance = PPDS().Proportional != 0 ? v * 720.0 / 240.0 : v * 720.0 / (pitch * 24.0);
    if (PPDS().XScale != 0.0f) distance *= 100.0 / PPDS().XScale;
    auto cursor = out.Pcl().Cursor();
    if (b[1] == 1) cursor.Left(num::Fixed(distance, 2));
    else if (b[0] == 1) cursor.Right(num::Fixed(distance, 2));
    else cursor.ToX(num::Fixed(distance, 2));
}

}  // namespace

std::uint32_t OkiBarcode(std::span<const std::uint8_t> data, PassOut& out) {
    if (MustWait(data, 3)) return kCut;
    const std::uint8_t selector = data[2];
    if (selector != 'A' && selector != 'B' && selector != '@') return 2;
    if (MustWait(data, 4)) return kCut;
    const std::uint32_t n = data[3];
    if (MustWait(data, 4 + n)) return kCut;
    const std::span<const std::uint8_t> params = data.subspan(3, n + 1);  // params[i] = bi, i from 1
    if (selector == 'A') {
        const std::uint8_t b1 = n >= 1 ? params[1] : 0, b2 = n >= 2 ? params[2] : 0;
        if (b1 == 2 && b2 == 0) PPDS().BarcodeType = 39;
        else if (b1 == 3 && b2 == 0) PPDS().BarcodeType = 25;
        else if (b1 == 2 && b2 == '0') PPDS().BarcodeType = 128;
        else if (b1 == 4 && b2 == 0) PPDS().BarcodeType = 129;
        else {
            DebugInLogFile("Unknown OKI barcode type", 10);
            PPDS().BarcodeType = 0;
            return 3;
        }
        OkiDefinition(params, n);
    } else if (selector == 'B') {
        OkiPrint(params.subspan(1), out);
    } else if (n == 6) {
        OkiPosition(params.subspan(1), out);
    }
    return 4 + n;
}

std::uint32_t IbmBarcodeDefinition(std::span<const std::uint8_t> data, PassOut&) {
    if (MustWait(data, 5)) return kCut;
    if (data[3] != 6 || data[4] != 0) return 3;
    if (MustWait(data, 11)) return kCut;
    PPDS().BarcodeType = data[5];
    PPDS().BarcodeWidth = data[6];
    PPDS().BarcodeRatio = data[7];
    PPDS().BarcodeHeight = data[8] + 256u * data[9];
    PPDS().BarcodeCheckDigit = data[10] & 1;
    PPDS().BarcodeText = (data[10] >> 1) & 1;
    return 11;
}

namespace {

// Code 128 data of the IBM form: the subset codes become the barcode engine's
// codes for shift, FNC1 to FNC4 and the subset switches.
std::uint8_t TranslateCode128(std::uint8_t c, char& subset) {
    struct Row {
        char subset;
        std::uint8_t from, to;
        char next;
    };
    static constexpr Row kRows[] = {
        {'A', 96, 131, 0},   {'A', 97, 130, 0},   {'A', 98, 128, 0},   {'A', 99, 135, 'C'}, {'A', 100, 134, 'B'},
        {'A', 101, 132, 0},  {'A', 102, 129, 0},  {'B', 25, 131, 0},   {'B', 26, 130, 0},   {'B', 27, 128, 0},
        {'B', 28, 135, 'C'}, {'B', 29, 132, 0},   {'B', 30, 133, 'A'}, {'B', 31, 129, 0},   {'C', 58, 134, 'B'},
        {'C', 59, 133, 'A'}, {'C', 60, 129, 0},
    };
    for (const Row& r : kRows) {
        if (r.subset != subset || r.from != c) continue;
        if (r.next != 0) subset = r.next;
        return r.to;
    }
    return c;
}

}  // namespace

std::uint32_t IbmBarcodePrint(std::span<const std::uint8_t> data, PassOut& out) {
    if (MustWait(data, 5)) return kCut;
    const std::uint32_t n = PPDS_CommandOffset(&data[3]);
    if (n == 0) return 5;
    if (n > kMaxBarcodeData || 5 + n > Call().capacity) {
        LogF(10, "PPDS barcode of %u bytes skipped", n);
        return SkipBytes(data, 5, n);
    }
    if (MustWait(data, 5 + n)) return kCut;
    const std::span<const std::uint8_t> bytes = data.subspan(5, n);
    double height = PPDS().BarcodeHeight * 72.0 / 2160.0;
    double move = height * 10.0 - 20.0;
    if (move < 0) {
        move = 0;
        height = 12;
    }
    int ratio = 2;
    std::uint32_t typeface = 0;
    switch (PPDS().BarcodeType) {
    case 178: typeface = bc::kEan13; break;
    case 179: typeface = bc::kEan8; break;
    case 182: typeface = bc::kInterleaved2of5 + PPDS().BarcodeCheckDigit; ratio = 3; break;
    case 183: typeface = bc::kUpcA; break;
    case 185: typeface = n <= 7 ? bc::kZip5 : (n <= 10 ? bc::kZip9 : bc::kZip11); break;
    case 186:
        if (bytes[0] == 'A') typeface = bc::kCode128A;
        else if (bytes[0] == 'B') typeface = bc::kCode128B;
        else if (bytes[0] == 'C') typeface = bc::kCode128C2;
        else return 5;  // the data follow as text
        break;
    default:
        typeface = bc::kCode39 + PPDS().BarcodeCheckDigit;
        PPDS().BarcodeType = 180;
        ratio = 3;
        break;
    }
    const int p = (PPDS().BarcodeWidth != 1 && PPDS().BarcodeText == 0) ? 4 : 1;
    static constexpr int kModule[] = {13, 10, 13, 18, 23};
    int w = kModule[PPDS().BarcodeWidth > 4 ? 0 : PPDS().BarcodeWidth];
    if (PPDS().BarcodeWidth != 1) w = (w + 1) / 2;
    const int d = w * (ratio - 1);
    auto pcl = out.Pcl();
    pcl.MoveDown(num::Fixed(move, 2)).Byte(static_cast<char>(kSO));
    pcl.Font(true)
        .Spacing(p)
        .Pitch(300)
        .PointSize(num::Fixed(height, 2))
        .StyleText(ElementWidths({w, w + d, w + 2 * d, w + 3 * d}))
        .WeightText(ElementWidths({w, w + d, w + 2 * d, w + 3 * d}))
        .Typeface(typeface);
    if (PPDS().BarcodeType == 186) {
        char subset = static_cast<char>(bytes[0]);
        std::uint32_t count = n - 1;
        if (PPDS().BarcodeCheckDigit == 0 && count > 0) --count;
        out.Pcl().TransparentDataFollows(count);
        for (std::uint32_t i = 0; i < count; ++i) out.Byte(TranslateCode128(bytes[1 + i], subset));
    } else {
        std::uint32_t count = n;
        if (PPDS().BarcodeCheckDigit == 0 && PPDS().BarcodeType != 180 && PPDS().BarcodeType != 182) --count;
        out.Bytes(bytes.first(count));
    }
    out.Pcl().Byte(static_cast<char>(kSI)).MoveUp(num::Fixed(move, 2));
    return 5 + n;
}

}  // namespace qor::ppds
