// The records of the variable store: set, read, delete, erase and rename.
#include "config/variables.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/base_fields.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variable_records.h"

namespace qor {

namespace {

constexpr std::uint32_t kMaxValue = 254;  // StoredWord holds 255 bytes with its zero
constexpr std::size_t kMaxName = 509;     // SearchItem holds 510 bytes with its zero

bool IsValueKind(std::uint8_t k) { return k == kKindVariable || k == kKindVariableWithLength; }

std::string_view NameOf(const SearchEntity* e) { return std::string_view(e->SearchItem); }

// Counts the moves to the front: with two records of one name, a move
// changes which one a look-up finds.
std::uint32_t g_moves = 0;

void MoveToFront(SearchEntity* prev, SearchEntity* e) {
    if (prev == nullptr) return;
    ++g_moves;
    prev->Next = e->Next;
    e->Next = ConfigCommands().SearchList;
    ConfigCommands().SearchList = e;
}

void TraceAddChange(std::uint8_t flag, const char* name, const char* value, std::uint32_t len, std::uint8_t kind,
                    std::uint32_t length) {
    if (Commands == nullptr || LogMode() <= 99) return;
    std::string shownValue;
    if (value != nullptr) {
        std::size_t n = len < 255 ? len : 255;
        shownValue.assign(value, strnlen(value, n));
        // A secret's value never reaches the log.
        if (name != nullptr && NameHoldsSecret(name)) shownValue = "****";
    }
    char line[1024];
    if (name != nullptr && value != nullptr) {
        std::snprintf(line, sizeof line, "AddChangeVariable(%u, %s, %s, %u, %u)", flag, name, shownValue.c_str(),
                      kind, length);
    } else if (name != nullptr) {
        std::snprintf(line, sizeof line, "AddChangeVariable(%u, %s, NULL, %u, %u)", flag, name, kind, length);
    } else {
        std::snprintf(line, sizeof line, "AddChangeVariable(%u, NULL, %s, %u, %u)", flag, shownValue.c_str(), kind,
                      length);
    }
    if (std::strlen(line) < 255) {
        DebugInLogFile(line, 100);
    } else if (name != nullptr && value != nullptr) {
        LogF(100, "AddChangeVariable(%c, %s)", '0' + flag, name);
    } else {
        LogF(100, "AddChangeVariable(%c, NULL/%s)", '0' + flag, name != nullptr ? name : shownValue.c_str());
    }
}

}  // namespace

SearchEntity* FindVariableRecord(std::string_view name, std::uint8_t kind, bool valueKinds, bool toFront) {
    if (Commands == nullptr) return nullptr;
    SearchEntity* prev = nullptr;
    for (SearchEntity* e = ConfigCommands().SearchList; e != nullptr; prev = e, e = e->Next) {
        // The length kept with the name (set wherever a name is) spares the
        // comparison of most names: the list is walked on every page and read.
        if (e->SearchItemLen != name.size()) continue;
        const bool kindOk = valueKinds ? IsValueKind(e->Kind) : e->Kind == kind;
        if (!kindOk) continue;
        // A name written as it was set (the usual case) matches in one compare.
        const char* item = e->SearchItem.c_str();
        if ((std::memcmp(item, name.data(), name.size()) == 0 && item[name.size()] == '\0') ||
            EqualNoCase(item, name)) {
            if (toFront) MoveToFront(prev, e);
            return e;
        }
    }
    return nullptr;
}

std::string_view VariableText(const SearchEntity* e) {
    std::size_t n = e->ValueLen < sizeof e->StoredWord ? e->ValueLen : sizeof e->StoredWord - 1;
    return std::string_view(e->StoredWord, strnlen(e->StoredWord, n));
}

std::string_view VariableBytes(const SearchEntity* e) {
    std::size_t n = e->ValueLen < sizeof e->StoredWord ? e->ValueLen : sizeof e->StoredWord - 1;
    return std::string_view(e->StoredWord, n);
}

namespace {
// "#name#", built piece by piece (the concatenation trips a false -Wrestrict of g++ 12).
std::string Sharped(std::string_view name) {
    std::string enclosed;
    enclosed.reserve(name.size() + 2);
    enclosed += '#';
    enclosed += name;
    enclosed += '#';
    return enclosed;
}
}  // namespace

std::string EncloseWhenBare(std::string_view name) {
    if (!name.empty() && (name.front() == '#' || name.back() == '#')) return std::string(name);
    return Sharped(name);
}

namespace {
// The value may be (a part of) the record's own value; the rest of the field
// is cleared.
void StoreValue(SearchEntity* e, const char* value, std::uint32_t len, std::uint8_t flag, bool fromOutside) {
    std::memmove(e->StoredWord, value, len);
    std::memset(e->StoredWord + len, 0, sizeof e->StoredWord - len);
    e->ValueLen = len;
    e->WrapValue = flag;
    e->FromOutside = fromOutside ? 1 : 0;
}
}  // namespace

namespace {

bool KeptHolds(const KeptVariable& kept) {
    return kept.record != nullptr && kept.stamp == SearchListStamp() && kept.moves == g_moves &&
           kept.commands == static_cast<const void*>(Commands);
}

SearchEntity* AddChange(std::uint8_t flag, const char* name, const char* value, std::uint8_t kind,
                        std::uint32_t length, bool fromOutside, KeptVariable* kept) {
    std::uint32_t len = 0;
    if (value != nullptr) len = length != 0 ? length : static_cast<std::uint32_t>(std::strlen(value));
    TraceAddChange(flag, name, value, len, kind, length);
    if (name == nullptr) {
        DebugInLogFile("AddChangeVariable(): param cVarName==NULL", 10);
        return nullptr;
    }
    if (value == nullptr) {
        DebugInLogFile("AddChangeVariable(): param cVarValue==NULL", 10);
        return nullptr;
    }
    if (Commands == nullptr) return nullptr;
    if (len > kMaxValue) {
        if (EqualNoCase(name, "#PRINTDOCNAME_UNI#") || EqualNoCase(name, "#USERNAME_UNI#")) {
            len = kMaxValue;
        } else {
            LogF(10, "AddChangeVariable(%c, ) VarValue of %s too large > %u", '0' + flag, name, kMaxValue + 1);
            return nullptr;
        }
    }
    // A longer name would not fit the record; it would be stored empty.
    if (std::strlen(name) > kMaxName) {
        LogF(10, "AddChangeVariable(%c, ) VarName too large > %u", '0' + flag, static_cast<unsigned>(kMaxName));
        return nullptr;
    }

    SearchEntity* e = kept != nullptr && KeptHolds(*kept) ? kept->record : FindVariableRecord(name, kind, false, false);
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
        e->Kind = kind;
        e->Next = ConfigCommands().SearchList;
        ConfigCommands().SearchList = e;
        TouchSearchList();
        DebugInLogFile("  Variable added", 101);
    }
    StoreValue(e, value, len, flag, fromOutside);
    if (kept != nullptr) *kept = KeptVariable{e, SearchListStamp(), g_moves, Commands};
    return e;
}

}  // namespace

SearchEntity* AddChangeVariableMarked(std::uint8_t flag, const char* name, const char* value, std::uint8_t kind,
                                      std::uint32_t length, bool fromOutside) {
    return AddChange(flag, name, value, kind, length, fromOutside, nullptr);
}

SearchEntity* AddChangeKeptVariable(KeptVariable& kept, const char* name, std::string_view value) {
    // While the record holds and nothing is traced, what AddChange would do
    // comes down to storing the value: the reader sets the byte count on
    // every block, a few bytes long when an emulation reads a command at a time.
    if (value.size() <= kMaxValue && KeptHolds(kept) && LogMode() <= 99) {
        // The trace line is not written below 100; the call still names the
        // log when no name is set.
        if (BaseCommands().LogFileName.empty()) DebugInLogFile("  Variable replaced", 101);
        SearchEntity* e = kept.record;
        // Past its value a record holds zeros: only the bytes of the old
        // value that the new one leaves, and its end, are cleared.
        const std::size_t length = value.size();
        const std::size_t old = e->ValueLen < sizeof e->StoredWord ? e->ValueLen : sizeof e->StoredWord - 1;
        std::memcpy(e->StoredWord, value.data(), length);
        e->StoredWord[length] = '\0';
        if (old > length) std::memset(e->StoredWord + length + 1, 0, old - length);
        e->ValueLen = static_cast<std::uint32_t>(length);
        e->WrapValue = 0;
        e->FromOutside = 0;
        return e;
    }
    // Traced as a set of a plain text: with its zero, no length given.
    char text[kMaxValue + 2] = {};
    const std::size_t n = value.size() < sizeof text - 1 ? value.size() : sizeof text - 1;
    std::memcpy(text, value.data(), n);
    return AddChange(0, name, text, kKindVariable, 0, false, &kept);
}

SearchEntity* AddChangeVariable(std::uint8_t flag, const char* name, const char* value, std::uint8_t kind,
                                std::uint32_t length) {
    return AddChangeVariableMarked(flag, name, value, kind, length, false);
}

// The page counters are set on every page: to_chars writes what "%i" and
// "%li" would, without the format's cost.
SearchEntity* AddChangeIntVariable(const char* name, std::int32_t n) {
    char buf[32];
    *std::to_chars(buf, buf + sizeof buf - 1, n).ptr = '\0';
    return AddChangeVariable(0, name, buf, kKindVariable, 0);
}

SearchEntity* AddChangeLongVariable(const char* name, long n) {
    char buf[32];
    *std::to_chars(buf, buf + sizeof buf - 1, n).ptr = '\0';
    return AddChangeVariable(0, name, buf, kKindVariable, 0);
}

char* GetVariable(const char* name, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return out;
    out[0] = '\0';
    if (name == nullptr) return out;
    SearchEntity* e = FindVariableRecord(name, 0, true, true);
    if (e == nullptr) {
        // Formatted only when it is logged (or so long that it becomes an
        // error line): asked for at every UEL.
        if (!LogLineIdle(101, std::strlen(name) + std::strlen("Variable  not defined")))
            LogF(101, "Variable %s not defined", name);
        return out;
    }
    std::size_t n = e->ValueLen < size - 1 ? e->ValueLen : size - 1;
    if (n > sizeof e->StoredWord - 1) n = sizeof e->StoredWord - 1;
    std::memcpy(out, e->StoredWord, n);
    out[n] = '\0';
    // Read on every page: the trace below is short enough never to become an
    // error line, so it need not be formatted when it is not logged.
    if (!LogLevelActive(101)) return out;
    if (std::strlen(name) + std::strlen(out) > 229) {
        LogF(101, "Variable %s returned len %i", name, static_cast<int>(n));
    } else {
        LogF(101, "Variable %s returned %s", name, out);
    }
    return out;
}

std::int32_t GetIntVariable(const char* name) {
    char buf[255];
    GetVariable(name, buf, sizeof buf);
    if (buf[0] == '\0') return -1;
    return ts_atoi(buf);
}

void IncreaseIntVariable(const char* name, std::int64_t add, bool baseAtLeastZero) {
    auto sum = [&](std::int64_t base) {
        if (baseAtLeastZero && base < 0) base = 0;
        std::int64_t v = base + add;
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        return static_cast<std::int32_t>(v);
    };
    // With nothing to trace, the record read (and moved to the front) is the
    // one the change would find, when it is of kind 5.
    SearchEntity* e = LogLevelActive(100) ? nullptr : FindVariableRecord(name, 0, true, true);
    if (e == nullptr || e->Kind != kKindVariable) {
        AddChangeIntVariable(name, sum(GetIntVariable(name)));
        return;
    }
    const std::int32_t base = e->StoredWord[0] == '\0' ? -1 : ts_atoi(e->StoredWord);
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text - 1, sum(base)).ptr;
    StoreValue(e, text, static_cast<std::uint32_t>(end - text), 0, false);
}

char* GetPtrToVariable(const char* name, std::uint8_t kind) {
    if (name == nullptr) return nullptr;
    SearchEntity* e = FindVariableRecord(name, kind, false, true);
    if (e == nullptr || e->StoredWord[0] == '\0') return nullptr;
    return e->StoredWord;
}

char* GetPtrToKeptVariable(KeptVariable& kept, const char* name, std::uint8_t kind) {
    if (name == nullptr) return nullptr;
    SearchEntity* e = nullptr;
    if (KeptHolds(kept) && kept.record->Kind == kind) {
        e = kept.record;
    } else if (kept.absent && kept.absentKind == kind && kept.stamp == SearchListStamp() &&
               kept.commands == static_cast<const void*>(Commands)) {
        return nullptr;
    } else {
        e = FindVariableRecord(name, kind, false, true);
        kept = e != nullptr ? KeptVariable{e, SearchListStamp(), g_moves, Commands}
                            : KeptVariable{nullptr, SearchListStamp(), 0, Commands, true, kind};
    }
    if (e == nullptr || e->StoredWord[0] == '\0') return nullptr;
    return e->StoredWord;
}

bool VariableIsFromOutside(const char* name) {
    if (name == nullptr) return false;
    const SearchEntity* e = FindVariableRecord(name, 0, true, false);
    return e != nullptr && e->FromOutside != 0;
}

void DeleteVariable(const char* name) {
    if (name == nullptr || name[0] == '\0') return;
    LogF(50, "DeleteVariable(%s)", name);
    if (Commands != nullptr) {
        for (SearchEntity** link = &ConfigCommands().SearchList; *link != nullptr; link = &(*link)->Next) {
            SearchEntity* e = *link;
            if (NameOf(e) == name) {
                *link = e->Next;
                TouchSearchList();
                free_totalparsedstr(e);
                ts_destroy(e);
                return;
            }
        }
    }
    DebugInLogFile("Variable not found", 10);
}

SearchEntity* EraseVariable(const char* name, SearchEntity* list, std::uint8_t* erased) {
    if (erased != nullptr) *erased = 0;
    if (name == nullptr) return list;
    LogF(100, "EraseVariable: %s", name);
    auto pass = [&](bool exact) {
        bool removed = false;
        for (SearchEntity** link = &list; *link != nullptr;) {
            SearchEntity* e = *link;
            if (exact ? NameOf(e) == name : EqualNoCase(NameOf(e), name)) {
                *link = e->Next;
                TouchSearchList();
                free_totalparsedstr(e);
                ts_destroy(e);
                removed = true;
            } else {
                link = &e->Next;
            }
        }
        return removed;
    };
    bool removed = pass(true);
    if (!removed) removed = pass(false);
    if (removed && erased != nullptr) *erased = 1;
    return list;
}

SearchEntity* RenameVariable(const char* oldName, std::uint32_t oldSize, const char* newName,
                             std::uint32_t newSize) {
    const bool shortEnough = (oldName == nullptr ? 4 : std::strlen(oldName)) +
                                 (newName == nullptr ? 4 : std::strlen(newName)) <
                             230;
    if (!shortEnough) {
        DebugInLogFile("RenameVariable()", 100);
    } else {
        LogF(100, "RenameVariable(%s -> %s)", oldName != nullptr ? oldName : "NULL",
             newName != nullptr ? newName : "NULL");
    }
    if (oldName == nullptr || oldName[0] == '\0' || Commands == nullptr) return nullptr;

    // Work on bounded copies: the callers' texts stay as they are.
    std::string oldText(oldName, strnlen(oldName, oldSize > 0 ? oldSize - 1 : 0));
    oldText.push_back('\0');
    oldText.resize(ConvertFromHexToAscii(0, oldText.data()));
    oldText = EncloseWhenBare(std::string_view(oldText.c_str()));

    SearchEntity* record = nullptr;
    for (SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next) {
        if (NameOf(e) == oldText) {
            record = e;
            break;
        }
    }
    if (record == nullptr || newName == nullptr || newName[0] == '\0') return record;

    const std::size_t room = newSize > 1 ? newSize : 2;
    std::string newText(room, '\0');
    std::memcpy(newText.data(), newName, strnlen(newName, room - 1));
    ConvertFromHexToAscii(0, newText.data());
    ReplaceVariablesInString(newText.data(), 0, static_cast<std::uint32_t>(room));
    std::string finalName = EncloseWhenBare(std::string_view(newText.c_str()));
    if (finalName.size() > kMaxName) {
        LogF(10, "RenameVariable() new name too long > %u", static_cast<unsigned>(kMaxName));
        return record;
    }
    TouchSearchList();
    record->SearchItem = finalName;
    record->SearchItemLen = static_cast<std::uint32_t>(finalName.size());
    return record;
}

void IncreaseWriteBytesCounter(std::uint64_t n) {
    char buf[30];
    GetVariable("#VAR_OUTFILESIZE#", buf, sizeof buf);
    // Unsigned decimal, digits only; wraps like the unsigned long it is.
    std::uint64_t v = 0;
    for (const char* p = buf; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    v += n;
    // Set at every write of the output: to_chars writes what "%llu" would.
    *std::to_chars(buf, buf + sizeof buf - 1, v).ptr = '\0';
    AddChangeVariable(0, "#VAR_OUTFILESIZE#", buf, kKindVariable, 0);
}

}  // namespace qor
