// Epson bit images: the columns of one line are collected across calls and
// rendered into a 600-dpi PCL raster, every dot a small round blob, which the
// reader then hands out from its output queue.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "emulations/epson.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr double kMaxRasterBytes = 300000;
constexpr std::uint32_t kRowHead = 9;  // ESC * b, five digits, W

// The blob drawn for one dot, a pattern per raster row of the dot's
// replication: the dot at pixel x sets the pixels x + from to x + to. There
// are four distinct patterns; replication row k uses kBlobOf[min(k, 10 - k)].
constexpr std::uint32_t kBlobs = 4;
constexpr std::uint8_t kBlobOf[6] = {0, 1, 2, 2, 3, 3};  // pixels 4-5, 2-7, 1-8, 0-9

__extension__ using Wide = unsigned __int128;

std::uint64_t LoadBigEndian(const std::uint8_t* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

void StoreBigEndian(std::uint8_t* at, std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    std::memcpy(at, &w, 8);
}

// The dot rows of one byte of every column: pixels (each group of eight in
// reverse) bytes, one per pixel, become eight rows of padded bytes, row j
// from bit 7 - j of every pixel. The top bits of sixteen bytes are taken
// at once and each byte is then doubled, which brings its next bit up.
void TurnPixelsIntoDotRows(const std::uint8_t* pixels, std::uint32_t padded, std::uint8_t* rows) {
#if defined(__SSE2__)
    for (std::uint32_t i = 0; i < padded; i += 2) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + std::size_t{i} * 8));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF) continue;
        for (std::uint32_t j = 0; j < 8; ++j) {
            const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(v));
            // Bit k of the mask is byte k: the first eight pixels in the low byte.
            rows[std::size_t{j} * padded + i] = static_cast<std::uint8_t>(bits);
            rows[std::size_t{j} * padded + i + 1] = static_cast<std::uint8_t>(bits >> 8);
            v = _mm_add_epi8(v, v);
        }
    }
#else
    for (std::uint32_t i = 0; i < padded; ++i) {
        std::uint64_t w;
        std::memcpy(&w, pixels + std::size_t{i} * 8, 8);
        if (w == 0) continue;
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        // Byte k of w (from the low end) is the pixel whose top bit goes to bit k.
        for (std::uint32_t j = 0; j < 8; ++j)
            rows[std::size_t{j} * padded + i] =
                static_cast<std::uint8_t>(((w << j) & 0x8080808080808080ull) * 0x0002040810204081ull >> 56);
    }
#endif
}

// One 64-pixel word of each blob pattern's row, from the dots of that word
// (cur) and of the word before it (prev): each pattern is the dots spread
// over its run of pixels, by doubling the run.
void SpreadDots(std::uint64_t prev, std::uint64_t cur, std::uint64_t (&blob)[kBlobs]) {
    const Wide v = (static_cast<Wide>(prev) << 64) | cur;
    const Wide r1 = v | v >> 1;    // pixels 0-1
    const Wide r2 = r1 | r1 >> 2;  // 0-3
    const Wide r3 = r2 | r2 >> 4;  // 0-7
    blob[0] = static_cast<std::uint64_t>(r1 >> 4);
    blob[1] = static_cast<std::uint64_t>((r2 | r1 >> 4) >> 2);
    blob[2] = static_cast<std::uint64_t>(r3 >> 1);
    blob[3] = static_cast<std::uint64_t>(r3 | r1 >> 8);
}

std::uint32_t BytesPerColumn() { return (Epson().DotsPerColumn + 7) / 8; }

}  // namespace

void FreeEpsonBitImage() {
    ts_free(Epson().BitImage);
    Epson().BitImage = nullptr;
}

void StartEpsonBitImage(std::uint32_t density, std::uint32_t dotsPerColumn, std::uint32_t replication,
                        std::uint32_t columns) {
    EpsonState& e = Epson();
    FreeEpsonBitImage();
    e.BitImageDensity = density;
    e.DotsPerColumn = dotsPerColumn;
    e.DotReplication = replication;
    e.BitImageSize = BytesPerColumn() * columns;
    e.BitImageCollected = 0;
    if (e.BitImageSize == 0) {
        Epson_CallEpsonGraphic();
        e.BitImageDensity = 0;
        return;
    }
    // Without a buffer the line's data are still taken, and dropped.
    e.BitImage = static_cast<std::uint8_t*>(ts_malloc(e.BitImageSize));
    if (e.BitImage == nullptr)
        LogF(10, "Epson bit image of %u bytes not allocated: the line is dropped", e.BitImageSize);
}

std::uint32_t CollectEpsonBitImage(std::span<const std::uint8_t> data) {
    EpsonState& e = Epson();
    const std::uint32_t missing = e.BitImageSize - e.BitImageCollected;
    const std::uint32_t taken = data.size() < missing ? static_cast<std::uint32_t>(data.size()) : missing;
    if (e.BitImage != nullptr && taken > 0) std::memcpy(e.BitImage + e.BitImageCollected, data.data(), taken);
    e.BitImageCollected += taken;
    if (e.BitImageCollected >= e.BitImageSize) {
        if (e.BitImage != nullptr) Epson_CallEpsonGraphic();
        // The head stands behind the line's last column, drawn or not.
        const auto columns = static_cast<float>(e.BitImageSize / BytesPerColumn());
        EpsonCursorAt(e.HorizontalPosition + columns * 720.0f / static_cast<float>(e.BitImageDensity));
        e.BitImageDensity = 0;
        FreeEpsonBitImage();
    }
    return taken;
}

void Epson_CallEpsonGraphic() {
    EpsonState& e = Epson();
    DebugInLogFile("Call Epson Graphic", 100);
    const std::uint32_t perColumn = BytesPerColumn();
    const std::uint32_t rows = e.DotsPerColumn * e.DotReplication;
    const std::uint32_t width = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(e.BitImageSize) * 600 / perColumn / e.BitImageDensity + 10);
    const std::uint32_t rowBytes = (width + 7) / 8;
    const double estimate = static_cast<double>(rowBytes) * rows + 9.0 * rows + 100;
    if (estimate > kMaxRasterBytes) {
        LogF(10, "Epson bit image line too large to draw (%u columns, %.0f bytes): dropped",
             e.BitImageSize / perColumn, estimate);
        return;
    }
    const auto size = static_cast<std::uint32_t>(estimate);
    auto* raster = static_cast<std::uint8_t*>(ts_malloc(size));
    if (raster == nullptr) return;
    PclFixedBuffer start(reinterpret_cast<char*>(raster), size);
    PclFixedWriter w(start);
    w.PushCursor().RasterResolution(600).RasterCompression(kNoValue).MoveUp(e.DotReplication * 100 / 11);
    w.Raster().Presentation(kNoValue).StartRaster(1);
    const auto head = static_cast<std::uint32_t>(start.size());
    const std::uint32_t stride = kRowHead + rowBytes;
    // Every row has the same head: its count of bytes in five places.
    char record[16];
    PclFixedBuffer rowHead(record);
    PclFixedWriter(rowHead).Sequence("*b").Param(PclNum(rowBytes).Width(5), 'W');
    // The dots: column c at pixel x, dot row r drawn into the rows
    // r * replication + k, each with the blob's pattern for k. Each column's
    // bytes are first set at its pixel, one byte per pixel, and sixteen
    // pixels at a time turned into the dot rows' bits; each dot row is then spread
    // into its four patterns a word at a time, and the rows that use a
    // pattern are copies of it.
    std::uint32_t blobOf[11] = {};
    for (std::uint32_t k = 0; k < 11; ++k) blobOf[k] = kBlobOf[k < 10 - k ? k : 10 - k];
    const std::uint32_t words = (rowBytes + 7) / 8;
    const std::uint32_t padded = words * 8;
    const std::uint32_t pixels = padded * 8;
    // Pixel x of a column's byte b is kept at b * pixels + (x ^ 7): each
    // group of eight pixels in reverse, so that the top bits of eight pixels
    // read together as a dot row's byte in the raster's order (the leftmost
    // pixel in the top bit).
    std::vector<std::uint8_t> atPixel(static_cast<std::size_t>(pixels) * perColumn);
    const std::uint8_t* image = e.BitImage;
    const std::uint32_t columns = e.BitImageSize / perColumn;
    const std::uint32_t density = e.BitImageDensity;
    // Column c stands at pixel c * 600 / density rounded half up, that is
    // (1200 c + density) / (2 density): the quotient and its remainder are
    // carried from column to column instead of dividing for each.
    const std::uint32_t twice = 2 * density;
    const std::uint32_t stepWhole = 1200 / twice;
    const std::uint32_t stepRest = 1200 % twice;
    std::uint32_t x = density / twice;
    std::uint32_t rest = density % twice;
    std::uint8_t* pixel = atPixel.data();
    const auto next = [&] {
        x += stepWhole;
        rest += stepRest;
        if (rest >= twice) {
            rest -= twice;
            ++x;
        }
    };
    if (perColumn == 1) {
        for (std::uint32_t c = 0; c < columns && x < pixels; ++c, next()) pixel[x ^ 7] |= image[c];
    } else {
        for (std::uint32_t c = 0; c < columns && x < pixels; ++c, next()) {
            const std::uint8_t* column = image + c * perColumn;
            for (std::uint32_t b = 0; b < perColumn; ++b)
                pixel[static_cast<std::size_t>(b) * pixels + (x ^ 7)] |= column[b];
        }
    }
    // Dot row b * 8 + j holds bit 7 - j of every pixel's byte b.
    std::vector<std::uint8_t> dotRows(static_cast<std::size_t>(perColumn) * 8 * padded);
    for (std::uint32_t b = 0; b < perColumn; ++b)
        TurnPixelsIntoDotRows(atPixel.data() + static_cast<std::size_t>(b) * pixels, padded,
                              dotRows.data() + static_cast<std::size_t>(b) * 8 * padded);
    // Each pattern's row stands behind its own copy of the row head, so that
    // a raster row is one copy.
    const std::uint32_t drawnStride = kRowHead + padded;
    std::vector<std::uint8_t> drawn(static_cast<std::size_t>(kBlobs) * drawnStride);
    for (std::uint32_t s = 0; s < kBlobs; ++s) std::memcpy(drawn.data() + s * drawnStride, record, kRowHead);
    // The pattern row of each replication row, its head in front.
    const std::uint8_t* patternOf[11];
    for (std::uint32_t k = 0; k < 11; ++k) patternOf[k] = drawn.data() + blobOf[k] * drawnStride;
    const std::uint32_t replication = e.DotReplication;
    for (std::uint32_t dotRow = 0; dotRow < e.DotsPerColumn; ++dotRow) {
        const std::uint8_t* dots = dotRows.data() + static_cast<std::size_t>(dotRow) * padded;
        std::uint64_t prev = 0;
        for (std::uint32_t i = 0; i < words; ++i) {
            const std::uint64_t cur = LoadBigEndian(dots + i * 8);
            std::uint64_t blob[kBlobs];
            SpreadDots(prev, cur, blob);
            for (std::uint32_t s = 0; s < kBlobs; ++s)
                StoreBigEndian(drawn.data() + s * drawnStride + kRowHead + i * 8, blob[s]);
            prev = cur;
        }
        std::uint8_t* to = raster + head + dotRow * replication * stride;
        for (std::uint32_t k = 0, p = 0; k < replication; ++k, to += stride) {
            std::memcpy(to, patternOf[p], stride);
            if (++p == 11) p = 0;
        }
    }
    std::uint32_t length = head + rows * stride;
    PclFixedBuffer end(reinterpret_cast<char*>(raster + length), size - length);
    PclFixedWriter(end).EndRaster().PopCursor().Cursor().ToX(num::Fixed(width * 720.0 / 600, 2));
    if (!end.cut()) length += static_cast<std::uint32_t>(end.size());
    SettleEpsonQueue();
    if (e.frame.PendingOutLen == 0) {
        // The raster itself becomes the queue.
        ts_free(e.frame.PendingOut);
        e.frame.PendingOut = raster;
        e.frame.PendingOutLen = length;
        return;
    }
    const std::uint32_t kept = e.frame.PendingOutLen;
    e.frame.PendingOutLen = AddToRestBuffer(&e.frame.PendingOut, kept, raster, length, 0);
    ts_free(raster);
}

}  // namespace qor
