// The accounting record at the end of the job.
#include "io/accounting.h"

#include <cstring>

#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/dbase.h"
#include "io/io_fields.h"

namespace qor {

namespace {

// Appends one accounting record at the end of a job. DoAccounting reads the type, file name and
// template from variables, corrects the page counters, and only then lets BuildAccountingValues
// cut the template and resolve it through Substitute, because the substitution reads those
// counters. Type 1 goes to WriteDbaseRecord as separate fields; the other types are joined with
// ';' and appended to a file as bytes.
constexpr std::uint32_t kRecordSize = 2550;
constexpr int kMaxPasses = 100;
constexpr int kWriteAttempts = 21;

constexpr const char* kDefaultRecord =
    "#USERNAME#;#PRINTDOCNAME#;#PAGECOUNT#;#PRINTERLANGUAGE#;#VAR_PAGESIZE#;#VAR_ORIENTATION#;"
    "#VAR_RESOLUTION#;#VAR_SIMPLEXDUPLEX#;#PRINTERNAME#;#PCNAME#;#OUT_QOR_FILENAME#;#DATENUM#;#ACTTIME#";

// Lower-case digits give -1, so "\x3b" in a template stays plain text while "\x3B" becomes a byte.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Replaces the variables again and again until a pass changes nothing, so
// that values which hold variables are resolved; a value that leads back to
// itself stops after a bounded number of passes.
std::string Substitute(const std::string& text) {
    std::string buf(kRecordSize, '\0');
    // Text beyond 2549 bytes is cut; the last byte stays zero, so the buffer remains terminated
    // for the variable replacement.
    std::memcpy(buf.data(), text.c_str(), std::min<std::size_t>(text.size(), kRecordSize - 1));
    std::string before;
    int pass = 0;
    for (; pass < kMaxPasses; ++pass) {
        before.assign(buf.c_str());
        ReplaceVariablesInString(buf.data(), 0, kRecordSize);
        if (before == buf.c_str()) break;
    }
    // A break in the last allowed pass leaves the counter at 99, so 100 means that no pass came
    // out unchanged.
    if (pass == kMaxPasses) DebugInLogFile("DoAccounting: variables still change after 100 passes", 10);
    std::string out(buf.c_str());
    for (char& c : out) {
        if (c == ';' || c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

void DecreaseVariable(const char* name) {
    // An undefined counter stays undefined.
    if (GetPtrToVariable(name, 5) == nullptr) return;
    AddChangeIntVariable(name, GetIntVariable(name) - 1);
}

void WriteDbaseRecord(const char* path, const std::vector<std::string>& values) {
    DbfTable* table = db_use(path);
    if (table == nullptr) {
        DebugInLogFile("Error creating accounting file", 10);
        return;
    }
    if (db_append_blank(table) != 1) {
        DebugInLogFile("Error adding blank record", 10);
        db_close(table);
        return;
    }
    // Values go to fields by position. Surplus values are dropped, and fields without a value stay
    // as the blank record left them.
    for (std::size_t i = 0; i < values.size() && i < static_cast<std::size_t>(db_fields_num(table)); ++i) {
        // Field numbers start at 1, and the returned name is released here after use.
        char* name = db_Fieldname(table, static_cast<int>(i + 1));
        if (name == nullptr) continue;
        if (db_replace(table, name, values[i].c_str()) != 0) {
            LogF(10, "Error writing accounting field %s: %s", name, table->szLastError.c_str());
        }
        ts_free(name);
    }
    db_close(table);
}

}  // namespace

// Plain text collects in run and is substituted when an escape or the end of the piece is reached.
// "A\x3BB" with hexEscapes gives "A", the byte 3 * 16 + 11 = 59 and "B": the escaped ';' survives
// because it bypasses Substitute. A null template gives one empty value.
std::vector<std::string> BuildAccountingValues(const char* recordTemplate, bool hexEscapes) {
    std::vector<std::string> values;
    std::string tmpl = recordTemplate ? recordTemplate : "";
    std::size_t start = 0;
    for (;;) {
        // A value ends before the first ';' behind its own first character,
        // so "a;;b" holds "a" and ";b".
        std::size_t end = tmpl.find(';', start + 1);
        std::string piece = tmpl.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string value;
        std::string run;
        std::size_t i = 0;
        if (!piece.empty() && piece[0] == ';') {
            // The template's own ';', which only variables' values lose.
            value = ";";
            i = 1;
        }
        for (; i < piece.size(); ++i) {
            int hi = -1, lo = -1;
            if (hexEscapes && piece[i] == '\\' && i + 3 < piece.size() && piece[i + 1] == 'x') {
                hi = HexDigit(piece[i + 2]);
                lo = HexDigit(piece[i + 3]);
            }
            if (hi >= 0 && lo >= 0) {
                // The text before the escape is resolved by itself, so a variable name cannot
                // reach across an escape.
                value += Substitute(run);
                run.clear();
                value += static_cast<char>(hi * 16 + lo);
                i += 3;
            } else {
                run += piece[i];
            }
        }
        value += Substitute(run);
        values.push_back(value);
        if (end == std::string::npos) break;
        // A ';' at the very end makes start equal to the size; substr then gives an empty last
        // value instead of failing.
        start = end + 1;
    }
    return values;
}

// "HEX(AB)c" becomes 0, A, 0, B, c; the markers themselves are dropped. Without a closing ')' the
// widening runs to the end of the record.
std::string SixteenBitRecord(const std::string& record) {
    std::string out;
    bool inside = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (!inside && record.compare(i, 4, "HEX(") == 0) {
            inside = true;
            i += 3;
            continue;
        }
        if (inside && record[i] == ')') {
            inside = false;
            continue;
        }
        if (inside) out += '\0';
        out += record[i];
    }
    // The explicit length is needed because the literal starts with a zero byte.
    out += std::string("\0\r\0\n", 4);
    return out;
}

void DoAccounting() {
    DebugInLogFile("DoAccounting", 100);
    if (WorkingDirectory.empty()) return;

    char type[255];
    GetVariable("#ACC_TYPE#", type, sizeof type);
    int accType = ts_atoi(type);
    if (accType < 0 || accType > 2) accType = 0;

    char file[kRecordSize];
    GetVariable("#ACC_FILE#", file, sizeof file);
    ReplaceVariablesInFileName(file, sizeof file);
    std::string path;
    if (file[0] == '\0') {
        path = std::string(WorkingDirectory.c_str()) + "ACC_FILE.TXT";
        // Without a file name the record is plain text, whatever type was set.
        accType = 0;
    } else if (file[0] == '/') {
        path = file;
    } else {
        // No separator is inserted, so WorkingDirectory has to end in one.
        path = std::string(WorkingDirectory.c_str()) + file;
    }

    char tmpl[kRecordSize];
    GetVariable("#ACC_STOREVALUES#", tmpl, sizeof tmpl);
    if (tmpl[0] == '\0') std::strcpy(tmpl, kDefaultRecord);

    // The job's closing UEL set the page count back to 1 for a job that never
    // came: the record counts the pages of the job that ended.
    const std::int32_t beforeUel = IoParse().PageCountBeforeUelReset;
    // With 6 saved and a current count of 1, the count returns to 6 and the decrease below makes
    // it 5.
    if (beforeUel > 1 && GetIntVariable("#PAGECOUNT#") == 1) AddChangeIntVariable("#PAGECOUNT#", beforeUel);
    // Both counters are one ahead at the end of the job.
    DecreaseVariable("#PAGECOUNT#");
    DecreaseVariable("#PAGEPERCOPYCOUNT#");

    if (accType == 1) {
        // Escapes stay literal text in dBase fields.
        WriteDbaseRecord(path.c_str(), BuildAccountingValues(tmpl, false));
        return;
    }
    std::vector<std::string> values = BuildAccountingValues(tmpl, true);
    std::string record;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) record += ';';
        record += values[i];
    }
    std::string bytes = accType == 2 ? SixteenBitRecord(record) : record + '\n';
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        // The length is passed along because a 16-bit record contains zero bytes. The first
        // success ends the retries; if every attempt fails, the record is lost with a log entry.
        if (AddStringToFile(path.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0) == 1) return;
    }
    DebugInLogFile("Error creating or writing to accounting file", 10);
}

}  // namespace qor
