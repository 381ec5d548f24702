// The variables file: "name=value" lines read by VARIABLE_FILE and written by
// VARIABLES_STORE, and the two listings of the variables (log and refeed).
//
// Values are written by their length with every byte below 32 and the
// backslash as "\x%02X", so that every value reads back as it was written.
//
// Many jobs share one file that they read and store again. A job locks it
// only while it reads it and while it stores it, never while it waits for
// its input or output; what it read is kept, so that the store tells this
// job's changes from those other jobs made meanwhile and keeps both, and a
// COUNTER on a variable of the file counts on the file itself at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/data_buffer.h"
#include "base/file_helpers.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/own_files.h"
#include "base/text_helpers.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variable_records.h"
#include "config/variables.h"
#include "config/variables_file_reads.h"

namespace qor {

namespace {

constexpr std::size_t kWindow = 1024;
constexpr std::size_t kMaxLine = 2550;

bool IsEncodingUnicode(const char* encoding) {
    return encoding != nullptr && (encoding[0] == 'U' || encoding[0] == 'u');
}

// The last variable of that name (any case), as the reader would leave it.
const FileVariable* Lookup(const FileVariables& variables, std::string_view name) {
    const FileVariable* found = nullptr;
    for (const FileVariable& v : variables)
        if (EqualNoCase(v.name, name)) found = &v;
    return found;
}

void SetKnown(FileVariables& variables, std::string_view name, std::string_view value) {
    bool set = false;
    for (FileVariable& v : variables) {
        if (!EqualNoCase(v.name, name)) continue;
        v.value = value;
        set = true;
    }
    if (!set) variables.push_back({std::string(name), std::string(value)});
}

std::optional<FileVariable> ParseVariableLine(std::string_view line) {
    if (line.empty() || line[0] == ';' || line[0] == '@') return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string value(line.substr(eq + 1));
    value.push_back('\0');
    const std::uint32_t len = ConvertFromHexToAscii(0, value.data());
    value.resize(len);
    return FileVariable{std::string(line.substr(0, eq)), std::move(value)};
}

// The variables of a file's bytes, line by line as the reader takes them
// through its window of 1,024 bytes: blanks and control bytes before a line
// are skipped, a line ends before the next byte below 32, and a longer line
// comes in pieces of the window.
FileVariables ParseVariables(std::string_view bytes) {
    FileVariables variables;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) <= 32) {
            ++at;
            continue;
        }
        const std::size_t windowEnd = std::min(bytes.size(), at + kWindow);
        std::size_t end = at;
        while (end < windowEnd && static_cast<unsigned char>(bytes[end]) >= 32) ++end;
        if (std::optional<FileVariable> v = ParseVariableLine(bytes.substr(at, end - at)))
            variables.push_back(std::move(*v));
        at = end;
    }
    return variables;
}

// The file's whole content; false, with *error set, when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes, int* error) {
    bytes->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    char block[4096];
    for (;;) {
        const ssize_t r = ::read(fd, block, sizeof block);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            *error = errno;
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        bytes->append(block, static_cast<std::size_t>(r));
    }
    ::close(fd);
    return true;
}

// The path of VARIABLES_STORE: its variables replaced, and in the working
// directory unless it begins with '/'; the list of names behind its first ';'
// into *list. Empty when VARIABLES_STORE is.
std::string StoreTarget(std::string* list) {
    const std::string_view store(ConfigCommands().VARIABLES_STORE);
    if (store.empty()) return {};
    const std::size_t semicolon = store.find(';');
    if (list != nullptr && semicolon != std::string_view::npos) *list = store.substr(semicolon + 1);
    char path[510] = {};
    const std::string_view pathPart = store.substr(0, semicolon);
    std::memcpy(path, pathPart.data(), std::min(pathPart.size(), sizeof path - 1));
    ReplaceVariablesInFileName(path, sizeof path);
    return path[0] == '/' ? std::string(path) : WorkingDirectory.str() + path;
}

std::string CutTooLong(std::string line, std::size_t longerThan, std::size_t keep) {
    if (line.size() > longerThan && keep < line.size()) {
        line.erase(keep);
        line += "...too long";
    }
    return line;
}

std::string FileLine(std::string_view name, std::string_view value) {
    return CutTooLong(EscapeForVariablesFile(name, false) + "=" + EscapeForVariablesFile(value, true), kMaxLine,
                      2530);
}

// The file's new content, written whole through a temporary file (logged on
// failure); false when it was not written.
bool WriteVariablesFile(const std::string& target, const FileVariables& variables, bool logLines) {
    FileReplacement file;
    if (!file.Begin(target)) {
        LogF(101, "  Create error file %s errno: %u", target.c_str(), static_cast<unsigned>(errno));
        return false;
    }
    std::string content;
    for (const FileVariable& v : variables) {
        const std::string line = FileLine(v.name, v.value);
        if (logLines) LogF(50, "  StoreVariablesToFile %s", line.c_str());
        content += line;
        content += '\n';
    }
    file.Write(content.data(), content.size());
    if (file.Commit()) return true;
    LogF(10, "StoreVariablesToFile() write error errno %u: %s", static_cast<unsigned>(file.Error()),
         file.Target().c_str());
    return false;
}

// What this job read of the file that the store writes, when it read it.
KnownFile* ReadFileOfStore(const std::string& target) {
    VariablesFileReads* reads = VariablesFileReadsOfCycle();
    if (target.empty() || reads == nullptr) return nullptr;
    for (KnownFile& r : reads->files)
        if (NameTheSameFile(r.path, target)) return &r;
    return nullptr;
}

// Whether the store writes the variable: every one without a list of names.
bool StoreKeeps(std::string_view list, std::string_view name) {
    if (list.empty()) return true;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t to = std::min(list.find(';', from), list.size());
        if (EqualNoCase(list.substr(from, to - from), name)) return true;
        from = to + 1;
    }
    return false;
}

// The variables the store writes, in its order, with this job's values.
FileVariables VariablesToStore(const std::string& list) {
    FileVariables mine;
    if (!list.empty()) {
        std::size_t from = 0;
        while (from <= list.size()) {
            const std::size_t to = std::min(list.find(';', from), list.size());
            const std::string name = list.substr(from, to - from);
            from = to + 1;
            if (name.empty()) continue;
            char shown[510];
            GetVariable(name.c_str(), shown, sizeof shown);
            LogF(101, "   Name: %s     Content: %s", name.c_str(), shown);
            const SearchEntity* e = FindVariableRecord(name, 0, true, false);
            if (e == nullptr || VariableBytes(e).empty()) continue;
            mine.push_back({name, std::string(VariableBytes(e))});
        }
        return mine;
    }
    for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next) {
        if (e->Kind == kKindVariable)
            mine.push_back({std::string(std::string_view(e->SearchItem)), std::string(VariableBytes(e))});
    }
    return mine;
}

// This job's variables over the file as it stands now: a variable this job
// holds as it read it takes the file's value (another job may have changed
// or removed it since); one this job changed keeps this job's value; one
// another job added stays at the end; one this job no longer stores stays out.
FileVariables MergeWithFile(const FileVariables& mine, const FileVariables& known, const FileVariables& now) {
    FileVariables merged;
    for (const FileVariable& v : mine) {
        const FileVariable* read = Lookup(known, v.name);
        if (read == nullptr || read->value != v.value) {
            merged.push_back(v);
        } else if (const FileVariable* current = Lookup(now, v.name)) {
            merged.push_back({v.name, current->value});
        }
    }
    for (const FileVariable& v : now) {
        if (Lookup(mine, v.name) != nullptr || Lookup(known, v.name) != nullptr) continue;
        if (Lookup(now, v.name) != &v) continue;  // the last of its name holds
        merged.push_back(v);
    }
    return merged;
}

void StoreVariablesFile() {
    if (ConfigCommands().VARIABLES_STORE.empty()) return;
    LogF(100, "  -> %s", ConfigCommands().VARIABLES_STORE.c_str());
    std::string list;
    const std::string target = StoreTarget(&list);
    DebugInLogFile("   store all variables", 101);
    const FileVariables mine = VariablesToStore(list);
    const SharedFileLock lock(target);
    KnownFile* read = ReadFileOfStore(target);
    if (read == nullptr) {
        WriteVariablesFile(target, mine, !list.empty());
        return;
    }
    std::string bytes;
    int error = 0;
    const FileVariables now = ReadWholeFile(target, &bytes, &error) ? ParseVariables(bytes) : FileVariables{};
    if (WriteVariablesFile(target, MergeWithFile(mine, read->known, now), !list.empty())) read->known = mine;
}

}  // namespace

std::string EscapeForVariablesFile(std::string_view bytes, bool backslash) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || (backslash && c == '\\')) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out;
}

void ReadVariablesOfVariableFile(const char* fileName, const char* encoding) {
    if (fileName == nullptr) return;
    char name[1024] = {};
    std::strncpy(name, fileName, sizeof name - 1);
    ReplaceVariablesInFileName(name, sizeof name);
    NoteOwnFile(name);
    LogF(100, "Try to ReadVariablesOfVariableFile(%s)", name);
    std::string bytes;
    int error = 0;
    bool readWhole;
    {
        // Another job may be storing it: a file the job stores again is
        // read under its lock, and only for the read.
        std::optional<SharedFileLock> lock;
        if (const std::string target = StoreTarget(nullptr); !target.empty() && NameTheSameFile(name, target))
            lock.emplace(target);
        readWhole = ReadWholeFile(name, &bytes, &error);
    }
    if (!readWhole) {
        LogF(10, "%s ERROR %u Opening the file", name, static_cast<unsigned>(error));
        // A file not made yet reads as empty: the first jobs of a new file
        // count on it too, each with a number of its own.
        if (error != ENOENT) return;
    }
    const std::uint8_t unicode = IsEncodingUnicode(encoding) ? 1 : 0;
    FileVariables variables = ParseVariables(bytes);
    for (const FileVariable& v : variables) {
        LogF(50, "  ReadVariablesOfVariableFile(%s => %s)", v.name.c_str(), v.value.c_str());
        AddChangeVariable(unicode, v.name.c_str(), v.value.c_str(), kKindVariable,
                          static_cast<std::uint32_t>(v.value.size()));
    }
    VariablesFileReads* reads = VariablesFileReadsOfCycle();
    if (reads == nullptr) return;
    for (KnownFile& r : reads->files) {
        if (r.path != name) continue;
        r.known = std::move(variables);
        return;
    }
    reads->files.push_back({name, std::move(variables)});
}

std::optional<std::string> ChangeCounterInVariablesFile(std::string_view name,
                                                        const std::function<std::string(std::int32_t)>& change) {
    if (Commands == nullptr || ConfigCommands().VARIABLES_STORE.empty()) return std::nullopt;
    std::string list;
    const std::string target = StoreTarget(&list);
    if (!StoreKeeps(list, name)) return std::nullopt;
    KnownFile* read = ReadFileOfStore(target);
    if (read == nullptr) return std::nullopt;
    // Read as the count always is: the record comes to the front of the list.
    const std::int32_t held = GetIntVariable(std::string(name).c_str());
    const SharedFileLock lock(target);
    std::string bytes;
    int error = 0;
    FileVariables now = ReadWholeFile(target, &bytes, &error) ? ParseVariables(bytes) : FileVariables{};
    // A value this job set itself since it read the file counts on from
    // there; otherwise the file's value counts, whoever set it.
    const SearchEntity* record = FindVariableRecord(name, 0, true, false);
    const FileVariable* known = Lookup(read->known, name);
    const bool changedHere = record == nullptr ? known != nullptr
                                               : known == nullptr || known->value != VariableBytes(record);
    std::int32_t start = held;
    if (!changedHere) {
        const FileVariable* current = Lookup(now, name);
        start = current == nullptr || current->value.empty() ? -1 : ts_atoi(current->value.c_str());
    }
    const std::string value = change(start);
    SetKnown(now, name, value);
    if (WriteVariablesFile(target, now, false)) SetKnown(read->known, name, value);
    return value;
}

void ForgetVariablesFileReads() {
    if (VariablesFileReads* reads = VariablesFileReadsOfCycle()) reads->files.clear();
}

bool NameHoldsSecret(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return upper.find("KEY") != std::string::npos || upper.find("PASSWORD") != std::string::npos;
}

void StoreVariablesToFile(std::uint8_t mode) {
    if (Commands == nullptr) return;
    if (mode != 1) DebugInLogFile("StoreVariablesToFile", 101);
    if (mode == 0) {
        StoreVariablesFile();
        return;
    }
    if (mode == 1) DebugInLogFile(">>>>>>>>>>>>>>>>>>>", 50);
    if (mode == 2) DebugInLogFile("   store all variables", 101);
    for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next) {
        if (e->Kind != kKindVariable) continue;
        const std::string_view name(e->SearchItem);
        if (mode == 1) {
            char type[24];
            std::snprintf(type, sizeof type, "  Type:%u", e->Kind);
            // The log never shows a secret's value either.
            const std::string value = NameHoldsSecret(name) ? "****" : std::string(VariableBytes(e));
            std::string line = EscapeForVariablesFile(std::string(name) + "=" + value + type, false);
            DebugInLogFile(CutTooLong(CutTooLong(line, kMaxLine, 2530), 254, 235), 100);
        } else if (mode == 2) {
            // The listing is printed: a secret's value never reaches the page.
            const std::string value = NameHoldsSecret(name) ? "****" : std::string(VariableText(e));
            const std::string line = CutTooLong("\r\n" + std::string(name) + "=" + value, kMaxLine, 2530);
            AddStringToReFeed(line.data(), static_cast<std::uint32_t>(line.size()), nullptr, 0, 1);
        }
    }
    if (mode == 1) DebugInLogFile("<<<<<<<<<<<<<<<<<<<", 50);
}

std::string VariablesStorePath() { return StoreTarget(nullptr); }

}  // namespace qor
