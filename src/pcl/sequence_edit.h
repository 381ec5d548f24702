// Reading and rewriting the last parameter of the sequence being collected,
// for the page-format and font handlers. The sequence lives in
// ParseStruct->EscSEQ with EscSEQCount bytes; a rewrite that would no longer
// fit the 256-byte buffer writes the parameters before it as a sequence of
// their own and keeps collecting with the new parameter, so no byte is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// The characters of a number in a sequence, and those of a text value
// (style and stroke weight keep their commas).
inline constexpr std::string_view kSeqNumberChars = " +-.0123456789";
inline constexpr std::string_view kSeqTextChars = " +-,.0123456789";

// The collected bytes.
std::string_view CollectedSequence();
// A set of bytes, tested with one look per byte (values are read on every
// sequence).
struct ByteSet {
    std::uint64_t bits[4] = {};
    constexpr ByteSet(std::string_view chars) {
        for (const char c : chars) {
            const auto b = static_cast<std::uint8_t>(c);
            bits[b >> 6] |= std::uint64_t{1} << (b & 63);
        }
    }
    constexpr bool operator()(char c) const {
        const auto b = static_cast<std::uint8_t>(c);
        return (bits[b >> 6] >> (b & 63) & 1) != 0;
    }
};
inline constexpr ByteSet kSeqNumberSet{kSeqNumberChars};

// Where the value of the last parameter begins: the index after the byte
// before the value (never below 1).
std::uint32_t LastValueStart(const ByteSet& valueChars = kSeqNumberSet);
// The value text of the last parameter (without its letter).
std::string_view LastValueText(const ByteSet& valueChars = kSeqNumberSet);
// The value as a number: blanks, an optional sign and the digits and point
// that follow; 0 when no digit begins it. The integer form truncates and
// saturates at the limits of 32 bits.
double LastValueDouble();
std::int32_t LastValueLong();
// Reads a number as LastValueDouble does.
double ReadSequenceNumber(std::string_view text);

// Replaces the text from index start up to the last byte (the letter, which
// stays) by value. When the result would not fit, the parameters before start
// are written as a complete sequence and the collection goes on with the
// group, its parameter letter and the new parameter. False (nothing changed,
// logged) only when the new parameter alone cannot fit.
bool ReplaceLastValue(std::uint32_t start, std::string_view value);
// The same with a new letter in place of the old one.
bool ReplaceLastParameter(std::uint32_t start, std::string_view value, char letter);
// "%.2f" of a value, whatever the machine's locale; empty when it is not finite.
std::string FormatTwoDecimals(double value);
// The whole collected sequence becomes text (at most 255 bytes).
bool SetCollectedSequence(std::string_view text);

// Writes bytes of a sequence as job output (nothing while PRINTONLYASCII is
// on, as for every sequence).
void WriteSequenceBytes(std::string_view bytes);
// Ends the collection without writing anything.
void ClearCollection();

// The current byte comes from text the command language fed (a marked buffer).
bool CurrentByteIsMarked();
// The current byte comes from a buffer of this kind.
bool CurrentBufferKindIs(std::uint8_t kind);

}  // namespace qor
