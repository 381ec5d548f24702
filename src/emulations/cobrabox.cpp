// The COBRA box emulation: print data pass as they are, and each barcode
// command embedded in them (lead-in, a second byte, parameter letters with
// numbers, B, the data and the terminator) becomes a cursor move and a
// barcode asked of the barcode engine through the secondary font, with the
// data as transparent print data.
#include "emulations/cobrabox.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "barcode/symbology_table.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/key_reading.h"
#include "config/variables.h"
#include "emulations/emulation_state.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "base/text_helpers.h"

namespace qor {

namespace bc = barcode_code;

// Rewrites a print stream in buffer-sized steps: each conversion call either passes plain bytes
// on, sends the init text, or replaces one whole barcode command at the start of the data by PCL,
// and returns how many input bytes it used up. A stop search finds the next possible command, the
// parameter reader fills a command record, and the output builder turns that record and the data
// into cursor moves, a font call and transparent data. Settings, pending init text and the last
// page orientation live in the shared Cobra() state, so settings must be read before the first
// conversion.
float ConvertValueToDezi(float value, std::uint32_t unit);

namespace {

constexpr char kSection[] = "COBRABOX";
// The blank counts as a number byte, so a number may be padded with blanks and is still skipped as
// one run.
constexpr char kNumberBytes[] = " +-.0123456789";
// Element widths in dots are bounded, so that their multiples stay numbers.
constexpr std::int32_t kMaxWidth = 1000000;

// Takes 64 bits so that a width times a percentage is formed without overflow before it is cut to
// the limit; four times the limit still fits 32 bits.
std::int32_t Bounded(std::int64_t w) {
    return static_cast<std::int32_t>(w > kMaxWidth ? kMaxWidth : w < -kMaxWidth ? -kMaxWidth : w);
}

std::uint8_t* CobraSwitch() { return &EmulationsParse().COBRABOX_EMULATION; }

// The zero byte is shut out first because strchr also finds the string's own terminator.
bool IsNumberByte(std::uint8_t b) { return b != 0 && std::strchr(kNumberBytes, b) != nullptr; }

// The first byte of a key's value, hex escapes turned into bytes.
void ReadCharKey(const char* key, std::uint8_t& target) {
    char value[510];
    GetIniSetting(1, Command_FileName.c_str(), kSection, key, value, sizeof value);
    // A missing or empty key leaves the target byte at the value it already had.
    if (value[0] == '\0') return;
    ConvertFromHexToAscii(1, value);
    target = static_cast<std::uint8_t>(value[0]);
}

void ReadSettings() {
    CobraBoxState& s = Cobra();
    // Cleared before the early return, so without a command file no init text from an earlier
    // reading is sent.
    s.InitText.clear();
    if (Command_FileName.empty()) return;
    ReadCharKey("COBRABOX_LEADINCHARACTER", s.CobraLeadInChar);
    ReadCharKey("COBRABOX_STRINGTERMINATOR", s.CobraTerminator);
    GetKeyOnOff(&s.CobraBrother, kSection, "COBRABOX_BROTHER");
    char value[510];
    GetIniSetting(1, Command_FileName.c_str(), kSection, "COBRABOX_INIT", value, sizeof value);
    const std::uint32_t n = ConvertFromHexToAscii(1, value);
    // The conversion may shorten the text, so it is ended at the converted length, or at the
    // buffer's last byte if the length reaches that far.
    value[n < sizeof value ? n : sizeof value - 1] = '\0';
    ReplaceVariablesInString(value, 0, sizeof value);
    // Assigned as a C string: the init text ends at its first zero byte.
    s.InitText = value;
}

// The parameters of one command.
struct CobraCommand {
    std::int32_t a = 0;
    float height = 0;
    // A percentage on the Code 128 element widths; 100 leaves them as they are, and the other
    // types do not use it.
    std::int32_t m = 100;
    float offset = 0;
    bool hasR = false;
    std::int32_t r = 0;
    bool hasS = false;
    bool widthsGiven = false;     // S u...;
    std::int32_t sNumber = 0;
    // Unit 9 counts in 600ths of an inch, which makes the default width values plain 600 dpi dots.
    std::uint32_t widthUnit = 9;
    std::string widthValues[8];
    std::int32_t type = 0;
    // Unit for height, offset, X and Y; 0 means millimetres. The widths have a unit of their own.
    std::uint32_t unit = 0;
    float x = 0, y = 0;
};

// A number read from the byte at the position, bounded by the data.
std::string NumberText(std::span<const std::uint8_t> data, std::uint32_t at) {
    // Stops at 40 characters; the caller skips the whole run of number bytes itself, so a longer
    // number does not leave digits behind to be taken for letters.
    std::string text;
    while (at < data.size() && text.size() < 40 && IsNumberByte(data[at])) text += static_cast<char>(data[at++]);
    return text;
}

// Maps the number after T to a barcode typeface. A number that has no row here is printed as Code
// 39.
struct TypeRow {
    std::int32_t t;
    std::uint32_t typeface;
    char subset;  // of the Code 128 conversion, 0 for none
};
constexpr TypeRow kTypes[] = {
    {1, bc::kInterleaved2of5, 0}, {3, bc::kIndustrial2of5, 0}, {5, bc::kEan13, 0},        {6, bc::kUpcE, 0},
    {9, bc::kCodabar, 0},         {10, bc::kMsi, 0},           {11, bc::kMsiCheck1110, 0}, {12, bc::kCode128A, 'A'},
    {13, bc::kCode128B, 'B'},     {14, bc::kCode128C2, 'C'},   {15, bc::kCode128, 0},      {16, bc::kZip5, 0},
    {17, bc::kFim, 0},            {18, bc::kCode93, 0},        {19, bc::kMatrix2of5, 0},   {20, bc::kUpcA, 0},
    {21, bc::kRoyalMail2, 0},     {132, bc::kEan128, 'A'},     {133, bc::kEan128, 'B'},    {134, bc::kEan128, 'C'}};

bool IsCode128(std::uint32_t typeface) {
    // Relies on the codes from kCode128 to kCode128C2 lying in one unbroken range that holds Code
    // 128 variants only; EAN 128 lies apart and is tested by itself.
    return (typeface >= bc::kCode128 && typeface <= bc::kCode128C2) || typeface == bc::kEan128;
}

// Only capital hex letters count. The result -1 makes the caller treat a percent H with other
// characters as a plain percent sign.
int HexValue(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

bool IsAlnum(std::uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The Code 128 data with their percent escapes, starting in the subset.
std::string Code128Data(const std::string& d, char subset) {
    std::string out;
    // The subset in force decides how each byte is read: A and B take characters and percent
    // escapes, C takes raw byte values, in which a percent sign has no special meaning.
    char cur = subset;
    char shiftedFrom = 0;  // the subset to return to after a shifted character
    // Only the low eight bits are kept, so a decimal escape of 300 gives the byte 44.
    auto put = [&out](int v) { out += static_cast<char>(static_cast<std::uint8_t>(v)); };
    for (std::size_t i = 0; i < d.size();) {
        const auto b = static_cast<std::uint8_t>(d[i]);
        if (cur == 'C') {
            // In subset C one input byte stands for two digits: the value 42 becomes the
            // characters 4 and 2. The values 100 and 101 leave C for B and A, after which percent
            // escapes work again.
            if (b == 100) put(134), cur = 'B';
            else if (b == 101) put(133), cur = 'A';
            else if (b == 102) put(129);
            else put('0' + b / 10), put('0' + b % 10);
            ++i;
            continue;
        }
        // A percent sign before anything but a letter, a digit or another percent sign is no
        // escape and goes through the plain character path below.
        if (b == '%' && i + 1 < d.size() && (IsAlnum(static_cast<std::uint8_t>(d[i + 1])) || d[i + 1] == '%')) {
            const char e = d[i + 1];
            if (e == 'A' || e == 'B' || e == 'C') {
                put(133 + (e - 'A'));
                cur = e;
                // A lasting change of subset cancels a pending shift; otherwise the next character
                // would switch back to the old subset.
                shiftedFrom = 0;
                i += 2;
                continue;
            }
            if (e >= '1' && e <= '4') {
                put(129 + (e - '1'));
                i += 2;
                continue;
            }
            if (e == 'S') {
                put(128);
                // The shift holds for one plain character. The escapes for codes and function
                // characters skip the return at the loop's end, so the shift outlives them.
                shiftedFrom = cur;
                cur = cur == 'A' ? 'B' : 'A';
                i += 2;
                continue;
            }
            // All three digits must lie within the data before they are read. The escape %D065
            // gives 0 * 100 + 6 * 10 + 5 = 65, the letter A.
            if (e == 'D' && i + 4 < d.size() && std::isdigit(static_cast<unsigned char>(d[i + 2])) &&
                std::isdigit(static_cast<unsigned char>(d[i + 3])) && std::isdigit(static_cast<unsigned char>(d[i + 4]))) {
                put((d[i + 2] - '0') * 100 + (d[i + 3] - '0') * 10 + (d[i + 4] - '0'));
                i += 5;
                continue;
            }
            // Two hex digits are needed: %H4F gives 4 * 16 + 15 = 79, the letter O.
            if (e == 'H' && i + 3 < d.size() && HexValue(static_cast<std::uint8_t>(d[i + 2])) >= 0 &&
                HexValue(static_cast<std::uint8_t>(d[i + 3])) >= 0) {
                put(HexValue(static_cast<std::uint8_t>(d[i + 2])) * 16 + HexValue(static_cast<std::uint8_t>(d[i + 3])));
                i += 4;
                continue;
            }
            if (e == '%') {
                put('%');
                i += 2;
                continue;
            }
            // Any other: the percent sign itself, and the next byte on its own.
            put('%');
            i += 1;
            continue;
        }
        // A byte outside the range of the current subset is dropped, but it still uses up a
        // pending shift below.
        if ((cur == 'A' && b <= 94) || (cur == 'B' && b >= 32 && b <= 126)) put(b);
        ++i;
        if (shiftedFrom != 0) {
            cur = shiftedFrom;
            shiftedFrom = 0;
        }
    }
    return out;
}

// The add-on of the EAN/UPC types: two or five characters raise the typeface
// by one or two and follow the data; any other length is dropped.
void AddOn(std::string& data, std::uint32_t& typeface, const std::string& addOn) {
    // Counts on the two variants with add-on following their base typeface directly in the code
    // numbers, so the typeface must be final before this is called.
    if (addOn.size() == 2) typeface += 1;
    else if (addOn.size() == 5) typeface += 2;
    else return;
    data += addOn;
}

// Reports whether the mark was there, because callers choose a check digit typeface by the
// trailing question mark.
bool RemoveTrailing(std::string& d, char c) {
    if (d.empty() || d.back() != c) return false;
    d.pop_back();
    return true;
}

// Element widths as a barcode font selection gives them: the list as its
// style and again as its weight ("8,16s8,16b").
std::string ElementWidths(std::initializer_list<std::int32_t> widths) {
    std::string list;
    PclWriter w(list);
    for (const std::int32_t v : widths) {
        // The writer appends to the list itself, so an empty list marks the first width, which
        // gets no comma before it.
        if (!list.empty()) w.Byte(',');
        w.Number(v);
    }
    return list + 's' + list + 'b';
}

// The width text of the command, "" for none.
std::string WidthText(const CobraCommand& cmd, std::uint32_t typeface) {
    // An empty result tells the caller to apply the default widths of the type, if it has any.
    if (!cmd.hasS) return {};
    if (typeface == bc::kEan13 || typeface == bc::kUpcA || typeface == bc::kUpcE || typeface == bc::kFim ||
        typeface == bc::kRoyalMail2) {
        return {};
    }
    std::string values[8];
    std::uint32_t unit = 9;
    if (cmd.widthsGiven) {
        unit = cmd.widthUnit;
        for (int i = 0; i < 8; ++i) values[i] = cmd.widthValues[i];
    } else {
        // Each built-in set is a comma list of eight places, empty ones included, so that it
        // splits into the same positions as widths given in the command.
        const char* set = "9,,24,,9,,24,,";
        const std::int32_t n = cmd.sNumber;
        if (IsCode128(typeface)) set = "8,16,24,32,8,16,24,32";
        else if (n == 1 || n == 3) set = "9,,18,,9,,18,,";
        else if (n == 2) set = "6,,14,,6,,14,,";
        else if (n == 6) set = "12,,35,,12,,35,,";
        else if (n == 7) set = "12,,26,,12,,26,,";
        std::string_view rest(set);
        for (int i = 0; i < 8; ++i) {
            const std::size_t comma = rest.find(',');
            values[i] = std::string(rest.substr(0, comma));
            // The last value of a set without a closing comma ends the split here, after it has
            // been stored.
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    std::int32_t e[8] = {};
    for (int i = 0; i < 8; ++i) {
        if (values[i].empty()) continue;
        // First to 720ths of an inch, then to 600 dpi dots, rounded half away from zero. In
        // millimetres, 0.5 gives about 14.17 and then 11.81, so 12 dots.
        const double dots = ConvertValueToDezi(ts_atof(values[i].c_str()), unit) * 600.0 / 720.0;
        e[i] = SaturatingInt(dots < 0 ? dots - 0.5 : dots + 0.5);
        if (e[i] > kMaxWidth) e[i] = kMaxWidth;
        if (e[i] < -kMaxWidth) e[i] = -kMaxWidth;
    }
    // The second half of the list stands in for the first: the fifth value is used when the first
    // is missing or zero. With neither there is no usable width and the defaults apply.
    if (e[0] == 0) e[0] = e[4];
    if (e[0] == 0) return {};
    if (IsCode128(typeface)) {
        std::int32_t w = e[0];
        if (cmd.m != 100) w = Bounded(static_cast<std::int64_t>(w) * cmd.m / 100);
        // Only the narrowest width counts for Code 128; the others are its multiples. A width of 8
        // with M150 becomes 12 and gives 12,24,36,48.
        return ElementWidths({w, 2 * w, 3 * w, 4 * w});
    }
    // Same fallback for the wide element: the third value, or the seventh when the third is
    // missing or zero.
    const std::int32_t e3 = e[2] != 0 ? e[2] : e[6];
    return ElementWidths({e[0], e3});
}

// Reads the parameters from the third byte; the position after B, or 0 when
// the data end before it or an S text is not closed.
std::uint32_t ReadParameters(std::span<const std::uint8_t> data, CobraCommand& cmd) {
    // The lead-in and the second byte are skipped. A position after B is at least 3, so 0 can
    // serve as the sign of failure.
    std::uint32_t j = 2;
    while (j < data.size()) {
        const std::uint8_t letter = data[j];
        if (letter == 'B' || letter == 'b') return j + 1;
        const std::string number = NumberText(data, j + 1);
        if (letter == 'S' && j + 1 < data.size() && (data[j + 1] == 'u' || data[j + 1] == 'U')) {
            // S u<unit>,e1,...,e8; within 98 bytes.
            std::uint32_t end = j + 1;
            while (end < data.size() && end - (j + 1) < 98 && data[end] != ';') ++end;
            // Either the data ended or no semicolon came within the limit; the command is then
            // given up as a whole.
            if (end >= data.size() || data[end] != ';') return 0;
            // The text between the u and the semicolon. For Su9,9,,24; it is "9,9,,24": unit 9,
            // first width 9, second empty, third 24.
            const std::string text(reinterpret_cast<const char*>(data.data() + j + 2), end - (j + 2));
            cmd.hasS = cmd.widthsGiven = true;
            cmd.widthUnit = static_cast<std::uint32_t>(ts_atoi(text.c_str()));
            std::size_t comma = text.find(',');
            // An earlier S in the same command may have filled these; a shorter list must not keep
            // its values.
            for (auto& v : cmd.widthValues) v.clear();
            for (int i = 0; i < 8 && comma != std::string::npos; ++i) {
                const std::size_t next = text.find(',', comma + 1);
                cmd.widthValues[i] = text.substr(comma + 1, next == std::string::npos ? std::string::npos
                                                                                      : next - comma - 1);
                comma = next;
            }
            // Goes on after the semicolon and past the number skipping below, which fits single
            // letter parameters only.
            j = end + 1;
            continue;
        }
        const float f = ts_atof(number.c_str());
        const std::int32_t i = ts_atoi(number.c_str());
        switch (letter) {
        case 'A': cmd.a = i; break;
        // A negative height becomes 0, which later means the default height. The sign in the font
        // call therefore depends on the rotation alone.
        case 'H': cmd.height = f < 0 ? 0 : f; break;
        case 'M': cmd.m = i; break;
        case 'O': cmd.offset = f < 0 ? 0 : f; break;
        case 'R': cmd.hasR = true, cmd.r = i; break;
        case 'S': cmd.hasS = true, cmd.widthsGiven = false, cmd.sNumber = i; break;
        case 'T': cmd.type = i; break;
        // Units outside 0 to 7 fall back to millimetres; 9 is accepted for the element widths
        // only.
        case 'U': cmd.unit = i >= 0 && i <= 7 ? static_cast<std::uint32_t>(i) : 0; break;
        case 'X': cmd.x = f < 0 ? 0 : f; break;
        // Moving up by a negative Y is allowed only with the Brother setting on.
        case 'Y': cmd.y = f < 0 && Cobra().CobraBrother == 0 ? 0 : f; break;
        default: break;  // P, a blank and any other byte: passed over with their number
        }
        ++j;
        while (j < data.size() && IsNumberByte(data[j])) ++j;
    }
    return 0;
}

// The command's output: position, rotation, the barcode font call and the data.
std::string CommandOutput(CobraCommand& cmd, std::string data) {
    const CobraBoxState& s = Cobra();
    // Stays Code 39 when no row matches, which includes a command without T.
    std::uint32_t typeface = bc::kCode39;
    char subset = 0;
    for (const TypeRow& row : kTypes) {
        if (row.t == cmd.type) typeface = row.typeface, subset = row.subset;
    }
    // The font call's p value and h text.
    const char* h = "4103";
    std::int32_t p = 1;
    // An R parameter, whatever its value, replaces the special spacing and pitch of EAN-13 and
    // UPC-A; only UPC-E sets its spacing again later.
    if (cmd.hasR) {
        p = cmd.r == 1 ? 4 : 1;
    } else if (typeface == bc::kEan13 || typeface == bc::kUpcA) {
        p = 3;
        h = "105";
    }
    // Worked out from the typeface of the table, before a question mark or an add-on changes it
    // below.
    std::string widths = WidthText(cmd, typeface);
    while (!data.empty() && data.back() == ' ') data.pop_back();
    float height = cmd.height;
    // A tenth of 720ths of an inch is a point: H10 in millimetres gives about 283.5, so 28.35
    // points.
    const auto converted = [&cmd](float hh) { return ConvertValueToDezi(hh, cmd.unit) / 10; };
    const auto defaults = [&] {
        // With the Brother setting on, missing widths stay empty and the font call carries none.
        if (widths.empty() && s.CobraBrother == 0) widths = "9,25s9,25b";
        height = height == 0 ? 31 : converted(height);
    };
    switch (typeface) {
    case bc::kCode39: {
        for (char& c : data) c = UpperForNoCase(c);
        const std::size_t q = data.find('?');
        // Data after the first question mark are dropped, but the mark stays so that
        // RemoveTrailing can find it: "abc?x" becomes "ABC?", then "ABC" with the check digit
        // typeface.
        if (q != std::string::npos) data.resize(q + 1);
        if (data.size() >= 2 && data.front() == '*' && data.back() == '*') data = data.substr(1, data.size() - 2);
        if (RemoveTrailing(data, '?')) typeface = bc::kCode39Check;
        defaults();
        break;
    }
    case bc::kIndustrial2of5:
        defaults();
        break;
    case bc::kInterleaved2of5: {
        const std::size_t q = data.find('?');
        if (q != std::string::npos) data.resize(q + 1);
        if (RemoveTrailing(data, '?')) typeface = bc::kInterleaved2of5Check;
        std::size_t digits = 0;
        for (char c : data) digits += c >= '0' && c <= '9';
        // Digits are encoded in pairs. Without a check digit an odd count gets a leading zero,
        // "123" to "0123"; with one an even count does, "1234?" to "01234", since the check digit
        // completes the last pair.
        if ((typeface == bc::kInterleaved2of5) == (digits % 2 == 1)) data.insert(0, "0");
        defaults();
        break;
    }
    case bc::kMsi:
        if (RemoveTrailing(data, '?')) typeface = bc::kMsiCheck1110;
        defaults();
        break;
    case bc::kMsiCheck1110:
        // Type 11 arrives under this typeface but does not keep it: the question mark decides
        // between the 1010 check and plain MSI.
        typeface = RemoveTrailing(data, '?') ? bc::kMsiCheck1010 : bc::kMsi;
        defaults();
        break;
    case bc::kZip5:
        // The length is taken after the mark is removed; without a mark the typeface stays the
        // five digit one.
        if (RemoveTrailing(data, '?')) typeface = data.size() == 11 ? bc::kZip11 : bc::kZip9;
        defaults();
        break;
    case bc::kCode93:
        // The mark is only taken off; the typeface does not change. The default widths here apply
        // with the Brother setting on as well.
        RemoveTrailing(data, '?');
        if (widths.empty()) widths = "7,18s7,18b";
        height = height == 0 ? 31 : converted(height);
        break;
    case bc::kEan13: {
        const std::size_t plus = data.find('+');
        std::string main = data.substr(0, plus);
        const std::string addOn = plus == std::string::npos ? "" : data.substr(plus + 1);
        // Seven or eight characters mean EAN-8, and an eighth or a thirteenth character is cut
        // off. "4012345678901+12" goes out as "40123456789012" in the typeface one above EAN-13.
        if (main.size() == 7 || main.size() == 8) {
            typeface = bc::kEan8;
            main.resize(7);
        } else if (main.size() > 12) {
            main.resize(12);  // shorter main parts are used as they stand
        }
        data = main;
        AddOn(data, typeface, addOn);
        height = height == 0 ? 65 : converted(height);
        break;
    }
    case bc::kUpcE: {
        const std::size_t plus = data.find('+');
        std::string main = data.substr(0, plus);
        const std::string addOn = plus == std::string::npos ? "" : data.substr(plus + 1);
        // Brought to exactly six characters, with zeros in front when there are fewer: "123"
        // becomes "000123".
        if (main.size() < 6) main.insert(0, 6 - main.size(), '0');
        else if (main.size() > 6) main = main.substr(main.size() - 6);  // the last six
        data = main;
        AddOn(data, typeface, addOn);
        widths = "8,16,24,32s8,16,24,32b";
        if (height == 0) height = 53;
        // Set after the R parameter was looked at, so UPC-E has this spacing in any case.
        p = 3;
        break;
    }
    case bc::kUpcA: {
        std::string addOn;
        // The add-on must be taken before the data are cut to eleven characters, and it counts
        // only when the plus sign follows exactly twelve.
        if (data.size() > 12 && data[12] == '+') addOn = data.substr(13);
        if (data.size() > 11) data.resize(11);
        AddOn(data, typeface, addOn);
        break;
    }
    default:
        if (IsCode128(typeface)) {
            // The table gives type 15 no subset, so its data go to the engine as they stand.
            if (subset != 0) data = Code128Data(data, subset);
            if (widths.empty()) {
                // Without an S parameter the percentage acts here on the default of 8 dots; with
                // one, WidthText has already applied it.
                const std::int32_t w = cmd.m == 100 ? 8 : Bounded(8LL * cmd.m / 100);
                widths = ElementWidths({w, 2 * w, 3 * w, 4 * w});
            }
            height = height == 0 ? 31 : converted(height);
        }
        break;
    }
    // Catches the types that set no default of their own, such as Codabar or UPC-A.
    if (height == 0) height = 31;

    std::string out;
    PclWriter w(out);
    // The cursor is saved before the first move and restored at the end, so the print data after
    // the command go on where they were.
    w.PushCursor();
    float y = ConvertValueToDezi(cmd.y, cmd.unit);
    // Without the Brother setting the barcode starts 80 units of 1/720 inch higher, so even a
    // command without Y moves the cursor.
    if (s.CobraBrother == 0) y -= 80;
    if (y < 0) w.Cursor().ToY(num::Fixed(y, 0));
    else if (y > 0) w.MoveDown(num::Fixed(y, 0));
    const float x = ConvertValueToDezi(cmd.x, cmd.unit);
    if (x > 0) w.MoveRight(num::Fixed(x, 0));
    // A1 gives 270 degrees, A2 180 and A3 90; other values do not turn.
    std::int32_t angle = cmd.a >= 1 && cmd.a <= 3 ? 360 - 90 * cmd.a : 0;
    // The page orientation limits the turns: quarter turns are dropped on orientations 1 and 3,
    // the half turn on 0 and 2.
    if ((s.CobraOrientation == 1 || s.CobraOrientation == 3) && (cmd.a == 1 || cmd.a == 3)) angle = 0;
    if ((s.CobraOrientation == 0 || s.CobraOrientation == 2) && (cmd.a == 0 || cmd.a == 2)) angle = 0;
    if (angle != 0) {
        w.PrintDirection(angle);
        // Negated here and again below, so at 270 degrees the height ends up positive and is
        // written with a plus sign: 31 goes out as +31 there and as -31 otherwise.
        if (angle == 270) height = -height;
    }
    const float offset = ConvertValueToDezi(cmd.offset, cmd.unit);
    // Comes after the print direction, so the offset runs along the turned line, while X and Y
    // were moved in the unturned page.
    if (offset > 0) w.MoveRight(num::Fixed(offset, 0));
    height = -height;
    // The barcode font in the secondary slot, shifted out to.
    w.Byte('\x0e');
    auto font = w.Font(true);
    font.Spacing(p).Raw(h).Letter('h');
    if (height < 0) font.PointSize(num::Fixed(height, 2));
    else font.Param('+', num::Fixed(height, 2), 'v');
    font.Raw(widths.c_str()).Typeface(typeface);
    // The count must be that of the final data, after all cutting and padding, because the printer
    // takes exactly that many bytes as they are, control codes included.
    w.TransparentDataFollows(static_cast<std::uint32_t>(data.size()));
    out += data;
    if (angle != 0) w.PrintDirection(kNoValue);
    // Shift in returns to the primary font, undoing the shift out above.
    w.Byte('\x0f').PopCursor();
    return out;
}

// ESC & l ... at the position: the orientation is noted; the position after
// the sequence, or the end of the data when it is cut short.
std::uint32_t NoteOrientation(std::span<const std::uint8_t> data, std::uint32_t at) {
    std::uint32_t value = 0, orientation = Cobra().CobraOrientation;
    std::uint32_t i = at + 3;
    for (; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        if (b >= '0' && b <= '9') {
            // Digits are ignored once the value has reached 100000, so a long run cannot overflow
            // it.
            if (value < 100000) value = value * 10 + (b - '0');
        } else if (b >= 'a' && b <= 'z') {
            // A small letter ends one parameter of a combined sequence. In "ESC & l 1 o 2 A" the 1
            // is noted at the o, stored at the A, and the position after the A is returned.
            if (b == 'o') orientation = value;
            value = 0;
        } else if (b >= 'A' && b <= 'Z') {
            if (b == 'O') orientation = value;
            Cobra().CobraOrientation = orientation;
            return i + 1;
        }
    }
    return i;  // cut short: passes on as it is, the orientation unchanged
}

// Tells a sequence that ends exactly with the data from one that is cut short, as NoteOrientation
// returns the data size for both.
bool IsSequenceEnd(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }

// Where the search for the next command stops, from the position; the size
// of the data when nothing stops it.
std::uint32_t FindStop(std::span<const std::uint8_t> data, std::uint32_t from) {
    const std::uint8_t lead = Cobra().CobraLeadInChar;
    for (std::uint32_t i = from; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        if (b != lead && b != kEsc) continue;
        // A lead-in or escape as the last byte cannot be judged without its successor, so the
        // search stops there.
        if (i + 1 == data.size()) return i;
        if (b == lead && lead != kEsc) return i;
        if (b == kEsc && lead != kEsc) return i;
        // When the lead-in is itself the escape byte, other PCL sequences must not stop the
        // search: only ESC i and ESC & do.
        if (data[i + 1] == 'i' || data[i + 1] == '&') return i;
    }
    return static_cast<std::uint32_t>(data.size());
}

}  // namespace

std::uint32_t ConvertCOBRAData(std::span<const std::uint8_t> data, EmulationOutput& out) {
    // Hands the first bytes to the output unchanged and reports them as used up.
    const auto passOn = [&out, data](std::uint32_t n) {
        out.Append(data.first(n));
        return n;
    };
    std::string& initText = Cobra().InitText;
    if (!initText.empty()) {
        // The init text goes out alone; the data follow in the next calls.
        out.Append(initText.c_str());
        initText.clear();
        // No input has been used up, so the same data come to the next call, which finds the init
        // text empty and starts converting.
        return 0;
    }
    const auto size = static_cast<std::uint32_t>(data.size());
    std::uint32_t from = 0;
    // The start of the search only moves forward. Once it is above 0 a stop at the first byte
    // cannot recur, so the loop ends by passing bytes on or converting a command.
    for (;;) {
        const std::uint32_t stop = FindStop(data, from);
        if (stop >= size) return passOn(size);
        if (stop > 0) {
            // ESC & sequences are passed over where they stand, as they would
            // be at the start of the next call: plain PCL data then go on in
            // whole buffers.
            if (stop + 2 < size && data[stop] == kEsc && data[stop + 1] == '&') {
                if (data[stop + 2] != 'l') {
                    from = stop + 3;
                    continue;
                }
                const std::uint32_t end = NoteOrientation(data, stop);
                // A complete orientation sequence is passed over. One cut short falls through, and
                // the bytes before it go out so that it stands at the start of the next call.
                if (end < size || (end == size && IsSequenceEnd(data[size - 1]))) {
                    from = end;
                    continue;
                }
            }
            // The bytes before the stop go out first, because a command is only read from the
            // first byte of the data.
            return passOn(stop);
        }
        // From here on the second byte is read, so a single byte passes on at once.
        if (size == 1) return passOn(size);
        // A stop at the first byte.
        if (data[0] == kEsc && data[1] == '&') {
            // Only the search position moves; these bytes stay in the data and go out with the
            // next bytes passed on. A sequence cut short here moves it to the end, so all the data
            // pass on.
            if (size >= 3 && data[2] == 'l') from = NoteOrientation(data, 0);
            else from = size >= 3 ? 3 : size;
            continue;
        }
        CobraCommand cmd;
        const std::uint32_t begin = ReadParameters(data, cmd);
        // The data start right after B and may be empty when the terminator follows at once.
        std::uint32_t end = begin;
        while (begin > 0 && end < size && data[end] != Cobra().CobraTerminator) ++end;
        if (begin == 0 || end >= size) {
            from = 2;  // not converted: its bytes pass on up to the next start
            continue;
        }
        const std::string text =
            CommandOutput(cmd, std::string(reinterpret_cast<const char*>(data.data() + begin), end - begin));
        // The barcode data may hold any byte: the text goes by its length.
        if (!out.Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
            DebugInLogFile("Interner Malloc Error CobraBox Outbuffer", 10);
            // The command was not put out in its converted form, so it is handled like one that
            // could not be read.
            from = 2;
            continue;
        }
        // The terminator counts as used up but is not put out.
        return end + 1;
    }
}

namespace {

void ExitAtEnd() {
    if (Cobra().CobraFrame.FirstCall == 0) ExitCOBRA();
}

EmulationFrameState& Frame() { return Cobra().CobraFrame; }

// What it holds once it is off goes back to the search stage when it is the
// first reader, and is handed on by its reader otherwise.
const EmulationMember kCobra = {.firstLogLine = "Analyse COBRABOX data stream",
                                .internalError = "Interner Error GetNextCOBRA_DataFromInput",
                                .outbufferError = "Interner Malloc Error CobraBox Outbuffer",
                                .exactPcl = false, .switchByte = &CobraSwitch, .exitAtEnd = &ExitAtEnd,
                                .keepsSwitchAtEnd = true,
                                .readSettings = &ReadSettings, .convert = &ConvertCOBRAData, .state = &Frame,
                                .handsBackWhenOff = "CobraBox", .slot = kCobraBoxSlot};

}  // namespace

// Gives 720ths of an inch. 25.4 millimetres, 10 in unit 1 and 600 in unit 9 each give 720; unit 7
// is already in this measure.
float ConvertValueToDezi(float value, std::uint32_t unit) {
    switch (unit) {
    case 1: return value * 72;
    case 2: return value * 7.2f;
    case 3: return value * 60;
    case 4: return value * 6;
    case 5: return value * 720 / 254;
    case 6: return value * 720 / 240;
    case 7: return value;
    case 9: return value * 720 / 600;
    default: return value * 720 / 25.4f;  // millimetres: 0, 8 and any other
    }
}

EmulationStateOwner<CobraBoxState> CobraBoxStateOwner;

void InitCOBRA() {
    DebugInLogFile("InitCOBRA", 100);
    // The frame is freed while the state still holds it, before the state is reset.
    FreeEmulationFrameState(Cobra().CobraFrame, MemberUnread(kCobraBoxSlot));
    CobraBoxStateOwner.Reset();
}

void ExitCOBRA() {
    DebugInLogFile("ExitCOBRA", 100);
    FreeEmulationFrameState(Cobra().CobraFrame, MemberUnread(kCobraBoxSlot));
    // Frees the same frame a second time, so freeing has to bear a frame that is already freed.
    InitCOBRA();
}

std::uint32_t GetNextCOBRA_DataFromInput(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                         std::uint32_t length) {
    return RunEmulationMember(kCobra, source, buffer, capacity, length);
}

const EmulationMember* CobraMember() { return &kCobra; }

void ReadCOBRAKeys(const char* section) {
    // Fills the byte that CobraSwitch hands out, from whichever section the caller names.
    GetKeyOnOff(&EmulationsParse().COBRABOX_EMULATION, section, "COBRABOX_EMULATION");
}


namespace {
constexpr std::string_view kKeysOfEverySection[] = {
    "COBRABOX_EMULATION",
};
// These names must match the keys ReadSettings asks for; a key added there belongs here too.
constexpr std::string_view kOwnSectionKeys[] = {
    "COBRABOX_LEADINCHARACTER", "COBRABOX_STRINGTERMINATOR", "COBRABOX_BROTHER", "COBRABOX_INIT",
};
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {"COBRABOX", kOwnSectionKeys},
};
}  // namespace

std::span<const SectionKeyNames> COBRAKeyNames() { return kKeyNames; }

}  // namespace qor
