// Decoding of CCITT Group 4 (ITU-T T.6) raster strips into PCL raster rows,
// for printers that do not know compression method 8.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace qor {

// One entry of a decoding table: what the next 13 bits of the input begin
// with, and how many bits that code takes (0: no code begins so).
struct FaxRunEntry {
    std::uint16_t Value = 0;
    std::uint16_t Length = 0;
};

// Values of the two-dimensional mode table.
enum FaxMode : std::uint16_t {
    kFaxInvalid = 0,
    kFaxPass,
    kFaxHorizontal,
    kFaxV0,
    kFaxVR1,
    kFaxVR2,
    kFaxVR3,
    kFaxVL1,
    kFaxVL2,
    kFaxVL3,
    kFaxEndOfRow,  // thirteen zero bits
};
// Run tables: the run length, or one of these.
constexpr std::uint16_t kFaxRunInvalid = 0xFFFF;
constexpr std::uint16_t kFaxRunEndOfRow = 0xFFFE;

constexpr std::uint32_t kFaxLookBits = 13;
constexpr std::uint32_t kFaxTableSize = 1u << kFaxLookBits;

struct FaxRunTables {
    FaxRunEntry Mode[kFaxTableSize];
    FaxRunEntry White[kFaxTableSize];
    FaxRunEntry Black[kFaxTableSize];
};

// The decoding tables, built at compile time.
const FaxRunTables& FaxInitRunTables();

// Where the decoder stands in a strip.
struct FaxDecoderState {
    const std::uint8_t* Data = nullptr;
    std::uint32_t Length = 0;
    std::uint64_t BitPos = 0;
};

// The changing elements of one row (the positions where the colour changes,
// the first from white to black), each no further than the end of the row's
// last byte. Behind the last one the row's width stands three times, so that
// the elements right of a position are found without a bounds test.
struct FaxChangingElements {
    // An empty row (all white) of `width` pixels.
    explicit FaxChangingElements(std::uint32_t width) : Positions(3, static_cast<std::int32_t>(width)) {}
    std::vector<std::int32_t> Positions;  // Count elements, then the width three times
    std::uint32_t Count = 0;

    // The coding row becomes the reference row at every row: an exchange of
    // the two buffers, without the moves of std::swap.
    void Swap(FaxChangingElements& other) noexcept {
        Positions.swap(other.Positions);
        std::swap(Count, other.Count);
    }
};

// How the decoding of one row ended.
enum class FaxRowEnd : std::uint8_t {
    Complete,    // the row reached its width
    EndOfRow,    // thirteen zero bits: the row as decoded so far
    InvalidCode, // no code: the strip ends
    InputSpent,  // fewer than three input bytes left
    BadRun,      // a horizontal run beyond the row's bytes
    LeavesRow,   // a changing element outside the row
};

// Decodes one row against the reference row into changing elements.
FaxRowEnd FaxUncompress2D(FaxDecoderState& state, const FaxChangingElements& reference,
                          FaxChangingElements& coding, std::uint32_t width);
// Sets the black runs of the changing elements in a cleared bitmap row of
// `width` pixels (the padding bits of its last byte stay white).
void FaxAddLineBits(const FaxChangingElements& elements, std::uint8_t* row, std::uint32_t width);

// Decodes the coded rows and writes each as ESC * b # W. 0 done, 2 bad data
// (the rows before stay written), 3 a changing element left the row (nothing
// written).
std::int32_t FaxDecode(const std::uint8_t* data, std::uint32_t length, std::uint32_t width);

// Decodes the gathered FaxStrip and writes its rows.
void ConvertComp8StripToComp5();

}  // namespace qor
