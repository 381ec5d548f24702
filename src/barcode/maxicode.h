// MaxiCode in the structured carrier message modes 2 and 3: the request's
// fields turned into the 144 codewords, the codewords laid out on the 33 x 30
// module grid, and the printer text that draws the symbol. Every stage works
// on a MaxiWorkArea or on plain values, so a test calls it directly; the
// drawing operation appends the text of Maxi_dump_PCL or Maxi_dump_postscript
// to the request's output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_text.h"

namespace qor {

// One row of the country table: name, ISO 3166 alpha-2 and alpha-3 codes (in
// small letters) and numeric code.
struct MaxiCountry {
    const char* name;
    const char* alpha2;
    const char* alpha3;
    std::uint16_t numeric;
};
extern const std::array<MaxiCountry, 251> country_array;
// The module of each bit of the 144 codewords (row * 30 + column).
extern const std::array<std::uint16_t, 864> kMaxiModuleOfBit;

inline constexpr int kMaxiRows = 33;
inline constexpr int kMaxiCols = 30;
inline constexpr std::uint8_t kMaxiPad = 33;
inline constexpr std::size_t kMaxiSecondaryData = 84;    // data values of modes 2 and 3
inline constexpr std::size_t kMaxiSecondaryValues = 124; // with their 40 check values
inline constexpr std::size_t kMaxiMaxSecondaryText = 68;

// A secondary message after its escapes: bytes 0 to 255, and numeric shifts
// (the escape \NS), which stand for a number of up to nine digits.
inline constexpr int kMaxiNumericShift = 1 << 30;
using MaxiMessage = std::vector<int>;
inline bool MaxiIsNumericShift(int item) { return item >= kMaxiNumericShift; }

// The state of one symbol.
struct MaxiWorkArea {
    std::array<std::uint8_t, 20> primary{};                          // 10 data, 10 check
    std::array<std::uint8_t, 145> symbol{};                          // codewords 1 to 144, then the filler
    std::array<std::uint8_t, kMaxiSecondaryValues> secondary{};      // data, then check values
    int mode = 0;
    std::uint32_t postalNumber = 0;   // mode 2
    std::uint64_t postalPacked = 0;   // mode 3: six code set A values
    std::uint32_t country = 0;
    bool hasPostalCode = false;
    bool hasCountry = false;
    bool hasServiceClass = false;
    Text<10> postalCode;        // padded with spaces to 9 characters
    Text<4> serviceClass;       // three digits
    MaxiMessage secondaryMessage;
    std::size_t valueCount = 0;       // values written by the text encodation
    Text<256> error;                  // the first error met; empty while all is well
    std::uint32_t outputMode = 1;     // 1 PCL, 3 PostScript
};

// The code sets of ISO/IEC 16023, table 3.
enum class MaxiCodeSet : std::uint8_t { A, B, C, D, E, None };

void Maxi_do_mode_string(MaxiWorkArea& w, std::string_view text);
void Maxi_do_pc(MaxiWorkArea& w, std::string_view text);
void Maxi_do_cc(MaxiWorkArea& w, std::string_view text);
void Maxi_do_sc(MaxiWorkArea& w, std::string_view text);
void Maxi_do_sm(MaxiWorkArea& w, std::string_view text);

// The primary message: its ten data codewords (0, or -1 with an error text)
// and their ten check codewords.
int Maxi_do_primary_data(MaxiWorkArea& w);
void Maxi_do_primary_check(MaxiWorkArea& w);
void Maxi_do_primary_message(MaxiWorkArea& w);
// The secondary message: its 84 values (0, or -1 with an error text) and the
// check values of its even and odd halves.
int Maxi_do_secondary_data(MaxiWorkArea& w);
void Maxi_do_secondary_chk_even(MaxiWorkArea& w, int checkCount);
void Maxi_do_secondary_chk_odd(MaxiWorkArea& w, int checkCount);
void Maxi_do_secondary_message(MaxiWorkArea& w);
void Maxi_merge_primary_secondary(MaxiWorkArea& w);

// The value of a byte in the code set A or B (set A for bytes of both), or
// in the set it can be shifted to; -1 and None for a byte of no set.
int Maxi_get_cvalue_codeset(std::uint8_t c, MaxiCodeSet& set);
// The value of a byte in code set B, -1 when it has none there.
int Maxi_cvalue_in_set_b(std::uint8_t c);
void Maxi_do_text_string(MaxiWorkArea& w, const MaxiMessage& message);
void Maxi_put_back(MaxiWorkArea& w, int value);
MaxiMessage Maxi_expand_string(MaxiWorkArea& w, std::string_view text);
long Maxi_str3_to_binary(MaxiWorkArea& w, std::string_view text);
int Maxi_digit_count(std::string_view text);
// Writes checkCount (10, 20 or 28) check values of the values into checks,
// highest order first; 1, or 0 for another count.
int Maxi_generateEC(std::span<const std::uint8_t> values, int checkCount, std::span<std::uint8_t> checks);
std::uint8_t Maxi_poly_mult(std::uint8_t a, std::uint8_t b);

// Error results of a request.
inline constexpr std::uint8_t kMaxiErrorLength = 48;
inline constexpr std::uint8_t kMaxiErrorComma = 49;
inline constexpr std::uint8_t kMaxiErrorMode = 50;
inline constexpr std::uint8_t kMaxiErrorMemory = 51;
inline constexpr std::uint8_t kMaxiErrorPostalCode = 52;
inline constexpr std::uint8_t kMaxiErrorCountryOrService = 53;
inline constexpr std::uint8_t kMaxiErrorHeader = 54;
inline constexpr std::uint8_t kMaxiErrorEscapes = 55;
inline constexpr std::uint8_t kMaxiErrorPrimary = 56;
inline constexpr std::uint8_t kMaxiErrorSecondary = 57;

// A request's text ("x,y,mode,postal code,country,service class,message",
// upper-cased here) encoded into the work area; length is the request's data
// length, which must be the length of the text. The error code is 0 or one of
// the above; the work area's error text is to be logged when not empty.
struct MaxiEncoding {
    std::uint8_t errorCode = 0;
    MaxiWorkArea work;
};
MaxiEncoding Maxi_encodeRequest(std::string_view text, std::uint32_t length, std::uint32_t outputMode);

// The dark modules of the symbol: the codewords' bits and the fixed dark
// modules of the orientation patterns and the filler; row 0 at the top.
struct MaxiModuleMatrix {
    std::array<std::uint8_t, kMaxiRows * kMaxiCols> modules{};
    bool At(int row, int col) const { return modules[static_cast<std::size_t>(row) * kMaxiCols + col] != 0; }
};
MaxiModuleMatrix Maxi_moduleMatrix(const MaxiWorkArea& w);

// The place of a module in drawing units: x = 10 column + 5 (row mod 2),
// y = 9 (32 - row), y growing upward.
struct MaxiPoint {
    int x;
    int y;
};
inline MaxiPoint Maxi_modulePosition(int row, int col) { return {10 * col + 5 * (row % 2), 9 * (32 - row)}; }

// The printer text of the symbol. PCL: the hexagon macro, one call a dark
// module, the bullseye in HP-GL/2; the cursor stack popped as often as it
// is pushed, the unit of measure and raster resolution put back to those
// given, the cursor left right of the symbol. PostScript: drawn at the
// current point inside gsave ... grestore, without ending the page.
// Scales of 0 or less are the defaults 4.3 and 4.0.
// restoreUnits and restoreRaster are the job's unit of measure and raster
// resolution (0: none set, the printer's defaults 300 and 75 are put back);
// psScale the request's PostScript units a millimetre.
// The PCL text stays valid until the next call with the same work.
// What the PCL of one symbol reuses from the one before: the hexagon calls
// spelled for the scales, and the room the text is written into (made by the
// first symbol).
struct MaxiPclWork {
    constexpr MaxiPclWork() = default;
    ~MaxiPclWork();
    MaxiPclWork(const MaxiPclWork&) = delete;
    MaxiPclWork& operator=(const MaxiPclWork&) = delete;
    struct Parts;
    struct FreeParts {
        void operator()(Parts* parts) const;
    };
    std::unique_ptr<Parts, FreeParts> parts;
};

std::string_view Maxi_dump_PCL(const MaxiModuleMatrix& m, double xScale, double yScale, int restoreUnits,
                               int restoreRaster, MaxiPclWork& work);
std::string Maxi_dump_postscript(const MaxiModuleMatrix& m, double xScale, double yScale, double psScale);

}  // namespace qor
