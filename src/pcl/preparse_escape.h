// The escape-sequence collector of the pre-parse scan and of the soft-font
// remapping: it forms the escape key as the filter's dispatch does, with the
// group characters "%()*&", the parameter letters "-*abcdfgiklnorsptuv" and
// the value characters " ,.0123456789+-", and reports each parameter that a
// letter ends.
#pragma once

#include <cstdint>

namespace qor {

// The 16-bit key of a sequence: prefix key x 127 + the letter upper-cased.
constexpr std::uint32_t PreparseEscKey(char group, char parameter, char final) {
    const std::uint32_t prefix = parameter == 0 ? static_cast<std::uint8_t>(group) * 127u
                                                : static_cast<std::uint8_t>(group) * 127u + static_cast<std::uint8_t>(parameter);
    const auto f = static_cast<std::uint8_t>(final);
    return (prefix * 127u + (f >= 'a' && f <= 'z' ? f - 32u : f)) % 65536u;
}

// The keys both walks look for.
namespace preparse_keys {
constexpr std::uint32_t kCharacterCode = PreparseEscKey('*', 'c', 'E');
constexpr std::uint32_t kDownloadFontId = PreparseEscKey('*', 'c', 'D');
constexpr std::uint32_t kFontControl = PreparseEscKey('*', 'c', 'F');
constexpr std::uint32_t kFontHeader = PreparseEscKey(')', 's', 'W');
constexpr std::uint32_t kCharacter = PreparseEscKey('(', 's', 'W');
constexpr std::uint32_t kPrimaryFontId = PreparseEscKey('(', 0, 'X');
constexpr std::uint32_t kSecondaryFontId = PreparseEscKey(')', 0, 'X');
constexpr std::uint32_t kPrimaryTypeface = PreparseEscKey('(', 's', 'T');
constexpr std::uint32_t kSecondaryTypeface = PreparseEscKey(')', 's', 'T');
constexpr std::uint32_t kUel = PreparseEscKey('%', '-', 'X');
constexpr std::uint32_t kHpglOn = PreparseEscKey('%', 0, 'B');
constexpr std::uint32_t kHpglOnMinus = PreparseEscKey('%', '-', 'B');
constexpr std::uint32_t kHpglOff = PreparseEscKey('%', 0, 'A');
constexpr std::uint32_t kHpglOffMinus = PreparseEscKey('%', '-', 'A');
constexpr std::uint32_t kTextMethod = PreparseEscKey('&', 't', 'P');
}  // namespace preparse_keys

// The sequences whose value counts data bytes that follow them (the font
// header and character downloads apart).
constexpr bool PreparseCarriesData(std::uint32_t key) {
    switch (key) {
        case PreparseEscKey('*', 'b', 'V'):
        case PreparseEscKey('*', 'b', 'W'):
        case PreparseEscKey('*', 'c', 'W'):
        case PreparseEscKey('*', 'g', 'W'):
        case PreparseEscKey('*', 'i', 'W'):
        case PreparseEscKey('*', 'l', 'W'):
        case PreparseEscKey('*', 'o', 'W'):
        case PreparseEscKey('*', 'v', 'W'):
        case PreparseEscKey('&', 'a', 'W'):
        case PreparseEscKey('&', 'b', 'W'):
        case PreparseEscKey('&', 'n', 'W'):
        case PreparseEscKey('(', 'f', 'W'):
            return true;
        default:
            return false;
    }
}

// Bytes that follow the first byte of a character under a text parsing
// method above 20: UTF-8 (83) takes the length its lead byte gives, as the
// text path reads it; other methods read pairs.
constexpr std::uint32_t PreparseTrailingBytes(std::uint8_t lead, std::int32_t method) {
    if (method == 83) {
        if (lead >= 0xF0 && lead <= 0xF7) return 3;
        if (lead >= 0xE0 && lead <= 0xEF) return 2;
    }
    return 1;
}

// A character code as it is shown in the log.
constexpr char PreparseShown(std::uint32_t c) { return c >= 32 && c < 127 ? static_cast<char>(c) : '.'; }

class PreparseEscCollector {
public:
    enum class Step {
        Collecting,   // the byte belongs to the sequence, which goes on
        Parameter,    // a letter ended a parameter: key(), value(), lowerCase()
        Reset,        // ESC E or ESC e: the sequence ended
        Ended,        // ESC and a byte that starts no sequence: the sequence ended
        Dropped,      // a byte no sequence can hold (or 255 bytes): the sequence ended with it
        Interrupted,  // a form feed: the sequence ended before it, the byte is text
    };

    static constexpr std::uint32_t kMaxBytes = 255;

    bool active() const { return active_; }
    // ESC or the free escape character.
    void Start(std::uint8_t c);
    // The next byte of the active sequence.
    Step Feed(std::uint8_t c);
    // Ends the sequence (a parameter that set a data count ends it).
    void End() { active_ = false; }

    // After a Parameter step.
    std::uint32_t key() const { return key_; }
    std::int32_t value() const { return value_; }
    bool lowerCase() const { return lowerCase_; }
    // The bytes of the sequence so far (from its ESC), and where the value of
    // the parameter just ended stands among them (its letter is the last byte).
    const std::uint8_t* bytes() const { return bytes_; }
    std::uint32_t count() const { return count_; }
    std::uint32_t valueStart() const { return endedValueStart_; }

private:
    Step EndParameter(std::uint8_t letter);

    std::uint8_t bytes_[kMaxBytes + 1] = {};
    std::uint32_t count_ = 0;
    std::uint32_t prefix_ = 0;       // 27 after ESC, the group, then group x 127 (+ letter)
    std::uint32_t valueStart_ = 0;       // value of the parameter being collected
    std::uint32_t endedValueStart_ = 0;  // value of the parameter last ended
    std::uint32_t key_ = 0;
    std::int32_t value_ = 0;
    bool lowerCase_ = false;
    bool active_ = false;
};

}  // namespace qor
