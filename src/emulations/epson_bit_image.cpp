// Epson bit images: the columns of one line are collected across calls and
// rendered into a 600-dpi PCL raster, every dot a small round blob, which the
// reader then hands out from its output queue.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "emulations/epson.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr double kMaxRasterBytes = 300000;
constexpr std::uint32_t kRowHead = 9;  // ESC * b, five digits, W

// The blob drawn for one dot row, a pattern per raster row of the dot's
// replication: 24 pixels, pixel 0 the most significant bit.
constexpr std::uint32_t Pixels(int from, int to) {
    std::uint32_t bits = 0;
    for (int p = from; p <= to; ++p) bits |= 1u << (23 - p);
    return bits;
}
constexpr std::uint32_t kPatterns[6] = {Pixels(4, 5), Pixels(2, 7), Pixels(1, 8),
                                        Pixels(1, 8), Pixels(0, 9), Pixels(0, 9)};
constexpr std::uint32_t kBlobs = 4;  // the distinct patterns among them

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
    // r * replication + k, each with the blob's pattern for k. The blob has
    // only kBlobs distinct patterns, so each dot row is drawn once per
    // pattern, into scratch rows with room for a blob past the end, and the
    // rows that use a pattern are copies of its scratch row.
    std::uint32_t scratchOf[11] = {};                // the scratch row of each replication row
    std::uint32_t distinct[kBlobs] = {};              // the distinct patterns, in first use
    std::uint32_t distinctCount = 0;
    for (std::uint32_t k = 0; k < e.DotReplication && k < 11; ++k) {
        const std::uint32_t pattern = kPatterns[k < 10 - k ? k : 10 - k];
        std::uint32_t s = 0;
        while (s < distinctCount && distinct[s] != pattern) ++s;
        if (s == distinctCount) distinct[distinctCount++] = pattern;
        scratchOf[k] = s;
    }
    // Each pattern at each pixel offset within a byte, as the four bytes it
    // sets from the dot's byte on (memory order), so a dot is one word per pattern.
    std::uint32_t blobBytes[kBlobs][8];
    for (std::uint32_t s = 0; s < kBlobs; ++s)
        for (std::uint32_t shift = 0; shift < 8; ++shift) {
            const std::uint32_t pattern = distinct[s] >> shift;
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(pattern >> 16),
                                           static_cast<std::uint8_t>(pattern >> 8), static_cast<std::uint8_t>(pattern), 0};
            std::memcpy(&blobBytes[s][shift], bytes, 4);
        }
    const std::uint32_t scratchStride = rowBytes + 4;
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(scratchStride) * kBlobs * e.DotsPerColumn);
    const std::uint8_t* image = e.BitImage;
    const std::uint32_t columns = e.BitImageSize / perColumn;
    for (std::uint32_t c = 0; c < columns; ++c) {
        const std::uint8_t* column = image + c * perColumn;
        std::uint32_t x = 0;
        bool placed = false;
        for (std::uint32_t b = 0; b < perColumn; ++b) {
            std::uint32_t bits = column[b];
            if (bits == 0) continue;
            if (!placed) {
                x = static_cast<std::uint32_t>(static_cast<std::int64_t>(c * 600.0 / e.BitImageDensity + 0.5));
                placed = true;
            }
            while (bits != 0) {
                const auto bit = static_cast<std::uint32_t>(std::countl_zero(static_cast<std::uint8_t>(bits)));
                bits &= ~(0x80u >> bit);
                const std::uint32_t dotRow = b * 8 + bit;
                if (dotRow >= e.DotsPerColumn) continue;
                std::uint8_t* at = scratch.data() + static_cast<std::size_t>(dotRow) * kBlobs * scratchStride + x / 8;
                for (std::uint32_t s = 0; s < kBlobs; ++s, at += scratchStride) {
                    std::uint32_t word;
                    std::memcpy(&word, at, 4);
                    word |= blobBytes[s][x % 8];
                    std::memcpy(at, &word, 4);
                }
            }
        }
    }
    for (std::uint32_t dotRow = 0; dotRow < e.DotsPerColumn; ++dotRow) {
        const std::uint8_t* drawn = scratch.data() + static_cast<std::size_t>(dotRow) * kBlobs * scratchStride;
        for (std::uint32_t k = 0; k < e.DotReplication; ++k) {
            std::uint8_t* row = raster + head + (dotRow * e.DotReplication + k) * stride;
            std::memcpy(row, record, kRowHead);
            std::memcpy(row + kRowHead, drawn + scratchOf[k % 11] * scratchStride, rowBytes);
        }
    }
    std::uint32_t length = head + rows * stride;
    PclFixedBuffer end(reinterpret_cast<char*>(raster + length), size - length);
    PclFixedWriter(end).EndRaster().PopCursor().Cursor().ToX(num::Fixed(width * 720.0 / 600, 2));
    if (!end.cut()) length += static_cast<std::uint32_t>(end.size());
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
