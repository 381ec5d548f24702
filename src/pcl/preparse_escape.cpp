/*
 * Turns the bytes of an escape sequence into keys and values one byte at a time. Start opens a
 * sequence, then each byte goes through Feed, whose state is prefix_: first the escape mark, then
 * the group character, then a combined prefix above 127. A final letter passes to EndParameter,
 * which sets what key(), value() and valueStart() return until the next parameter ends. A
 * lower-case letter usually leaves the sequence active for another parameter, an upper-case one
 * ends it.
 */
#include "pcl/preparse_escape.h"

namespace qor {

namespace {

constexpr std::uint8_t kFormFeed = 12;

// Leading blanks, a sign, the digits; saturated to 32 bits.
std::int32_t ParseValue(const std::uint8_t* text, std::uint32_t length) {
    // Reading stops at the first byte that does not fit, so "12.7" gives 12 and an empty text 0.
    std::uint32_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t v = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // One above INT32_MAX is kept so that a minus sign can still reach INT32_MIN; further
        // digits cannot overflow 64 bits from there.
        if (v > INT32_MAX) v = static_cast<std::int64_t>(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<std::int32_t>(v);
}

}  // namespace

void PreparseEscCollector::Start(std::uint8_t c) {
    bytes_[0] = c;
    count_ = 1;
    prefix_ = kEscKeyAfterEsc;
    valueStart_ = 1;
    active_ = true;
}

PreparseEscCollector::Step PreparseEscCollector::EndParameter(std::uint8_t letter) {
    // Saved because Feed moves valueStart_ on as soon as this returns.
    endedValueStart_ = valueStart_;
    // The letter is already stored, hence the 1 less: ESC ( s 12 W has count_ 6 and valueStart_ 3,
    // which leaves the 2 digits.
    value_ = ParseValue(bytes_ + valueStart_, count_ - 1 - valueStart_);
    key_ = EscKeyWithFinal(prefix_, static_cast<char>(letter));
    lowerCase_ = IsEscLowerLetter(letter);
    if (!lowerCase_) active_ = false;
    return Step::Parameter;
}

PreparseEscCollector::Step PreparseEscCollector::Feed(std::uint8_t c) {
    if (!active_) return Step::Dropped;
    // The filter ends a sequence at a form feed and takes the form feed as a
    // page end; the scan must see it the same way.
    if (c == kFormFeed) {
        active_ = false;
        return Step::Interrupted;
    }
    bytes_[count_++] = c;
    // The byte is stored first; the array has one place more than kMaxBytes, so this stays in
    // bounds.
    if (count_ >= kMaxBytes) {
        active_ = false;
        return Step::Dropped;
    }
    if (prefix_ == kEscKeyAfterEsc) {
        if (kEscGroupChars(c)) {
            prefix_ = c;
            valueStart_ = count_;
            return Step::Collecting;
        }
        active_ = false;
        return c == 'E' || c == 'e' ? Step::Reset : Step::Ended;
    }
    if (prefix_ <= 127) {
        const std::uint8_t group = static_cast<std::uint8_t>(prefix_);
        if (kPreparseParameterLetters(c)) {
            prefix_ = EscKeyPrefix(static_cast<char>(group), static_cast<char>(c));
            valueStart_ = count_;
            return Step::Collecting;
        }
        if (group == '%') {
            if (c >= '0' && c <= '9') {
                prefix_ = EscKeyPrefix('%', 0);
                valueStart_ = count_ - 1;
                return Step::Collecting;
            }
            if (c == 'B' || c == 'b' || c == 'A' || c == 'a') {
                // ESC % B and ESC % A count as ESC % # B and ESC % # A.
                prefix_ = EscKeyPrefix('%', 0);
                // The value starts at the letter itself, so its length is 0 and the value 0.
                // Either case of the letter ends the sequence here.
                valueStart_ = count_ - 1;
                const Step step = EndParameter(c);
                active_ = false;
                return step;
            }
            active_ = false;
            return Step::Dropped;
        }
        if (group == '(' || group == ')') {
            prefix_ = EscKeyPrefix(static_cast<char>(group), 0);
            // This byte is already part of the value, as the 3 in ESC ( 3 X; an upper-case letter
            // at once ends a parameter of value 0.
            valueStart_ = count_ - 1;
            if (IsEscUpperLetter(c)) return EndParameter(c);
            return Step::Collecting;
        }
        active_ = false;
        return Step::Dropped;
    }
    if (kEscValueChars(c)) return Step::Collecting;
    if (kPreparseFinalChars(c)) {
        const Step step = EndParameter(c);
        // prefix_ is kept, so in ESC *c3d4E the 4 is read under the same prefix, from index 5.
        valueStart_ = count_;
        return step;
    }
    active_ = false;
    return Step::Dropped;
}

}  // namespace qor
