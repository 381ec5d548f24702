// The variables file: "name=value" lines read by VARIABLE_FILE and written by
// VARIABLES_STORE, and the two listings of the variables (log and refeed).
//
// Values are written by their length with every byte below 32 and the
// backslash as "\x%02X", so that every value reads back as it was written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/data_buffer.h"
#include "base/file_helpers.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/own_files.h"
#include "base/text_helpers.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variable_records.h"
#include "config/variables.h"

namespace qor {

namespace {

constexpr std::size_t kWindow = 1024;
constexpr std::size_t kMaxLine = 2550;

bool IsEncodingUnicode(const char* encoding) {
    return encoding != nullptr && (encoding[0] == 'U' || encoding[0] == 'u');
}

void ReadVariableLine(std::string_view line, std::uint8_t encoding) {
    if (line.empty() || line[0] == ';' || line[0] == '@') return;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string name(line.substr(0, eq));
    std::string value(line.substr(eq + 1));
    value.push_back('\0');
    const std::uint32_t len = ConvertFromHexToAscii(0, value.data());
    LogF(50, "  ReadVariablesOfVariableFile(%s => %s)", name.c_str(), value.c_str());
    AddChangeVariable(encoding, name.c_str(), value.c_str(), kKindVariable, len);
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
    if (line.size() > longerThan) {
        line.resize(keep);
        line += "...too long";
    }
    return line;
}

void WriteLine(FileReplacement& file, std::string line) {
    line += '\n';
    file.Write(line.data(), line.size());
}

std::string FileLine(std::string_view name, std::string_view value) {
    return CutTooLong(EscapeForVariablesFile(name, false) + "=" + EscapeForVariablesFile(value, true), kMaxLine,
                      2530);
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

std::uint32_t ConvertFromAsciiToHex(char* text, std::size_t size) {
    if (text == nullptr || size == 0) return 0;
    const std::size_t n = strnlen(text, size - 1);
    std::string out;
    std::size_t i = 0;
    for (; i < n; ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 32) {
            out += text[i];
            continue;
        }
        // The conversion must leave room for the rest of the text.
        if (out.size() + 4 + (n - i - 1) > size - 1) break;
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\x%02X", u);
        out += esc;
    }
    out.append(text + i, n - i);
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = '\0';
    return static_cast<std::uint32_t>(out.size());
}

void ReadVariablesOfVariableFile(const char* fileName, const char* encoding) {
    if (fileName == nullptr) return;
    char name[1024] = {};
    std::strncpy(name, fileName, sizeof name - 1);
    ReplaceVariablesInFileName(name, sizeof name);
    NoteOwnFile(name);
    LogF(100, "Try to ReadVariablesOfVariableFile(%s)", name);
    if (const std::string target = StoreTarget(nullptr); !target.empty() && NameTheSameFile(name, target))
        HoldSharedFile(target);
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LogF(10, "%s ERROR %u Opening the file", name, static_cast<unsigned>(errno));
        return;
    }
    const std::uint8_t unicode = IsEncodingUnicode(encoding) ? 1 : 0;

    // A window of 1,024 bytes: the first line is handled, the rest moved to
    // the front and the window filled again. A longer line comes in pieces.
    char window[kWindow];
    std::size_t have = 0;
    bool atEnd = false;
    auto fill = [&] {
        while (!atEnd && have < kWindow) {
            const ssize_t r = ::read(fd, window + have, kWindow - have);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                atEnd = true;
            } else {
                have += static_cast<std::size_t>(r);
            }
        }
    };
    auto drop = [&](std::size_t n) {
        std::memmove(window, window + n, have - n);
        have -= n;
        fill();
    };
    fill();
    while (have > 0) {
        std::size_t skip = 0;
        while (skip < have && static_cast<unsigned char>(window[skip]) <= 32) ++skip;
        if (skip > 0) {
            drop(skip);
            continue;
        }
        std::size_t end = 0;
        while (end < have && static_cast<unsigned char>(window[end]) >= 32) ++end;
        ReadVariableLine(std::string_view(window, end), unicode);
        drop(end);
    }
    ::close(fd);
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
    std::string list;
    std::optional<SharedFileLock> lock;
    FileReplacement file;
    if (mode == 0) {
        if (ConfigCommands().VARIABLES_STORE.empty()) return;
        LogF(100, "  -> %s", ConfigCommands().VARIABLES_STORE.c_str());
        const std::string target = StoreTarget(&list);
        lock.emplace(target);
        if (!file.Begin(target)) {
            LogF(101, "  Create error file %s errno: %u", target.c_str(), static_cast<unsigned>(errno));
            return;
        }
    }
    if (mode == 1) DebugInLogFile(">>>>>>>>>>>>>>>>>>>", 50);
    if (mode == 0 || mode == 2) DebugInLogFile("   store all variables", 101);

    if (mode == 0 && !list.empty()) {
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
            const std::string line = FileLine(name, VariableBytes(e));
            LogF(50, "  StoreVariablesToFile %s", line.c_str());
            WriteLine(file, line);
        }
    } else {
        for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next) {
            if (e->Kind != kKindVariable) continue;
            const std::string_view name(e->SearchItem);
            if (mode == 0) {
                WriteLine(file, FileLine(name, VariableBytes(e)));
            } else if (mode == 1) {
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
    }

    if (mode == 0 && !file.Commit())
        LogF(10, "StoreVariablesToFile() write error errno %u: %s", static_cast<unsigned>(file.Error()),
             file.Target().c_str());
    if (mode == 1) DebugInLogFile("<<<<<<<<<<<<<<<<<<<", 50);
}

std::string VariablesStorePath() { return StoreTarget(nullptr); }

}  // namespace qor
