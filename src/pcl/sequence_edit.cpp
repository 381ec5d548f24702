#include "pcl/sequence_edit.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "base/data_buffer.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

constexpr std::uint32_t kMaxSequence = sizeof(PclParseFields::EscSEQ) - 1;

std::uint32_t Count() {
    const std::uint32_t n = PclParse().EscSEQCount;
    return n < kMaxSequence ? n : kMaxSequence;
}

char* Seq() { return reinterpret_cast<char*>(PclParse().EscSEQ); }

void Store(std::string_view text) {
    std::memcpy(Seq(), text.data(), text.size());
    Seq()[text.size()] = '\0';
    PclParse().EscSEQCount = static_cast<std::uint32_t>(text.size());
}

}  // namespace

std::string_view CollectedSequence() { return std::string_view(Seq(), Count()); }

std::uint32_t LastValueStart(const ByteClass& valueChars) {
    const std::string_view seq = CollectedSequence();
    if (seq.size() < 2) return static_cast<std::uint32_t>(seq.size());
    std::uint32_t start = static_cast<std::uint32_t>(seq.size()) - 1;  // the letter
    while (start > 1 && valueChars(seq[start - 1])) --start;
    return start;
}

std::string_view LastValueText(const ByteClass& valueChars) {
    const std::string_view seq = CollectedSequence();
    if (seq.size() < 2) return {};
    const std::uint32_t start = LastValueStart(valueChars);
    return seq.substr(start, seq.size() - 1 - start);
}

double ReadSequenceNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Digits and one point, as far as they go (a blank or a second sign ends
    // the number, as it ends atof).
    std::size_t end = i;
    bool point = false;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || (text[end] == '.' && !point))) {
        if (text[end] == '.') point = true;
        ++end;
    }
    double value = 0.0;
    if (end > i && !(end == i + 1 && text[i] == '.') && !ExactWholeNumber(text.substr(i, end - i), value)) {
        std::from_chars(text.data() + i, text.data() + end, value, std::chars_format::fixed);
    }
    if (!std::isfinite(value)) value = 0.0;
    return negative ? -value : value;
}

namespace {

// The common value, digits alone behind the letter, read on the way back to
// the letter: at most `most` digits, and none when another digit, a sign or a
// point stands in front of them (such a value goes the whole way).
std::optional<std::uint64_t> DigitsAloneBeforeLetter(std::string_view seq, std::size_t most) {
    std::size_t i = seq.size() > 0 ? seq.size() - 1 : 0;  // the letter
    std::uint64_t value = 0;
    std::uint64_t scale = 1;
    std::size_t digits = 0;
    while (i > 1 && seq[i - 1] >= '0' && seq[i - 1] <= '9' && digits < most) {
        value += static_cast<std::uint64_t>(seq[i - 1] - '0') * scale;
        scale *= 10;
        --i;
        ++digits;
    }
    if (digits == 0 || (i > 1 && kEscSignedNumberChars(seq[i - 1]))) return std::nullopt;
    return value;
}

}  // namespace

double LastValueDouble() {
    const std::string_view seq = CollectedSequence();
    if (const auto value = DigitsAloneBeforeLetter(seq, 15)) return static_cast<double>(*value);
    return ReadSequenceNumber(LastValueText());
}

std::int32_t LastValueLong() {
    // Nine digits at most need neither the reading as a double nor a clamp:
    // every font parameter is read so.
    if (const auto value = DigitsAloneBeforeLetter(CollectedSequence(), 9)) return static_cast<std::int32_t>(*value);
    const double v = std::trunc(LastValueDouble());
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

bool ReplaceLastValue(std::uint32_t start, std::string_view value) {
    const std::string_view seq = CollectedSequence();
    if (seq.empty()) return false;
    return ReplaceLastParameter(start, value, seq.back());
}

std::string FormatTwoDecimals(double value) {
    if (!std::isfinite(value)) return {};
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) return {};
    return std::string(buf, r.ptr);
}

bool ReplaceLastParameter(std::uint32_t start, std::string_view value, char letter) {
    const std::string_view seq = CollectedSequence();
    if (seq.size() < 2 || start >= seq.size()) return false;
    if (start + value.size() + 1 <= kMaxSequence) {
        std::string text(seq.substr(0, start));
        text += value;
        text += letter;
        Store(text);
        return true;
    }
    // Three bytes (ESC, group, parameter letter) begin the continuation.
    constexpr std::uint32_t kPrefix = 3;
    if (start < kPrefix || kPrefix + value.size() + 1 > kMaxSequence) {
        LogF(10, "Sequence too long for its rewrite, left unchanged: %.40s", std::string(seq).c_str() + 1);
        return false;
    }
    std::string prefix(seq.substr(0, kPrefix));
    prefix[0] = static_cast<char>(kEsc);
    if (start > kPrefix) {
        // The earlier parameters end their own sequence: their last letter is
        // made upper case.
        std::string first(seq.substr(0, start));
        first[0] = static_cast<char>(kEsc);
        char& last = first.back();
        if (last >= 'a' && last <= 'z') last = static_cast<char>(last - 32);
        WriteSequenceBytes(first);
    }
    std::string text = prefix;
    text += value;
    text += letter;
    Store(text);
    return true;
}

bool SetCollectedSequence(std::string_view text) {
    if (text.size() > kMaxSequence) return false;
    Store(text);
    return true;
}

void WriteSequenceBytes(std::string_view bytes) {
    if (bytes.empty() || PclCommands().PRINTONLYASCII != 0) return;
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
}

void ClearCollection() {
    PclParseFields& p = PclParse();
    p.EscSEQCount = 0;
    p.EscSEQ[0] = 0;
    p.EscActive = 0;
    p.EscConfirmed = 0;
    p.EscFreeEscape = 0;
}

bool CurrentBufferKindIs(std::uint8_t kind) {
    const DataBuffer* head = AnalyseChain();
    return head != nullptr && head->Kind == kind;
}

bool CurrentByteIsMarked() { return CurrentBufferKindIs(1); }

}  // namespace qor
