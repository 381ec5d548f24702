// PRESCRIBE barcodes: BARC, XBAR and XBCP. None of them draws a symbol: each
// writes a PCL font selection whose typeface is a barcode type code, with
// the data as transparent print data, and the filter has the barcode engine
// draw it like any other text in a barcode font.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "barcode/symbology_table.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_font_downloads.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_graphics.h"

namespace qor {

namespace bc = barcode_code;

namespace {

// The character sets name what a symbol type accepts. CleanData swaps each byte outside the set
// for the type's replacement, so these strings decide which input reaches the printer unchanged.
constexpr char kDigits[] = "0123456789";
constexpr char kCode39Set[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// HorizontalShift moves the symbol right when its text is printed, EvenLength and OddLength
// correct the digit count with a leading zero, and AtCodes turns "@0D" and "@86" into single
// bytes.
enum class DataRule : std::uint8_t { None, HorizontalShift, EvenLength, OddLength, AtCodes };

// One linear type of BARC.
struct BarcType {
    std::int32_t type;
    // Linear replaces the typeface of type 39 when the data is 9 or 11 bytes long.
    std::uint32_t typeface;
    const char* defaultWidths;  // used when no widths are given
    // Longer data is cut to this length, shorter data is filled with zeros at its end.
    std::uint32_t length;       // fixed data length, 0 none
    const char* allowed;        // null: any byte
    char replacement;
    // The kind also sets which width is held against the limit of 400: the second of a pair or the
    // last of four.
    int widthKind;              // 4: four widths each, at most 400; 2: two; 0: four, no limit
    bool clamp;                 // the wide-to-narrow ratio stays between 2 and 3
    // Goes out as the font's spacing value when the command asks for text; without text the value
    // is 1.
    std::uint32_t pWithText;
    DataRule rule;
};

// A new type needs only a row here, unless it belongs to the UPC and EAN types whose second height
// counts: Linear tests those by number (up to 12, and 35 to 38).
constexpr BarcType kTypes[] = {
    {0, bc::kUpcA, "12,24,36,48", 11, kDigits, '0', 4, false, 4, DataRule::HorizontalShift},
    {1, bc::kUpcAAddOn2, "12,24,36,48", 13, kDigits, '0', 4, false, 3, DataRule::None},
    {2, bc::kUpcAAddOn5, "12,24,36,48", 16, kDigits, '0', 4, false, 3, DataRule::None},
    {8, bc::kUpcE, "12,24,36,48", 0, kDigits, '0', 4, false, 4, DataRule::HorizontalShift},
    {9, bc::kUpcEAddOn2, "12,24,36,48", 0, kDigits, '0', 4, false, 3, DataRule::None},
    {10, bc::kUpcEAddOn5, "12,24,36,48", 0, kDigits, '0', 4, false, 3, DataRule::None},
    {11, bc::kEan8, "12,24", 7, kDigits, '0', 4, false, 4, DataRule::None},
    {12, bc::kEan13, "12,24,36,48", 12, kDigits, '0', 4, false, 4, DataRule::HorizontalShift},
    {15, bc::kMsi, "12,24", 0, nullptr, 0, 2, false, 4, DataRule::None},
    {16, bc::kMsiCheck10, "12,24", 0, nullptr, 0, 2, false, 104, DataRule::None},
    {17, bc::kMsiCheck1010, "12,24", 0, nullptr, 0, 2, false, 104, DataRule::None},
    {18, bc::kMsiCheck1110, "12,24", 0, nullptr, 0, 2, false, 104, DataRule::None},
    {19, bc::kCode39Blank, "12,24", 0, kCode39Set, ' ', 2, true, 14, DataRule::None},
    {20, bc::kCode39CheckBlank, "12,24", 0, kCode39Set, ' ', 2, true, 114, DataRule::None},
    {21, bc::kInterleaved2of5, "12,24", 0, kDigits, '0', 2, true, 4, DataRule::EvenLength},
    {23, bc::kCode128B, "12,24", 0, nullptr, 0, 4, false, 4, DataRule::AtCodes},
    {24, bc::kCode128, "12,24", 0, nullptr, 0, 4, false, 4, DataRule::AtCodes},
    {25, bc::kCode11Alt, "12,24", 0, nullptr, 0, 2, false, 4, DataRule::None},
    {26, bc::kCode11CAlt, "12,24", 0, nullptr, 0, 2, false, 4, DataRule::None},
    {27, bc::kCode93, "12,24", 0, nullptr, 0, 2, false, 4, DataRule::None},
    {28, bc::kCodabar, "12,24", 0, nullptr, 0, 2, false, 4, DataRule::None},
    {29, bc::kMatrix2of5, "12,24", 0, nullptr, 0, 2, false, 4, DataRule::None},
    {31, bc::kIndustrial2of5, "12,24", 0, kDigits, '0', 2, true, 4, DataRule::None},
    {35, bc::kEan8AddOn2, "12,24", 9, kDigits, '0', 4, false, 3, DataRule::None},
    {36, bc::kEan8AddOn5, "12,24", 12, kDigits, '0', 4, false, 3, DataRule::None},
    {37, bc::kEan13AddOn2, "12,24,36,48", 14, kDigits, '0', 4, false, 3, DataRule::None},
    {38, bc::kEan13AddOn5, "12,24,36,48", 17, kDigits, '0', 4, false, 3, DataRule::None},
    {39, bc::kZip5, "12,24", 0, nullptr, 0, 0, false, 4, DataRule::None},
    {40, bc::kFim, "12,24", 0, nullptr, 0, 0, false, 4, DataRule::None},
    {41, bc::kInterleaved2of5Check, "12,24", 0, kDigits, '0', 2, true, 104, DataRule::OddLength},
    {42, bc::kEan128, "12,24", 0, nullptr, 0, 4, false, 4, DataRule::AtCodes},
};

// Returns null for a number not in the table, and KyoBarc then skips the command. Types 100 and
// 102 are handled before this lookup.
const BarcType* FindType(std::int32_t type) {
    for (const BarcType& t : kTypes)
        if (t.type == type) return &t;
    return nullptr;
}

// The bar height when none is given: 1.5 cm.
constexpr float kDefaultBarHeight = 1.5f * 720.0f / 2.54f;
// In decipoints. A greater height is not cut to this bound but replaced by the default height.
constexpr float kMostBarHeight = 7900.0f;
// Widths beyond any page are cut here, so that the ratio arithmetic cannot overflow.
constexpr std::int64_t kMostWidth = 1000000;

bool Quote(std::uint8_t c) { return c == '\'' || c == '"'; }

// Notes that the page has something on it, unless marking is switched off at the moment.
void MarkPage() {
    KYO& k = Kyo();
    if (k.cContentMarkOff == 0) k.cPageHasContent = 1;
}

// The PRESCRIBE data cleaned for the printer: PCL commands that would
// disturb the page are taken out, bytes outside the type's set replaced.
std::string CleanData(std::string data, const BarcType& t) {
    std::string out;
    for (std::size_t i = 0; i < data.size();) {
        // An escape character as the last byte has nothing behind it to judge, so it is copied
        // like other data.
        if (data[i] == kEsc && i + 1 < data.size()) {
            const char a = data[i + 1];
            // Two-byte commands go as a pair. strchr also finds the terminating zero of its list,
            // so a zero byte has to be excluded by hand here and in the tests below.
            if (std::strchr("E=ZY9", a) != nullptr && a != '\0') {
                i += 2;
                continue;
            }
            const bool amp = a == '&' && i + 2 < data.size() && data[i + 2] != '\0' &&
                             std::strchr("lkafudprs", data[i + 2]) != nullptr;
            const bool star = a == '*' && i + 2 < data.size() && data[i + 2] != '\0' &&
                              std::strchr("pctrbvcs", data[i + 2]) != nullptr;
            if (amp || star) {
                // A parameterised command runs up to its first capital letter: in ESC "&l1O" the
                // search starts at '1', stops at 'O', and copying goes on behind it. If no capital
                // follows, the rest of the data is dropped, and the min keeps the index within the
                // data.
                std::size_t j = i + 3;
                while (j < data.size() && !(data[j] >= 'A' && data[j] <= 'Z')) ++j;
                i = std::min(j + 1, data.size());
                continue;
            }
        }
        out += data[i++];
    }
    // Runs after the commands are gone; otherwise their letters and digits would be taken for
    // symbol data.
    if (t.allowed != nullptr) {
        for (char& c : out)
            if (c == '\0' || std::strchr(t.allowed, c) == nullptr) c = t.replacement;
    }
    return out;
}

void ReplaceAll(std::string& data, std::string_view what, char by) {
    // The search goes on behind the byte just written, so the loop ends even if that byte could
    // begin another match.
    for (std::size_t at = data.find(what); at != std::string::npos; at = data.find(what, at + 1))
        data.replace(at, what.size(), 1, by);
}

// The default width text, each number plus 0.49, scaled horizontally.
std::string DefaultWidths(const char* widths, char end) {
    std::string text;
    const std::string_view list(widths);
    std::size_t i = 0;
    while (i < list.size()) {
        // The last number has no comma behind it, so the list's length stands in. For "12,24" the
        // pieces are 0 to 2 and 3 to 5, and the index then becomes 6, which ends the loop.
        const std::size_t comma = std::min(list.find(',', i), list.size());
        const float v = static_cast<float>(std::atoi(std::string(list.substr(i, comma - i)).c_str()));
        if (!text.empty()) text += ',';
        PclWriter(text).Number(num::Fixed(MyZoom(v + 0.49f, 0), 0));
        i = comma + 1;
    }
    return text + end;
}

// Writes count widths with commas between them and the end letter behind the last: 10 and 20 with
// 's' give "10,20s". The cast needs widths that are not negative, which the clamp in Linear
// provides.
std::string WidthList(const std::int64_t* w, int count, char end) {
    std::string text;
    PclWriter list(text);
    for (int i = 0; i < count; ++i) list.Number(static_cast<unsigned>(w[i])).Byte(i + 1 < count ? ',' : end);
    return text;
}

// Keeps the wide width between two and three times the narrow one.
void ClampRatio(std::int64_t& narrow, std::int64_t& wide) {
    // Too small a ratio lowers the narrow width, too large a one lowers the wide width, so neither
    // ever grows: 20 and 30 become 15 and 30, 20 and 70 become 20 and 60. A wide width below 2
    // makes the narrow one 0, which the caller reads as "use the defaults".
    if (wide < 2 * narrow) narrow = wide / 2;
    else if (wide > 3 * narrow) wide = 3 * narrow;
}

// The current font selected again behind the barcode.
std::string SelectCurrentFont() {
    KYO& k = Kyo();
    // The stored text may fill its array without a terminating zero, hence the bounded length.
    const std::size_t n = strnlen(k.cActualFont_FSET_String, sizeof k.cActualFont_FSET_String);
    if (n > 0) return std::string(k.cActualFont_FSET_String, n);
    if (k.iActualFontNumber == 0) return {};
    char selection[255], direction[255];
    std::uint32_t orientation = 0;
    // No selection text is stored, so it is built again from the font number. This also refreshes
    // the current pitch in the state block.
    k.fActualFontPitch = GetBitMapFontSelectionSeq(0, static_cast<std::uint32_t>(k.iActualFontNumber), selection,
                                                   sizeof selection, direction, sizeof direction, &orientation, 1);
    selection[sizeof selection - 1] = direction[sizeof direction - 1] = '\0';
    if (selection[0] == '\0') return {};
    std::string text;
    // A font of the other orientation needs the print direction turned between 0 and 90 before it
    // is selected. The state block is updated with it, so that later output builds on the
    // direction now in force. Other directions are left as they are.
    if (k.iPrintDirection == 0 && orientation == 3) {
        k.iPrintDirection = 90;
        text = direction;
    } else if (k.iPrintDirection == 90 && orientation == 0) {
        k.iPrintDirection = 0;
        text = direction;
    }
    return text + selection;
}

// Reads the text flag, the quoted data, up to two heights and eight element widths, then writes
// the whole symbol in one piece. Nothing is put out and no state changes until the arguments are
// read, so a command cut off by the end of the input can be started again from its first byte.
void Linear(KyoCall& call, std::uint32_t start, const BarcType& t) {
    KYO& k = Kyo();
    KyoArgs args{call};
    // Leaves without a symbol. If the input ran out, the command may just be incomplete and is
    // asked for again whole; only when that is refused is it skipped.
    auto end = [&] {
        if (call.Left() == 0 && KyoComeAgainWhole(call, start)) return;
        KyoConsumeCommand(call);
    };
    args.Take(',');
    const char textFlag = args.Next();
    const bool withText = textFlag == 'Y' || textFlag == 'y';
    std::uint32_t p = withText ? t.pWithText : 1;
    call.pos += SkipToKommaOrSemiKol(call.Rest());
    if (call.Left() == 0 || call.data[call.pos] == ';') return end();
    while (call.Left() > 0 && !Quote(call.data[call.pos]) && call.data[call.pos] != ';') ++call.pos;
    // A ';' before any quote means the command has no data.
    if (call.Left() == 0 || call.data[call.pos] == ';') return end();
    // The data ends at the same kind of quote that opened it, so the other kind may stand inside.
    const std::uint8_t quote = call.data[call.pos++];
    const std::uint32_t dataStart = call.pos;
    while (call.Left() > 0 && call.data[call.pos] != quote) ++call.pos;
    // If no further input can complete the data, what was read so far is used as if the quote had
    // been closed.
    if (call.Left() == 0 && KyoComeAgainWhole(call, start)) return;
    std::string data(reinterpret_cast<const char*>(call.data) + dataStart, call.pos - dataStart);
    if (call.Left() > 0) ++call.pos;
    std::uint32_t typeface = t.typeface;
    // Decided on the length as received, before CleanData takes anything out.
    if (t.type == 39 && data.size() == 9) typeface = bc::kZip9;
    if (t.type == 39 && data.size() == 11) typeface = bc::kZip11;

    float a = 0.0f, b = 0.0f;
    // The first four entries are the bars, the last four the spaces. A 0 in w[0] or w[4] marks its
    // group as not given.
    std::int64_t w[8] = {};
    int widths = 0;
    call.pos += SkipToKommaOrSemiKol(call.Rest());
    if (args.Take(',')) {
        // A single height serves as both values; a second one replaces b only.
        a = b = args.Length(false, 1);
        call.pos += SkipToKommaOrSemiKol(call.Rest());
        if (args.Take(',')) {
            b = args.Length(false, 1);
            if (!(b > 0.0f)) b = kDefaultBarHeight;
            // For the UPC and EAN types a greater second height becomes the height of the symbol,
            // and the spacing value changes with it. As p is then no longer 4, the shift to the
            // right below is left out too.
            if (b > a && a != 0.0f && (t.type <= 12 || (t.type >= 35 && t.type <= 38))) {
                a = b;
                p = withText ? 3 : 9993;
            }
            call.pos += SkipToKommaOrSemiKol(call.Rest());
            while (widths < 8 && args.Take(',')) {
                // From decipoints to 1/600 inch: 14.4 decipoints are 12 before scaling.
                const float v = MyZoom(args.Length(false, 0) * 600.0f / 720.0f, 0);
                w[widths++] = std::clamp<std::int64_t>(SaturatingInt(v), 0, kMostWidth);
                call.pos += SkipToKommaOrSemiKol(call.Rest());
            }
        }
    }
    // The widths count only as a full set of eight, even for types that use two per group. With
    // fewer, both groups fall back to the defaults.
    if (widths < 8) w[0] = w[4] = 0;
    if (data.empty()) return end();

    float height = kDefaultBarHeight;
    if (a > 0.0f) height = a;
    std::string text;
    PclWriter pcl(text);
    pcl.PushCursor();
    // Room at the left for types whose text needs it: the default height of about 425.2 decipoints
    // gives a shift of about 85.04 before scaling.
    if (t.rule == DataRule::HorizontalShift && p == 4) pcl.MoveRight(num::Fixed(MyZoom(height, 1) / 5.0f, 2));
    if (b > 0.0f && b > a) height = b;
    // Written as a negated comparison so that a height that is not a number gets the default as
    // well.
    if (!(height <= kMostBarHeight)) height = kDefaultBarHeight;
    pcl.MoveDown(num::Fixed(MyZoom(height, 1), 2));
    // The barcode font in the secondary slot, shifted out to: its element
    // widths stand as its style (spaces) and weight (bars).
    pcl.Byte('\x0e');
    auto font = pcl.Font(true);
    // The point size carries the bar height: 425.2 decipoints are 42.52 points, written without
    // decimals.
    font.Spacing(p).Raw("011").Letter('h').PointSize(num::Fixed(MyZoom(height, 1) / 10.0f, 0));

    // Bars and spaces are each brought into the ratio. Spaces not given start from the narrow bar,
    // and without bar widths given spaces are dropped, so that both groups come from the defaults.
    if (t.clamp) {
        if (w[0] != 0) {
            ClampRatio(w[0], w[1]);
            if (w[4] == 0) w[4] = w[0];
            if (w[4] != 0) ClampRatio(w[4], w[5]);
        } else {
            w[4] = 0;
        }
    }
    // One width over the limit discards both groups, so that given widths are not mixed with
    // default ones.
    if ((t.widthKind == 2 && (w[1] > 400 || w[5] > 400)) || (t.widthKind == 4 && (w[3] > 400 || w[7] > 400)))
        w[0] = w[4] = 0;
    const int listLength = t.widthKind == 2 ? 2 : 4;
    if (w[4] == 0 && w[0] != 0) w[4] = w[0];
    // The spaces go out first, as the style, then the bars, as the weight.
    font.Raw(w[4] != 0 ? WidthList(w + 4, listLength, 's') : DefaultWidths(t.defaultWidths, 's'));
    font.Raw(w[0] != 0 ? WidthList(w, listLength, 'b') : DefaultWidths(t.defaultWidths, 'b'));
    MarkPage();

    // Cleaning comes before the length rules, so that bytes taken out do not count as digits.
    data = CleanData(std::move(data), t);
    std::size_t zeros = 0;
    if (t.length > 0) {
        if (data.size() >= t.length) data.resize(t.length);
        else zeros = t.length - data.size();
    }
    if (t.rule == DataRule::AtCodes) {
        ReplaceAll(data, "@0D", '\r');
        ReplaceAll(data, "@86", '\x81');
    }
    // Interleaved 2 of 5 encodes digits in pairs. An odd count loses a leading zero or gains one:
    // "012" becomes "12", "123" becomes "0123". Empty data counts as even, so data[0] exists here.
    if (t.rule == DataRule::EvenLength && data.size() % 2 == 1) {
        if (data[0] == '0') data.erase(0, 1);
        else data.insert(0, 1, '0');
    }
    // "1234" becomes "01234"; data already of odd length stays.
    if (t.rule == DataRule::OddLength && data.size() % 2 == 0) data.insert(0, 1, '0');
    font.Typeface(typeface);
    // The count must cover the data as finally changed plus the zeros appended, because the
    // printer takes exactly that many bytes as text.
    pcl.TransparentDataFollows(data.size() + zeros);
    text += data;
    text.append(zeros, '0');
    // Shifting back in and popping the cursor puts the position back where it was before the
    // symbol.
    pcl.Byte('\x0f').PopCursor();
    pcl.Cursor().Direction(kNoValue).Direction(k.iPrintDirection);
    // The direction has just been written from the state block, so a turn that the font selection
    // needs comes behind it and wins.
    text += SelectCurrentFont();
    call.Put(text);
    KyoConsumeCommand(call);
}

// BARC 100 (Data Matrix) and 102 (QR Code).
void TwoDimensional(KyoCall& call, std::uint32_t start, std::int32_t type) {
    // Both types share one parser: a size, two numbers, further fields for type 102, then the data
    // in one of three forms: up to "WRED", quoted, or counted as "n;" and n raw bytes. The output
    // is put out in one piece at the end.
    KYO& k = Kyo();
    KyoArgs args{call};
    // An error skips to the command's ';' (where the ';' that begins the data
    // has been read, that was it); one that may only be the end of the data
    // at hand has the command read again whole first.
    bool pastSemicolon = false;
    auto fail = [&](bool atEnd = false) {
        if ((atEnd || call.Left() == 0) && KyoComeAgainWhole(call, start)) return;
        DebugInLogFile(type == 100 ? "BARC 100 Value Error" : "BARC 102 Value Error", 10);
        if (!pastSemicolon) KyoConsumeCommand(call);
    };
    // Expects a ',' (or, where wred is given, a ';' that selects the data up to "WRED").
    auto field = [&](bool* wred) {
        call.pos += SkipToKommaOrSemiKol(call.Rest());
        if (call.Left() == 0) return false;
        if (call.data[call.pos] == ';' && wred != nullptr) *wred = true;
        else if (call.data[call.pos] != ',') return false;
        ++call.pos;
        return true;
    };
    if (args.Next() != ',') return fail();
    // Fewer than 14 bytes from this comma on are taken as a command not yet complete, and as an
    // error if no more input comes.
    if (call.Left() < 14) return fail(true);
    ++call.pos;
    // Converted to dots of the unit D: 14.4 decipoints at 300 dots per inch are 6 before scaling.
    const float size = MyZoom(args.Length(false, 0) * static_cast<float>(k.iDotResolution) / 720.0f, 0);
    const std::int32_t module = SaturatingInt(size);
    if (!field(nullptr)) return fail();
    std::int32_t kValue = args.Int();
    if (!field(nullptr)) return fail();
    const std::int32_t lValue = args.Int();
    if (!field(nullptr)) return fail();
    const std::int32_t flag = type == 100 && lValue >= 1 && lValue <= 24 ? 1 : 0;
    // An unusable first number is replaced by the second if that lies within 1 to 30; otherwise
    // the command fails.
    if ((kValue < 1 || kValue > 30) && lValue >= 1 && lValue <= 30) kValue = lValue;
    if (kValue < 1 || kValue > 30) return fail();
    bool wred = false;
    std::int32_t m = 0, n = 0;
    if (type == 102) m = args.Int();
    if (!field(&wred)) return fail();
    if (!wred) {
        if (type == 102) n = args.Int();
        if (!field(&wred)) return fail();
    }
    if (type == 102 && !wred && (m < 0 || m > 4 || n < 0 || n > 4)) return fail();

    std::string_view data;
    bool endsAtSeparator = wred;
    pastSemicolon = wred;
    const std::string_view rest = call.Rest();
    if (wred) {
        const std::size_t at = rest.find("WRED");
        // At least one byte must follow "WRED", because the separator behind it is still to be
        // read.
        if (at == std::string_view::npos || at + 4 >= rest.size()) return fail(true);
        data = rest.substr(0, at);
        call.pos += static_cast<std::uint32_t>(at + 4);
    } else {
        args.Blanks();
        if (call.Left() > 0 && Quote(call.data[call.pos])) {
            const std::uint8_t quote = call.data[call.pos++];
            const std::string_view inside = call.Rest();
            const std::size_t close = inside.find(static_cast<char>(quote));
            if (close == std::string_view::npos) return fail(true);
            data = inside.substr(0, close);
            call.pos += static_cast<std::uint32_t>(close + 1);
            endsAtSeparator = true;
        } else {
            // Counted data may hold quotes and semicolons: "5;AB;CD" gives the five bytes "AB;CD".
            const std::int32_t count = args.Int();
            if (args.Next() != ';') return fail();
            ++call.pos;
            // From here the command's own ';' is used up. Skipping to another one after an error
            // would swallow the command that follows.
            pastSemicolon = true;
            if (count <= 0) return fail();
            // Compared as unsigned only after the test for a positive count, so a negative number
            // cannot pass as a huge one.
            if (static_cast<std::uint32_t>(count) > call.Left()) return fail(true);
            data = call.Rest().substr(0, static_cast<std::size_t>(count));
            call.pos += static_cast<std::uint32_t>(count);
        }
    }
    if (data.empty()) return fail();
    // The symbol is asked for in the secondary font, between SO and SI, as
    // the linear types are: selected as the primary font it would stay in
    // force and turn the text that follows into further symbols.
    std::string text = "\x0e";
    PclWriter pcl(text);
    if (type == 100) pcl.Font(true).Weight(module).Style(flag).Typeface(bc::kDataMatrix);
    else pcl.Font(true).Spacing(n).Weight(kValue).Style(m).Typeface(bc::kQrCode2);
    pcl.TransparentDataFollows(data.size());
    text += data;
    text += '\x0f';
    call.Put(text);
    // Quoted data and the "WRED" form end at the ',' or ';' behind them;
    // counted data end with their last byte.
    if (endsAtSeparator) {
        call.pos += SkipToKommaOrSemiKol(call.Rest());
        if (call.Left() > 0) ++call.pos;
    }
}

}  // namespace

// Puts back the PDF417 defaults, the same values the state block starts with. XBCP 0 uses it too.
void Init2DBarcodeStruct() {
    KYO& k = Kyo();
    k.iPdf417ModuleValue = 18;
    k.iPdf417ErrorChoice = 1010;
    k.iPdf417Rows = k.iPdf417Columns = -1;
    k.iPdf417AspectFirst = 1;
    k.iPdf417AspectSecond = 2;
    k.iPdf417Value7 = 3;
    k.iPdf417Switch9 = 0;
}

void KyoBarc(KyoCall& call) {
    // The position of the command name is kept, since a command cut off by the end of the input is
    // read again from there.
    const std::uint32_t start = call.pos;
    call.pos += 4;
    KyoArgs args{call};
    const std::int32_t type = args.Int();
    if (type == 100 || type == 102) return TwoDimensional(call, start, type);
    const BarcType* t = FindType(type);
    // A type with nothing behind it has no data to print and is skipped like an unknown one.
    if (t == nullptr || args.Next() == ';') {
        KyoConsumeCommand(call);
        return;
    }
    Linear(call, start, *t);
}

void KyoXbar(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t start = call.pos;
    call.pos += 4;
    // Skips the rest of the XBAR command itself; the symbol's data begins right behind it.
    KyoConsumeCommand(call);
    const std::uint32_t dataStart = call.pos;
    std::uint32_t dataEnd = 0, endWord = 0;
    // A ';' ends the data only if "ENDB" follows, in either case and with blanks or control bytes
    // between. Any other ';' belongs to the data, and the one before "ENDB" does not.
    for (std::uint32_t i = dataStart; i < call.length && endWord == 0; ++i) {
        if (call.data[i] != ';') continue;
        std::uint32_t j = i + 1;
        while (j < call.length && call.data[j] < 33) ++j;
        if (j + 4 <= call.length &&
            StartsNoCase(std::string_view(reinterpret_cast<const char*>(call.data) + j, 4), "ENDB")) {
            dataEnd = i;
            endWord = j;
        }
    }
    if (endWord == 0 && KyoComeAgainWhole(call, start)) return;
    MarkPage();
    // Without an end word, or with empty data, no symbol is written and reading goes on right
    // behind the XBAR command.
    if (endWord == 0 || dataEnd == dataStart) return;
    call.pos = endWord + 4;
    // Module size in printer dots: three times the module length in 1/600
    // inch, at the resolution of the unit D.
    const double module = std::trunc(static_cast<double>(k.iPdf417ModuleValue) * k.iDotResolution / 600.0);
    if (!(module >= 1.0 && module <= 32767.0)) {
        LogF(10, "XBAR module size %.0f out of range: no PDF417 written", module);
    } else {
        // The symbol's settings stand as the font's weight (rows, columns and
        // the switch) and style (aspect, value 7 and the module, negative).
        std::string weight;
        // Rows and columns that are not set go out as -1.
        PclWriter(weight).Number(k.iPdf417Rows > 0 ? k.iPdf417Rows : -1).Byte(',');
        PclWriter(weight).Number(k.iPdf417Columns > 0 ? k.iPdf417Columns : -1).Raw(",0,").Number(k.iPdf417Switch9);
        std::string style;
        // With the default settings and a module of 9 dots the style reads "1,2,-3,-9".
        PclWriter(style).Number(k.iPdf417AspectFirst).Byte(',').Number(k.iPdf417AspectSecond).Raw(",-");
        PclWriter(style).Number(k.iPdf417Value7).Raw(",-").Number(static_cast<int>(module));
        std::string text;
        PclWriter pcl(text);
        pcl.Byte('\x0e')
            .Font(true)
            .Spacing(k.iPdf417ErrorChoice)
            .WeightText(weight)
            .StyleText(style)
            .Typeface(bc::kPdf417);
        pcl.TransparentDataFollows(dataEnd - dataStart);
        text.append(reinterpret_cast<const char*>(call.data) + dataStart, dataEnd - dataStart);
        text += '\x0f';
        call.Put(text);
    }
    // Passes what is left of the ENDB command, whether or not a symbol was written.
    KyoConsumeCommand(call);
}

// Changes one PDF417 setting per call, chosen by a single digit; XBAR reads them later. In the
// cases that take a value, a missing one leaves the setting alone, while one out of range puts a
// default in its place.
void KyoXbcp(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    KyoArgs args{call};
    const char n = args.Next();
    if (n < '0' || n > '9') {
        KyoConsumeCommand(call);
        return;
    }
    ++call.pos;
    auto inRange = [](std::int32_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; };
    switch (n) {
        case '0':
            // Another value than 1 is logged, but the settings are reset all the same.
            if (args.Take(',') && args.Int() != 1) DebugInLogFile("XBCP 0,x Command type not supported", 50);
            Init2DBarcodeStruct();
            break;
        case '1':
            if (args.Take(',')) {
                const double length = static_cast<double>(args.Length(true, 1)) * 3.0;
                if (length > 0.0) {
                    // Rounded as "%.0f" rounds, then read back as a whole number.
                    const double value = std::nearbyint(length * 600.0 / 720.0 + 0.5);
                    k.iPdf417ModuleValue = SaturatingInt(value);
                }
            }
            break;
        case '2':
            if (args.Take(',')) {
                const std::int32_t v = args.Int();
                // Shares its field with case 3, so the later command wins. The offset of 1000
                // keeps the two apart: 8 given here is stored as 1008, level 8 as 8.
                k.iPdf417ErrorChoice = inRange(v, 0, 400) ? 1000 + v : 1010;
            }
            break;
        case '3':
            if (args.Take(',')) {
                const std::int32_t v = args.Int();
                k.iPdf417ErrorChoice = inRange(v, 0, 8) ? v : 0;
            }
            break;
        case '4':
            if (args.Take(',')) {
                const std::int32_t v = args.Int();
                k.iPdf417Rows = inRange(v, 3, 90) ? v : -1;
            }
            break;
        case '5':
            if (args.Take(',')) {
                const std::int32_t v = args.Int();
                k.iPdf417Columns = inRange(v, 3, 90) ? v : -1;
            }
            break;
        case '6':
            if (args.Take(',')) {
                const std::int32_t a = args.Int();
                if (args.Take(',')) {
                    const std::int32_t b = args.Int();
                    // The two numbers are a pair: if either is outside 1 to 10, both return to 1
                    // and 2. If the second is missing, neither changes.
                    const bool good = inRange(a, 1, 10) && inRange(b, 1, 10);
                    k.iPdf417AspectFirst = good ? a : 1;
                    k.iPdf417AspectSecond = good ? b : 2;
                }
            }
            break;
        case '7':
            if (args.Take(',')) {
                const std::int32_t v = args.Int();
                k.iPdf417Value7 = inRange(v, 1, 10) ? v : 3;
            }
            break;
        // Can only be switched on here; the reset of XBCP 0 switches it off.
        case '9': k.iPdf417Switch9 = 1; break;
        default: break;
    }
    KyoConsumeCommand(call);
}

}  // namespace qor
