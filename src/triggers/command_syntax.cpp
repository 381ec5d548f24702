/*
 * Checks command strings made of elements that end in ';', and carries out their settings while it
 * checks them. CheckSyntax walks a whole string and stores repeat counts, modes and form numbers
 * through shared accessors; copy elements and some E elements go on to TestQORCommand, whose page
 * letters gather bits in TriggersParse().PageCommandMask. Since settings change before the end of
 * the string is known to be good, a caller can ask for a snapshot, which is put back when the
 * check fails. ChangeQORCopyFactor edits the configured string, places it as the job's command and
 * runs the same check over it.
 */
#include "triggers/command_syntax.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"
#include "pcl/command_state_services.h"
#include "triggers/command_language.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

// A message never grows beyond 254 characters: a part that would not fit is
// left out.
constexpr std::size_t kMessageMax = 254;

// Builds a log line under the length limit. A part is taken whole or not at all, and a shorter
// part added after a dropped one can still get in, so a long message may lack its middle.
struct Message {
    std::string text;
    explicit Message(std::string_view first) { Add(first); }
    Message& Add(std::string_view part) {
        // With 250 characters held, a part of 10 is dropped, while a part of 4 that follows it
        // still fits and brings the text to 254.
        if (text.size() + part.size() <= kMessageMax) text.append(part);
        return *this;
    }
};

// A refusal: logged at level 11 and, while the check is verbose, printed on
// the console (standard error when the job goes to standard output).
void Refuse(const Message& m, bool verbose) {
    DebugInLogFile(m.text, 11);
    if (verbose) ConsolePrint("%s\n", m.text.c_str());
}

// Callers use '\0' for "past the end of the string", so it must not count as a member of any set.
bool In(char c, std::string_view set) { return c != '\0' && set.find(c) != std::string_view::npos; }

// Changes ASCII a to z only and does not depend on the locale; other bytes come back as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Gives back i itself when nothing matches or i is already at the end, so callers can compare the
// result with i to learn whether something was there.
std::size_t SkipSet(std::string_view s, std::size_t i, std::string_view set) {
    while (i < s.size() && In(s[i], set)) ++i;
    return i;
}

// The numeric argument of a page letter, read from s[i].
struct Argument {
    bool variable = false;   // a name between two '#'
    bool negative = false;   // written with a leading '-'
    // Stays 0 for a variable, so a caller that tests ranges has to look at the variable flag
    // first.
    std::int32_t value = 0;
    std::size_t next = 0;    // where the next letter stands
};

// Reads either a #name# or a number. For "12A" the value is 12 and next stands on the A; for
// "#N#A" variable is set and next stands on the A as well.
Argument ReadArgument(std::string_view s, std::size_t i) {
    Argument a;
    if (i < s.size() && s[i] == '#') {
        a.variable = true;
        const std::size_t close = s.find('#', i + 1);
        // A variable without its closing '#' takes up the rest of the string, which ends the
        // caller's walk.
        a.next = close == std::string_view::npos ? s.size() : close + 1;
        return a;
    }
    a.negative = i < s.size() && s[i] == '-';
    // substr throws when its start lies beyond the end, hence the clamp. Sixteen characters are
    // enough for every 32-bit number with its sign.
    a.value = ts_atoi(std::string(s.substr(i < s.size() ? i : s.size(), 16)).c_str());
    // Passes over digits and minus signs in any mix, so next can stand further on than the part
    // that made up the value.
    a.next = SkipSet(s, i, "0123456789-");
    return a;
}

// Computed in 64 bits because the lowest 32-bit value has no positive counterpart: -2147483648
// becomes 2147483648.
std::int64_t Magnitude(std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : v; }

// The optional placement after a form: ",x,y,angle". Returns where the page
// letters go on; a angle not divisible by 90 is logged and left in place, so
// that its first character is then read (and refused) as a letter.
std::size_t SkipPlacement(std::string_view s, std::size_t i, const char* angleMessage, std::string_view element,
                          bool verbose) {
    // Each of the three commas is optional in turn: the placement may stop after the form, after x
    // or after y, and the walk goes on from there.
    if (i >= s.size() || s[i] != ',') return i;
    i = SkipSet(s, i + 1, "0123456789-");
    if (i >= s.size() || s[i] != ',') return i;
    i = SkipSet(s, i + 1, "0123456789-");
    if (i >= s.size() || s[i] != ',') return i;
    ++i;
    const std::int32_t angle = ts_atoi(std::string(s.substr(i, 16)).c_str());
    // Zero and negative multiples pass too. For ",10,20,45" the returned index is that of the '4',
    // which no page letter matches, so the element fails in CheckPageLetters.
    if (angle % 90 != 0) {
        Refuse(Message(angleMessage).Add(element), verbose);
        return i;
    }
    return SkipSet(s, i, "0123456789-");
}

// F: [R] [orientation] then a macro number, a quoted name, a variable or one
// of f, n, s. Returns false when the element is refused; i moves on.
bool CheckFormLetter(std::string_view s, std::size_t& i, std::string_view element, bool verbose) {
    ++i;
    // After R an orientation letter is required, without R it is optional: "FRP12" and "FP12" both
    // reach the number 12, while "FR12" is refused here without a message.
    if (i < s.size() && Upper(s[i]) == 'R') {
        ++i;
        if (i >= s.size() || !In(s[i], "pPlL")) return false;
        ++i;
    } else if (i < s.size() && In(s[i], "pPlL")) {
        ++i;
    }
    // The first character after the optional prefix decides which kind of form follows; '\0'
    // stands for the end of the string and falls through to the refusal.
    const char c = i < s.size() ? s[i] : '\0';
    if (c == '"') {
        const std::size_t close = s.find('"', i + 1);
        if (close == std::string_view::npos) {
            ++i;  // an unclosed name: what follows is read as page letters
            return true;
        }
        i = SkipPlacement(s, close + 1, "F-Parameter directors not devidable by 90 ", element, verbose);
        return true;
    }
    if (c == '#') {
        // The content of a variable is unknown at this point, so it is passed over with no test
        // and no placement is read after it.
        const std::size_t close = s.find('#', i + 1);
        i = close == std::string_view::npos ? s.size() : close + 1;
        return true;
    }
    if (In(c, "fFnNsS")) {
        ++i;
        return true;
    }
    if (In(c, "0123456789-")) {
        const Argument a = ReadArgument(s, i);
        // A zero does not return here but falls to the refusal below, which it shares with a
        // missing number and with characters that start none of the known forms.
        if (a.value != 0) {
            i = SkipPlacement(s, a.next, "F-Parameter directors not devidable by 90 ", element, verbose);
            return true;
        }
    }
    Refuse(Message("Form number is 0 or less ").Add(element), verbose);
    return false;
}

// G: a macro number, a quoted name or a variable; a zero or another
// character is passed over.
void CheckOverlayLetter(std::string_view s, std::size_t& i, std::string_view element, bool verbose) {
    // Unlike the F letter, this one cannot refuse an element itself, hence no result; whatever it
    // leaves standing at i is judged as the next page letter.
    ++i;
    const char c = i < s.size() ? s[i] : '\0';
    if (c == '"') {
        const std::size_t close = s.find('"', i + 1);
        i = close == std::string_view::npos
                ? i + 1
                : SkipPlacement(s, close + 1, "G-Parameter directors not devidable by 90 ", element, verbose);
        return;
    }
    if (c == '#') {
        const std::size_t close = s.find('#', i + 1);
        i = close == std::string_view::npos ? s.size() : close + 1;
        return;
    }
    if (In(c, "0123456789-")) {
        const Argument a = ReadArgument(s, i);
        if (a.value != 0) {
            i = SkipPlacement(s, a.next, "G-Parameter directors not devidable by 90 ", element, verbose);
            return;
        }
    }
    // Steps over just one character, and stays put at the end of the string so that i does not run
    // past it.
    if (i < s.size()) ++i;
}

// A page letter with a numeric argument: the range [low, high] (high < 0: no
// upper bound), the bit it sets, whether a leading '-' is allowed (the range
// then applies to the magnitude).
struct NumericLetter {
    std::int64_t low;
    std::int64_t high;
    // 0 for letters that are only range-checked or whose bit the caller sets itself.
    std::uint32_t bit;
    bool signedValue;
    const char* message;
};

// Reads the argument behind the letter at s[i], moves i past it and tests it against the rule.
// "D-2" passes because its magnitude 2 lies in 0..3, but sets no bit; "B-1" is refused because
// that rule takes no sign and -1 is below 0.
bool CheckNumericLetter(std::string_view s, std::size_t& i, const NumericLetter& rule, std::string_view element,
                        bool verbose) {
    const Argument a = ReadArgument(s, i + 1);
    i = a.next;
    // A variable has no value yet, so it passes without a range test and without setting the bit.
    if (a.variable) return true;
    const std::int64_t v = rule.signedValue ? Magnitude(a.value) : a.value;
    if (v < rule.low || (rule.high >= 0 && v > rule.high)) {
        Refuse(Message(rule.message).Add(element), verbose);
        return false;
    }
    // An argument written with '-' is valid for a signed rule but does not count as the command
    // being used, so the mask stays as it was.
    if (!(rule.signedValue && a.negative)) TriggersParse().PageCommandMask |= rule.bit;
    return true;
}

// Walks the page letters from s[i] to the end and returns 1 when they pass, 0 at the first
// refusal. Bits go straight into the shared mask, which is not cleared here: it gathers over
// several elements, and bits set before a refusal stay. A ';' is not a page letter, so callers cut
// it off first.
std::uint32_t CheckPageLetters(std::string_view s, std::size_t i, std::string_view element, bool verbose) {
    std::uint32_t& mask = TriggersParse().PageCommandMask;
    while (i < s.size()) {
        const char letter = Upper(s[i]);
        switch (letter) {
            case '#': {
                const std::size_t close = s.find('#', i + 1);
                if (close == std::string_view::npos) {
                    Refuse(Message("Variable must start and end with #: ").Add(element), verbose);
                    return 1;
                }
                i = close + 1;
                break;
            }
            case 'A':
                // Shares bit 0x100 with the X letter, so the mask alone does not tell which of the
                // two was given.
                if (!CheckNumericLetter(s, i, {1, -1, 0x100, true, "Page Size less 1 "}, element, verbose)) return 0;
                break;
            case 'B':
                if (!CheckNumericLetter(s, i, {0, 2, 0x40, false, "Page Selection argument needs to be 0 or 1: "},
                                        element, verbose))
                    return 0;
                break;
            case 'C': {
                // Read ahead of the check, because CheckNumericLetter moves i and gives back only
                // pass or fail, while the bit below depends on the value.
                const Argument a = ReadArgument(s, i + 1);
                if (!CheckNumericLetter(s, i, {0, 2, 0, false, "Printing Color argument outsite range 0..2: "},
                                        element, verbose))
                    return 0;
                // Colour argument 0 is valid but leaves the bit unset, which is why the rule
                // carries bit 0 and the bit is set here.
                if (!a.variable && (a.value == 1 || a.value == 2)) mask |= 0x200;
                break;
            }
            case 'D':
                if (!CheckNumericLetter(s, i, {0, 3, 0x80, true, "Printing direction argument outsite range 0..3: "},
                                        element, verbose))
                    return 0;
                break;
            case 'E':
            case 'L':
                ++i;
                break;
            case 'F':
                if (!CheckFormLetter(s, i, element, verbose)) return 0;
                break;
            case 'G':
                CheckOverlayLetter(s, i, element, verbose);
                break;
            case 'H':
                if (!CheckNumericLetter(s, i, {1, -1, 0x2, true, "Input Tray less 1 "}, element, verbose)) return 0;
                break;
            case 'I':
                if (!CheckNumericLetter(s, i, {1, 32, 0x2, true, "Input Tray not between 1 and 32 "}, element,
                                        verbose))
                    return 0;
                break;
            case 'J':
                mask |= 0x8;
                ++i;
                break;
            case 'M':
                if (!CheckNumericLetter(s, i, {0, 200, 0x4, true, "Input Tray not between 0 and 15: "}, element,
                                        verbose))
                    return 0;
                break;
            case 'N':
                // The one argument N can take is the digit 1. In "N2" only the N is used up, and
                // the 2 is then refused as a letter.
                i += i + 1 < s.size() && s[i + 1] == '1' ? 2 : 1;
                break;
            case 'O':
                if (!CheckNumericLetter(s, i, {0, -1, 0, false, "Overlay number is less 0 "}, element, verbose))
                    return 0;
                break;
            case 'P': {
                const char kind = i + 1 < s.size() ? Upper(s[i + 1]) : '\0';
                if (kind == 'X') {
                    // PX sets the bits of both PL (0x10) and PS (0x20) and takes no argument.
                    mask |= 0x30;
                    i += 2;
                    break;
                }
                if (kind != 'L' && kind != 'S' && kind != 'M') {
                    Refuse(Message("P must start with X, L or S  ").Add(element), verbose);
                    return 0;
                }
                const Argument a = ReadArgument(s, i + 2);
                i = a.next;
                // The argument of PL, PS and PM is not range-checked, but as with the numeric
                // letters a variable leaves the mask alone.
                if (!a.variable) mask |= kind == 'L' ? 0x10 : kind == 'S' ? 0x20 : 0x1000;
                break;
            }
            case 'Q':
                if (!CheckNumericLetter(s, i, {1, -1, 0, false, "Page Copy factor < 1 "}, element, verbose)) return 0;
                break;
            case 'R':
                // The argument of R is stepped over without a test and sets no bit.
                i = ReadArgument(s, i + 1).next;
                break;
            case 'S': {
                if (i + 1 < s.size() && s[i + 1] == '#') {
                    i = ReadArgument(s, i + 1).next;
                    break;
                }
                // -1 stands for a missing character, so an S at the end of the element is refused
                // together with characters outside 0..2.
                const int digit = i + 1 < s.size() ? s[i + 1] - '0' : -1;
                if (digit < 0 || digit > 2) {
                    Refuse(Message("For simplex/Duplex command the option is 0, 1 or 2: ").Add(element), verbose);
                    return 0;
                }
                mask |= 0x1;
                i = SkipSet(s, i + 1, "0123456789-");
                break;
            }
            case 'T':
                if (!CheckNumericLetter(s, i, {0, 70, 0x800, false, "Printing direction argument outsite range 0..70: "},
                                        element, verbose))
                    return 0;
                break;
            case 'X':
                if (!CheckNumericLetter(s, i, {1, -1, 0x100, false, "Supress Print on Page is less 1 "}, element,
                                        verbose))
                    return 0;
                break;
            case 'Y':
                mask |= 0x400;
                ++i;
                break;
            default: {
                char head[48];
                // The cast to an unsigned byte keeps characters above 127 readable in the log:
                // byte 0xE4 prints as 228 rather than as a huge number where char is signed.
                std::snprintf(head, sizeof head, "Illegal character %c %u in ", s[i],
                              static_cast<unsigned>(static_cast<std::uint8_t>(s[i])));
                Refuse(Message(head).Add(element).Add(" POSITION ").Add(s.substr(i)), verbose);
                return 0;
            }
        }
    }
    return 1;
}

// The copy part of a C element from s[i]: a count (or a variable),
// then optionally ':' and a page (or l, r, x, or a variable) with an optional
// '-' and end page. Returns false when refused; i moves to the page letters.
bool CheckCopySpecification(std::string_view s, std::size_t& i, std::string_view element, bool verbose) {
    if (i < s.size() && s[i] == '#') {
        const std::size_t close = s.find('#', i + 1);
        if (close == std::string_view::npos) return false;
        i = close + 1;
    } else {
        const std::int32_t count = ts_atoi(std::string(s.substr(i, 16)).c_str());
        if (count < 1) {
            Refuse(Message("Copy page factor is 0 ").Add(element).Add(" Position ").Add(s.substr(i)), verbose);
            return false;
        }
        // A minus sign is not skipped here, so one that follows the count is left for the page
        // letters, which refuse it.
        i = SkipSet(s, i, "0123456789");
    }
    if (i >= s.size() || s[i] != ':') return true;
    ++i;
    // Reads one page number or variable. The flag only decides about the message: a bad first page
    // is reported, a bad end page fails silently.
    auto pageOrVariable = [&](bool first) {
        if (i < s.size() && s[i] == '#') {
            const std::size_t close = s.find('#', i + 1);
            if (close == std::string_view::npos) return false;
            i = close + 1;
            return true;
        }
        const std::int32_t page = ts_atoi(std::string(s.substr(i, 16)).c_str());
        if (page < 1) {
            if (first) Refuse(Message("Copy page number is 0 ").Add(element), verbose);
            return false;
        }
        i = SkipSet(s, i, "0123456789");
        return true;
    };
    // These letters stand for the whole page part; no '-' and end page is looked for after them.
    if (i < s.size() && In(s[i], "lrLRxX")) {
        ++i;
        return true;
    }
    if (!pageOrVariable(true)) return false;
    if (i < s.size() && s[i] == '-') {
        ++i;
        if (!pageOrVariable(false)) return false;
    }
    return true;
}

// The parts of a failure message that name the job's command string.
std::string_view JobCommandText() { return JobCommand(); }

}  // namespace

// Checks one element without its ';' and returns 1 or 0. With noNumber 1 the text starts at once
// with page letters; otherwise its first character is stepped over unread and a copy count must
// follow. A null pointer counts as an empty element, which is refused.
std::uint32_t TestQORCommand(const char* element, std::uint32_t noNumber, std::int8_t verbose) {
    const std::string_view s = element != nullptr ? std::string_view(element) : std::string_view();
    if (LogLevelActive(101)) DebugInLogFile(Message("TestQORCommand( ").Add(s).text, 101);
    // A single character passes unexamined. An "EA;" at the end of a command string arrives here
    // as just ";" and is accepted by this test.
    if (s.size() == 1) return 1;
    const bool loud = verbose == 1;
    std::size_t i = 0;
    // An empty element has no letter to pass over: it has no commands.
    if (noNumber != 1 && !s.empty()) {
        i = 1;
        if (!CheckCopySpecification(s, i, s, loud)) return 0;
    }
    // A copy part alone is not enough: "C2" ends here because no page letter follows the count.
    if (i >= s.size()) {
        Refuse(Message("No commands given ").Add(s), loud);
        return 0;
    }
    return CheckPageLetters(s, i, s, loud);
}

// Holds the settings the walk in CheckSyntax can overwrite. A new setting changed by that walk
// needs a line here and one in RestoreOldQORProc, or a failed check would leave it altered.
// PageCommandMask is not part of the snapshot.
void SaveQorFields(QorCommandSnapshot& snap) {
    snap.QOR_SavePageMacro = TriggersCommands().QOR_SavePageMacro;
    snap.QOR_EI_Number = TriggersParse().QOR_EI_Number;
    snap.QOR_ET_Mode = EtMode();
    snap.QOR_FormNumber = FilterFormNumber();
    snap.QOR_RepeatFullDataStream = RepeatFullDataStream();
    snap.QOR_RepeatEachPage = RepeatEachPage();
    snap.QOR_Modus = CommandMode();
}

// Returns null when no memory is to be had. The caller owns the snapshot and hands it to
// FreeQorSnapshot.
QorCommandSnapshot* SaveOldQORProc() {
    auto* snap = ts_create<QorCommandSnapshot>();
    if (snap != nullptr) SaveQorFields(*snap);
    return snap;
}

// Writes the values back but does not free the snapshot; null is ignored.
void RestoreOldQORProc(const QorCommandSnapshot* snap) {
    if (snap == nullptr) return;
    TriggersCommands().QOR_SavePageMacro = snap->QOR_SavePageMacro;
    TriggersParse().QOR_EI_Number = snap->QOR_EI_Number;
    SetEtMode(snap->QOR_ET_Mode);
    SetFilterFormNumber(snap->QOR_FormNumber);
    SetRepeatFullDataStream(snap->QOR_RepeatFullDataStream);
    SetRepeatEachPage(snap->QOR_RepeatEachPage);
    SetCommandMode(snap->QOR_Modus);
}

// Counterpart of the ts_create in SaveOldQORProc, so the memory goes back the way it came.
void FreeQorSnapshot(QorCommandSnapshot* snap) { ts_destroy(snap); }

// Returns 1 when the whole string passes, 0 otherwise. With saveAndRestore 1 a failed check puts
// the earlier settings back, while a passed one leaves the new settings in force; with other
// values the settings stay changed in both cases.
std::uint32_t CheckSyntax(std::int32_t source, std::int8_t verbose, std::uint32_t saveAndRestore) {
    if (ParseStruct == nullptr || Commands == nullptr) return 0;
    // A view, not a copy: the command text behind it must not be changed while the walk runs.
    const std::string_view s =
        source == kSyntaxSourceConfigured ? std::string_view(TriggersCommands().Qor_Command) : JobCommandText();
    if (LogLevelActive(101)) {
        char head[64];
        std::snprintf(head, sizeof head, "QOR_CheckSyntax(%i, %u)", source, saveAndRestore);
        std::string line = head;
        if (s.size() <= 127) line.append(s);
        DebugInLogFile(line, 101);
    }
    // Only sources above 1 must end in ';'. This test comes before the snapshot and the first
    // setter, so a string refused here has changed no setting.
    if (source > 1 && (s.empty() || s.back() != ';')) {
        if (!s.empty() && s.back() == '#') return 0;  // ends in a variable not expanded yet
        char head[64];
        std::snprintf(head, sizeof head, "QOR Command does not end with ; but <%c> ", s.empty() ? ' ' : s.back());
        Message m(head);
        // The brackets and the text go in together or not at all; otherwise Add could drop just
        // the long text and leave an empty pair of brackets.
        if (std::strlen(head) + s.size() + 2 <= kMessageMax) m.Add("<").Add(s).Add(">");
        Refuse(m, verbose == 1);
        return 0;
    }
    QorCommandSnapshot* snap = nullptr;
    if (saveAndRestore == 1) {
        snap = SaveOldQORProc();
        if (snap == nullptr) {
            DebugInLogFile("Malloc Error CheckSyntax", 10);
            return 0;
        }
    }
    // The K, Q and R elements below look at each other's counts, so counts from an earlier string
    // must not take part.
    SetRepeatFullDataStream(0);
    SetRepeatEachPage(0);

    // Can be switched on in mid-string by an S or X element, from where on refusals are also
    // printed.
    bool loud = verbose == 1;
    bool good = true;
    // #QORCOPYFACTOR_K# takes the last value K or Q gives it, once the walk is
    // done: a string of many K elements then costs one change of the variable.
    std::int32_t copyVariable = -1;
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Callers pass i + 1 or i + 2, and substr throws beyond the end, hence the clamp.
    const auto number = [&](std::size_t at) { return ts_atoi(std::string(s.substr(at < n ? at : n, 16)).c_str()); };
    // The digits test and the end test that follow most elements.
    const auto digits = [&] {
        const std::size_t from = i;
        i = SkipSet(s, i, "-0123456789.");
        // "K;" is refused because the ';' stands where a digit is due, whereas a string that
        // simply ends after the letter passes.
        if (i == from && i < n) {
            Refuse(Message("Digit requested ").Add(s.substr(i)).Add(JobCommandText()), loud);
            good = false;
        }
    };
    const auto end = [&] {
        // Leaves i alone after a failed digits test. The end of the string is accepted in place of
        // a ';', which matters for the sources that need not end in one.
        if (!good || i >= n) return;
        if (s[i] != ';') {
            if (LogLevelActive(101)) DebugInLogFile(Message("; as EOC missing").Add(JobCommandText()).text, 101);
            good = false;
            return;
        }
        ++i;
    };
    // The text of an element from `from` up to its ';' (at least one
    // character), checked as a copy or page-letter element; its ';' is used up.
    const auto element = [&](std::size_t from, std::uint32_t noNumber) {
        // The search starts one character on, so a ';' standing at `from` becomes part of the
        // text. For "C2A;K3;" from 0 the text is "C2A" and i moves to the K.
        std::size_t stop = from + 1 < n ? s.find(';', from + 1) : std::string_view::npos;
        if (stop == std::string_view::npos) stop = n;
        if (from > n) from = n;
        const std::string_view text = s.substr(from, stop - from);
        if (text.size() > 99) {
            Refuse(Message("Copy command > 99 characters").Add(JobCommandText()), loud);
            good = false;
            return;
        }
        // The copy gives the text a terminating zero, since TestQORCommand takes a C string and a
        // view into the command has none at the ';'.
        if (TestQORCommand(std::string(text).c_str(), noNumber, loud ? 1 : 0) == 0) {
            good = false;
            return;
        }
        i = stop < n ? stop + 1 : n;
    };

    // Each pass handles one element, and `good` ends the loop. Do not return from inside it: the
    // snapshot is restored and freed only after the loop.
    while (good && i < n) {
        const char head = Upper(s[i]);
        switch (head) {
            case 'C':
                // Starts at the letter itself, because TestQORCommand steps over it before it
                // reads the copy count.
                element(i, 0);
                break;
            case 'D':
                ++i;
                if (i < n && s[i] == '+') ++i;
                if (i < n) {
                    digits();
                    end();
                }
                break;
            case 'E': {
                const char kind = i + 1 < n ? s[i + 1] : '\0';
                if (!In(kind, "tT36bBEeXxAaIijJ")) {
                    Refuse(Message("E command must be followed by A, B, I, J, X, 3, 6, E or T ").Add(s.substr(i)), loud);
                    good = false;
                    break;
                }
                const std::size_t at = i;
                switch (Upper(kind)) {
                    case 'A':
                    case 'X':
                        element(i + 2, 1);
                        break;
                    case 'I':
                    case 'J': {
                        const std::int32_t page = number(i + 2);
                        if (page <= 0) {
                            Refuse(Message("EI or EJ command has no page number: ").Add(s.substr(at)), loud);
                            i = at + 3 < n ? at + 3 : n;
                            end();
                            break;
                        }
                        std::uint32_t& ei = TriggersParse().QOR_EI_Number;
                        // Keeps the lowest page number met, with 0 meaning none so far:
                        // "EI5A;EI3A;EI7A;" gives 5, then 3, and stays at 3.
                        if (ei == 0 || ei > static_cast<std::uint32_t>(page)) ei = static_cast<std::uint32_t>(page);
                        element(SkipSet(s, i + 2, "0123456789"), 1);
                        break;
                    }
                    case '3':
                    case '6':
                        // Moves only onto the 3 or 6, so that this digit itself satisfies the
                        // digits test.
                        i += 1;
                        digits();
                        end();
                        break;
                    case 'B':
                    case 'E': {
                        i += 2;
                        if (i < n && s[i] == '"') {
                            const std::size_t close = s.find('"', i + 1);
                            // A quoted name may contain ';', since it is skipped as a whole.
                            // Without a closing quote the digits test below meets the opening one
                            // and refuses the element.
                            if (close != std::string_view::npos) {
                                i = close + 1;
                                end();
                                break;
                            }
                        }
                        digits();
                        end();
                        break;
                    }
                    case 'T':
                        // Mode 1 is the default of ET and holds for ET3 and ET6 too; a following J
                        // raises it to 2.
                        SetEtMode(1);
                        i += 2;
                        if (i < n && Upper(s[i]) == 'J') {
                            SetEtMode(2);
                            ++i;
                        } else if (i < n && (s[i] == '3' || s[i] == '6')) {
                            digits();
                        }
                        end();
                        break;
                }
                break;
            }
            case 'F': {
                char dimm[8];
                GetVariable("!DIMM_EMULATION!", dimm, sizeof dimm);
                // The form number is taken over only while this variable is empty; the syntax of
                // the element is checked in either case.
                if (dimm[0] == '\0') {
                    const std::int64_t form = Magnitude(number(i + 1));
                    // The sign is dropped, and the magnitude 2147483648 of the lowest 32-bit value
                    // is capped, as it does not fit back into 32 bits.
                    SetFilterFormNumber(form > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(form));
                }
                ++i;
                digits();
                end();
                break;
            }
            case 'K':
                if (i + 1 < n) {
                    std::int32_t k = number(i + 1);
                    if (k < 0) k = 0;
                    SetRepeatFullDataStream(k);
                    copyVariable = k;
                    // The later element wins: for "Q2;K3;" the mode goes from 1 back to 0 and the
                    // full-stream count from 2 to 3.
                    if (CommandMode() > 0) {
                        DebugInLogFile("Warning: K sets Q and R Parameter to 0. Delete Q and R Parameter in QOR command",
                                       11);
                        SetRepeatEachPage(0);
                        SetCommandMode(0);
                    }
                }
                ++i;
                digits();
                end();
                break;
            case 'Q':
                if (i + 1 < n) {
                    const std::int32_t q = number(i + 1);
                    SetRepeatFullDataStream(q);
                    if (q < 1) {
                        SetRepeatFullDataStream(0);
                        // Q touches the variable only for values below 1; a Q of 1 or more leaves
                        // what an earlier K has set.
                        copyVariable = 0;
                    } else {
                        SetCommandMode(1);
                        // An R came before this Q. For "R3;Q2;" the page count goes from 3 to 0,
                        // the full-stream count is 2, and the mode ends at 2 instead of 1.
                        if (RepeatEachPage() >= 1) {
                            if (q > 1) {
                                DebugInLogFile(
                                    "Warning: Q and K Parameter set R Parameter to 0. Delete R Parameter in QOR command",
                                    11);
                            }
                            SetRepeatEachPage(0);
                            SetCommandMode(2);
                        }
                    }
                }
                ++i;
                digits();
                end();
                break;
            case 'R':
                if (i + 1 < n) {
                    const std::int32_t r = number(i + 1);
                    SetRepeatEachPage(r);
                    if (r >= 1) {
                        if (RepeatFullDataStream() > 1) {
                            DebugInLogFile(
                                "Warning: Q and K Parameter set R Parameter to 0. Delete R Parameter in QOR command", 11);
                        }
                        // Page repetition replaces repetition of the whole stream: "K3;R2;" ends
                        // with a page count of 2, a full-stream count of 1 and mode 2.
                        SetRepeatFullDataStream(1);
                        SetCommandMode(2);
                    } else {
                        SetRepeatEachPage(0);
                    }
                }
                ++i;
                digits();
                end();
                break;
            case 'S':
                TriggersCommands().QOR_SavePageMacro = 1;
                // S also turns on printing for the rest of the string, just as X does.
                loud = true;
                ++i;
                end();
                break;
            case 'X':
                loud = true;
                ++i;
                end();
                break;
            case 'T':
                if (i + 1 < n) {
                    // A T element clears the form number that an earlier F may have set, so the
                    // order of the two matters.
                    SetFilterFormNumber(0);
                    const std::int32_t t = number(i + 1);
                    // -1 is the lowest value taken.
                    if (t < -1) {
                        char text[64];
                        std::snprintf(text, sizeof text, "Error T Command out of range: %i\n", t);
                        Refuse(Message(text), loud);
                        ++i;  // the check then fails on the '-' as an element letter
                        break;
                    }
                }
                // What stands before the ':' is skipped without a digits test; only the part after
                // it must be numeric. For "T5:3;" the 5 is passed over and the 3 tested.
                ++i;
                while (i < n && s[i] != ':' && s[i] != ';') ++i;
                if (i < n && s[i] == ':') {
                    ++i;
                    digits();
                }
                end();
                break;
            // An empty element lands here too, as its ';' is not an element letter.
            default: {
                char text[32];
                std::snprintf(text, sizeof text, "Illegal 2 character %c", s[i]);
                Refuse(Message(text).Add(s.substr(i)).Add(JobCommandText()), loud);
                good = false;
                break;
            }
        }
    }

    if (copyVariable >= 0) AddChangeIntVariable("#QORCOPYFACTOR_K#", copyVariable);
    // The snapshot is freed in both cases, but put back only after a failure.
    if (snap != nullptr) {
        if (!good) RestoreOldQORProc(snap);
        FreeQorSnapshot(snap);
    }
    return good ? 1 : 0;
}

// Removes every element that starts with the letter, not just the first, and turns the whole
// string to upper case in place. The letter must therefore be upper case itself: 'Q' turns
// "q2;c1a;" into "C1A;". A ';' inside a quoted name also counts as an end.
char Erase_OneQOR_Command(char letter, char* string) {
    if (string == nullptr) return letter;
    for (char* p = string; *p != '\0'; ++p) *p = Upper(*p);
    const std::string in = string;
    std::string out;
    std::size_t at = 0;
    while (at < in.size()) {
        std::size_t stop = in.find(';', at);
        const bool closed = stop != std::string::npos;
        if (!closed) stop = in.size();
        if (in[at] != letter) {
            out.append(in, at, stop - at);
            if (closed) out.push_back(';');
        }
        at = closed ? stop + 1 : in.size();
    }
    // The result is never longer than the input, so it fits in the caller's buffer with its
    // terminating zero.
    std::memcpy(string, out.c_str(), out.size() + 1);
    return letter;
}

// Finds the head only where an element begins, at the start or right after a ';'. In "C1EA;EA1;"
// the head "EA" is passed over inside the first element and found in the second. Case matters, and
// the result points into the given string.
const char* GetNextECommand(const char* string, const char* head) {
    // An empty head would match even at the terminating zero, and the step to p + 1 would then
    // leave the string.
    if (string == nullptr || head == nullptr || *head == '\0') return nullptr;
    for (const char* p = std::strstr(string, head); p != nullptr; p = std::strstr(p + 1, head)) {
        if (p == string || p[-1] == ';') return p;
    }
    return nullptr;
}

// Replaces the copy factor in the configured string and tests the result. With n = 3, "Q2;C1A;"
// becomes "C1A;Q3;"; a string with no Q, R or K element, such as "C1A;", becomes "C1A;K3;". Values
// of 0 or less change nothing.
void ChangeQORCopyFactor(std::int32_t n) {
    if (n <= 0 || ParseStruct == nullptr || Commands == nullptr) return;
    TriggersParseFields& t = TriggersParse();
    Text2048& configured = TriggersCommands().Qor_Command;
    // Must be read before SetJobCommand below overwrites the job's command; it decides at the end
    // whether that command stays.
    const bool jobHadCommand = !JobCommand().empty();
    // The element that held the factor, written again with the new one.
    char letter = 'Q';
    std::size_t before = configured.size();
    Erase_OneQOR_Command('Q', configured.data());
    // An unchanged length means that no such element was there, so Q is tried first, then R. The
    // comparison relies on size() following the edit made through data().
    if (configured.size() == before) {
        letter = 'R';
        Erase_OneQOR_Command('R', configured.data());
        if (configured.size() == before) {
            letter = 'K';
            Erase_OneQOR_Command('K', configured.data());
        }
    }
    // Holds the longest case with room to spare: a letter, ten digits, ';' and the terminating
    // zero make 13 characters.
    char element[16];
    PclFixedBuffer text(element);
    PclFixedWriter(text).Byte(letter).Number(static_cast<unsigned>(n)).Byte(';');
    // A string that would grow past its room is emptied, never cut: a cut
    // element could still pass the check and be used.
    const bool tooBig = configured.size() + std::strlen(element) > configured.capacity() - 1;
    if (!tooBig) configured.append(element);
    {
        Message m("CopyFactor: ");
        char count[16];
        std::snprintf(count, sizeof count, "%u ", static_cast<unsigned>(n));
        m.Add(count);
        if (m.text.size() + configured.size() + 2 <= kMessageMax) m.Add("<").Add(configured).Add(">");
        DebugInLogFile(m.text, 100);
    }
    if (tooBig) {
        configured.clear();
        DebugInLogFile("Commands->Qor_Command too big", 10);
    }
    // CheckSyntax reads the job's command for any source but the configured one, so the new string
    // has to be placed there first.
    SetJobCommand(std::string_view(configured));
    // A refused string is dropped unless it contains a '#': a variable in it may not be expanded
    // yet, so the refusal is not final.
    if (CheckSyntax(kSyntaxSourceCollecting, static_cast<std::int8_t>(t.QOR_Verbose), 1) == 0 &&
        std::strchr(configured.c_str(), '#') == nullptr) {
        configured.clear();
    }
    // A job that had no command goes back to having none; otherwise it keeps the new string, and
    // its source is marked as the configuration.
    if (!jobHadCommand) {
        ClearJobCommand();
    } else {
        t.QOR_CommandSource = kCommandFromConfiguration;
    }
}

}  // namespace qor
