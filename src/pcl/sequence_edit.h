// Reading and rewriting the last parameter of the sequence being collected,
// for the page-format and font handlers. The sequence lives in
// PclParse().EscSEQ with EscSEQCount bytes; a rewrite that would no longer
// fit the 256-byte buffer writes the parameters before it as a sequence of
// their own and keeps collecting with the new parameter, so no byte is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/filter_calls.h"
#include "io/pcl_lexer.h"

namespace qor {

// Where the value of the last parameter begins: the index after the byte
// before the value (never below 1).
std::uint32_t LastValueStart(const ByteClass& valueChars = kEscSignedNumberChars);
// The value text of the last parameter (without its letter).
std::string_view LastValueText(const ByteClass& valueChars = kEscSignedNumberChars);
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
