// libFuzzer target: the substitution of variables in a text, with its text
// functions and its forms for shell command lines, file names, job data and
// PJL strings. The first byte chooses the form and the room (bits 0-1: plain,
// command line, command line ";OFF", file name; bit 2: escapes stripped;
// bit 3: PJL strings; bit 4: a program path may begin the line; bit 5: the
// text itself from outside; bits 6-7: 32, 256, 1,024 or 2,048 bytes); the
// text follows, up to a zero byte; each further piece up to a zero byte,
// "name=value", sets a variable from outside input. A few fixed variables
// are set as well: trusted ones, ones that name others or themselves, and
// ones from outside input full of what a shell, a path, PJL and PCL act on.
// What the substitution promises is checked where the text cannot hide it:
// the result fits its room; a command line holds none of the shell's
// special characters that the text does not; a file name no path separator
// the text does not; job data no escape character the text does not; a PJL
// line no quote or control byte the text does not.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/search_entity.h"
#include "config/variables.h"
#include "support.h"

namespace {

using namespace qor;
using namespace qor::fuzz;

constexpr std::uint32_t kRooms[] = {32, 256, 1024, 2048};

bool Holds(std::string_view text, std::string_view bytes) { return text.find_first_of(bytes) != std::string::npos; }
bool HoldsControlOrQuote(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == '"') return true;
    return false;
}

void SetFixedVariables() {
    AddChangeVariable(0, "#T1#", "plain", kKindVariable, 0);
    AddChangeVariable(0, "#T2#", "#T1#-x", kKindVariable, 0);
    AddChangeVariable(0, "#SELF#", "a#SELF#", kKindVariable, 0);
    AddChangeVariable(0, "#NUM#", "12345", kKindVariable, 0);
    AddChangeVariable(0, "#SP#", "ab  ", kKindVariable, 0);
    AddChangeVariableMarked(0, "#O1#", "$(id)`id`;a|b&c<d>e'f\"g\\h#(x)", kKindVariable, 0, true);
    AddChangeVariableMarked(0, "#O2#", "../..//etc/passwd..\\x", kKindVariable, 0, true);
    AddChangeVariableMarked(0, "#O3#", "\x1b&l1O~\r\n\"q", kKindVariable, 0, true);
    AddChangeVariableMarked(0, "#O4#", "#T1##O1#", kKindVariable, 0, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t zero = rest.find('\0', from);
        pieces.push_back(rest.substr(from, zero == std::string_view::npos ? std::string_view::npos : zero - from));
        if (zero == std::string_view::npos) break;
        from = zero + 1;
    }
    const std::string_view original = pieces.front();
    const std::uint32_t room = kRooms[options >> 6];
    if (original.size() >= room) return 0;

    Cycle cycle(nullptr);
    SetFixedVariables();
    for (std::size_t i = 1; i < pieces.size() && i <= 8; ++i) {
        const std::size_t eq = pieces[i].find('=');
        if (eq == 0 || eq == std::string_view::npos || eq > 200) continue;
        const std::string name(pieces[i].substr(0, eq));
        const std::string value(pieces[i].substr(eq + 1, 254));
        AddChangeVariableMarked(0, name.c_str(), value.c_str(), kKindVariable, 0, true);
    }

    std::vector<char> text(room, '\0');
    std::memcpy(text.data(), original.data(), original.size());
    const int form = options & 3;
    SubstitutionOptions o;
    o.quoteMode = form == 1 ? 1 : form == 2 ? 2 : 0;
    o.fileName = form == 3;
    o.stripEscapes = (options & 4) != 0;
    o.freeEscape = '~';
    o.pjlStrings = (options & 8) != 0;
    o.programPath = (options & 16) != 0;
    o.textFromOutside = (options & 32) != 0;
    std::uint32_t length = 0;
    if ((options & 0x3C) == 0) {
        length = form == 3 ? ReplaceVariablesInFileName(text.data(), room)
                           : ReplaceVariablesInString(text.data(), o.quoteMode, room);
    } else {
        length = ReplaceVariables(text.data(), room, o).length;
    }
    QOR_FUZZ_CHECK(length < room, "the result does not fit its room");
    QOR_FUZZ_CHECK(std::strlen(text.data()) == length, "the length returned is not the text's");
    const std::string_view result(text.data(), length);

    // No trusted value holds any of these: whatever the result holds of them
    // came from the text, or from outside input that got through.
    if (o.quoteMode != 0 && !o.textFromOutside && !Holds(original, "$`;|&<>()"))
        QOR_FUZZ_CHECK(!Holds(result, "$`;|&<>()"), "outside input reached a command line unquoted");
    if (o.fileName && !Holds(original, "/\\"))
        QOR_FUZZ_CHECK(!Holds(result, "/\\"), "outside input put a path separator into a file name");
    if (o.stripEscapes && !Holds(original, std::string_view("\x1b~", 2)))
        QOR_FUZZ_CHECK(!Holds(result, std::string_view("\x1b~", 2)), "outside input put an escape into job data");
    if (o.pjlStrings && !HoldsControlOrQuote(original))
        QOR_FUZZ_CHECK(!HoldsControlOrQuote(result), "a value put a quote or control byte into a PJL string");
    return 0;
}
