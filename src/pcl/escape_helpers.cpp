/*
 * Reads, rewrites and removes parameter values in escape sequence text, and holds the reset of
 * page state between jobs. The value readers work on a text passed in. The editing functions work
 * in place on the one sequence under collection in PclParse(), where EscSEQ, EscSEQCount and the
 * terminating zero have to change together. Lengthening goes through AppendToSequence, which
 * writes the collected part out when the buffer is full; removal goes through EraseLastSequence,
 * which can hand the remaining parameters back to the input. Other functions number the active
 * symbol set, move font ids and choose where first-page commands go.
 */
#include "pcl/escape_helpers.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bounded_text.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "io/pcl_lexer.h"
#include "io/pcl_writer.h"
#include "io/pjl_job_header.h"
#include "pcl/barcode_requests.h"
#include "pcl/colour.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

// Includes the terminating zero: the editing functions clamp the count to kSeqSize - 1, so that
// EscSEQ[count] = 0 stays inside the buffer.
constexpr std::size_t kSeqSize = sizeof(PclParseFields::EscSEQ);

// The value a rewrite replaces: digits, point and signs, no blank.
constexpr ByteClass kRewriteChars("0123456789.-+");

// Index of the last occurrence of c in the text, or -1.
int LastIndex(const char* text, char c) {
    const char* p = std::strrchr(text, c);
    return p == nullptr ? -1 : static_cast<int>(p - text);
}

// Holds for 'a' to 'z' only, which is why the readers take their letter in lower case.
char Upper(char letter) { return static_cast<char>(letter - 32); }

// The value text in front of the letter at pos: walks back over value
// characters, never past the first character of the buffer.
const char* ValueBefore(char* buf, int pos, const ByteClass& set) {
    // Cuts the caller's buffer at the letter, so the returned pointer reads as a string of the
    // value alone; the text behind the letter is lost. With ESC & l 12 X the walk stops on the l
    // and the result is "12".
    buf[pos] = '\0';
    int i = pos - 1;
    while (i > 0 && set(buf[i])) --i;
    if (i <= 0) return buf;  // the walk reached the first character
    return buf + i + 1;
}

// Reads a decimal integer the way atol does, saturated to 32 bits.
std::int32_t ReadInt32(const char* text) { return ts_atoi(text); }

// Clears the flags but leaves EscSEQ and its count, so EraseLastSequence can still refeed the
// bytes afterwards.
void EndCollection() {
    PclParse().EscActive = 0;
    PclParse().EscFreeEscape = 0;
}

// True when index i holds the start of the sequence: ESC, or the free escape
// character that began it (which stands for ESC).
bool IsSequenceStart(int i) {
    // The free escape character counts at index 0 only; the same byte further on is ordinary
    // sequence data.
    if (i < 0) return false;
    const std::uint8_t b = PclParse().EscSEQ[i];
    return b == kEsc || (i == 0 && PclParse().EscFreeEscape != 0);
}

}  // namespace

std::int32_t GetEscLongValueOutOfString(const char* text, char letter) {
    char buf[256];
    // Called for every sequence of a job's data: the text is read in place,
    // and only the value in front of the letter is copied.
    const std::size_t length = text == nullptr ? 0 : strnlen(text, sizeof buf);
    if (length >= sizeof buf) {
        strcpy_s(buf, sizeof buf, text);  // too long: logged, and no value
        return -9999;
    }
    // One backward scan accepts both cases, so the parameter nearest the end wins: ESC ( s 10 v 12
    // V read for v gives 12 here, while the float reader finds the lower-case v first and gives
    // 10.
    int pos = static_cast<int>(length) - 1;
    while (pos >= 0 && text[pos] != letter && text[pos] != Upper(letter)) --pos;
    if (pos < 0) return -9999;
    int i = pos - 1;
    while (i > 0 && kEscNumberChars(text[i])) --i;
    // The walk does not test index 0; on reaching it, the copy starts with the first character,
    // whatever that is.
    const int start = i <= 0 ? 0 : i + 1;
    std::memcpy(buf, text + start, static_cast<std::size_t>(pos - start));
    buf[pos - start] = '\0';
    return ReadInt32(buf);
}

float GetEscFloatValueOutOfString(const char* text, char letter) {
    char buf[256] = {};
    // Copies the whole text because ValueBefore writes a zero into it.
    strcpy_s(buf, sizeof buf, text);
    int pos = LastIndex(buf, letter);
    if (pos < 0) pos = LastIndex(buf, Upper(letter));
    if (pos < 0) return -9999.0f;
    return ts_atof(ValueBefore(buf, pos, kEscNumberChars));
}

std::string GetEscStrvalueOutOfString(const char* text, char letter) {
    char buf[256];
    buf[0] = '\0';
    // The three bytes skipped are ESC, group and parameter letter; a shorter text has no value,
    // and text + 3 would point past its end.
    if (text == nullptr || strnlen(text, 3) < 3) return {};
    strcpy_s(buf, sizeof buf, text + 3);
    int pos = LastIndex(buf, letter);
    if (pos < 0) pos = LastIndex(buf, Upper(letter));
    if (pos < 0) return {};
    buf[pos] = '\0';
    // The prefix is already gone, so index 0 may belong to the value and is tested too; i then
    // ends at -1 and the result starts at buf.
    int i = pos - 1;
    while (i >= 0 && kEscTextValueChars(buf[i])) --i;
    return buf + i + 1;
}

// Finds the last parameter by walking back from its final over the value, leaving i on the letter
// before it. ESC & l 1 o 2 X becomes ESC & l 1 O with result 'O'. ESC & l 2 X becomes empty. With
// a lower-case final, ESC & l 1 o 2 x becomes ESC & l 1 o, still open for further parameters, with
// result 0.
std::uint8_t EraseLastSequence(std::uint8_t refeed) {
    PclParseFields& p = PclParse();
    std::uint32_t count = p.EscSEQCount < kSeqSize ? p.EscSEQCount : kSeqSize - 1;
    if (count == 0) {
        EndCollection();
        return 0;
    }
    const char f = static_cast<char>(p.EscSEQ[count - 1]);
    int i = static_cast<int>(count) - 2;
    while (i > 0 && kEscSignedNumberChars(p.EscSEQ[i])) --i;
    if (i < 0) i = 0;

    // A byte below 'a' ends the sequence, which includes '@' as well as the capitals.
    const bool finalUpper = f < 'a';
    std::uint8_t newFinal = 0;
    if (finalUpper && i > 1) {
        // Here i is on the parameter letter if only the group character lies between it and the
        // start, as in ESC & l. This needs EscFreeEscape, so the flags may be cleared only after
        // this test.
        if (IsSequenceStart(i - 2)) {
            count = 0;  // the removed parameter was the only one
        } else {
            // The letter before the removed parameter now ends the sequence, so it has to be upper
            // case; in lower case the sequence would stay open.
            char& letter = reinterpret_cast<char&>(p.EscSEQ[i]);
            if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
            newFinal = static_cast<std::uint8_t>(letter);
            count = static_cast<std::uint32_t>(i) + 1;
        }
    } else {
        count = static_cast<std::uint32_t>(i) + 1;
    }
    p.EscSEQCount = count;
    p.EscSEQ[count] = 0;

    if (count == 0) EndCollection();
    if (finalUpper && refeed == 1) {
        EndCollection();
        if (count > 0) {
            // The buffer is emptied after the hand-over, since its bytes and count are what is
            // refed.
            AddStringToReFeed(p.EscSEQ, count, nullptr, 0, 0);
            p.EscSEQCount = 0;
            p.EscSEQ[0] = 0;
            return 1;
        }
    }
    return newFinal;
}

std::int32_t ChangeIntLastESCValue(std::int32_t value) {
    PclParseFields& p = PclParse();
    std::uint32_t count = p.EscSEQCount < kSeqSize ? p.EscSEQCount : kSeqSize - 1;
    if (count < 2) return value;
    const char final = static_cast<char>(p.EscSEQ[count - 1]);
    // Stops at index 1 at the latest, so the byte that starts the sequence is kept. For ESC & l 12
    // X and value 3 the cut leaves ESC & l, and "3X" is then appended.
    std::uint32_t cut = count - 1;
    while (cut > 1 && kRewriteChars(p.EscSEQ[cut - 1])) --cut;
    p.EscSEQ[cut] = 0;
    p.EscSEQCount = cut;

    std::string tail;
    PclWriter(tail).Number(static_cast<int>(value)).Byte(final);
    // A rewrite that makes the sequence too long writes it first, rather than
    // lose it.
    AppendToSequence(tail);
    return value;
}

bool AppendToSequence(std::string_view bytes) {
    PclParseFields& p = PclParse();
    std::uint32_t count = p.EscSEQCount < kSeqSize ? p.EscSEQCount : kSeqSize - 1;
    // The strict comparison keeps one byte for the terminating zero.
    if (count + bytes.size() < kSeqSize) {
        std::memcpy(p.EscSEQ + count, bytes.data(), bytes.size());
        p.EscSEQCount = count + static_cast<std::uint32_t>(bytes.size());
        p.EscSEQ[p.EscSEQCount] = 0;
        return true;
    }
    // With PRINTONLYASCII set, bytes that do not fit are dropped instead of written.
    const bool write = PclCommands().PRINTONLYASCII == 0;
    if (count > 0) {
        // Written as the output step would write it: a confirmed sequence begun
        // with the free escape character with ESC.
        if (p.EscConfirmed == 1 && p.EscFreeEscape != 0) p.EscSEQ[0] = kEsc;
        if (write) AddOutString(1, p.EscSEQ, count);
    }
    // The start of the sequence has left the buffer; a flag still set would make the first of the
    // new bytes count as an escape character.
    p.EscFreeEscape = 0;
    if (bytes.size() < kSeqSize) {
        std::memcpy(p.EscSEQ, bytes.data(), bytes.size());
        p.EscSEQCount = static_cast<std::uint32_t>(bytes.size());
    } else {
        if (write)
            AddOutString(1, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         static_cast<std::uint32_t>(bytes.size()));
        p.EscSEQCount = 0;
    }
    p.EscSEQ[p.EscSEQCount] = 0;
    return false;
}

void TestWrongEsc() {
    PclParseFields& p = PclParse();
    if (p.EscActive != 1) return;
    const std::uint32_t count = p.EscSEQCount < kSeqSize ? p.EscSEQCount : kSeqSize - 1;
    // ESC & l without any value is discarded unwritten. EraseLastSequence leaves just this when it
    // removes the only parameter of an open sequence, such as ESC & l 2 x.
    const bool bareEscAmpL = count == 3 && p.EscSEQ[0] == kEsc && p.EscSEQ[1] == '&' && p.EscSEQ[2] == 'l';
    if (count > 0 && !bareEscAmpL) AddOutString(1, p.EscSEQ, count);
    p.EscSEQCount = 0;
    p.EscSEQ[0] = 0;
    p.EscConfirmed = 0;
    p.EscFreeEscape = 0;
}

void UnknownSequence(ParseStructRec* state, std::int32_t place, std::uint32_t finalPart) {
    if (state == nullptr) return;
    if (PclParse().EscSEQ[0] == static_cast<std::uint8_t>(FreeEscapeChar())) return;
    // A broken job holds many: the line is made only when it is logged.
    if (LogLineIdle(10, 0)) return;
    const std::uint32_t key = EscKeyAppend(PclParse().EscKey, finalPart);
    char message[255] = {};
    sprintf_s(message, sizeof message, "Uncritical Error: Unknown ESC-Seq: %u Ort: %u  Offset in OutFile ca.: %lu",
              key, static_cast<unsigned>(place), static_cast<unsigned long>(PclParse().AnalysedByteCount));
    // Quotes at most 155 bytes of the sequence, ending at the first zero byte; if they do not fit
    // behind the text, the line is logged without them.
    std::uint32_t n = PclParse().EscSEQCount < 155 ? PclParse().EscSEQCount : 155;
    if (n > kSeqSize - 1) n = kSeqSize - 1;
    const std::size_t have = std::strlen(message);
    const std::size_t take = strnlen(reinterpret_cast<const char*>(PclParse().EscSEQ), n);
    if (have + take < sizeof message) {
        std::memcpy(message + have, PclParse().EscSEQ, take);
        message[have + take] = '\0';
    }
    DebugInLogFile(message, 10);
}

std::int32_t GetFontSymboSetNumber() {
    FontSelection& font = PclParse().Fonts[PclParse().PrimaryFontActive ? 1 : 0];
    if (font.SymbolSet.empty()) {
        // Only a selection with no attribute set at all gives -2; a pitch or typeface without a
        // symbol set gives -1.
        const bool emptySelection = font.Spacing == 0 && font.Typeface == 0 && font.Pitch == 0.0 &&
                                    font.Height == 0.0 && font.Style.empty() && font.StrokeWeight.empty();
        return emptySelection ? -2 : -1;
    }
    char* text = font.SymbolSet.data();
    if (static_cast<std::uint8_t>(text[0]) != kEsc) return -1;
    const std::size_t len = font.SymbolSet.size();
    if (len < 2) return -1;
    // The number starts behind ESC and the bracket. For ESC ( 8 U, n is 8 and U counts 85 - 64 =
    // 21, so the result is 8 * 32 + 21 = 277.
    const std::int64_t n = ts_atoi(text + 2);
    char* letter = nullptr;
    for (std::size_t i = 2; i < len; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 'A') {
            letter = text + i;
            break;
        }
    }
    if (letter == nullptr) return -1;
    // This changes the stored font record, not a copy: the symbol set text keeps the capital.
    if (*letter >= 'a' && *letter <= 'z') *letter = static_cast<char>(*letter - 32);
    // ESC ( # X selects a font by id, so it names no symbol set.
    if (*letter == 'X') return -1;
    // The number read saturates at 32 bits; keep the product inside them too.
    std::int64_t number = n * 32 + (static_cast<unsigned char>(*letter) - 64);
    if (number > INT32_MAX) number = INT32_MAX;
    if (number < INT32_MIN) number = INT32_MIN;
    return static_cast<std::int32_t>(number);
}

void TestFontIdForMacroWriting(char* text, std::size_t capacity, char letter) {
    if (text == nullptr || capacity == 0) return;
    const std::int32_t v = GetEscLongValueOutOfString(text, letter);
    // Id 0 is left alone. Otherwise 5 becomes 4005 and 20001 becomes 16001.
    if (v == 0) return;
    const std::size_t len = strnlen(text, capacity);
    if (len < 2) return;
    const char final = text[len - 1];
    // Replaces just the digits before the last byte of the text, so that byte must be the final of
    // the parameter that letter names.
    std::size_t start = len - 1;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    const std::uint32_t moved = static_cast<std::uint32_t>(v <= 20000 ? v + 4000 : v - 4000);
    std::string tail;
    PclWriter(tail).Number(moved).Byte(final);
    // A rewrite that would not fit leaves the sequence as it was.
    if (start + tail.size() >= capacity) {
        DebugInLogFile("TestFontIdForMacroWriting: sequence too long", 10);
        return;
    }
    std::memcpy(text + start, tail.c_str(), tail.size() + 1);
}

std::int32_t FindInsertionPosOnFirstPage(const DataBuffer* buffer) {
    if (buffer == nullptr || buffer->Data == nullptr) return 8;
    const std::uint8_t* data = buffer->Data;
    const std::uint32_t length = buffer->HeapLen;
    std::uint32_t h = GetDataStreamInitialisation(data, length, static_cast<std::uint8_t>(FreeEscapeChar()),
                                                  FreeEscapeSwitch());
    if (h > length) h = length;
    if (h <= 1) return 8;
    // The initialisation ends with a reset, so the commands can follow it directly.
    if (data[h - 2] == kEsc && data[h - 1] == 'E') return 1;

    // Index after the last ESC before index from (1 when there is none).
    auto afterEscBefore = [&](std::int64_t from) -> std::uint32_t {
        for (std::int64_t i = from; i >= 0; --i)
            if (data[i] == kEsc) return static_cast<std::uint32_t>(i + 1);
        return 1;
    };
    // Tests against the buffer length, so a prefix cut off at the end does not match and is not
    // read past.
    auto at = [&](std::uint32_t p, char a, char b) { return p + 1 < length && data[p] == a && data[p + 1] == b; };

    std::uint32_t p = afterEscBefore(static_cast<std::int64_t>(h) - 1);
    // Looks at the last sequence of the initialisation and, if that one starts far enough in (p
    // above 20), at the one before it. p - 1 is the ESC just examined, so the second search starts
    // at p - 2.
    for (int look = 0; look < 2; ++look) {
        if (at(p, '&', 'l') || at(p, '&', 'n')) return 4;
        if (at(p, '%', '-')) return 2;
        if (look == 0 && p > 20) {
            p = afterEscBefore(static_cast<std::int64_t>(p) - 2);
            continue;
        }
        break;
    }
    return 8;
}

// Page state lives in shared records, so a field that is set neither here nor by the two calls
// carries its value over into the next job.
void ResetPageStateForNewJob() {
    PclParseFields& ps = PclParse();
    InitBCPSI_Values();
    ResetAllColorSetting(1);
    PclCommands().MacroDepth = 0;
    ps.Copies = 1;
    ps.RasterSrcWidth = -1;
    ps.RasterSrcHeight = -1;
    ps.RasterDestWidth = -1;
    ps.RasterDestHeight = -1;
    ps.RasterSizeInMacro = 0;
    ps.RasterSizeReplayed = 0;
    ps.FirstPageInsertState = 0;
    // Restores the configured initial terminator rather than a fixed character.
    ps.Gl2LabelTerminator = ps.GL2INITDTCHAR;
}

}  // namespace qor
