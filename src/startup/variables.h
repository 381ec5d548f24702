// The variable store: named text values kept in the shared search list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

struct SearchEntity;

SearchEntity* AddChangeVariable(std::uint8_t flag, const char* name, const char* value, std::uint8_t kind,
                                std::uint32_t length);
SearchEntity* AddChangeIntVariable(const char* name, std::int32_t n);
SearchEntity* AddChangeLongVariable(const char* name, long n);
char* GetVariable(const char* name, char* out, std::size_t size);
std::int32_t GetIntVariable(const char* name);
char* GetPtrToVariable(const char* name, std::uint8_t kind);
void DeleteVariable(const char* name);

// Adds n to #VAR_OUTFILESIZE#.
void IncreaseWriteBytesCounter(std::uint64_t n);

// Expands the variables in text in place; returns its new length.
std::uint32_t ReplaceVariablesInString(char* text, std::uint8_t quoteMode, std::uint32_t maxLength);

}  // namespace qor
