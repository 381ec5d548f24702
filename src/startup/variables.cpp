// Basic variable calls. The full store (files, counters, dates, renaming,
// substitution functions) is built on top of these.
#include "startup/variables.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "startup/log.h"
#include "startup/search_entity.h"
#include "startup/state_records.h"
#include "startup/tracked_memory.h"

namespace qor {

namespace {

// The search list also holds records that are not values, such as hex conversions, so lookups by
// name must filter on the kind.
bool IsValueKind(std::uint8_t k) { return k == kKindVariable || k == kKindVariableWithLength; }

// Finds a record of the kind and name (case-insensitive) and moves it to the front.
SearchEntity* FindToFront(const char* name, std::uint8_t kind, bool anyValueKind) {
    // The result is null before the command state exists, for a null name and when nothing
    // matches. A hit is moved to the front, so even a plain read changes the list order; code that
    // walks the list must not call this halfway.
    if (Commands == nullptr || name == nullptr) return nullptr;
    SearchEntity* prev = nullptr;
    for (SearchEntity* e = Commands->SearchList; e != nullptr; prev = e, e = e->NextEntity) {
        // With anyValueKind set the kind argument is ignored, which is why such callers pass 0.
        bool kindOk = anyValueKind ? IsValueKind(e->EntityKind) : e->EntityKind == kind;
        if (kindOk && strcasecmp(e->SearchItem.c_str(), name) == 0) {
            // A record already at the head needs no relinking. From A, B, C a hit on C gives C, A,
            // B; only links change, so pointers to the records stay valid.
            if (prev != nullptr) {
                prev->NextEntity = e->NextEntity;
                e->NextEntity = Commands->SearchList;
                Commands->SearchList = e;
            }
            return e;
        }
    }
    return nullptr;
}

}  // namespace

// Overwrites the record of the same name and kind, or adds one at the head of the list. The
// returned record stays owned by the list; null means that nothing was stored.
SearchEntity* AddChangeVariable(std::uint8_t flag, const char* name, const char* value, std::uint8_t kind,
                                std::uint32_t length) {
    if (name == nullptr) {
        DebugInLogFile("AddChangeVariable(): param cVarName==NULL", 10);
        return nullptr;
    }
    if (value == nullptr) {
        DebugInLogFile("AddChangeVariable(): param cVarValue==NULL", 10);
        return nullptr;
    }
    if (Commands == nullptr) return nullptr;
    // A length of 0 measures the text. Any other length is taken as given, so value must have that
    // many readable bytes.
    std::uint32_t len = length ? length : static_cast<std::uint32_t>(std::strlen(value));
    if (len > 254) {
        // These two names are cut to 254 bytes, where other names are refused. The refusal comes
        // before the lookup, so an earlier value of the variable survives it.
        if (strcasecmp(name, "#PRINTDOCNAME_UNI#") == 0 || strcasecmp(name, "#USERNAME_UNI#") == 0) {
            len = 254;
        } else {
            LogF(10, "AddChangeVariable(%c, ) VarValue of %s too large > %u", '0' + flag, name, 255u);
            return nullptr;
        }
    }
    // The kind must match exactly, so the same name under another kind gets a separate record. As
    // the record written last is at the front, GetVariable finds that one first.
    SearchEntity* e = FindToFront(name, kind, false);
    if (e != nullptr) {
        DebugInLogFile("  Variable replaced", 101);
    } else {
        e = GetEmptyTriggerBuffer();
        if (e == nullptr) {
            DebugInLogFile("Malloc Error: Variable.c", 10);
            return nullptr;
        }
        e->SearchItem = name;
        e->SearchItemLen = static_cast<std::uint32_t>(e->SearchItem.size());
        e->EntityKind = kind;
        e->NextEntity = Commands->SearchList;
        Commands->SearchList = e;
        DebugInLogFile("  Variable added", 101);
    }
    // Wiping the whole array leaves no rest of a longer old value: "XY" over "ABCDE" must not
    // leave "CDE" behind it.
    std::memset(e->StoredWord, 0, sizeof e->StoredWord);
    std::memcpy(e->StoredWord, value, len);
    e->StoredWordLen = len;
    e->EncodingFlag = flag;
    return e;
}

SearchEntity* AddChangeIntVariable(const char* name, std::int32_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%i", n);
    return AddChangeVariable(0, name, buf, kKindVariable, 0);
}

SearchEntity* AddChangeLongVariable(const char* name, long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%li", n);
    return AddChangeVariable(0, name, buf, kKindVariable, 0);
}

char* GetVariable(const char* name, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return out;
    // The buffer is emptied before the lookup, so an unknown variable reads as an empty text.
    out[0] = '\0';
    SearchEntity* e = FindToFront(name, 0, true);
    if (e == nullptr) {
        LogF(101, "Variable %s not defined", name ? name : "");
        return out;
    }
    // One byte is kept for the zero: with size 5 the value "ABCDEFG" comes back as "ABCD".
    std::size_t n = e->StoredWordLen < size - 1 ? e->StoredWordLen : size - 1;
    std::memcpy(out, e->StoredWord, n);
    out[n] = '\0';
    return out;
}

std::int32_t GetIntVariable(const char* name) {
    char buf[255];
    GetVariable(name, buf, sizeof buf);
    // Undefined and empty variables give -1, which a stored "-1" gives too. Text that does not
    // begin with a number gives 0.
    if (buf[0] == '\0') return -1;
    return static_cast<std::int32_t>(std::atol(buf));
}

// Returns the record's own storage, not a copy, so the pointer is good only until the variable is
// deleted, and a later change of the variable shows through it. An empty value counts as absent.
char* GetPtrToVariable(const char* name, std::uint8_t kind) {
    SearchEntity* e = FindToFront(name, kind, false);
    if (e == nullptr || e->StoredWord[0] == '\0') return nullptr;
    return e->StoredWord;
}

// Removes the first record with this name, whatever its kind. Unlike the lookups, the comparison
// here respects case.
void DeleteVariable(const char* name) {
    if (name == nullptr || name[0] == '\0' || Commands == nullptr) return;
    LogF(50, "DeleteVariable(%s)", name);
    SearchEntity** link = &Commands->SearchList;
    // link addresses the pointer that leads to e, so the head of the list is unlinked in the same
    // way as a later record.
    for (SearchEntity* e = *link; e != nullptr; link = &e->NextEntity, e = e->NextEntity) {
        if (std::strcmp(e->SearchItem.c_str(), name) == 0) {
            *link = e->NextEntity;
            // The parsed string hangs on the record and has to go while the record still exists.
            free_totalparsedstr(e);
            ts_destroy(e);
            return;
        }
    }
    DebugInLogFile("Variable not found", 10);
}

void IncreaseWriteBytesCounter(std::uint64_t n) {
    char buf[255];
    GetVariable("#VAR_OUTFILESIZE#", buf, sizeof buf);
    // The counter lives as decimal text. While it is undefined the text is empty and counts as 0,
    // so adding 100 and then 250 stores "100" and then "350".
    unsigned long long v = std::strtoull(buf, nullptr, 10) + n;
    std::snprintf(buf, sizeof buf, "%llu", v);
    AddChangeVariable(0, "#VAR_OUTFILESIZE#", buf, kKindVariable, 0);
}

// Builds the result aside and copies it back only if it fits.
std::uint32_t ReplaceVariablesInString(char* text, std::uint8_t /*quoteMode*/, std::uint32_t maxLength) {
    if (text == nullptr) return 0;
    // Plain replacement of #NAME# by its value; the text functions come with
    // the full substitution.
    std::string out;
    std::string in(text);
    std::size_t i = 0;
    while (i < in.size()) {
        if (in[i] == '#') {
            std::size_t j = in.find('#', i + 1);
            if (j != std::string::npos) {
                // The name includes both '#' marks. If it is unknown, only the opening mark is
                // copied and the search resumes behind it, so in "#X#Y#" with only #Y# defined the
                // second mark opens #Y# and the result is "#X" plus its value.
                std::string name = in.substr(i, j - i + 1);
                SearchEntity* e = FindToFront(name.c_str(), 0, true);
                if (e != nullptr) {
                    // The value goes straight to the output and is not scanned again, so a
                    // variable that contains its own name cannot loop.
                    out.append(e->StoredWord, e->StoredWordLen);
                    i = j + 1;
                    continue;
                }
            }
        }
        out += in[i++];
    }
    // The result and its zero must fit: maxLength 10 takes 9 characters. Otherwise text stays
    // unexpanded and its old length is returned.
    if (out.size() < maxLength) std::memcpy(text, out.c_str(), out.size() + 1);
    return static_cast<std::uint32_t>(std::strlen(text));
}

}  // namespace qor
