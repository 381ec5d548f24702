// The conditions of a trigger section on the job itself: page settings read
// from the held job (or the printer's defaults), the printing and e-mail
// state, variables, and the user and printer names.
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/input_reader.h"
#include "io/io_state.h"
#include "io/language_detection.h"
#include "io/pcl_writer.h"
#include "pcl/escape_helpers.h"
#include "triggers/trigger_engine.h"

namespace qor {

namespace {

constexpr std::uint32_t kValueSize = 510;
constexpr const char* kPrinterSettings = "PRINTER SETTINGS";

// An empty result is what the tests below take as "the section does not state this condition", and
// most of them then hold at once.
std::string ValueOf(const char* section, const char* key) {
    char value[kValueSize];
    keys::ReadValue(section, key, value, sizeof value);
    return value;
}

// Tells whether the variable exists, not what it holds: a variable with the value 0 counts as set.
bool VariableSet(const char* name) { return GetPtrToVariable(name, kKindVariable) != nullptr; }

// Takes the values of one ESC & l sequence collected so far.
void TakePageValues(const char* sequence) {
    struct Target {
        char letter;
        const char* variable;
    };
    static constexpr Target kTargets[] = {
        {'a', "#VAR_PAGESIZE#"}, {'s', "#VAR_SIMPLEXDUPLEX#"}, {'o', "#VAR_ORIENTATION#"}, {'h', "#VAR_PAPERTRAY#"}};
    for (const Target& t : kTargets) {
        const std::int32_t v = GetEscLongValueOutOfString(sequence, t.letter);
        // -9999 is taken as "no value for this letter", so the variable keeps what it had, while a
        // real 0 is still stored.
        if (v != -9999) AddChangeIntVariable(t.variable, v);
    }
}

// Step 1: the page settings the held job states in its ESC & l sequences.
void ReadJobPageSettings() {
    const int freeEscape = FreeEscapeByte();
    // The state, the collected text and its length live outside the chunk loop, so a sequence cut
    // by a chunk's end goes on in the next chunk.
    enum { kIdle, kEsc, kAmpersand, kParameters } state = kIdle;
    char sequence[256];
    std::size_t length = 0;
    for (const DataBuffer* d = HeldJobChunks(); d != nullptr; d = d->Next) {
        // Tested once per chunk, not per sequence: within one chunk a later sequence still
        // replaces the values of an earlier one.
        if (VariableSet("#VAR_ORIENTATION#") && VariableSet("#VAR_SIMPLEXDUPLEX#") && VariableSet("#VAR_PAGESIZE#"))
            return;
        const std::uint8_t* bytes = HeldChunkBytes(d);
        for (std::uint32_t i = 0; i < d->HeapLen; ++i) {
            const std::uint8_t c = bytes[i];
            const bool esc = c == 27 || (freeEscape >= 0 && c == freeEscape);
            // An escape starts a new sequence from any state. Digits collected without their
            // letter are dropped, but values already handed to TakePageValues stay.
            if (esc) {
                state = kEsc;
                continue;
            }
            switch (state) {
                case kIdle:
                    break;
                case kEsc:
                    state = c == '&' ? kAmpersand : kIdle;
                    break;
                case kAmpersand:
                    if (c == 'l') {
                        state = kParameters;
                        // The three bytes include the terminating zero, which length leaves out,
                        // so the next byte overwrites it.
                        std::memcpy(sequence, "&l", 3);
                        length = 2;
                    } else {
                        state = kIdle;
                    }
                    break;
                case kParameters: {
                    const bool number = c == ' ' || c == '+' || c == '-' || (c >= '0' && c <= '9');
                    // strchr also finds the terminating zero of its string, so a zero byte in the
                    // data has to be ruled out separately.
                    const bool valueLetter = std::strchr("aAsSoOhH", c) != nullptr && c != 0;
                    // Any other byte gives up the rest of the sequence. The length limit keeps the
                    // last byte at index 253 and its zero at 254, inside the 256 bytes of the
                    // buffer.
                    if ((!number && !valueLetter) || length >= 254) {
                        state = kIdle;
                        break;
                    }
                    sequence[length++] = static_cast<char>(c);
                    sequence[length] = '\0';
                    if (valueLetter) {
                        TakePageValues(sequence);
                        // In PCL a lower-case letter means that more parameters follow and a
                        // capital ends the sequence. With &l1o26A, TakePageValues gets "&l1o" at
                        // the o, then the whole "&l1o26A" at the A, and only then does the scan go
                        // idle.
                        if (c >= 'A' && c <= 'Z') state = kIdle;
                    }
                    break;
                }
            }
        }
    }
}

bool TestOrientation(const char* section) {
    const std::string value = ValueOf(section, "ORIENTATION");
    if (value.empty()) return true;
    if (!VariableSet("#VAR_ORIENTATION#")) {
        const std::string printer = ValueOf(kPrinterSettings, "ORIENTATION");
        // Without a job value the two settings are compared as text, ignoring case; neither is
        // turned into a mode number first.
        if (EqualNoCase(value, printer)) return true;
        LogF(50, "   Orientation (Variable %s not defined) does not fit to Trigger %s", "#VAR_ORIENTATION#",
             value.c_str());
        return false;
    }
    const std::int32_t actual = GetIntVariable("#VAR_ORIENTATION#");
    // Stays -1 when the trigger's value is neither a digit from 0 to 3 nor begins with a mode
    // name.
    std::int32_t code = -1;
    // Only the first character decides here; whatever follows the digit is ignored.
    if (value[0] >= '0' && value[0] <= '3') {
        code = value[0] - '0';
    } else {
        for (std::size_t k = 0; k < OriMode.size(); ++k) {
            // The value needs only to begin with the mode's name, and the first entry that fits
            // wins, so the order of OriMode matters if one name begins another.
            if (StartsNoCase(value, OriMode[k])) {
                code = static_cast<std::int32_t>(k);
                break;
            }
        }
    }
    if (code == actual) return true;
    // The range check guards the index into OriMode. A number outside it is logged as "not
    // defined" although the variable exists.
    if (actual >= 0 && actual <= 3) {
        LogF(50, "   Orientation %s does not fit to Trigger %s", std::string(OriMode[actual]).c_str(), value.c_str());
    } else {
        LogF(50, "   Orientation (Variable %s not defined) does not fit to Trigger %s", "#VAR_ORIENTATION#",
             value.c_str());
    }
    return false;
}

bool TestPageSize(const char* section) {
    const std::string value = ValueOf(section, "PAGE_SIZE");
    if (value.empty()) return true;
    if (!VariableSet("#VAR_PAGESIZE#")) {
        if (EqualNoCase(value, ValueOf(kPrinterSettings, "PAGE_SIZE"))) return true;
        LogF(50, "   PageSize %i does not fit to Trigger %s", -1, value.c_str());
        return false;
    }
    std::int32_t wanted = keys::Number(value.c_str());
    // 0 is taken as "not a number", and the value is then looked up as a page name. Unlike an
    // orientation, the whole name must match; an unknown name leaves 0 as the wanted size.
    if (wanted == 0) {
        for (std::size_t k = 0; k < PageMode.size(); ++k)
            if (EqualNoCase(value, PageMode[k])) wanted = PageModeValue[k];
    }
    const std::int32_t actual = GetIntVariable("#VAR_PAGESIZE#");
    if (wanted == actual) return true;
    LogF(50, "   PageSize %i does not fit to Trigger %s", actual, value.c_str());
    return false;
}

// The job's number for a setting: its variable, else the printer's default;
// false when neither is there.
bool JobSetting(const char* variable, const char* key, std::int32_t* out) {
    if (VariableSet(variable)) {
        *out = GetIntVariable(variable);
        return true;
    }
    const std::string printer = ValueOf(kPrinterSettings, key);
    // With neither source there is nothing to compare, and the callers let the condition fail
    // rather than pass.
    if (printer.empty()) return false;
    *out = keys::Number(printer.c_str());
    return true;
}

bool TestResolution(const char* section) {
    const std::int32_t wanted = keys::Number(ValueOf(section, "RESOLUTION").c_str());
    // A value of 0 or below states no condition.
    if (wanted <= 0) return true;
    std::int32_t actual = 0;
    // 75 is the lowest resolution that can fit: a trigger asking for 60 fails even when the job's
    // number is 60.
    if (JobSetting("#VAR_RESOLUTION#", "RESOLUTION", &actual) && actual > 74 && actual == wanted) return true;
    DebugInLogFile("   Resolution does not fit to Trigger", 50);
    return false;
}

// The same key is read twice: from the trigger section for the wanted number and, when the job's
// variable is missing, from the printer settings for the actual one.
bool TestNumberSetting(const char* section, const char* key, const char* variable, const char* message) {
    const std::string value = ValueOf(section, key);
    if (value.empty()) return true;
    std::int32_t actual = 0;
    if (JobSetting(variable, key, &actual) && actual == keys::Number(value.c_str())) return true;
    DebugInLogFile(message, 50);
    return false;
}

bool TestOutPrinting(const char* section) {
    const std::string value = ValueOf(section, "TRIGGER_OUTPRINTING");
    // A value that is neither ON nor OFF, an absent key included, leaves the condition true.
    bool holds = true;
    if (StartsNoCase(value, "ON")) holds = NoPrinting() == 0;
    else if (StartsNoCase(value, "OFF")) holds = NoPrinting() == 1;
    if (!holds) DebugInLogFile("   OutPrinting state does not fit to trigger", 50);
    return holds;
}

bool TestEmailFax(const char* section) {
    const std::string value = ValueOf(section, "TRIGGER_EMAIL_FAX");
    bool holds = true;
    // Only 1 counts as enabled, and every other state fits OFF. ON may be followed by more text,
    // while OFF must be the whole value.
    if (StartsNoCase(value, "ON")) holds = EmailEnabled() == 1;
    else if (EqualNoCase(value, "OFF")) holds = EmailEnabled() != 1;
    if (!holds) DebugInLogFile("   eMail mode state does not fit to trigger", 50);
    return holds;
}

// One side of a variable condition: variables, enclosing quotes, hex escapes.
std::string ConditionSide(std::string text) {
    char buffer[kValueSize];
    PclFixedBuffer copy(buffer);
    PclFixedWriter(copy).Text(text.c_str());
    // Variables are replaced before the hex escapes are converted, so an escape inside a
    // variable's value is converted too.
    ReplaceVariablesDeleteChr34(buffer, sizeof buffer);
    // The length comes from the conversion, not from a search for the terminating zero, so a zero
    // byte within it stays part of the text.
    const std::uint32_t n = ConvertFromHexToAscii(0, buffer);
    return std::string(buffer, n);
}

bool VariableCondition(const char* value, bool substring) {
    const std::string text = value;
    // The operator is chosen by rank, not by position: a ':' anywhere wins over '!', then '<',
    // then '>'. For example "a!b:c" compares "a!b" with "c".
    std::size_t at = text.find(':');
    char op = ':';
    if (at == std::string::npos && (at = text.find('!')) != std::string::npos) op = '!';
    // The substring kind knows only ':' and '!'; a '<' or '>' in it is ordinary text.
    if (at == std::string::npos && !substring) {
        if ((at = text.find('<')) != std::string::npos) op = '<';
        else if ((at = text.find('>')) != std::string::npos) op = '>';
    }
    // Without an operator a plain condition fails and a substring condition holds, in both cases
    // without a log line.
    if (at == std::string::npos) return substring;
    // The text is split before variables are replaced, so an operator character inside a
    // variable's value cannot move the split.
    const std::string left = ConditionSide(text.substr(0, at));
    const std::string right = ConditionSide(text.substr(at + 1));
    bool holds = false;
    if (op == ':' || op == '!') {
        LogF(101, op == ':' ? "   '%s==%s'" : "   '%s!=%s'", left.c_str(), right.c_str());
        // The plain comparison is exact, including case; the substring comparison ignores case.
        const bool equal = substring ? ContainsNoCase(left, right) : left == right;
        holds = op == ':' ? equal : !equal;
    } else {
        // atof gives 0 for text that does not begin with a number, so "abc<5" is compared as 0 < 5
        // and holds.
        const double l = std::atof(left.c_str());
        const double r = std::atof(right.c_str());
        LogF(101, op == '<' ? "   '%f < %f'" : "   '%f > %f'", l, r);
        holds = op == '<' ? l < r : l > r;
    }
    if (!holds)
        LogF(50, "   Trigger_Variables in command %s does '%s %s' not match", value, left.c_str(), right.c_str());
    return holds;
}

bool TestVariables(const char* section) {
    char value[kValueSize];
    bool holds = true;
    for (const auto& kind : {std::pair{"TRIGGER_VARIABLE", false}, std::pair{"TRIGGER_VARIABLESUBSTRING", true}}) {
        const bool substring = kind.second;
        keys::ForEachValue(section, kind.first, value, sizeof value, [&](char* v) {
            // All values of both keys must hold. The callback does not end the iteration, so after
            // the first failure it skips the evaluation of the remaining values.
            if (holds) holds = VariableCondition(v, substring);
        });
        if (!holds) return false;
    }
    return true;
}

bool NamedInList(const std::string& name, const std::string& list) {
    // The semicolons make it a match of whole names: in ";ANNA;BOB;" the name "bob" is found as
    // ";BOB;", but "bo" is not. The list's first and last names need their outer semicolons too.
    std::string needle = ";" + name + ";";
    std::string hay = list;
    for (char& c : needle) c = UpperForNoCase(c);
    for (char& c : hay) c = UpperForNoCase(c);
    return hay.find(needle) != std::string::npos;
}

// USER_NAMES: the user name the spooler gave (-P3) wins over the one the
// job's own PJL header names; the log tells which one was compared, so that
// a job cannot pass as another user unnoticed.
bool TestUserNames(const char* section) {
    const std::string value = ValueOf(section, "USER_NAMES");
    if (value.empty()) return true;
    const char* user = GetPtrToVariable("#USERNAME#", kKindVariable);
    // With no user name known the condition holds, even though the section names users.
    if (user == nullptr) return true;
    LogF(50, "   USER_NAMES compares the user name %s %s", user,
         VariableIsFromOutside("#USERNAME#") ? "of the job's own header" : "given to the program");
    if (NamedInList(user, value)) return true;
    LogF(50, "   UserName does not fit %s in %s", user, value.c_str());
    return false;
}

bool TestPrinterNames(const char* section) {
    const std::string value = ValueOf(section, "PRINTER_NAMES");
    if (value.empty()) return true;
    const char* printer = GetPtrToVariable("#PRINTERNAME#", kKindVariable);
    // As with the user names, an unknown printer name lets the condition hold.
    if (printer == nullptr || NamedInList(printer, value)) return true;
    LogF(50, "   PrinterName does not fit %s in %s", printer, value.c_str());
    return false;
}

}  // namespace

std::uint32_t TestForDocumentProperties(const char* section) {
    // A missing argument or missing global state gives the same 0 as a condition that fails.
    if (Commands == nullptr || ParseStruct == nullptr || section == nullptr) return 0;
    LogF(50, "  TestForDocumentProperties %s", section);
    // Must come before the tests, which read the variables it sets. Those variables stay set even
    // when the section is then refused.
    ReadJobPageSettings();
    // The chain stops at the first condition that fails, so the log names that one only and the
    // later tests do not run.
    const bool holds = TestOrientation(section) && TestPageSize(section) && TestResolution(section) &&
                       TestNumberSetting(section, "SIMPLEX_DUPLEX", "#VAR_SIMPLEXDUPLEX#",
                                         "   Simplex/Duplex does not fit to Trigger") &&
                       TestNumberSetting(section, "PAPERTRAY", "#VAR_PAPERTRAY#", "   Papertray does not fit to Trigger") &&
                       TestOutPrinting(section) && TestEmailFax(section) && TestVariables(section) &&
                       TestUserNames(section) && TestPrinterNames(section);
    if (!holds) return 0;
    DebugInLogFile("   TestForDocumentProperties result is TRUE", 50);
    return 1;
}

}  // namespace qor
