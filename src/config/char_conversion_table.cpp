/*
 * Builds the cycle's conversion table from one file in two passes. GlobalSection first collects
 * the GLOBAL values, and only an enable value above 0 leads to the second pass, in which
 * ReadTableLines scans the file again for the table's own section. There each line is split,
 * decoded by DecodeSide and linked into the sorted list by AddCharConvertionEntry. The result
 * hangs on ConfigParse().CharConvertion, and no other file is read until FreeCharConvertionTable
 * has taken it away.
 */
#include "config/char_conversion_table.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "config/ini_handler.h"
#include "config/key_reading.h"
#include "config/variables.h"

namespace qor {

namespace {

constexpr std::size_t kIniLineLimit = 509;  // an INI line with its line feed
constexpr std::size_t kTableLineLimit = 254;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One line without its line feed; false at the end of the file. overlong
// tells a line longer than limit bytes (its rest is passed over).
bool ReadLine(std::FILE* f, std::string& line, std::size_t limit, bool& overlong) {
    line.clear();
    overlong = false;
    int c = std::getc(f);
    // Only an end of file before the first byte counts as the end, so a last line without a line
    // feed is still delivered.
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(f)) {
        if (line.size() < limit) {
            line.push_back(static_cast<char>(c));
        } else {
            overlong = true;
        }
    }
    return true;
}

// The GLOBAL values of the conversion file, read by the INI rules (comments,
// byte-order marks, the first section of the name, the first value of a key,
// value preparation) without the INI handler.
class GlobalSection {
public:
    explicit GlobalSection(const char* path) {
        File f(std::fopen(path, "rb"));
        if (!f) return;
        std::string line;
        bool overlong = false;
        bool inGlobal = false;
        bool seenGlobal = false;
        while (ReadLine(f.get(), line, kIniLineLimit, overlong)) {
            if (overlong) {
                LogF(10, "%s: a line longer than %u bytes; the rest of GLOBAL is not read", path,
                     static_cast<unsigned>(kIniLineLimit));
                return;
            }
            // This must come before the test of the first byte: 0xEF is above 127 and would have
            // the whole line skipped.
            if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
            if (line.empty()) continue;
            const auto first = static_cast<unsigned char>(line[0]);
            // Past this test the first byte is above 32, so the trimming below cannot empty the
            // text and front() has a byte to read.
            if (first <= 32 || first >= 128 || first == ';') continue;
            std::string_view text(line);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
            if (text.front() == '[' && text.back() == ']') {
                if (inGlobal) return;  // only the first section of the name counts
                inGlobal = !seenGlobal && EqualNoCase(text.substr(1, text.size() - 2), "GLOBAL");
                seenGlobal = seenGlobal || inGlobal;
                continue;
            }
            const std::size_t eq = text.find('=');
            if (!inGlobal || eq == std::string_view::npos) continue;
            std::string_view key = text.substr(0, eq);
            while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
            lines_.emplace_back(std::string(key), std::string(text.substr(eq + 1)));
        }
    }

    // The first value of the key, prepared as the INI handler prepares it; empty when absent.
    void Value(const char* key, char* out, std::uint32_t size) const {
        out[0] = '\0';
        for (const auto& [name, value] : lines_) {
            if (!EqualNoCase(name, key)) continue;
            // The first match decides even when it does not fit: with size 255, a value of 254
            // bytes is copied with its null, one of 255 leaves out empty.
            if (value.size() < size) {
                std::memcpy(out, value.c_str(), value.size() + 1);
                Delete_Leading_Blank(out, size, 0);
            }
            return;
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

// A side of a table line: trailing line ends and blanks go (leading blanks
// stay), hex escapes become bytes. The length in bytes, or 0 when empty.
std::uint32_t DecodeSide(std::string side, std::uint8_t* out, bool& tooLong) {
    side.push_back('\0');
    ReduceString(side.data());
    const std::uint32_t length = ConvertFromHexToAscii(0, side.data());
    // Input and Output hold 4 bytes, so a longer side must stop before the copy. The flag is set
    // here but not cleared, so one flag serves both sides of a line.
    if (length > 4) {
        tooLong = true;
        return 0;
    }
    std::memcpy(out, side.data(), length);
    return length;
}

void ReadSequence(const GlobalSection& global, const char* key, char* field) {
    char value[255];
    global.Value(key, value, sizeof value);
    // Variables go first, so hex escapes in a variable's value are decoded too; the copy ends at
    // the first null byte.
    ReplaceVariablesInString(value, 0, sizeof value);
    ConvertFromHexToAscii(0, value);
    strcpy_s(field, 255, value);
}

void ReadTableLines(CharConvertionTable* table, std::FILE* f) {
    std::string line;
    bool overlong = false;
    bool inTable = false;
    // The extra byte leaves room for a carriage return: 254 characters and '\r' arrive whole and
    // are trimmed to 254, while 255 characters fail the size test below.
    while (ReadLine(f, line, kTableLineLimit + 1, overlong)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
        if (!inTable) {
            inTable = !overlong && EqualNoCase(line, "[Convertion Table]");
            continue;
        }
        if (overlong || line.size() > kTableLineLimit) {
            LogF(10, "Char convertion line longer than %u characters skipped",
                 static_cast<unsigned>(kTableLineLimit));
            continue;
        }
        // The first '=' divides the line, so "A==" turns A into '='.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        CharConvertionEntry entry;
        bool tooLong = false;
        entry.InputLength = DecodeSide(line.substr(0, eq), entry.Input, tooLong);
        entry.OutputLength = DecodeSide(line.substr(eq + 1), entry.Output, tooLong);
        if (tooLong) {
            DebugInLogFile("In or out Character Defintion for Char convertion is over 4 bytes", 10);
            continue;
        }
        if (entry.InputLength == 0 || entry.OutputLength == 0) continue;
        CharConvertionEntry* made = ts_create<CharConvertionEntry>();
        if (made == nullptr) continue;
        *made = entry;
        // The list owns the entry from here or has already freed it, so it must not be touched
        // after the call.
        AddCharConvertionEntry(table, made);
    }
}

// 0x80 to 0xFF become -128 to -1 and so sort before 0x00.
std::int8_t Signed(std::uint8_t b) { return static_cast<std::int8_t>(b); }

}  // namespace

bool AddCharConvertionEntry(CharConvertionTable* table, CharConvertionEntry* entry) {
    if (table == nullptr || entry == nullptr) return false;
    entry->Next = nullptr;
    const std::int8_t first = Signed(entry->Input[0]);
    CharConvertionEntry** at = &table->Entries;
    while (*at != nullptr && Signed((*at)->Input[0]) < first) at = &(*at)->Next;
    CharConvertionEntry* found = *at;
    // A one-byte input leads its group, so looking at the group's first entry is enough. With 41
    // and 41 42 (hex) listed, 41 43 goes between them and a second 41 is dropped.
    if (found != nullptr && Signed(found->Input[0]) == first && found->InputLength == 1) {
        if (entry->InputLength == 1) {
            ts_destroy(entry);  // the first definition of a byte wins
            return false;
        }
        at = &found->Next;
    }
    entry->Next = *at;
    *at = entry;
    return true;
}

void ReadCharConvertionFile(const char* path) {
    if (ParseStruct == nullptr || path == nullptr || ConfigParse().CharConvertion != nullptr) return;
    const GlobalSection global(path);
    char value[keys::kValueSize];
    global.Value("CC_ENABLEVALUE", value, sizeof value);
    const std::int32_t enable = ts_atoi(value);
    if (enable <= 0) return;

    CharConvertionTable* table = ts_create<CharConvertionTable>();
    if (table == nullptr) return;
    table->EnableValue = enable;
    ReadSequence(global, "CC_SELECTIONSEQUENCE", table->SelectionSequence);
    ReadSequence(global, "CC_DESELECTIONSEQUENCE", table->DeselectionSequence);
    // Attached before the entries are read; if the file cannot be opened again, the table stays
    // with an empty list.
    ConfigParse().CharConvertion = table;

    File f(std::fopen(path, "r"));
    if (f) ReadTableLines(table, f.get());
}

void FreeCharConvertionTable() {
    if (ParseStruct == nullptr || ConfigParse().CharConvertion == nullptr) return;
    CharConvertionTable* table = ConfigParse().CharConvertion;
    // Cleared first so that nothing finds the table half freed; each entry then leaves the list
    // before its block, which holds Next, is given back.
    ConfigParse().CharConvertion = nullptr;
    while (CharConvertionEntry* e = table->Entries) {
        table->Entries = e->Next;
        ts_destroy(e);
    }
    ts_destroy(table);
}

}  // namespace qor
