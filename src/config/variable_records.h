// Shared inside the variable store: finding records and small text rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

struct SearchEntity;

// The first record whose name matches without regard to case: of the given
// kind, or (valueKinds) of kind 5 or 11. toFront moves it to the front of the
// list, as every read does.
SearchEntity* FindVariableRecord(std::string_view name, std::uint8_t kind, bool valueKinds, bool toFront);
// The value up to its first zero byte: what substitution inserts.
std::string_view VariableText(const SearchEntity* record);
// The whole value by its length (may hold zero bytes).
std::string_view VariableBytes(const SearchEntity* record);
// Encloses the name in '#' when it neither begins nor ends with '#'.
std::string EncloseWhenBare(std::string_view name);
// Bytes below 32 (and, with backslash set, '\') written as "\x%02X".
std::string EscapeForVariablesFile(std::string_view bytes, bool backslash);

}  // namespace qor
