// The escape-sequence collector of the pre-parse scan and of the soft-font
// remapping: it forms the escape key as the filter's dispatch does (the
// rules are those of io/pcl_lexer.h), with the parameter letters and finals
// of the pre-parse scan, and reports each parameter that a letter ends.
#pragma once

#include <cstdint>

#include "io/pcl_lexer.h"

namespace qor {

// The keys both walks look for.
namespace preparse_keys {
constexpr std::uint32_t kCharacterCode = EscapeKey('*', 'c', 'E');
constexpr std::uint32_t kDownloadFontId = EscapeKey('*', 'c', 'D');
constexpr std::uint32_t kFontControl = EscapeKey('*', 'c', 'F');
constexpr std::uint32_t kFontHeader = EscapeKey(')', 's', 'W');
constexpr std::uint32_t kCharacter = EscapeKey('(', 's', 'W');
constexpr std::uint32_t kPrimaryFontId = EscapeKey('(', 0, 'X');
constexpr std::uint32_t kSecondaryFontId = EscapeKey(')', 0, 'X');
constexpr std::uint32_t kPrimaryTypeface = EscapeKey('(', 's', 'T');
constexpr std::uint32_t kSecondaryTypeface = EscapeKey(')', 's', 'T');
constexpr std::uint32_t kUelKey = EscapeKey('%', '-', 'X');
constexpr std::uint32_t kHpglOn = EscapeKey('%', 0, 'B');
constexpr std::uint32_t kHpglOnMinus = EscapeKey('%', '-', 'B');
constexpr std::uint32_t kHpglOff = EscapeKey('%', 0, 'A');
constexpr std::uint32_t kHpglOffMinus = EscapeKey('%', '-', 'A');
constexpr std::uint32_t kTextMethod = EscapeKey('&', 't', 'P');
}  // namespace preparse_keys

// A sequence whose value counts data bytes that follow it; keys are compared
// as numbers, so a sequence of the other group with the same key counts too.
constexpr bool PreparseCarriesData(std::uint32_t key) { return kPclDataSequences.HoldsKey(key); }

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
