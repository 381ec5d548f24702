// Small pieces shared by the readers and writers of PJL lines: byte-range
// comparisons on job data, and the one way a value goes into a quoted PJL
// string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// Whether the bytes at pos begin with word (exactly, or without regard to the
// case of ASCII letters); false when the word runs past the end.
bool BytesAt(const std::uint8_t* data, std::size_t length, std::size_t pos, std::string_view word);
bool BytesAtNoCase(const std::uint8_t* data, std::size_t length, std::size_t pos, std::string_view word);

// A value for a quoted PJL string: '"' and bytes below 32 become '_', so a
// value from the job or the command line can neither end the string nor the
// line early.
std::string CleanPjlStringValue(std::string_view value);

// head + '"' + the cleaned value + '"' + tail, at most maxLength characters:
// a value too long is cut, never the closing quote or the tail (the line end).
// Empty when even an empty value would not fit.
std::string QuotedPjlLine(std::string_view head, std::string_view value, std::string_view tail,
                          std::size_t maxLength);

}  // namespace qor
