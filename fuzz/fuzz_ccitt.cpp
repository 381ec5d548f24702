// libFuzzer target: the decoder of CCITT Group 4 raster strips. The first
// two bytes give the row width (1 to 2,048 pixels), the rest is the strip.
// Row by row the changing elements must stay in order within the row's
// bytes, with the width behind them three times, and the bitmap of a row
// must leave its padding bits white; the whole strip decoded as the filter
// decodes it must come out as whole raster rows of the width's bytes each
// (none at all when the strip leaves its rows). The bitmaps are those the
// filter writes, and only where it writes none, made again here.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/pcl_writer.h"
#include "pcl/ccitt_decode.h"
#include "support.h"

namespace {

using namespace qor;
using namespace qor::fuzz;

void CheckElements(const FaxChangingElements& e, std::uint32_t width) {
    const auto rowEnd = static_cast<std::int32_t>((width + 7) / 8 * 8);
    QOR_FUZZ_CHECK(e.Positions.size() >= e.Count + 3, "fewer places than elements");
    for (std::uint32_t i = 0; i < e.Count; ++i) {
        QOR_FUZZ_CHECK(e.Positions[i] >= 0 && e.Positions[i] <= rowEnd, "a changing element outside the row");
        if (i > 0) QOR_FUZZ_CHECK(e.Positions[i] >= e.Positions[i - 1], "changing elements out of order");
    }
    for (std::uint32_t i = e.Count; i < e.Count + 3; ++i)
        QOR_FUZZ_CHECK(e.Positions[i] == static_cast<std::int32_t>(width), "the width does not follow the elements");
}

void CheckPadding(const std::uint8_t* row, std::uint32_t width) {
    const std::uint32_t rowBytes = (width + 7) / 8;
    if (width % 8 != 0)
        QOR_FUZZ_CHECK((row[rowBytes - 1] & (0xFFu >> (width % 8))) == 0, "a padding bit of the row is black");
}

void DecodeRows(const std::uint8_t* strip, std::uint32_t length, std::uint32_t width, bool bitmaps) {
    FaxDecoderState state{strip, length, 0};
    FaxChangingElements first(width);
    FaxChangingElements second(width);
    // The coding row becomes the reference row, as the decoder's own loop does.
    FaxChangingElements* reference = &first;
    FaxChangingElements* coding = &second;
    const std::uint32_t rowBytes = (width + 7) / 8;
    std::vector<std::uint8_t> row(rowBytes);
    for (;;) {
        const FaxRowEnd end = FaxUncompress2D(state, *reference, *coding, width);
        if (end != FaxRowEnd::Complete && end != FaxRowEnd::EndOfRow) return;
        CheckElements(*coding, width);
        if (bitmaps) {
            // memset, not std::fill: under the sanitizers a byte loop checks
            // every byte it clears, a fifth of the target's time.
            std::memset(row.data(), 0, row.size());
            FaxAddLineBits(*coding, row.data(), width);
            CheckPadding(row.data(), width);
        }
        std::swap(reference, coding);
        // A row's last code may run into the zero bytes the filter keeps
        // behind a strip (thirteen of them end the row), never past them.
        QOR_FUZZ_CHECK(state.BitPos <= (std::uint64_t{length} + 4) * 8, "the decoder read beyond the zeros behind the strip");
    }
}

// The filter's result: 3 when it wrote no rows.
std::int32_t DecodeStrip(const std::uint8_t* strip, std::uint32_t length, std::uint32_t width) {
    // The decoder only writes its rows: the file is written over from its
    // start at every input.
    static MemoryFile output;
    output.Rewind();
    std::int32_t result = 0;
    {
        Cycle cycle(nullptr);
        cycle.Output(output);
        result = FaxDecode(strip, length, width);
    }
    QOR_FUZZ_CHECK(result == 0 || result == 2 || result == 3, "an unknown result");
    const std::string_view out = output.ViewWritten();
    if (result == 3) QOR_FUZZ_CHECK(out.empty(), "rows written of a strip that leaves its rows");
    const std::uint32_t rowBytes = (width + 7) / 8;
    const std::string head = PclText([&](PclWriter& w) { w.RasterRowFollows(rowBytes); });
    for (std::size_t at = 0; at < out.size(); at += head.size() + rowBytes) {
        QOR_FUZZ_CHECK(out.size() - at >= head.size() && std::memcmp(out.data() + at, head.data(), head.size()) == 0,
                       "output that is no raster row");
        QOR_FUZZ_CHECK(out.size() - at >= head.size() + rowBytes, "a raster row cut short");
        CheckPadding(reinterpret_cast<const std::uint8_t*>(out.data()) + at + head.size(), width);
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t width = 1 + ((std::uint32_t{data[0]} << 8 | data[1]) % 2048);
    const auto length = static_cast<std::uint32_t>(size - 2);
    // The strip in a block of its own with the four zero bytes behind it that
    // the filter's buffers keep: a read beyond those is caught.
    std::vector<std::uint8_t> strip(length + 4, 0);
    std::memcpy(strip.data(), data + 2, length);
    // Every row the filter decodes it writes, but those of a strip that
    // leaves its rows: their bitmaps are made for the check of their padding.
    const std::int32_t result = DecodeStrip(strip.data(), length, width);
    DecodeRows(strip.data(), length, width, result == 3);
    return 0;
}
