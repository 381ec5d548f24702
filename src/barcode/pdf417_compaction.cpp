// PDF417 data compaction: the data cut into numeric, text and byte segments,
// and each segment turned into codewords (text with its four sub-modes).
#include <array>
#include <cstring>
#include <string_view>

#include "barcode/pdf417.h"
#include "base/log.h"

namespace qor {

namespace {

// Data codewords here are base 900 digits or single bytes, so they stay within 0 to 899, which
// leaves the values from 900 up free to act as latches.
constexpr std::int32_t kLatchText = 900;
constexpr std::int32_t kLatchByte = 901;
constexpr std::int32_t kLatchNumeric = 902;
constexpr std::int32_t kLatchByteSix = 924;
// Marks an empty half of a text pair. Real text values run from 0 to 29, so 30 cannot be mistaken
// for one.
constexpr std::int32_t kEmptyValue = 30;
constexpr std::size_t kNumericRun = 13;  // digits in a row that make a numeric segment
constexpr std::size_t kTextRun = 5;      // text characters that make a text segment
constexpr std::size_t kNumericGroup = 44;

// Text sub-mode tables of ISO/IEC 15438 (text compaction): the characters
// of values 0 up in the mixed (0..24) and punctuation (0..28) sub-modes.
constexpr std::string_view kMixedChars = "0123456789&\r\t,:#-.$/+%*=^";
// Some characters stand in both tables: ',' is value 13 in each. Accepts() decides which sub-mode
// such a character goes to, by looking at the character after it.
constexpr std::string_view kPunctChars = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";
constexpr std::int32_t kSpaceValue = 26;
constexpr std::int32_t kShiftAlpha = 27;      // lower: alpha shift; alpha, mixed: latch lower
constexpr std::int32_t kLatchMixed = 28;      // alpha, lower: latch mixed; mixed: latch alpha
constexpr std::int32_t kPunctShiftValue = 29; // alpha, lower, mixed: punctuation shift; punctuation: latch alpha
constexpr std::int32_t kLatchPunct = 25;      // mixed: latch punctuation

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool IsUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
// Every character admitted here that is neither a letter nor a space must be in kMixedChars or
// kPunctChars. Otherwise no run kind accepts it, and Text_Mode falls back to Punct_Mode, which
// writes nothing for it.
bool IsText(std::uint8_t c) { return (c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r'; }

std::int32_t ValueIn(std::string_view table, std::uint8_t c) {
    const std::size_t at = table.find(static_cast<char>(c));
    return at == std::string_view::npos ? -1 : static_cast<std::int32_t>(at);
}
// Zero is ruled out because At() returns it past the end of the data: "no next character" must not
// count as punctuation.
std::int32_t PunctValue(std::uint8_t c) { return c == 0 ? -1 : ValueIn(kPunctChars, c); }
// The space is not part of kMixedChars: its value is 26, while the table ends at 24 and 25 is the
// latch to punctuation.
std::int32_t MixedValue(std::uint8_t c) {
    if (c == ' ') return kSpaceValue;
    return c == 0 ? -1 : ValueIn(kMixedChars, c);
}
bool InPunct(std::uint8_t c) { return PunctValue(c) >= 0; }
bool InMixed(std::uint8_t c) { return MixedValue(c) >= 0; }

// Lets the callers look one character ahead without a bounds test; past the end they get 0, which
// belongs to no character class used here.
std::uint8_t At(std::span<const std::uint8_t> data, std::size_t i) { return i < data.size() ? data[i] : 0; }

std::size_t DigitRun(std::span<const std::uint8_t> data, std::size_t from) {
    std::size_t end = from;
    while (end < data.size() && IsDigit(data[end])) ++end;
    return end - from;
}

// Text characters from `from` on, up to a byte that is not text, the end, or
// the start of a numeric run; stops counting once `enough` are found.
std::size_t TextRun(std::span<const std::uint8_t> data, std::size_t from, std::size_t enough = SIZE_MAX) {
    // The digit at `from` itself is not tested as the start of a numeric run. Mode_Switch makes
    // that test with DigitRun before each of its calls, and a new caller has to do the same.
    std::size_t end = from;
    while (end < data.size() && IsText(data[end]) && end - from < enough) {
        // A numeric run can only begin where a digit follows a non-digit.
        if (end > from && IsDigit(data[end]) && !IsDigit(data[end - 1]) && DigitRun(data, end) >= kNumericRun)
            break;
        ++end;
    }
    return end - from;
}

void LogRest(const char* name, const char* format, std::span<const std::uint8_t> data, std::size_t start,
             std::size_t limit) {
    // Returns before the copy of the data is built, so the text costs nothing when level 101 is
    // off. `start` must not lie beyond the end of the data, because the subtraction below is
    // unsigned.
    if (!LogLevelActive(101)) return;
    const std::size_t rest = data.size() - start;
    if (rest >= limit) {
        DebugInLogFile(name, 101);
        return;
    }
    std::string text(reinterpret_cast<const char*>(data.data() + start), rest);
    text = text.c_str();  // a zero byte ends the text, as in the message's %s
    LogF(101, format, text.c_str());
}

// The latch values from the sub-mode in force into another.
std::uint32_t LatchInto(Pdf417Symbol& s, Pdf417SubMode target, std::uint32_t slot) {
    using M = Pdf417SubMode;
    // The new sub-mode is recorded before its latch values are written. One of them may still be
    // waiting in i_temp1 as half a pair, which does no harm, as the order of the values is kept.
    const M from = s.subMode;
    s.subMode = target;
    if (from == target) return slot;
    switch (target) {
        case M::Alpha:
            if (from == M::Lower) {
                // Lower has no direct latch to alpha, so the way leads through mixed: the first 28
                // latches lower to mixed, the second 28 latches mixed to alpha.
                slot = Text_Calc(s, kLatchMixed, slot);
                return Text_Calc(s, kLatchMixed, slot);
            }
            return Text_Calc(s, from == M::Mixed ? kLatchMixed : kPunctShiftValue, slot);
        case M::Lower:
            // Punctuation can be left only for alpha, by 29; the 27 that follows is then read in
            // alpha and latches lower. The mixed case below goes the same way with 28.
            if (from == M::Punctuation) slot = Text_Calc(s, kPunctShiftValue, slot);
            return Text_Calc(s, kShiftAlpha, slot);
        case M::Mixed:
            if (from == M::Punctuation) slot = Text_Calc(s, kPunctShiftValue, slot);
            return Text_Calc(s, kLatchMixed, slot);
        case M::Punctuation:
            // Only mixed has a latch to punctuation, so from alpha or lower a 28 has to come
            // first.
            if (from != M::Mixed) slot = Text_Calc(s, kLatchMixed, slot);
            return Text_Calc(s, kLatchPunct, slot);
    }
    return slot;
}

// Writes one punctuation character without leaving the sub-mode in force, so s.subMode stays as it
// is. The caller must have tested InPunct(c), or a value of -1 would enter the pair. A ',' gives
// 29 and 13.
std::uint32_t ShiftedPunct(Pdf417Symbol& s, std::uint8_t c, std::uint32_t slot) {
    slot = Text_Calc(s, kPunctShiftValue, slot);
    return Text_Calc(s, PunctValue(c), slot);
}

// The kinds of run a text character may open or continue, tried in this order.
enum class RunKind { Lower, Alpha, Mixed, Punctuation };

// Looks one character ahead so that a lone odd character is shifted instead of causing two
// latches. In "Hi" the 'H' is taken as Lower because a lower-case letter follows; in "1,2" the ','
// stays in Mixed because '2' is a mixed character. The character ahead may lie beyond the text
// segment, since the callers read it from the whole data.
bool Accepts(RunKind kind, std::uint8_t c, std::uint8_t next) {
    switch (kind) {
        case RunKind::Lower:
            return IsLower(c) || c == ' ' || (IsUpper(c) && IsLower(next)) ||
                   (InPunct(c) && (IsLower(next) || next == ' '));
        case RunKind::Alpha:
            return IsUpper(c) || c == ' ' || (InPunct(c) && (IsUpper(next) || next == ' '));
        case RunKind::Mixed:
            return (InMixed(c) && !InPunct(c)) || (InPunct(c) && InMixed(next));
        case RunKind::Punctuation:
            return InPunct(c);
    }
    return false;
}

}  // namespace

// Stores one codeword and returns the slot for the next, so callers must carry the result on. Once
// the last slot is reached the same slot is returned again: further codewords overwrite it and
// nothing is written past the array.
std::uint32_t Add_Codeword(Pdf417Symbol& s, std::int32_t value, std::uint32_t slot) {
    if (LogLevelActive(101)) LogF(101, "Add_Codeword:%i", value);
    if (value > 928) {
        DebugInLogFile("PDF CodeWort > 928", 10);
        value = 928;
        s.ErrorCode = kPdf417CodewordRange;
    }
    if (slot >= kPdf417Slots) slot = kPdf417Slots - 1;
    s.codewords[slot] = value;
    // Filling the last slot already counts as too many data, so at most kPdf417Slots - 1 slots can
    // be used without an error. This is set after the range error above and replaces it, which
    // lets Mode_Switch rely on seeing it.
    if (slot + 1 == kPdf417Slots) {
        s.ErrorCode = kPdf417TooManyCodewords;
        DebugInLogFile("PDF ip_run > 929 too many data", 10);
        return slot;
    }
    return slot + 1;
}

// Collects text values in pairs. The first of a pair only waits in i_temp1 and the slot comes back
// unchanged; the second completes a codeword. A waiting value carries over from one sub-mode run
// to the next, so whoever ends a text segment must flush it, as Text_Mode does.
std::uint32_t Text_Calc(Pdf417Symbol& s, std::int32_t value, std::uint32_t slot) {
    if (s.i_temp1 == kEmptyValue) {
        s.i_temp1 = value;
        return slot;
    }
    s.i_temp2 = value;
    if (LogLevelActive(101)) LogF(101, "i_temp1:%i\ti_temp2:%i", s.i_temp1, s.i_temp2);
    // Two base 30 digits: 'H' and 'I' in alpha are 7 and 8, giving 7 * 30 + 8 = 218. The largest
    // pair, 29 and 29, gives 899 and so stays below the latches.
    s.i_temp3 = 30 * s.i_temp1 + s.i_temp2;
    s.i_temp1 = s.i_temp2 = kEmptyValue;
    return Add_Codeword(s, s.i_temp3, slot);
}

// The three branches cover all that Accepts() admits to an Alpha run, so no character of such a
// run is dropped. A character outside them would be skipped without an error.
std::uint32_t Alpha_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                         std::size_t count, std::uint32_t slot) {
    LogRest("Alpha_Mode", "Alpha_Mode, BarcodeString: %s", data, start, 226);
    slot = LatchInto(s, Pdf417SubMode::Alpha, slot);
    for (std::size_t i = start; i < start + count; ++i) {
        const std::uint8_t c = data[i];
        if (IsUpper(c)) slot = Text_Calc(s, c - 'A', slot);
        else if (c == ' ') slot = Text_Calc(s, kSpaceValue, slot);
        else if (InPunct(c)) slot = ShiftedPunct(s, c, slot);
    }
    return slot;
}

std::uint32_t Lower_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                         std::size_t count, std::uint32_t slot) {
    LogRest("Lower_Mode", "Lower_Mode, BarcodeString: %s\n", data, start, 225);
    slot = LatchInto(s, Pdf417SubMode::Lower, slot);
    for (std::size_t i = start; i < start + count; ++i) {
        const std::uint8_t c = data[i];
        if (IsLower(c)) {
            slot = Text_Calc(s, c - 'a', slot);
        } else if (c == ' ') {
            slot = Text_Calc(s, kSpaceValue, slot);
        } else if (IsUpper(c)) {
            // The alpha shift holds for the next value only; lower is in force again after it, so
            // s.subMode does not change.
            slot = Text_Calc(s, kShiftAlpha, slot);
            slot = Text_Calc(s, c - 'A', slot);
        } else if (InPunct(c)) {
            slot = ShiftedPunct(s, c, slot);
        }
    }
    return slot;
}

std::uint32_t Mixed_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                         std::size_t count, std::uint32_t slot) {
    LogRest("Mixed_Mode", "Mixed_Mode, BarcodeString: %s", data, start, 225);
    slot = LatchInto(s, Pdf417SubMode::Mixed, slot);
    for (std::size_t i = start; i < start + count; ++i) {
        const std::uint8_t c = data[i];
        // The mixed value is preferred for characters found in both tables, as it needs no shift.
        // Only those found in punctuation alone, such as '(' before a digit, cost the extra 29.
        if (InMixed(c)) slot = Text_Calc(s, MixedValue(c), slot);
        else if (InPunct(c)) slot = ShiftedPunct(s, c, slot);
    }
    return slot;
}

std::uint32_t Punct_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                         std::size_t count, std::uint32_t slot) {
    LogRest("Punct_Mode", "Punct_Mode, BarcodeString:%s", data, start, 225);
    slot = LatchInto(s, Pdf417SubMode::Punctuation, slot);
    for (std::size_t i = start; i < start + count; ++i)
        if (InPunct(data[i])) slot = Text_Calc(s, PunctValue(data[i]), slot);
    return slot;
}

// Cuts the segment into runs of one kind and lets the matching mode function write each. "Hello"
// is a single Lower run: latch 27, shift 27, then 7, 4, 11, 11, 14 and the filler 29, which pair
// up as 837, 214, 341 and 449.
std::uint32_t Text_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start, std::size_t count,
                        std::uint32_t slot) {
    // Text compaction is in force at the start of a symbol: only a later
    // segment latches into it.
    if (s.codewords[slot] != -1) slot = Add_Codeword(s, kLatchText, slot);
    // A text segment begins in alpha whatever sub-mode the previous one ended in, so the state
    // left over from it must be reset before the first LatchInto.
    s.subMode = Pdf417SubMode::Alpha;
    const std::size_t end = start + count;
    std::size_t i = start;
    while (i < end) {
        RunKind kind = RunKind::Punctuation;
        // The order settles characters that several kinds accept. A space opens a Lower run, for
        // example, although Alpha and Mixed would take it too.
        for (RunKind k : {RunKind::Lower, RunKind::Alpha, RunKind::Mixed, RunKind::Punctuation}) {
            if (Accepts(k, data[i], At(data, i + 1))) {
                kind = k;
                break;
            }
        }
        // The run goes on for as long as its own kind accepts the characters, even where an
        // earlier kind in the order would also fit, which saves latches.
        std::size_t j = i + 1;
        while (j < end && Accepts(kind, data[j], At(data, j + 1))) ++j;
        switch (kind) {
            case RunKind::Lower: slot = Lower_Mode(s, data, i, j - i, slot); break;
            case RunKind::Alpha: slot = Alpha_Mode(s, data, i, j - i, slot); break;
            case RunKind::Mixed: slot = Mixed_Mode(s, data, i, j - i, slot); break;
            case RunKind::Punctuation: slot = Punct_Mode(s, data, i, j - i, slot); break;
        }
        i = j;
    }
    // An odd number of values leaves half a pair, filled with 29. At the end of the segment that
    // is a shift with nothing after it or, in punctuation, a latch to alpha, so it adds no
    // character.
    if (s.i_temp1 != kEmptyValue) slot = Text_Calc(s, kPunctShiftValue, slot);
    s.i_temp1 = s.i_temp2 = kEmptyValue;
    return slot;
}

// Expects digits only, as each byte has '0' subtracted untested. Groups are converted
// independently of each other, and a count of zero writes nothing.
std::uint32_t Numeric_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start,
                           std::size_t count, std::uint32_t slot) {
    if (LogLevelActive(101)) {
        if (data.size() - start >= 220) {
            DebugInLogFile("Numeric_Mode", 101);
        } else {
            std::string rest(reinterpret_cast<const char*>(data.data() + start), data.size() - start);
            LogF(101, "Numeric_Mode: %s\tLaenge: %i", rest.c_str(), static_cast<int>(count));
        }
    }
    for (std::size_t group = start; group < start + count; group += kNumericGroup) {
        const std::size_t len = std::min(kNumericGroup, start + count - group);
        // "1" and the digits, turned into base 900 by long division.
        std::array<std::uint8_t, kNumericGroup + 1> digits{};
        // The leading 1 preserves leading zeros: "000" becomes 1000, written as 1 and 100, where a
        // bare 0 would lose the length.
        digits[0] = 1;
        for (std::size_t k = 0; k < len; ++k) digits[k + 1] = static_cast<std::uint8_t>(data[group + k] - '0');
        std::size_t used = len + 1;
        std::array<std::int32_t, 16> out{};
        std::size_t produced = 0;
        std::size_t lead = 0;
        // Each pass divides the whole number by 900 and yields one base 900 digit, lowest first.
        // `lead` skips the zeros growing at the front, and the loop ends when the quotient is
        // zero. A full group of 45 digits makes 15 codewords, which fit in `out`.
        while (lead < used) {
            std::uint32_t remainder = 0;
            for (std::size_t k = lead; k < used; ++k) {
                const std::uint32_t value = remainder * 10 + digits[k];
                // The remainder is at most 899, so the value is at most 8999 and the quotient is a
                // single decimal digit again.
                digits[k] = static_cast<std::uint8_t>(value / 900);
                remainder = value % 900;
            }
            out[produced++] = static_cast<std::int32_t>(remainder);
            while (lead < used && digits[lead] == 0) ++lead;
        }
        // Each group gets a latch of its own. The digits after it are taken from the back of
        // `out`, because the highest was produced last.
        slot = Add_Codeword(s, kLatchNumeric, slot);
        while (produced > 0) slot = Add_Codeword(s, out[--produced], slot);
    }
    return slot;
}

std::uint32_t Byte_Mode(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::size_t start, std::size_t count,
                        std::uint32_t slot) {
    // The latch tells a reader how the bytes are grouped: 924 for whole groups of six only, 901
    // when one to five single bytes follow. Eight bytes give 901, five codewords and two single
    // ones.
    slot = Add_Codeword(s, count % 6 == 0 ? kLatchByteSix : kLatchByte, slot);
    std::size_t i = start;
    for (; i + 6 <= start + count; i += 6) {
        if (LogLevelActive(101))
            LogF(101, "Source(%i, %i, %i, %i, %i, %i)", data[i], data[i + 1], data[i + 2], data[i + 3], data[i + 4],
                 data[i + 5]);
        // Six bytes form a 48-bit number, which fits in five base 900 digits because 900^5 is
        // greater than 2^48. The bytes 0, 0, 0, 0, 4, 0 make 1024, written as 0, 0, 0, 1, 124.
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < 6; ++k) value = value << 8 | data[i + k];
        std::int32_t out[5];
        for (int k = 4; k >= 0; --k) {
            out[k] = static_cast<std::int32_t>(value % 900);
            value /= 900;
        }
        for (std::int32_t cw : out) slot = Add_Codeword(s, cw, slot);
    }
    for (; i < start + count; ++i) slot = Add_Codeword(s, data[i], slot);
    return slot;
}

// Cuts the data greedily from the front: numeric is tried first, then text, and bytes take the
// rest. "HELLO" followed by 13 digits gives a text and a numeric segment, while "ABCD" alone is
// too short for text and goes out as bytes.
std::uint32_t Mode_Switch(Pdf417Symbol& s, std::span<const std::uint8_t> data, std::uint32_t slot) {
    std::size_t pos = 0;
    // Only a full symbol ends the loop early; a codeword range error lets it run on. The test
    // comes between segments, so a segment already begun is finished, with its surplus landing in
    // the last slot.
    while (pos < data.size() && s.ErrorCode != kPdf417TooManyCodewords) {
        const std::size_t digits = DigitRun(data, pos);
        if (digits >= kNumericRun) {
            slot = Numeric_Mode(s, data, pos, digits, slot);
            pos += digits;
            continue;
        }
        const std::size_t text = TextRun(data, pos);
        if (text >= kTextRun) {
            slot = Text_Mode(s, data, pos, text, slot);
            pos += text;
            continue;  // a numeric run that stopped the text is taken next
        }
        // Bytes up to the first place where a numeric or a text segment can begin.
        std::size_t q = pos + 1;
        // The search starts one past `pos`, where neither segment could begin, so a byte segment
        // holds at least one byte and the loop advances. The limit of kTextRun spares counting a
        // long text to its end just to know that it is long enough.
        for (; q < data.size(); ++q) {
            if (DigitRun(data, q) >= kNumericRun) break;
            if (TextRun(data, q, kTextRun) >= kTextRun) break;
        }
        slot = Byte_Mode(s, data, pos, q - pos, slot);
        pos = q;
    }
    return slot;
}

}  // namespace qor
