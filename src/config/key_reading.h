// Small readers shared by the key groups of a section (keys_*.cpp): a value of
// the section being read in Command_FileName, every value of a repeated key,
// numbers and floats as the configuration writes them, and the gates.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor::keys {

constexpr std::uint32_t kValueSize = 510;

// The first value of the key in the section of Command_FileName; true when a
// non-empty value arrived (an absent key and an empty value are the same).
bool ReadValue(const char* section, const char* key, char* out, std::uint32_t size);
// The index-th value (0 the first) of the key, looked up anew, so that a
// caller whose work between two values makes lookups of its own finds its
// place again. False when there is no such value.
bool ReadNthValue(const char* section, const char* key, std::uint32_t index, char* out, std::uint32_t size);

// Calls apply(value) for every non-empty value of the key, in file order and
// each once. The value buffer (size bytes) may be changed by apply.
template <typename Apply>
void ForEachValue(const char* section, const char* key, char* buffer, std::uint32_t size, Apply apply) {
    for (std::uint32_t index = 0; ReadNthValue(section, key, index, buffer, size); ++index) {
        if (buffer[0] != '\0') apply(buffer);
    }
}

// A signed decimal number (leading blanks, a sign, the digits; 0 when no digit
// begins it), saturated.
std::int32_t Number(const char* value);
// A decimal fraction read the same way (single precision).
float Float(const char* value);
// Reads the key as a number; true when a value was there.
bool ReadNumber(const char* section, const char* key, std::int32_t* out);
// Reads the key as a float; true when a value was there.
bool ReadFloat(const char* section, const char* key, float* out);

// An emulation's scale: taken (plus added) when the value is at least 1.
void ReadScale(const char* section, const char* key, float& field, float added);

// Replaces the variables of a value in place within size bytes.
void ReplaceVariablesIn(char* value, std::uint32_t size);
// Turns "\x" and two upper-case hex digits into bytes; returns the length.
std::uint32_t ReplaceHexIn(char* value);

// The gates of the key groups.
bool ModuleEmulation();
bool PostScriptJob();
bool OutputIsStandardOutput();

// Sets a variable from a configuration value: marked as outside input when
// the value came from a configuration block of the job that is not trusted, or
// derives from marked values.
void SetVariableFromKey(const char* name, const char* value, std::uint8_t kind, std::uint32_t length,
                        bool derivedFromOutside = false);

}  // namespace qor::keys
