// Until the handlers of the escape sequences exist, the dispatch only
// collects each sequence and writes it as it came. It knows which sequences
// carry data (raster rows, downloads, transparent print data), so that their
// bytes pass as data and a form feed among them is no page break.
#include "pcl/escape_dispatch.h"

#include <cstring>
#include <string_view>

#include "io/output_sink.h"
#include "pcl/escape_helpers.h"
#include "pcl/job_driver.h"
#include "pcl/text_path.h"
#include "startup/data_buffer.h"
#include "startup/state_records.h"

namespace qor {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kShiftOut = 14;
constexpr std::uint8_t kShiftIn = 15;
constexpr std::uint32_t kMaxSequence = sizeof(PclParseFields::EscSEQ) - 1;

// Character classes as tables: the collector looks at every byte of a sequence.
struct CharClass {
    bool table[256] = {};
    constexpr explicit CharClass(std::string_view chars) {
        for (char c : chars) table[static_cast<std::uint8_t>(c)] = true;
    }
    constexpr bool operator()(std::uint8_t c) const { return table[c]; }
};
constexpr CharClass kGroup("%()*&");
constexpr CharClass kParameterLetter("-*abcdfgiklnorsptuvz<");
constexpr CharClass kParameterChar(" ,.0123456789+-");

bool ValidFinal(std::uint8_t c) { return c == '<' || (c >= '@' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Keys of the sequences whose value counts data bytes that follow them.
bool CarriesData(std::uint32_t key) {
    switch (key) {
        case 2841:   // ESC ( f # W  symbol set definition
        case 4492:   // ESC ( s # W  character download
        case 20621:  // ESC ) s # W  font header
        case 34590:  // ESC * b # V  plane transfer
        case 34591:  // ESC * b # W  row transfer
        case 34718:  // ESC * c # W  pattern
        case 35226:  // ESC * g # W  configure raster data
        case 35480:  // ESC * i # W  viewing illuminant
        case 35611:  // ESC & b # W  AppleTalk configuration
        case 36242:  // ESC * o # W  driver configuration
        case 37131:  // ESC * v # W  configure image data
        case 37135:  // ESC & n # W  alphanumeric id
        case 37390:  // ESC & p # X  transparent print data
            return true;
        default:
            return false;
    }
}

// The value in front of the letter just collected, as a count.
std::uint32_t ParameterCount() {
    const PclParseFields& p = *ParseStruct;
    std::uint32_t start = p.EscSEQCount - 1;
    while (start > 1 && kParameterChar(p.EscSEQ[start - 1])) --start;
    std::uint64_t n = 0;
    bool negative = false;
    for (std::uint32_t i = start; i + 1 < p.EscSEQCount; ++i) {
        const std::uint8_t c = p.EscSEQ[i];
        if (c == '-') negative = true;
        if (c == '.') break;
        if (c >= '0' && c <= '9' && n < 0xFFFFFFFFull) n = n * 10 + (c - '0');
    }
    if (negative) return 0;
    return n > 0xFFFFFFF0ull ? 0xFFFFFFF0u : static_cast<std::uint32_t>(n);
}

// The sequence is complete (or cannot go on): it is written as collected.
void WriteSequence() {
    PclParseFields& p = *ParseStruct;
    p.EscActive = 0;
    if (p.EscSEQCount > 0 && Commands->PRINTONLYASCII == 0) AddOutString(1, p.EscSEQ, p.EscSEQCount);
    p.EscSEQCount = 0;
    p.EscSEQ[0] = 0;
    p.EscConfirmed = 0;
    p.EscFreeEscape = 0;
}

// A final (or parameter-ending) letter, or a byte that ends the sequence.
void FinalStep(std::uint8_t c) {
    PclParseFields& p = *ParseStruct;
    if (!ValidFinal(c)) {
        WriteSequence();
        return;
    }
    const std::uint8_t upper = c >= 'a' ? static_cast<std::uint8_t>(c - 32) : c;
    const std::uint32_t key = (p.EscKey * 127u + upper) % 65536u;
    if (CarriesData(key)) {
        p.DataByteCount = ParameterCount() + 1;  // the letter itself passes the data step once
        WriteSequence();  // the data follow this parameter
        return;
    }
    // A lower-case letter ends a parameter of a combined sequence.
    if (c < 'a' || p.EscSEQCount >= kMaxSequence) WriteSequence();
}

void Append(std::uint8_t c) {
    PclParseFields& p = *ParseStruct;
    p.EscSEQ[p.EscSEQCount++] = c;
    p.EscSEQ[p.EscSEQCount] = 0;
}

void Collect(std::uint8_t c) {
    PclParseFields& p = *ParseStruct;
    Append(c);
    if (p.EscKey == kEsc) {
        if (kGroup(c)) {
            p.EscKey = c;
            return;
        }
        WriteSequence();  // a two-character sequence, or no sequence at all
        return;
    }
    if (p.EscKey <= 127) {
        const std::uint8_t group = static_cast<std::uint8_t>(p.EscKey);
        if ((group == '*' || group == '&' || group == '%') && kParameterLetter(c)) {
            p.EscKey = p.EscKey * 127 + c;
            return;
        }
        if (group == '(' || group == ')') {
            p.EscKey = p.EscKey * 127;
            if (c >= 'A' && c <= 'Z') WriteSequence();
            return;
        }
        if (group == '%' && c >= '0' && c <= '9') {
            p.EscKey = 37 * 127;
            return;
        }
        WriteSequence();
        return;
    }
    if (!kParameterChar(c)) {
        FinalStep(c);
        return;
    }
    // A run of parameter characters is taken from the analyse buffer at once
    // (the byte just collected is the one at its read position).
    ParseStructRec& ps = *ParseStruct;
    DataBuffer* buf = ps.AnalyseChain;
    while (buf != nullptr && ps.ReFeedChain == nullptr && p.EscSEQCount <= 245 && buf->HeapAktLen + 1 < buf->HeapLen) {
        const std::uint8_t next = buf->Data[buf->HeapAktLen + 1];
        ++buf->HeapAktLen;
        ++ps.AnalysedByteCount;
        Append(next);
        if (!kParameterChar(next)) {
            FinalStep(next);
            return;
        }
    }
    if (p.EscSEQCount >= kMaxSequence) WriteSequence();
}

}  // namespace

void OutputStep(std::uint8_t c) { TextPathByte(c); }

void ByteDispatch(std::uint8_t c) {
    PclParseFields& p = *ParseStruct;
    if (p.DataByteCount != 0) {
        OutputStep(c);
        return;
    }
    const bool freeEscape = Commands->FREE_ESCAPE == 1 && c == static_cast<std::uint8_t>(p.FreeEscapeChar);
    if (c == kEsc || freeEscape) {
        if (p.EscActive == 1) TestWrongEsc();
        p.EscActive = 1;
        p.EscKey = kEsc;
        p.EscSEQ[0] = c;
        p.EscSEQ[1] = 0;
        p.EscSEQCount = 1;
        p.EscFreeEscape = freeEscape ? 1 : 0;
        return;
    }
    if (c == kFormFeed && p.RasterInData == 0) {
        PageCommandStep();
        return;
    }
    if (c == kShiftOut || c == kShiftIn) {
        if (p.EscActive == 1) {
            TestWrongEsc();
            p.EscActive = 0;
        }
        p.PrimaryFontActive = c == kShiftIn ? 1 : 0;
        OutputStep(c);
        return;
    }
    if (p.EscActive == 1) {
        Collect(c);
        return;
    }
    OutputStep(c);
}

bool PlainTextRunAllowed() {
    const PclParseFields& p = *ParseStruct;
    return p.EscActive == 0 && p.EscSEQCount == 0 && p.DataByteCount == 0 && p.Gl2State == 0 && TextPathTakesRuns();
}

}  // namespace qor
