/*
 * Lookups go to the file named by Command_FileName, through the single request that the INI
 * handler holds. GetIniSetting begins that request and GetNextSetting continues it, so another
 * lookup in between loses the place. The number and float readers build on ReadValue; the rest
 * passes values and state on to the variable and output helpers.
 */
#include "config/key_reading.h"

#include "base/base_fields.h"
#include "base/globals.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "config/config_hooks.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"

namespace qor::keys {

namespace {

// Tells a key with an empty value from an absent key, which the text returned cannot show.
bool KeyFound() { return PtrToIniHandler_struct != nullptr && !PtrToIniHandler_struct->FoundKeyName.empty(); }

}  // namespace

bool ReadValue(const char* section, const char* key, char* out, std::uint32_t size) {
    if (out == nullptr || size == 0) return false;
    out[0] = '\0';
    GetIniSetting(0, Command_FileName.c_str(), section, key, out, size);
    return out[0] != '\0';
}

bool ReadNthValue(const char* section, const char* key, std::uint32_t index, char* out, std::uint32_t size) {
    if (out == nullptr || size == 0) return false;
    out[0] = '\0';
    GetIniSetting(0, Command_FileName.c_str(), section, key, out, size);
    if (!KeyFound()) return false;
    // Index 0 skips the loop; index 2 steps twice past the first value. Empty values count as
    // steps too.
    for (std::uint32_t i = 0; i < index; ++i)
        if (GetNextSetting(out, size) == 0) return false;
    return true;
}

std::int32_t Number(const char* value) { return ts_atoi(value); }

float Float(const char* value) { return ts_atof(value); }

bool ReadNumber(const char* section, const char* key, std::int32_t* out) {
    char value[kValueSize];
    // Without a value *out stays as it was, so a caller's default survives.
    if (!ReadValue(section, key, value, sizeof value)) return false;
    *out = Number(value);
    return true;
}

bool ReadFloat(const char* section, const char* key, float* out) {
    char value[kValueSize];
    if (!ReadValue(section, key, value, sizeof value)) return false;
    *out = Float(value);
    return true;
}

void ReadScale(const char* section, const char* key, float& field, float added) {
    float f = 0.0f;
    // The limit applies before the addition: with added 0.5, a value of 2 stores 2.5, while 0.9
    // leaves field alone.
    if (ReadFloat(section, key, &f) && f >= 1.0f) field = f + added;
}

void ReplaceVariablesIn(char* value, std::uint32_t size) { ReplaceVariablesInString(value, 0, size); }

std::uint32_t ReplaceHexIn(char* value) { return ConvertFromHexToAscii(0, value); }

// Any value except -1 counts as on, 0 included.
bool ModuleEmulation() { return GetIntVariable("!DIMM_EMULATION!") != -1; }

bool PostScriptJob() {
    // ParseStruct is tested before ConfigUp() is called; an unset hook means false.
    return ParseStruct != nullptr && ConfigUp().postScriptJob != nullptr && ConfigUp().postScriptJob();
}

bool OutputIsStandardOutput() {
    return EqualNoCase(OutputFileName().c_str(), "STDOUT") || OutputHandle() == kStdHandle;
}

void SetVariableFromKey(const char* name, const char* value, std::uint8_t kind, std::uint32_t length,
                        bool derivedFromOutside) {
    // A caller can add the mark but not prevent it: false still marks the variable while an
    // untrusted job configuration is read.
    AddChangeVariableMarked(0, name, value, kind, length,
                            derivedFromOutside || ReadingUntrustedJobConfiguration());
}

}  // namespace qor::keys
