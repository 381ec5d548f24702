// The byte dispatch, the escape collector and the routing of every escape
// key to the handler of its topic; the printer reset ESC E, the shift bytes,
// the free escape character, the unit of measure, the look-ahead that places
// the command language's first-page commands behind the page set-up, and the
// shortening of zero values on output.
#include "pcl/escape_dispatch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "barcode/barcode_services.h"
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/char_conversion_table.h"
#include "config/config_state.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/pcl_lexer.h"
#include "pcl/barcode_requests.h"
#include "pcl/command_language_calls.h"
#include "pcl/dispatch_services.h"
#include "pcl/escape_handlers.h"
#include "pcl/escape_helpers.h"
#include "pcl/escape_routes.h"
#include "pcl/fast_path_conditions.h"
#include "pcl/page_break.h"
#include "pcl/pcl_fields.h"
#include "pcl/text_path.h"

namespace qor {

namespace {

constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kShiftOut = 14;
constexpr std::uint8_t kShiftIn = 15;
constexpr std::uint32_t kMaxSequence = sizeof(PclParseFields::EscSEQ) - 1;  // 255
// A combined sequence is cut at its next parameter once it is this long, so
// that it never reaches the limit in the middle of a parameter.
constexpr std::uint32_t kSplitAbove = 236;
// The run of parameter characters is taken at once up to this length.
constexpr std::uint32_t kFastRunLimit = 245;
static_assert(kShortSequence < kSplitAbove, "CollectLetter must not reach the cut");

// What the zero-value shortening walks back over.
constexpr ByteClass kZeroValueChar("0.123456789 ");

constexpr bool IsLower(std::uint8_t c) { return IsEscLowerLetter(c); }
constexpr bool IsUpper(std::uint8_t c) { return IsEscUpperLetter(c); }
constexpr bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

const char* SequenceText() { return reinterpret_cast<const char*>(PclParse().EscSEQ); }

void EmptySequence() {
    PclParseFields& p = PclParse();
    p.EscSEQCount = 0;
    p.EscSEQ[0] = 0;
    p.EscFreeEscape = 0;
}

// Drops the sequence being collected: nothing of it is written.
void DropSequence() {
    EmptySequence();
    PclParse().EscActive = 0;
    PclParse().EscConfirmed = 0;
}

// The last position before `end` in the collected sequence whose byte is no
// digit, or 0 when all are digits. Sixteen bytes are looked at at once where
// the processor has SSE2: the number of digits varies from one sequence to
// the next, and a loop per byte would guess its end wrong.
std::uint32_t LastNonDigitBefore(const std::uint8_t (&seq)[256], std::uint32_t end) {
#if defined(__SSE2__)
    auto nonDigits = [&](std::uint32_t from) { return NonDigitBits(seq + from); };
    std::uint32_t hi = end;
    while (hi >= 16) {
        if (const unsigned other = nonDigits(hi - 16); other != 0)
            return hi - 16 + (31 - static_cast<std::uint32_t>(__builtin_clz(other)));
        hi -= 16;
    }
    // The first sixteen bytes of the sequence field, of which those below hi count.
    const unsigned other = nonDigits(0) & ((1u << hi) - 1u);
    return other != 0 ? 31 - static_cast<std::uint32_t>(__builtin_clz(other)) : 0;
#else
    std::uint32_t i = end - 1;
    while (i > 0 && IsDigit(seq[i])) --i;
    return i;
#endif
}

// Removes a value of 0 (or a fraction of 0) from the last parameter of a
// complete sequence: ESC &l0O becomes ESC &lO, ESC &l1.0O becomes ESC &l1O.
void ShortenZeroValue() {
    PclParseFields& p = PclParse();
    const std::uint32_t n = p.EscSEQCount;
    if (n < 3 || p.EscSEQ[0] != kEsc) return;
    const std::uint8_t last = p.EscSEQ[n - 1];
    if (!IsUpper(last)) return;
    if (p.EscSEQ[1] == '*' && p.EscSEQ[2] == 'c' && last == 'E') return;  // a fill with pattern 0 keeps its value
    // The common value, plain digits that begin with 1 to 9, stays as it is.
    std::uint32_t i = LastNonDigitBefore(p.EscSEQ, n - 1);
    if (i + 1 < n - 1 && IsLower(p.EscSEQ[i]) && p.EscSEQ[i + 1] != '0') return;
    // Digits behind anything but a parameter letter, a point or a blank (a
    // symbol set's value behind its group) are no parameter's value.
    if (!IsLower(p.EscSEQ[i]) && !kZeroValueChar(p.EscSEQ[i])) return;
    i = n - 2;
    bool point = false;
    for (; i > 0 && kZeroValueChar(p.EscSEQ[i]); --i) point = point || p.EscSEQ[i] == '.';
    if (!IsLower(p.EscSEQ[i])) return;
    const std::uint32_t s = i + 1;  // where the last value begins
    auto cutAt = [&](std::uint32_t at) {
        p.EscSEQ[at] = last;
        p.EscSEQCount = at + 1;
        p.EscSEQ[at + 1] = 0;
    };
    // A value whose first digit (after blanks) is 1 to 9 is at least 1: the
    // common case needs no reading.
    std::uint32_t first = s;
    while (first < n - 1 && p.EscSEQ[first] == ' ') ++first;
    const bool atLeastOne = first < n - 1 && p.EscSEQ[first] >= '1' && p.EscSEQ[first] <= '9';
    if (!atLeastOne && ts_atof(SequenceText() + s) == 0.0f) {
        cutAt(s);
        return;
    }
    if (!point) return;  // no fraction to drop
    std::uint32_t j = s + 1;
    while (j < n - 1 && (IsDigit(p.EscSEQ[j]) || p.EscSEQ[j] == ' ')) ++j;
    if (j < n - 1 && p.EscSEQ[j] == '.' && ts_atof(SequenceText() + j) == 0.0f) cutAt(j);
}

// The output step for the sequence held: nothing while it is being
// collected; otherwise it is written (a confirmed sequence begun with the
// free escape character with ESC), and the first-page commands follow it
// when they are due behind it.
void SequenceOutputStep() {
    PclParseFields& p = PclParse();
    if (p.EscSEQCount >= kMaxSequence) {
        p.EscActive = 0;
        p.EscConfirmed = 0;
    }
    if (p.EscActive == 1) return;
    if (p.EscSEQCount == 0) {
        p.EscConfirmed = 0;
        return;
    }
    if (p.EscConfirmed == 1 && p.EscFreeEscape != 0 && p.RasterInData == 0 && JobLanguageCode() != kLangPcl3Gui)
        p.EscSEQ[0] = kEsc;
    if (p.PCLOPTIMIZE != 0 && p.Gl2State == 0 && p.RasterInData == 0) ShortenZeroValue();
    if (p.FirstPageInsertState == 1) p.FirstPageInsertState = 'X';
    if (PclCommands().PRINTONLYASCII == 0) AddOutSequence(p.EscSEQ, p.EscSEQCount);
    EmptySequence();
    p.EscConfirmed = 0;
    if (p.FirstPageInsertState == 'X') {
        p.FirstPageInsertState = 'c';
        QOR_PrintCommandsFirstPage(4);
    }
}

// The output step for a byte that belongs to the sequence held (or ended
// it): the barcode handling sees it first, then the sequence steps above.
void CollectedByteOutputStep(std::uint8_t c) {
    if (BarcodeByteStep(c)) return;
    const PclParseFields& p = PclParse();
    // While a sequence is being collected the output step has nothing to do.
    if (p.EscSEQCount != 0 && (p.EscActive != 1 || p.EscSEQCount >= kMaxSequence)) SequenceOutputStep();
}

// A byte that is neither collected nor swallowed: the barcode handling, the
// plain-byte path and the text path. A sequence that a handler left behind
// without collecting it any more is written in front of it.
void PlainOutput(std::uint8_t c) {
    PclParseFields& p = PclParse();
    if (p.EscSEQCount != 0) {
        if (p.EscActive == 1) TestWrongEsc();
        p.EscActive = 0;
        SequenceOutputStep();
    }
    if (BarcodeByteStep(c)) return;
    if (!BarcodePlainByteStep(c)) TextPathByte(c);
}

// Appends a byte; false (after writing what is held) when the sequence is
// already as long as a sequence can be.
bool Append(std::uint8_t c) {
    PclParseFields& p = PclParse();
    if (p.EscSEQCount >= kMaxSequence) {
        p.EscActive = 0;
        SequenceOutputStep();
        return false;
    }
    p.EscSEQ[p.EscSEQCount++] = c;
    p.EscSEQ[p.EscSEQCount] = 0;
    return true;
}

// The head analyse buffer when c is the byte at its read position (the byte
// being dispatched), else null.
DataBuffer* CurrentBuffer(std::uint8_t c) {
    DataBuffer* buf = AnalyseChain();
    if (buf == nullptr || buf->Data == nullptr || buf->HeapAktLen >= buf->HeapLen) return nullptr;
    return buf->Data[buf->HeapAktLen] == c ? buf : nullptr;
}

// A long combined sequence ends at this parameter: the letter is upper-cased
// and ESC, group and parameter letter are fed in front of the rest, which
// becomes a sequence of its own. Returns the buffer fed (null when none).
DataBuffer* SplitLongSequence(std::uint8_t& c) {
    PclParseFields& p = PclParse();
    DataBuffer* prefix = GetNewDataBuffer(3);
    if (prefix == nullptr) return nullptr;
    prefix->Data[0] = kEsc;
    prefix->Data[1] = p.EscSEQ[1];
    prefix->Data[2] = p.EscSEQ[2];
    prefix->Next = ReFeedChain();
    ReFeedChain() = prefix;
    const std::uint8_t upper = static_cast<std::uint8_t>(c - 32);
    if (DataBuffer* buf = CurrentBuffer(c)) buf->Data[buf->HeapAktLen] = upper;
    p.EscSEQ[p.EscSEQCount - 1] = upper;
    c = upper;
    return prefix;
}

// Data follow the parameter where a long sequence was split: the prefix fed
// for the rest would stand in front of the data, so it is taken back.
void TakeBackSplitPrefix(DataBuffer* prefix) {
    BaseParseFields& p = BaseParse();
    if (prefix == nullptr || PclParse().DataByteCount <= 1 || p.ReFeedChain != prefix) return;
    p.ReFeedChain = prefix->Next;
    prefix->Next = nullptr;
    FreeDataBufferChain(prefix);
}

// --- The command language's first-page commands behind the page set-up ---

// Puts the parameters of the ESC & l sequence at lpos (the "l") back as one
// sequence per parameter, behind the bytes from the current byte on, so that
// the look-ahead can place the commands in front of the top margin. False
// when nothing was changed.
bool SplitFollowingPageSetUp(DataBuffer* buf, std::uint32_t escPos, std::uint32_t lpos, std::uint32_t finalPos) {
    BaseParseFields& p = BaseParse();
    if (p.ReFeedChain != nullptr) return false;  // the text must come next, in front of nothing else
    const std::uint8_t* d = buf->Data;
    const std::uint32_t current = buf->HeapAktLen;
    constexpr char escL[] = {kEsc, '&', 'l', '\0'};
    std::string text(reinterpret_cast<const char*>(d + current + 1), escPos - (current + 1));
    text += escL;
    for (std::uint32_t q = lpos + 1; q <= finalPos; ++q) {
        const std::uint8_t b = d[q];
        if (IsLower(b)) {
            text += static_cast<char>(b - 32);
            text += escL;
        } else {
            text += static_cast<char>(b);
        }
    }
    const std::uint32_t restFrom = finalPos + 1;
    const std::uint32_t restLength = buf->HeapLen - restFrom;
    if (text.size() > UINT32_MAX / 2) return false;
    if (AddStringToReFeed(text.data(), static_cast<std::uint32_t>(text.size()), restLength > 0 ? d + restFrom : nullptr,
                          restLength, 0) == nullptr)
        return false;
    buf->HeapLen = current + 1;
    return true;
}

// At the parameter letter of ESC & l: decides whether the first-page
// commands go right behind this sequence or behind a later page set-up one.
void FirstPageLookAhead() {
    PclParseFields& p = PclParse();
    if (p.FirstPageInsertState == 'c' || p.QOR_FirstPageInsertPos != 4 || TestAreWeInAMacro() != 0) return;
    DataBuffer* buf = CurrentBuffer('l');
    if (buf == nullptr || buf->Kind != 0) return;
    std::uint8_t* d = buf->Data;
    const std::uint32_t n = buf->HeapLen;
    auto decideHere = [&]() { p.FirstPageInsertState = 1; };

    std::uint32_t pos = buf->HeapAktLen + 1;
    bool skipped = false;
    bool findFinal = true;  // step 1: find the end of the sequence at pos
    for (;;) {
        if (findFinal) {
            while (pos + 3 < n && d[pos] != kEsc && !IsUpper(d[pos])) ++pos;
            if (pos + 3 >= n) return decideHere();
            if (d[pos] == kEsc) {
                // A combined sequence that ended without its final.
                if (IsLower(d[pos - 1])) d[pos - 1] = static_cast<std::uint8_t>(d[pos - 1] - 32);
            } else {
                ++pos;
            }
        }
        findFinal = true;
        while (pos < n && (d[pos] == '\r' || d[pos] == '\n')) ++pos;
        if (pos + 2 >= n || d[pos] != kEsc) return decideHere();
        const std::uint8_t a = d[pos + 1];
        const std::uint8_t b = d[pos + 2];
        if (a == '&' && b == 'l') break;
        if (a == '*' && (b == 'p' || b == 'c')) {
            pos += 3;
            continue;
        }
        if (a == '*' && (b == 'r' || b == 'b')) {
            std::uint32_t q = pos + 3;
            while (q < n && IsDigit(d[q])) ++q;
            if (q >= n || d[q] != (b == 'r' ? 'F' : 'M')) return decideHere();
            skipped = true;
            pos = q;
            continue;
        }
        if (a == '&' && (b == 'u' || b == 'b')) {
            skipped = true;
            pos += 3;
            continue;
        }
        if (a == '&' && b == 'n' && n - pos >= 20) {
            std::uint32_t q = pos + 3;
            std::uint64_t k = 0;
            while (q < n && IsDigit(d[q])) {
                if (k < UINT32_MAX) k = k * 10 + (d[q] - '0');
                ++q;
            }
            if (q >= n || d[q] != 'W') return decideHere();
            skipped = true;
            const std::uint64_t next = static_cast<std::uint64_t>(q) + 1 + k;
            pos = next > n ? n : static_cast<std::uint32_t>(next);
            findFinal = false;  // the data end the sequence: line ends and the next ESC follow
            continue;
        }
        return decideHere();
    }

    // Another page set-up sequence follows at pos.
    if (skipped) return;  // the next ESC & l looks ahead again
    const std::uint32_t lpos = pos + 2;
    if (n - (lpos + 1) < 10) return;
    std::uint32_t q = lpos + 1;
    std::int64_t lastLower = -1;
    for (;; ++q) {
        if (q >= n || d[q] < 32) return;
        if (d[q] == 'e' || d[q] == 'E') break;
        if (IsUpper(d[q])) return;
        if (IsLower(d[q])) lastLower = q;
    }
    if (lastLower < 0) return decideHere();  // the top margin is its first parameter
    std::uint32_t finalPos = q;
    while (finalPos < n && !IsUpper(d[finalPos])) {
        if (d[finalPos] < 32) return;
        ++finalPos;
    }
    if (finalPos >= n) return;
    SplitFollowingPageSetUp(buf, pos, lpos, finalPos);
}

// --- Sequences this file serves itself ---

// ESC * * # J: a new free escape character. The parameter never passes.
EscEnd FreeEscapeCommand(std::uint8_t c) {
    PclParseFields& p = PclParse();
    if (FreeEscapeSwitch() != 1) return EscEnd::Tail;
    const std::int32_t v = GetEscLongValueOutOfString(SequenceText(), 'j');
    if (v >= 1 && v <= 255) {
        LogF(50, "New FreeEscape: %lu  %c", static_cast<unsigned long>(v), static_cast<char>(v));
        SetFreeEscapeChar(static_cast<char>(v));
    }
    if (IsUpper(c)) {
        DropSequence();
        return EscEnd::Done;
    }
    // More parameters follow: the sequence goes on from ESC * *.
    p.EscSEQCount = 3;
    p.EscSEQ[3] = 0;
    return EscEnd::Done;
}

// ESC & u # D: the unit of measure, which the output split writes again.
EscEnd UnitOfMeasureCommand() {
    PclParse().UnitOfMeasure = GetEscLongValueOutOfString(SequenceText(), 'd');
    return EscEnd::Tail;
}

// A key no handler serves: reported, and written as collected.
EscEnd UnknownKey(std::uint32_t key, std::uint8_t c) {
    PclParseFields& p = PclParse();
    // Symbol-set designations with a final no handler serves.
    if (p.EscKey == kEscKeySymbolSetPrimary || p.EscKey == kEscKeySymbolSetSecondary) return EscEnd::Tail;
    ConsolePrint("Unknown Sequence %s  %u\n", SequenceText(), static_cast<unsigned>(key));
    UnknownSequence(ParseStruct, 6, EscKeyLetter(static_cast<char>(c)));
    p.EscConfirmed = 0;
    return EscEnd::Tail;
}

EscEnd CallHandler(std::uint32_t key, std::uint8_t c) {
    switch (EscTopicOf(key, c)) {
        case EscTopic::Uel: return HandleUelSequence(key, c);
        case EscTopic::Macro: return HandleMacroSequence(key, c);
        case EscTopic::PageFormat: return HandlePageFormatSequence(key, c);
        case EscTopic::Hpgl2: return HandleHpgl2Sequence(key, c);
        case EscTopic::Colour: return HandleColourSequence(key, c);
        case EscTopic::Font: return HandleFontSequence(key, c);
        case EscTopic::Barcode: return HandleBarcodeSequence(key, c);
        case EscTopic::Raster: return HandleRasterSequence(key, c);
        case EscTopic::Text: return HandleTextSequence(key, c);
        case EscTopic::FreeEscape: return FreeEscapeCommand(c);
        case EscTopic::UnitOfMeasure: return UnitOfMeasureCommand();
        case EscTopic::Pass: return EscEnd::Tail;
        case EscTopic::Unknown: return UnknownKey(key, c);
    }
    return EscEnd::Tail;
}

// The value of the last parameter as a count of data bytes.
std::uint32_t LastValueAsCount() {
    const PclParseFields& p = PclParse();
    std::uint32_t start = p.EscSEQCount - 1;
    while (start > 1 && kEscValueChars(p.EscSEQ[start - 1])) --start;
    std::uint64_t n = 0;
    for (std::uint32_t i = start; i + 1 < p.EscSEQCount; ++i) {
        const std::uint8_t b = p.EscSEQ[i];
        if (b == '-') return 0;
        if (b == '.') break;
        if (IsDigit(b) && n < UINT32_MAX) n = n * 10 + (b - '0');
    }
    return n >= UINT32_MAX - 1 ? UINT32_MAX - 1 : static_cast<std::uint32_t>(n);
}

// The tail that writes a sequence as the handler left it.
void PassUnchangedTail(std::uint8_t c) {
    PclParseFields& p = PclParse();
    // A lower-case letter ends a parameter and the sequence goes on, unless
    // data follow the parameter: then it ends here. Either way it reaches the
    // one output step at the end, inlined there whole.
    if (c <= '`' || p.DataByteCount > 1) {
        p.EscActive = 0;
        if (p.BarcodeSlotByte > 20) {
            // A barcode font selected: its values are kept, the selection is not written.
            FontSelection& font = p.Fonts[p.BarcodeSlotByte & 1];
            const std::int32_t spacing = GetEscLongValueOutOfString(SequenceText(), 'p');
            const float pitch = GetEscFloatValueOutOfString(SequenceText(), 'h');
            const float height = GetEscFloatValueOutOfString(SequenceText(), 'v');
            font.Spacing = spacing == -9999 ? 0 : spacing;
            font.Pitch = pitch == -9999.0f ? 0.0 : pitch;
            font.Height = height == -9999.0f ? 0.0 : height;
            p.BarcodeSlotByte = static_cast<std::uint8_t>(p.BarcodeSlotByte - 20);
            DropSequence();
            return;
        }
    }
    CollectedByteOutputStep(c);
}

// A valid final (or parameter-ending) letter: the key is complete.
void DispatchKey(std::uint8_t c) {
    PclParseFields& p = PclParse();
    p.EscConfirmed = 1;
    const std::uint32_t key = EscKeyWithFinal(p.EscKey, static_cast<char>(c));
    p.PjlHeaderText = 0;
    if (CallHandler(key, c) == EscEnd::Done) return;
    // Until the handler of a sequence that carries data counts its data
    // itself, the count is set here. A handler that set DataByteCount keeps
    // its count: the dispatch sets it only when it is still 0 after the
    // handler (the dispatch is never reached while a count runs).
    if (p.DataByteCount == 0 && kPclDataSequences.Holds(key, c) && p.EscSEQCount > 0) p.DataByteCount = LastValueAsCount() + 1;
    PassUnchangedTail(c);
}

void FinalStep(std::uint8_t c) {
    PclParseFields& p = PclParse();
    if (!kEscFinalChars(c)) {
        p.EscActive = 0;
        UnknownSequence(ParseStruct, 7, c);
        p.EscConfirmed = 0;
        CollectedByteOutputStep(c);
        return;
    }
    DispatchKey(c);
}

void Collect(std::uint8_t c);

// A byte the byte dispatch must see itself ends a run of parameter characters
// (freeEscape: the free escape character, -1 while it is off).
bool SpecialByte(std::uint8_t b, int freeEscape) {
    return b == kEsc || b == kFormFeed || b == kShiftOut || b == kShiftIn || b == freeEscape;
}

// A parameter character: the rest of the run is taken from the analyse
// buffer at once, and the byte that ends it is the final.
void ParameterRun(std::uint8_t c) {
    PclParseFields& p = PclParse();
    DataBuffer* buf = CurrentBuffer(c);
    // In HP-GL/2 and while the rest of the job passes unread every byte must
    // reach the driver's own steps.
    // Nothing in the run changes the refeed chain or the free escape character.
    if (buf != nullptr && p.Gl2State == 0 && SkipUntilEnd() == 0 && ReFeedChain() == nullptr) {
        const int freeEscape =
            FreeEscapeSwitch() == 1 ? static_cast<std::uint8_t>(FreeEscapeChar()) : -1;
        while (p.EscSEQCount <= kFastRunLimit && buf->HeapAktLen + 1 < buf->HeapLen) {
            const std::uint8_t next = buf->Data[buf->HeapAktLen + 1];
            // Taken one at a time these bytes would not reach the collector;
            // the run stops in front of them so that the result does not
            // depend on where the input was cut into buffers.
            if (SpecialByte(next, freeEscape)) break;
            ++buf->HeapAktLen;
            ++p.AnalysedByteCount;
            if (!kEscValueChars(next)) {
                Collect(next);  // the final, as if it had come on its own
                return;
            }
            Append(next);
        }
    }
    CollectedByteOutputStep(c);
}

// ESC E, the printer reset.
void PrinterReset() {
    PclParseFields& p = PclParse();
    DebugInLogFile("Escpe E found ", 101);
    const bool erase = p.ERASEALLRESETESCE != 0;
    if (!erase) {
        DebugInLogFile("   QOR Variables are reset", 101);
        p.RectangleWidth = -1.0f;
        p.RectangleHeight = -1.0f;
        p.BarcodeSlotByte = 0;
        p.TextParsingMethod = 0;
        PclCommands().QOR_LeftOffsetAddition = 0;
        PclCommands().QOR_TopOffsetAddition = 0;
        if (p.QOR_ECommandFlag == 1 && QOR_AddPrintCommands(16, 0, 0, 0) != 0) {
            // The commands stand in front now; ESC E is read again behind them.
            static constexpr std::uint8_t kReset[2] = {kEsc, 'E'};
            AddStringToReFeed(kReset, 2, nullptr, 0, 1);
            DropSequence();
            return;
        }
        char resetPageCount[255] = {};
        GetVariable("#RESET_PAGECOUNT#", resetPageCount, sizeof resetPageCount);
        if (ts_atoi(resetPageCount) == 0) {
            if (CommandMode() == 2) {
                QOR_AddPrintCommands(4, 0, 0, 0);
                p.QOR_FirstPageDone = 0;
            }
            SetActualPrintPageNumber(1);
            p.additionalPageBreakCount = 0;
            reset_pagebreak_vars();
        } else {
            p.QOR_FirstPageAgain = 1;
            // The next page starts on a front side.
            if (ActualPrintPageNumber() % 2 == 0 && GetIntVariable("#VAR_SIMPLEXDUPLEX#") > 0)
                SetActualPrintPageNumber(ActualPrintPageNumber() + 1);
        }
        for (FontSelection& font : p.Fonts) EraseFonts(&font);
        ResetPageStateForNewJob();
        p.EscConfirmed = 1;
    } else {
        DropSequence();  // ESC E disappears from the output
    }
    if (QOR_PrintCommandsFirstPage(1) != 0) {
        // The commands were placed behind ESC E, which that call wrote.
        DropSequence();
        return;
    }
    if (p.QOR_FormNumber > 0) {
        DropSequence();  // printed onto a form: the form's own reset stands
        return;
    }
    if (erase) return;
    p.PjlHeaderText = 0;
    p.EscActive = 0;
    CollectedByteOutputStep('E');
}

// The byte after ESC.
void AfterEsc(std::uint8_t c) {
    PclParseFields& p = PclParse();
    if (kEscGroupChars(c)) {
        p.EscKey = c;
        CollectedByteOutputStep(c);
        return;
    }
    if (c == 'E') {
        PrinterReset();
        return;
    }
    if (kEscTwoCharacterFinals(c)) {
        p.EscConfirmed = 1;
        p.PjlHeaderText = 0;
    } else {
        if (p.RasterInData == 0) UnknownSequence(ParseStruct, 2, c);
        p.EscConfirmed = 0;
    }
    p.EscActive = 0;
    CollectedByteOutputStep(c);
}

// The byte after the group character.
void AfterGroup(std::uint8_t c) {
    PclParseFields& p = PclParse();
    const std::uint32_t group = p.EscKey;
    if (kEscParameterLetters(c)) {
        p.EscKey = EscKeyPrefix(static_cast<char>(group), static_cast<char>(c));
        if (group == '&' && c == 'l') FirstPageLookAhead();
        CollectedByteOutputStep(c);
        return;
    }
    if (group == '(' || group == ')') {
        p.EscKey = EscKeyPrefix(static_cast<char>(group), 0);
        if (IsUpper(c)) {
            FinalStep(c);
            return;
        }
        CollectedByteOutputStep(c);  // a symbol-set value follows
        return;
    }
    if (group == '%') {
        if (IsDigit(c)) {
            p.EscKey = EscKeyPrefix('%', 0);
            p.EscConfirmed = 1;
            CollectedByteOutputStep(c);
            return;
        }
        p.EscActive = 0;
        if (c == 'b' || c == 'B') {
            p.EscConfirmed = 1;
            p.Gl2State = 1;  // entering HP-GL/2
            p.BarcodeSlotByte = 0;
        } else if (c == 'a' || c == 'A') {
            p.EscConfirmed = 1;
        } else {
            if (p.RasterInData == 0) UnknownSequence(ParseStruct, 4, c);
            p.EscConfirmed = 0;
        }
        CollectedByteOutputStep(c);
        return;
    }
    // "*" or "&" followed by no parameter letter.
    UnknownSequence(ParseStruct, 5, c);
    p.EscActive = 0;
    p.EscConfirmed = 0;
    CollectedByteOutputStep(c);
}

// A byte of the sequence being collected.
void Collect(std::uint8_t c) {
    PclParseFields& p = PclParse();
    if (!Append(c)) {
        PlainOutput(c);
        return;
    }
    DataBuffer* prefix = nullptr;
    if (p.EscSEQCount > kSplitAbove && IsLower(c)) prefix = SplitLongSequence(c);
    if (p.EscKey == kEscKeyAfterEsc) {
        AfterEsc(c);
    } else if (p.EscKey <= 127) {
        AfterGroup(c);
    } else if (kEscValueChars(c)) {
        ParameterRun(c);
    } else {
        FinalStep(c);
        TakeBackSplitPrefix(prefix);
    }
}

// ESC, or the free escape character: a new sequence begins.
void StartSequence(std::uint8_t c, bool freeEscape) {
    PclParseFields& p = PclParse();
    if (CharConvertion() != nullptr && CharConvertion()->PendingCount > 0)
        DoConvertionCharactersWithTable(0, 1);
    TestWrongEsc();
    if (p.EscSEQCount != 0) {
        // A sequence a handler left behind.
        p.EscActive = 0;
        SequenceOutputStep();
    }
    p.EscActive = 1;
    p.EscConfirmed = 0;
    p.EscKey = kEscKeyAfterEsc;
    p.EscSEQ[0] = c;
    p.EscSEQ[1] = 0;
    p.EscSEQCount = 1;
    p.EscFreeEscape = freeEscape ? 1 : 0;
    CollectedByteOutputStep(c);
}

// SO and SI: the active font changes; inside a sequence they are reported.
void ShiftStep(std::uint8_t c) {
    PclParseFields& p = PclParse();
    TestWrongEsc();
    if (c == kShiftIn) {
        p.PrimaryFontActive = 1;
        if (p.TextParsingMethod == 83 && p.SavedTextParsingMethod != -1) {
            p.TextParsingMethod = p.SavedTextParsingMethod;
            p.SavedTextParsingMethod = -1;
        }
    } else {
        p.PrimaryFontActive = 0;
    }
    if (PclCommands().BARCODES == 1) {
        TestBarcodeType(ParseStruct, p.PrimaryFontActive);
        if (p.BarcodeLastChar != 0) {
            // The new font is a barcode font: its text mode starts with this byte.
            p.BarcodeSlotByte = c == kShiftOut ? 14 : 15;
            p.EscActive = 0;
            PlainOutput(c);
            return;
        }
        if (p.BarcodeSlotByte != 0) {
            p.BarcodeEndState = p.BarcodeSlotByte;
            p.BarcodeSlotByte = 0;
        }
    }
    if (p.EscActive == 1) {
        EmptySequence();
        Append(c);
        if (p.RasterInData == 0) UnknownSequence(ParseStruct, 1, c);
        p.EscActive = 0;
        p.EscConfirmed = 0;
        CollectedByteOutputStep(c);
        return;
    }
    PlainOutput(c);
}

}  // namespace

void OutputStep(std::uint8_t c) { PlainOutput(c); }

namespace {

// Nothing but the collector wants the bytes of a sequence: no data count, no
// barcode or character being gathered, no HP-GL/2, nothing fed back, the
// rest of the input not passing unread, no PJL header being watched.
bool CollectorAlone(const PclParseFields& p) {
    return p.DataByteCount == 0 && NoRunOfItsOwn(p) && p.Gl2State == 0 && SkipUntilEnd() == 0 &&
           p.PassRestUnchanged == 0 && ReFeedChain() == nullptr && p.PjlHeaderFirstPageState == 0;
}

// Whether the free escape character stands among the bytes (it would start a
// sequence of its own where it stands).
bool HoldsFreeEscape(const std::uint8_t* bytes, std::uint32_t n) {
    return FreeEscapeSwitch() == 1 &&
           std::memchr(bytes, static_cast<std::uint8_t>(FreeEscapeChar()), n) != nullptr;
}

// The letter that ends a parameter of a sequence collected in one piece:
// what Collect does with it there, where the sequence is far below the
// lengths at which it is cut and its key has its group and parameter letter.
// True for a font attribute that left the collector's state as it was: only
// the sequence, the font records and, where its value was rescaled, the
// output can have changed.
bool CollectLetter(std::uint8_t c) {
    PclParseFields& p = PclParse();
    p.EscSEQ[p.EscSEQCount++] = c;
    p.EscSEQ[p.EscSEQCount] = 0;
    if (!IsFontAttributeParameter(p.EscKey, c)) {
        FinalStep(c);
        return false;
    }
    // A font attribute, of which a text job has several in every selection:
    // what DispatchKey does for it without looking its handler up. Its tail
    // has nothing to do while the sequence goes on, as it does unless the
    // handler's rescaling has made it as long as a sequence can be.
    p.EscConfirmed = 1;
    p.PjlHeaderText = 0;
    HandleFontAttribute(c);
    if (p.EscActive == 1 && p.EscSEQCount > 1 && p.EscSEQCount < kMaxSequence && p.DataByteCount == 0 &&
        p.BarcodeEndState == 0)
        return true;
    PassUnchangedTail(c);
    return false;
}

// Copies n bytes of a sequence from the input buffer; room is what the
// buffer holds from there on. A short piece is copied as 16 bytes at once
// where the buffer holds them: the bytes behind the n stand beyond the
// count, and the collector writes its zero behind the n.
void CopySequenceBytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n, std::uint32_t room) {
    if (n <= 16 && room >= 16) {
        std::memcpy(to, from, 16);
    } else {
        std::memcpy(to, from, n);
    }
}

// The length up to its letter of a plain cursor position at `at`, where n
// bytes lie, with the job's scaling; 0 for any other bytes. Such a
// position's handler leaves it as it is: it is written at once with what
// the dispatch and the output step would leave. Always inline: it runs for
// every sequence, and the inliner drops it as its callers grow.
[[gnu::always_inline]] inline std::uint32_t PositionLength(const std::uint8_t* at, std::uint32_t n) {
    return PlainPositionLength(at, n, PclCommands().PCL_X_SCALING != 100.0, PclCommands().PCL_Y_SCALING != 100.0);
}

// What StartSequence and the collector leave after the plain cursor position
// of length i (up to its letter) at pos: the sequence held, ready to write.
void HoldPlainPosition(const DataBuffer* buf, std::uint32_t pos, std::uint32_t i) {
    PclParseFields& p = PclParse();
    const std::uint8_t* at = buf->Data + pos;
    CopySequenceBytes(p.EscSEQ, at, i, buf->HeapLen - pos);
    p.EscSEQ[i] = at[i];
    p.EscSEQ[i + 1] = 0;
    p.EscKey = EscKeyPrefix(static_cast<char>(at[1]), static_cast<char>(at[2]));
    p.PjlHeaderText = 0;
}

// What the output step leaves once the held position is written.
void EndPlainPosition() {
    PclParseFields& p = PclParse();
    EmptySequence();
    p.EscActive = 0;
    p.EscConfirmed = 0;
}

// Writes the plain cursor position of length i (up to its letter) at the read
// position, leaving what StartSequence, the collector and the output step
// leave, and the read position on its letter.
void WritePlainPosition(DataBuffer* buf, std::uint32_t i) {
    PclParseFields& p = PclParse();
    HoldPlainPosition(buf, buf->HeapAktLen, i);
    if (PclCommands().PRINTONLYASCII == 0) AddOutSequence(p.EscSEQ, i + 1);
    EndPlainPosition();
    buf->HeapAktLen += i;
    p.AnalysedByteCount += i;
}

// A combined sequence goes on behind the letter just dispatched at the read
// position: its next value and letter are collected and the letter
// dispatched, as the driver's tail, its next pass and the run of parameter
// characters would do, while the state stays as quiet as it was, the letter
// still stands at the read position and the sequence stays short.
void CollectRestOfSequence(DataBuffer* buf, std::uint8_t letterByte) {
    PclParseFields& p = PclParse();
    constexpr std::uint32_t kLongest = 200;  // well below the limits where long sequences are cut
    static_assert(kLongest < kSplitAbove, "CollectLetter must not reach the cut");
    static_assert(kLongest + 16 <= sizeof p.EscSEQ, "CopySequenceBytes must stay inside the sequence");
    if (p.EscActive != 1) return;  // the letter ended the sequence, as most do
    const std::uint8_t freeEscape = static_cast<std::uint8_t>(FreeEscapeChar());
    const std::uint8_t freeOn = FreeEscapeSwitch();
    bool quiet = false;  // whether the last letter left all but the sequence and the fonts as they were
    for (;;) {
        if (p.EscActive != 1 || p.EscSEQCount == 0 || p.EscKey <= 127) return;
        if (!quiet && (!CollectorAlone(p) || AnalyseChain() != buf || FreeEscapeSwitch() != freeOn ||
                       static_cast<std::uint8_t>(FreeEscapeChar()) != freeEscape))
            return;
        const std::uint32_t letter = buf->HeapAktLen;
        if (letter >= buf->HeapLen || buf->Data[letter] != letterByte) return;
        const std::uint32_t j = letter + 1 + EscValueRunLength(buf->Data + letter + 1, buf->HeapLen - (letter + 1));
        if (j >= buf->HeapLen || !(IsUpper(buf->Data[j]) || IsLower(buf->Data[j]))) return;
        const std::uint32_t values = j - letter - 1;
        if (p.EscSEQCount + values + 1 > kLongest || HoldsFreeEscape(buf->Data + letter + 1, values + 1)) return;
        CopySequenceBytes(p.EscSEQ + p.EscSEQCount, buf->Data + letter + 1, values, buf->HeapLen - (letter + 1));
        p.EscSEQCount += values;
        p.EscSEQ[p.EscSEQCount] = 0;
        buf->HeapAktLen = j;
        p.AnalysedByteCount += j - letter;
        letterByte = buf->Data[j];
        // Behind a font attribute nothing but the sequence and the fonts
        // changes, unless its value was rescaled: that may write a part.
        quiet = CollectLetter(letterByte) && PclCommands().PCL_X_SCALING == 100.0;
    }
}

}  // namespace

bool SequenceRun(DataBuffer* buf) {
    PclParseFields& p = PclParse();
    if (buf == nullptr || buf->Data == nullptr || p.EscActive != 0 || p.EscSEQCount != 0 || !CollectorAlone(p) ||
        (CharConvertion() != nullptr && CharConvertion()->PendingCount > 0))
        return false;
    const std::uint32_t pos = buf->HeapAktLen;
    const std::uint32_t end = std::min(buf->HeapLen, pos + kShortSequence);
    const std::uint8_t* at = buf->Data + pos;
    if (end - pos < 4 || at[0] != kEsc) return false;
    if (const std::uint32_t n = PositionLength(at, end - pos);
        n != 0 && p.FirstPageInsertState != 1 && !HoldsFreeEscape(at + 1, n)) {
        WritePlainPosition(buf, n);
        return true;
    }
    const std::uint8_t group = at[1];
    // A parameter letter, or a symbol set's value (its first digit is a
    // value character already); ESC & l looks ahead from its letter and
    // ESC % may switch to HP-GL/2, so they take the byte-by-byte path.
    std::uint32_t key = 0;
    if ((group == '&' || group == '*' || group == '(' || group == ')') && kEscParameterLetters(at[2]) &&
        !(group == '&' && at[2] == 'l')) {
        key = EscKeyPrefix(static_cast<char>(group), static_cast<char>(at[2]));
    } else if ((group == '(' || group == ')') && IsDigit(at[2])) {
        key = EscKeyPrefix(static_cast<char>(group), 0);
    } else {
        return false;
    }
    const std::uint32_t i = 3 + EscValueRunLength(at + 3, end - pos - 3);
    // The letter that ends the parameter. Group characters, letters and
    // value characters are no control bytes, but the free escape character
    // may be one of them.
    if (pos + i >= end || !(IsUpper(at[i]) || IsLower(at[i])) || HoldsFreeEscape(at + 1, i)) return false;

    // What StartSequence and the collector leave after these bytes.
    CopySequenceBytes(p.EscSEQ, at, i, buf->HeapLen - pos);
    p.EscSEQ[i] = 0;
    p.EscSEQCount = i;
    p.EscActive = 1;
    p.EscConfirmed = 0;
    p.EscFreeEscape = 0;
    p.EscKey = key;
    buf->HeapAktLen += i;
    p.AnalysedByteCount += i;
    const std::uint8_t letter = at[i];
    CollectLetter(letter);  // as ByteDispatch hands it to Collect while a sequence is collected
    CollectRestOfSequence(buf, letter);
    return true;
}

bool PlainPositionsAllowed() {
    const PclParseFields& p = PclParse();
    // The rest of the collector's being alone is in the flag.
    return p.PassRestUnchanged == 0 && p.PjlHeaderFirstPageState == 0 && FreeEscapeSwitch() != 1 &&
           (CharConvertion() == nullptr || CharConvertion()->PendingCount == 0);
}

void NotePlainPosition(const DataBuffer* buf, std::uint32_t pos, std::uint32_t n) {
    HoldPlainPosition(buf, pos, n - 1);
    EndPlainPosition();
}

bool PlainPositionStep(DataBuffer* buf) {
    const std::uint32_t pos = buf->HeapAktLen;
    const std::uint32_t n = PositionLength(buf->Data + pos, std::min(buf->HeapLen - pos, kShortSequence));
    if (n == 0) return false;
    WritePlainPosition(buf, n);
    return true;
}

void ByteDispatch(std::uint8_t c) {
    PclParseFields& p = PclParse();
    if (p.DataByteCount != 0 || p.BarcodeTransparentCount != 0 || p.UnicodeCharLen != 0) {
        // Data of a sequence, of a barcode or of a character: no escape is recognised.
        if (p.VariableTableText != nullptr) {
            CollectVariableTableByte(c);
        } else {
            PlainOutput(c);
        }
        return;
    }
    const bool freeEscape = FreeEscapeSwitch() == 1 && c == static_cast<std::uint8_t>(FreeEscapeChar());
    if (c == kEsc || freeEscape) {
        StartSequence(c, freeEscape);
        return;
    }
    if (c == kFormFeed && p.RasterInData == 0) {
        PageCommandStep();
        return;
    }
    if (c == kShiftOut || c == kShiftIn) {
        ShiftStep(c);
        return;
    }
    if (p.EscActive == 1) {
        Collect(c);
        return;
    }
    PlainOutput(c);
}

bool PlainTextRunAllowed() {
    // Barcode text, dropped bytes and the line breaks of PRINTONLYASCII, in
    // the flag, need the plain-byte path one byte at a time.
    return TextPathTakesRuns();
}

void WriteCollectedSequenceBytes() {
    PclParseFields& p = PclParse();
    if (p.EscSEQCount == 0) return;
    const std::uint32_t n = std::min<std::uint32_t>(p.EscSEQCount, sizeof p.EscSEQ);
    p.EscSEQCount = 0;
    AddOutString(1, p.EscSEQ, n);
}

void WriteHeldSequenceAtEnd() {
    PclParseFields& p = PclParse();
    if (p.EscSEQCount == 0) return;
    // Unfinished: written as collected, its first byte unchanged.
    p.EscActive = 0;
    p.EscConfirmed = 0;
    SequenceOutputStep();
}

}  // namespace qor
