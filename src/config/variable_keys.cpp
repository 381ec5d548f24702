// The configuration keys of a section that define, delete, rename and count
// variables: VARIABLE_ENCODING, VARIABLE, DELETE_VARIABLE, RENAME_VARIABLE
// and COUNTER.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variable_records.h"
#include "config/variables.h"

namespace qor {

namespace {

// Applies the variable and counter lines of a configuration section to the variable store. Both
// entry points run through ForEachValue, which reads one key's values in turn into a single buffer
// that the handlers cut up and expand in place. Definitions, deletions and renames go straight to
// the store. Counters first offer their calculation to the shared variables file and fall back to
// the stored value. Along the way a mark is kept for values that stem from outside input, and it
// is stored with the result.
constexpr std::uint32_t kValueSize = 510;
constexpr std::uint32_t kCounterSize = 255;

// Calls handle for every value of the key in the section, in file order.
void ForEachValue(const char* file, const char* section, const char* key, char* buf, std::uint32_t size,
                  const std::function<void(char*)>& handle) {
    // The handler may overwrite buf, since the next value is read into it anew. It must stay
    // within size.
    GetIniSetting(0, file, section, key, buf, size);
    // An empty first value is told from an absent key by the key found.
    const bool found = buf[0] != '\0' ||
                       (PtrToIniHandler_struct != nullptr && !PtrToIniHandler_struct->FoundKeyName.empty());
    if (!found) return;
    do {
        handle(buf);
    } while (GetNextSetting(buf, size) != 0);
}

// Takes "name:value"; an entry without a colon is ignored. The name is enclosed in '#' before its
// length is tested, so the added signs count towards the 254.
void DefineVariable(char* entry, std::uint8_t encoding) {
    char* colon = std::strchr(entry, ':');
    if (colon == nullptr) return;
    *colon = '\0';
    const std::string name = EncloseWhenBare(entry);
    if (name.size() > 254) {
        LogF(10, "VARIABLE name too long: %.200s", name.c_str());
        return;
    }
    char* value = colon + 1;
    // Room that the name leaves in the value buffer.
    const std::uint32_t room = kValueSize - static_cast<std::uint32_t>(value - entry);
    std::uint32_t len = ConvertFromHexToAscii(0, value);
    // Quotes keep leading and trailing blanks, which are trimmed from an unquoted value. A pair of
    // quotes with nothing between gives an empty value, while a single quote character is left as
    // text.
    if (len > 1 && value[0] == '"' && value[len - 1] == '"') {
        std::memmove(value, value + 1, len - 2);
        len -= 2;
        value[len] = '\0';
    } else {
        Delete_Leading_Blank(value, room, 0);
        RTRIM(value);
        len = static_cast<std::uint32_t>(std::strlen(value));
    }
    // Names inside the value are replaced now, so the stored text does not follow later changes of
    // those variables.
    const SubstitutionResult r = ReplaceVariables(value, room, SubstitutionOptions{});
    len = r.length;
    LogF(50, "  (%s => %s)", name.c_str(), value);
    // A value written in a job's own configuration block is the job's input.
    const bool outside = r.fromOutside || ReadingUntrustedJobConfiguration();
    AddChangeVariableMarked(encoding, name.c_str(), value, kKindVariable, len, outside);
}

// Accepts a bare name or a whole "name:value" entry: without a colon, find gives npos and substr
// keeps everything.
std::string NameBeforeColon(const char* entry) {
    std::string_view v(entry);
    return EncloseWhenBare(v.substr(0, v.find(':')));
}

void RenameEntry(char* entry) {
    char* colon = std::strchr(entry, ':');
    if (colon == nullptr) return;
    *colon = '\0';
    RenameVariable(entry, 255, colon + 1, 255);
}

}  // namespace

void ReadDeleteRenameVariablesOfIniFileSection(const char* section) {
    LogF(100, "ReadDeleteRenameVariablesOfIniFileSection(%s)", section != nullptr ? section : "NULL");
    if (section == nullptr || section[0] == '\0') return;
    const char* file = Command_FileName.c_str();
    char buf[kValueSize];

    GetIniSetting(0, file, section, "VARIABLE_ENCODING", buf, sizeof buf);
    const std::uint8_t encoding = (buf[0] == 'U' || buf[0] == 'u') ? 1 : 0;

    // The three passes run by key, not by the order of lines in the section: a variable both
    // defined and deleted here ends up deleted, and a rename sees the definitions already made.
    ForEachValue(file, section, "VARIABLE", buf, sizeof buf, [&](char* v) { DefineVariable(v, encoding); });
    ForEachValue(file, section, "DELETE_VARIABLE", buf, sizeof buf,
                 [](char* v) { DeleteVariable(NameBeforeColon(v).c_str()); });
    ForEachValue(file, section, "RENAME_VARIABLE", buf, sizeof buf, [](char* v) { RenameEntry(v); });
}

namespace {

// Counters compute on 32 bits with wrap-around: unsigned arithmetic, read back
// as signed.
std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::uint32_t U(std::int32_t v) { return static_cast<std::uint32_t>(v); }

std::int32_t Remainder(std::int32_t v, std::int32_t n) {
    // By 0, and the most negative value by -1, there is nothing sound to compute.
    if (n == 0 || (n == -1 && v == INT32_MIN)) return v;
    return v % n;
}

std::int32_t ApplyIncrease(std::int32_t v, char op, std::int32_t n) {
    switch (op) {
        case '*': return Wrap(U(v) * U(n));
        // A divisor below 1 leaves the value as it is, which also rules out division by zero.
        case '/': return n >= 1 ? v / n : v;
        case '%': return Remainder(v, n);
        case '-': return Wrap(U(v) - U(n));
        default: return Wrap(U(v) + U(n));
    }
}

// Turns each operator round: where increasing made 7 into 21 with "*3", decreasing divides 21 by 3
// and gives 7. Division drops any remainder, so "/2" takes 7 to 3 but then back only to 6.
std::int32_t ApplyDecrease(std::int32_t v, char op, std::int32_t n) {
    switch (op) {
        case '*': return n >= 1 ? v / n : v;
        case '/': return Wrap(U(v) * U(n));
        case '-':
        case '%': return Wrap(U(v) + U(n));
        default: return Wrap(U(v) - U(n));
    }
}

// Blanks and dots are skipped along with the digits, so "+5 *2" is read as two steps, run from
// left to right: 4 becomes 9, then 18.
bool IsOperandChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ' '; }

// The entry is "name;operations". It must be the start of a buffer of kCounterSize bytes, because
// the room for expansion is worked out from its address.
void ApplyCounter(char* entry, bool increase) {
    char* semicolon = std::strchr(entry, ';');
    if (semicolon != nullptr) *semicolon = '\0';
    const std::string name = entry;
    if (name.empty()) return;
    char* ops = semicolon != nullptr ? semicolon + 1 : nullptr;

    // Looked up without moving the record to the front, only to learn whether the present value is
    // marked as outside input.
    const SearchEntity* record = FindVariableRecord(name, 0, true, false);
    bool outside = record != nullptr && record->FromOutside != 0;
    auto count = [&](std::int32_t v) {
        // Counting starts from 0 at the lowest: decreasing 0 stores -1, and a later plain increase
        // starts from 0 again and gives 1.
        if (v < 0) v = 0;
        if (ops == nullptr || ops[0] == '\0') {
            v = increase ? Wrap(U(v) + 1u) : Wrap(U(v) - 1u);
        } else {
            char* p = ops;
            while (*p != '\0') {
                if (increase) {
                    const std::uint32_t room = kCounterSize - static_cast<std::uint32_t>(p - entry);
                    // Expands the remaining operations where they stand. With "AB;+5" they begin
                    // at offset 3, which leaves 252 bytes of room.
                    if (ReplaceVariables(p, room, SubstitutionOptions{}).fromOutside) outside = true;
                    // An empty variable value can leave nothing here; going on would step past the
                    // terminating zero.
                    if (*p == '\0') break;
                }
                const char op = *p;
                const std::int32_t n = ts_atoi(p + 1);
                v = increase ? ApplyIncrease(v, op, n) : ApplyDecrease(v, op, n);
                ++p;
                while (*p != '\0' && IsOperandChar(*p)) ++p;
            }
        }
        char text[16];
        std::snprintf(text, sizeof text, "%i", v);
        return std::string(text);
    };
    // A counter that the shared variables file keeps counts on the file, so
    // that no two jobs take one number.
    std::optional<std::string> text = ChangeCounterInVariablesFile(name, count);
    // An empty result means the file did not supply the number, so the count runs on the stored
    // variable. It must run before the store below, as it can still set outside.
    if (!text) text = count(GetIntVariable(name.c_str()));
    AddChangeVariableMarked(0, name.c_str(), text->c_str(), kKindVariable, 0, outside);
    LogF(50, "CheckSectionForCounterAndIncrease(%s set to: %s)", name.c_str(), text->c_str());
}

void CheckSectionForCounter(const char* section, const char* file, bool increase) {
    DebugInLogFile(increase ? "CheckSectionForCounterAndIncrease()" : "CheckSectionForCounterAndDecrease()", 102);
    if (section == nullptr || section[0] == '\0') return;
    char buf[kCounterSize];
    ForEachValue(file, section, "COUNTER", buf, sizeof buf, [&](char* v) { ApplyCounter(v, increase); });
}

}  // namespace

void CheckSectionForCounterAndIncrease(const char* section, const char* file) {
    CheckSectionForCounter(section, file, true);
}

void CheckSectionForCounterAndDecrease(const char* section, const char* file) {
    CheckSectionForCounter(section, file, false);
}

}  // namespace qor
