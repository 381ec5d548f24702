// The set-up head of a job: its UEL and PJL header and the PCL (or HP-GL/2)
// commands that set up the page, up to the first page content. The first-page
// insertion, the pre-parse scan, booklet and reverse printing and the command
// language place their additions behind it.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "base/log.h"
#include "base/pcl_bytes.h"
#include "io/pcl_lexer.h"
#include "io/pjl_job_header.h"
#include "io/pjl_text.h"

namespace qor {

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kFormFeed = 12;

// HP-GL/2 mnemonics that belong to the set-up.
bool SetupMnemonic(std::uint32_t key) {
    static constexpr char kSetup[][3] = {"AC", "AD", "CF", "CO", "CR", "DI", "DT", "EC", "FI", "FN", "FT",
                                         "IN", "IP", "IW", "LA", "LO", "LT", "MC", "NP", "PC", "PP", "PS",
                                         "PU", "PW", "QL", "RF", "RO", "SA", "SC", "SD", "SI", "SL", "SM",
                                         "SP", "SR", "SS", "SV", "TD", "TR", "UL", "WU"};
    for (const auto& m : kSetup)
        if (Gl2MnemonicKey(m[0], m[1]) == key) return true;
    return false;
}

// What a parameter letter of the head does, by its escape key. The data of a
// sequence that carries data (io/pcl_lexer.h) pass unexamined wherever the
// scan goes on behind it.
enum class Outcome { GoOn, Extend, End, EndIfNonZero, Gl2On, Macro, FreeEscape, AlphanumericId };

struct HeadRule {
    EscSequence sequence;  // one reading; the other reading of its key acts alike
    Outcome outcome;
};

// Every key not named here lets the scan go on (behind the data of a
// sequence that carries data).
constexpr HeadRule kHeadRules[] = {
        // The page set-up: the head extends through it.
        {{'(', 's', 'C'}, Outcome::Extend},
        {{'&', 'l', 'A'}, Outcome::Extend},  // [* t # E]
        {{'&', 'l', 'G'}, Outcome::Extend},  // [* t # K]
        {{'&', 'l', 'H'}, Outcome::Extend},  // [* t # L]
        {{'&', 'l', 'L'}, Outcome::Extend},  // [* t # P]
        {{'&', 'l', 'M'}, Outcome::Extend},  // [* t # Q]
        {{'&', 'l', 'O'}, Outcome::Extend},  // [* t # S]
        {{'&', 'l', 'S'}, Outcome::Extend},  // [* t # W]
        // Page content, or the next job (in a macro definition the scan goes on).
        {{'%', '-', 'X'}, Outcome::End},
        {{'*', 'b', 'L'}, Outcome::End},
        {{'*', 'b', 'S'}, Outcome::End},
        {{'*', 'b', 'V'}, Outcome::End},
        {{'*', 'b', 'Y'}, Outcome::End},
        {{'*', 'c', 'P'}, Outcome::End},
        {{'*', 's', 'H'}, Outcome::End},  // [& k # D]
        {{'*', 's', 'M'}, Outcome::End},  // [& k # I]
        {{'*', 's', 'T'}, Outcome::End},  // [& k # P]
        {{'*', 's', 'U'}, Outcome::End},  // [& k # Q]
        {{'*', 's', 'X'}, Outcome::End},  // [& k # T]
        {{'*', 'b', 'W'}, Outcome::End},
        {{'&', 'p', 'X'}, Outcome::End},
        // Positions: page content unless they go to 0.
        {{'&', 'a', 'C'}, Outcome::EndIfNonZero},  // [* i # G]
        {{'&', 'a', 'H'}, Outcome::EndIfNonZero},  // [* i # L]
        {{'&', 'a', 'N'}, Outcome::EndIfNonZero},  // [* i # R]
        {{'&', 'a', 'R'}, Outcome::EndIfNonZero},  // [* i # V]
        {{'&', 'a', 'V'}, Outcome::EndIfNonZero},  // [* i # Z]
        {{'*', 'p', 'X'}, Outcome::EndIfNonZero},
        {{'*', 'p', 'Y'}, Outcome::EndIfNonZero},
        {{'%', 0, 'B'}, Outcome::Gl2On},
        {{'%', '-', 'B'}, Outcome::Gl2On},
        {{'&', 'f', 'X'}, Outcome::Macro},
        {{'*', '*', 'J'}, Outcome::FreeEscape},
        {{'&', 'n', 'W'}, Outcome::AlphanumericId},
};

constexpr bool HeadRuleKeysUnique() {
    for (std::size_t i = 0; i < std::size(kHeadRules); ++i)
        for (std::size_t j = i + 1; j < std::size(kHeadRules); ++j)
            if (kHeadRules[i].sequence.key() == kHeadRules[j].sequence.key()) return false;
    return true;
}
static_assert(HeadRuleKeysUnique(), "two rules of the head scan name the same key");

// A sequence that carries data either lets the scan go on behind its data,
// ends it, or is the alphanumeric id, which counts its data itself.
constexpr bool DataKeysGoOnOrEnd() {
    for (const HeadRule& r : kHeadRules)
        if (kPclDataSequences.HoldsKey(r.sequence.key()) && r.outcome != Outcome::End &&
            r.outcome != Outcome::AlphanumericId)
            return false;
    return true;
}
static_assert(DataKeysGoOnOrEnd(), "a rule of the head scan would read the data of a sequence");

Outcome OutcomeOf(std::uint32_t key) {
    for (const HeadRule& r : kHeadRules)
        if (r.sequence.key() == key) return r.outcome;
    return Outcome::GoOn;
}

class HeadScan {
public:
    HeadScan(const std::uint8_t* data, std::uint32_t length, std::uint8_t freeEscape, std::uint8_t freeEscapeOn)
        : data_(data), length_(length), freeEscape_(freeEscape), freeEscapeOn_(freeEscapeOn) {}

    std::uint32_t Run();

private:
    // false: the scan ends with the head found so far.
    bool Hpgl2Comment(std::uint8_t c);
    bool Hpgl2(std::uint8_t c);
    bool Sequence(std::uint32_t i, std::uint8_t c);
    bool ParameterLetter(std::uint32_t i, std::uint8_t c);
    void StartSequence() {
        inSequence_ = true;
        collected_ = 1;
        groupKey_ = kEscKeyAfterEsc;
    }

    const std::uint8_t* data_;
    std::uint32_t length_;
    std::uint8_t freeEscape_;
    std::uint8_t freeEscapeOn_;

    std::uint32_t head_ = 0;
    bool inSequence_ = false;
    std::uint32_t collected_ = 0;  // bytes of the sequence so far (a sequence holds at most 255)
    std::uint32_t groupKey_ = 0;
    std::int64_t value_ = 0;       // the value being read (0 when empty; stops growing far beyond any data)
    bool negative_ = false;
    bool fraction_ = false;
    std::uint64_t skip_ = 0;       // bytes to pass unexamined
    bool macro_ = false;
    int gl2_ = 0;                  // 0 PCL, 1 entered, 2 mnemonics, 3 CO comment, 4 its quoted text
    std::uint8_t first_ = 0;       // first character of the mnemonic pair (0: none)
};

std::uint32_t HeadScan::Run() {
    std::uint32_t s = 0;
    if (length_ > 8 && BytesAt(data_, length_, 1, kUel.substr(1))) {
        s = 9;
        while (BytesAt(data_, length_, s, "@PJL")) {
            std::uint32_t e = s + 4;
            while (e < length_ && data_[e] != kLf && data_[e] != kEsc) ++e;
            if (e >= length_) break;  // the data end inside the line
            if (data_[e] == kEsc) {
                s = e;
                break;
            }
            s = e + 1;
        }
        while (s < length_ && data_[s] == kCr) ++s;
    }
    head_ = s;
    if (length_ <= 10 || s >= length_ - 10) return s;

    for (std::uint32_t i = s; i < length_ - 10; ++i) {
        const std::uint8_t c = data_[i];
        bool goOn = true;
        if (gl2_ == 3 || gl2_ == 4) {
            goOn = Hpgl2Comment(c);
        } else if (gl2_ == 1 || gl2_ == 2) {
            goOn = Hpgl2(c);
        } else if (skip_ > 0) {
            // data of a sequence
        } else if (c == kEsc || (freeEscapeOn_ == 1 && c == freeEscape_)) {
            StartSequence();
        } else if (c == kFormFeed) {
            // The head ends just before the form feed, so that a reset in
            // front of it is still part of it.
            if (!macro_) return i >= 2 && i > head_ ? i : head_;
        } else if (c == 14 || c == 15 || c == kLf || c == kCr) {
            inSequence_ = false;
        } else if (inSequence_) {
            goOn = Sequence(i, c);
        } else if (c != 0 && !macro_) {
            return head_;  // page content
        }
        if (!goOn) return head_;
        if (skip_ > 0) {
            --skip_;
            if (skip_ > length_) return head_;  // the rest of the data is data of a sequence
        }
    }
    return head_;
}

bool HeadScan::Hpgl2Comment(std::uint8_t c) {
    if (c == '"') gl2_ = gl2_ == 3 ? 4 : 2;
    else if (gl2_ == 3 && (c == kEsc || c == ';')) gl2_ = 2;
    return true;
}

bool HeadScan::Hpgl2(std::uint8_t c) {
    if (gl2_ == 1) {
        gl2_ = 2;
        first_ = 0;
    }
    if (c == kLf) return true;
    if (first_ == 0) {
        if ((c >= 'A' && c <= 'Z') || c == kEsc) first_ = c;
        return true;
    }
    const std::uint8_t first = first_;
    first_ = 0;
    const std::uint32_t key = Gl2MnemonicKey(static_cast<char>(first), static_cast<char>(c));
    if (first == kEsc) {
        if (c == '%') {
            gl2_ = 0;
            StartSequence();
            collected_ = 2;
            groupKey_ = '%';
        } else if (c == 'E' || c == 'e') {
            gl2_ = 0;
            StartSequence();
        }
        return true;
    }
    if (SetupMnemonic(key)) {
        if (key == Gl2MnemonicKey('C', 'O')) gl2_ = 3;
        return true;
    }
    return macro_;
}

bool HeadScan::Sequence(std::uint32_t i, std::uint8_t c) {
    if (++collected_ >= 255) {
        inSequence_ = false;
        return true;
    }
    if (groupKey_ == kEscKeyAfterEsc) {
        if (kEscGroupChars(c)) {
            groupKey_ = c;
        } else {
            if (c == 'E') head_ = i + 1;
            inSequence_ = false;
        }
        return true;
    }
    if (groupKey_ < 128) {
        value_ = 0;
        negative_ = fraction_ = false;
        if (kEscParameterLetters(c)) {
            groupKey_ = EscKeyPrefix(static_cast<char>(groupKey_), static_cast<char>(c));
        } else if (groupKey_ == '(' || groupKey_ == ')') {
            // A symbol set: an upper-case letter ends it at once, anything
            // else belongs to its value.
            groupKey_ = EscKeyPrefix(static_cast<char>(groupKey_), 0);
            if (IsEscUpperLetter(c) || kEscValueChars(c)) return ParameterLetter(i, c);
        } else if (groupKey_ == '%' && c >= '0' && c <= '9') {
            groupKey_ = EscKeyPrefix('%', 0);
            value_ = c - '0';
        } else {
            if (groupKey_ == '%' && (c == 'b' || c == 'B')) gl2_ = 1;
            inSequence_ = false;
        }
        return true;
    }
    return ParameterLetter(i, c);
}

bool HeadScan::ParameterLetter(std::uint32_t i, std::uint8_t c) {
    if (kEscValueChars(c)) {
        if (c == '-') negative_ = true;
        else if (c == '.') fraction_ = true;
        else if (c >= '0' && c <= '9' && !fraction_ && value_ < (std::int64_t{1} << 40)) value_ = value_ * 10 + (c - '0');
        return true;
    }
    if (!kEscFinalChars(c)) {
        inSequence_ = false;
        return true;
    }
    const std::uint32_t key = EscKeyWithFinal(groupKey_, static_cast<char>(c));
    const std::int64_t value = negative_ ? -value_ : value_;
    value_ = 0;
    negative_ = fraction_ = false;
    if (c <= 96) inSequence_ = false;

    // A negative count lets the rest of the data pass unexamined.
    auto skipData = [&]() {
        if (value < 0) return false;
        skip_ = static_cast<std::uint64_t>(value) + 1;
        return true;
    };
    const bool data = kPclDataSequences.HoldsKey(key);
    switch (OutcomeOf(key)) {
        case Outcome::GoOn:
            return !data || skipData();
        case Outcome::Extend:
            if (!macro_) head_ = i + 1;
            return true;
        case Outcome::End:
            if (!macro_) return false;
            return !data || skipData();
        case Outcome::EndIfNonZero:
            return value == 0 || macro_;
        case Outcome::Gl2On:
            gl2_ = 1;
            inSequence_ = false;
            return true;
        case Outcome::Macro:
            if (value == 0) macro_ = true;
            else if (value == 1) macro_ = false;
            return true;
        case Outcome::FreeEscape:
            if (freeEscapeOn_ == 1 && value >= 1 && value <= 255) freeEscape_ = static_cast<std::uint8_t>(value);
            return true;
        case Outcome::AlphanumericId: {
            if (!skipData()) return false;
            const std::uint32_t dataStart = i + 1;
            if (!macro_ && dataStart < length_ &&
                (data_[dataStart] == 'd' || data_[dataStart] == 'x' || data_[dataStart] == 'y')) {
                // The head takes in the data, never beyond the end of the data.
                const std::uint64_t end = dataStart + static_cast<std::uint64_t>(value);
                head_ = end < length_ ? static_cast<std::uint32_t>(end) : length_;
            }
            return true;
        }
    }
    return true;
}

}  // namespace

std::uint32_t SequenceOpenAtHeadEnd(const std::uint8_t* data, std::uint32_t head) {
    constexpr std::uint32_t kLongestSequence = 255;
    auto lower = [](std::uint8_t c) { return IsEscLowerLetter(c); };
    // A group whose sequences go on after a lower-case parameter letter.
    auto group = [](std::uint8_t c) { return c != '%' && kEscGroupChars(c); };
    if (data == nullptr || head < 4 || !lower(data[head - 1])) return head;
    // Back over the values and parameter letters in front of the letter (the
    // bytes from i on) to the sequence's ESC, group and parameter character.
    for (std::uint32_t i = head - 1; i >= 3 && head - i < kLongestSequence; --i) {
        if (data[i - 3] == kEsc && group(data[i - 2]) && lower(data[i - 1])) return i - 3;
        if (!lower(data[i - 1]) && !kEscValueChars(data[i - 1])) return head;
    }
    return head;
}

std::uint32_t GetDataStreamInitialisation(const std::uint8_t* data, std::uint32_t length, std::uint8_t freeEscape,
                                          std::uint8_t freeEscapeOn) {
    DebugInLogFile("GetDataStreamInitialisation()", 101);
    if (data == nullptr) return 0;
    return HeadScan(data, length, freeEscape, freeEscapeOn).Run();
}

}  // namespace qor
