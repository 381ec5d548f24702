// The HP-GL/2 byte step and the handlers of ESC % # B and ESC % # A.
//
// Bytes that pass unchanged are marked as data and go on to the byte
// dispatch, which writes them as it writes any data byte. A mnemonic's first
// letter is held until its second arrives; the pair is then written here
// (possibly changed). The parameter text of SC, IR, PS and PC is collected
// as it passes, so a text that a buffer boundary splits is still whole.
#include "pcl/hpgl2.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/base_fields.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "config/variables.h"
#include "io/output_sink.h"
#include "io/pcl_lexer.h"
#include "pcl/colour.h"
#include "pcl/escape_dispatch.h"
#include "pcl/escape_handlers.h"
#include "pcl/macros.h"
#include "pcl/page_break.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::size_t kMaxParameterText = 48;

bool FormActive() { return PclParse().QOR_FormNumber > 0; }

constexpr std::uint32_t Key(char a, char b) { return Gl2MnemonicKey(a, b); }
constexpr std::uint32_t kLeaveKey = Gl2MnemonicKey(kEsc, '%');

// The byte passes unchanged as data.
bool AsData() {
    if (PclParse().DataByteCount == 0) PclParse().DataByteCount = 1;
    return false;
}

// Bytes written as data in place of the current one.
void WriteAsData(std::string_view bytes) {
    if (PclParse().DataByteCount == 0) PclParse().DataByteCount = 1;
    for (char b : bytes) ByteDispatch(static_cast<std::uint8_t>(b));
}

// Text the step writes itself (a mnemonic, an inserted DT or LB).
void Write(std::string_view text) {
    if (PclCommands().PRINTONLYASCII != 0 || text.empty()) return;
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

// The printer knows ETX as the terminator; another one is told it before
// the first label that needs it.
void TellTerminator() {
    PclParseFields& ps = PclParse();
    if (ps.Gl2TerminatorWritten != 0 || ps.Gl2LabelTerminator == 3) return;
    const char dt[3] = {'D', 'T', static_cast<char>(ps.Gl2LabelTerminator)};
    Write(std::string_view(dt, 3));
    ps.Gl2TerminatorWritten = 1;
}

// The parameter text of SC, IR, PS or PC starts with the next byte.
void BeginParameterText(std::uint32_t key) {
    PclParseFields& ps = PclParse();
    ps.Gl2ParamKey = key;
    ps.Gl2ParamText.clear();
    ps.Gl2ParamTooLong = 0;
    ps.Gl2ParamInMacro = TestAreWeInAMacro() != 0 ? 1 : 0;
}

// Reads the comma-separated numbers of a parameter text (their whole parts);
// returns how many were found, at most max.
int ReadNumbers(const char* text, long* values, int max) {
    int n = 0;
    const char* p = text;
    while (n < max) {
        while (*p == ' ') ++p;
        bool negative = false;
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        if (*p < '0' || *p > '9') break;
        long v = 0;
        while (*p >= '0' && *p <= '9') {
            if (v < 100000000L) v = v * 10 + (*p - '0');
            ++p;
        }
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        values[n++] = negative ? -v : v;
        while (*p == ' ') ++p;
        if (*p != ',') break;
        ++p;
    }
    return n;
}

// PS: the page size of a plotter-unit length and width.
void PageSizeFromPlot(const char* text) {
    long v[2];
    if (ReadNumbers(text, v, 2) < 2) return;
    const long length = v[0] > v[1] ? v[0] : v[1];
    const long width = v[0] > v[1] ? v[1] : v[0];
    struct Size {
        long Length, Width, Tolerance;
        int Code;
    };
    static constexpr Size kSizes[] = {
        {11880, 8400, 100, 26}, {16800, 11880, 120, 27}, {23760, 16800, 140, 28},
        {33640, 23760, 160, 29}, {47560, 33640, 180, 30},
    };
    for (const Size& s : kSizes) {
        const long dl = length - s.Length;
        const long dw = width - s.Width;
        if (dl >= -s.Tolerance && dl <= s.Tolerance && dw >= -s.Tolerance && dw <= s.Tolerance) {
            AddChangeIntVariable("#VAR_PAGESIZE#", s.Code);
            return;
        }
    }
}

void EndParameterText() {
    PclParseFields& ps = PclParse();
    const std::uint32_t key = ps.Gl2ParamKey;
    ps.Gl2ParamKey = 0;
    if (ps.Gl2ParamTooLong != 0) return;
    const char* text = ps.Gl2ParamText.c_str();
    switch (key) {
        case Key('S', 'C'):
            ps.Gl2ScaleText = text;
            break;
        case Key('I', 'R'):
            ps.Gl2InputWindowText = text;
            break;
        case Key('P', 'S'):
            PageSizeFromPlot(text);
            break;
        case Key('P', 'C'):
            if (ps.Gl2ParamInMacro == 0) {
                long v[4] = {0, 0, 0, 0};
                ReadNumbers(text, v, 4);
                auto clamp = [](long x) { return static_cast<std::int32_t>(x); };
                SetAddColorIndex(1, clamp(v[0]), clamp(v[1]), clamp(v[2]), clamp(v[3]));
            }
            break;
        default:
            break;
    }
}

// Collects the parameter text: the bytes from 0x20 to 0x40; any other byte
// ends it.
void CollectParameter(std::uint8_t b) {
    PclParseFields& ps = PclParse();
    if (b < 0x20 || b > 0x40) {
        EndParameterText();
        return;
    }
    if (ps.Gl2ParamText.size() >= kMaxParameterText) {
        ps.Gl2ParamTooLong = 1;
        return;
    }
    const char text[2] = {static_cast<char>(b), 0};
    ps.Gl2ParamText += text;
}

// The font number collected after FI or FN, moved out of the job's range
// (a 0 has no replacement: it stays as it was).
std::string MovedFontNumber() {
    const std::string_view digits = PclParse().Gl2FontNumber;
    unsigned long number = 0;
    for (char d : digits) number = number * 10 + static_cast<unsigned long>(d - '0');
    if (number == 0) return std::string(digits);
    number = number > 20000 ? number - 4000 : number + 4000;
    return std::to_string(number);
}

// The font number ends.
void EndFontNumber() {
    PclParseFields& ps = PclParse();
    ps.Gl2CollectFontNumber = 0;
    if (!ps.Gl2FontNumber.empty()) WriteAsData(MovedFontNumber());
    ps.Gl2FontNumber.clear();
}

// Continues the escape sequence that the held ESC began: HP-GL/2 is left.
bool LeaveToPcl() {
    PclParseFields& ps = PclParse();
    ps.Gl2State = 0;
    ps.Gl2Mnemonic[0] = ps.Gl2Mnemonic[1] = 0;
    ps.EscSEQ[0] = kEsc;
    ps.EscSEQ[1] = 0;
    ps.EscSEQCount = 1;
    ps.EscKey = kEscKeyAfterEsc;
    ps.EscActive = 1;
    ps.EscConfirmed = 0;
    return false;  // the dispatch collects the second byte
}

void StartLabel() {
    TellTerminator();
    PclParse().PageHasContent = 1;
    PclParse().Gl2InLabel = 1;
}

bool IsKnownPassed(std::uint32_t key) {
    switch (key) {
        case Key('A', 'C'): case Key('A', 'D'): case Key('B', 'P'): case Key('C', 'F'): case Key('C', 'P'):
        case Key('C', 'R'): case Key('C', 'T'): case Key('D', 'F'): case Key('D', 'I'): case Key('D', 'L'):
        case Key('D', 'R'): case Key('D', 'V'): case Key('E', 'C'): case Key('E', 'S'): case Key('E', 'W'):
        case Key('F', 'P'): case Key('F', 'R'): case Key('F', 'T'): case Key('I', 'P'): case Key('I', 'W'):
        case Key('L', 'A'): case Key('L', 'M'): case Key('L', 'O'): case Key('L', 'T'): case Key('M', 'C'):
        case Key('M', 'T'): case Key('N', 'P'): case Key('O', 'E'): case Key('O', 'H'): case Key('O', 'I'):
        case Key('O', 'P'): case Key('O', 'S'): case Key('P', 'A'): case Key('P', 'D'): case Key('P', 'M'):
        case Key('P', 'P'): case Key('P', 'R'): case Key('P', 'U'): case Key('P', 'W'): case Key('Q', 'L'):
        case Key('R', 'F'): case Key('R', 'O'): case Key('R', 'P'): case Key('R', 'Q'): case Key('R', 'T'):
        case Key('S', 'A'): case Key('S', 'B'): case Key('S', 'D'): case Key('S', 'I'): case Key('S', 'L'):
        case Key('S', 'M'): case Key('S', 'P'): case Key('S', 'R'): case Key('S', 'S'): case Key('S', 'V'):
        case Key('T', 'D'): case Key('U', 'L'): case Key('V', 'S'): case Key('W', 'U'):
            return true;
        default:
            return false;
    }
}

// The second byte of a mnemonic.
bool Mnemonic(std::uint8_t second) {
    PclParseFields& ps = PclParse();
    char pair[2] = {ps.Gl2Mnemonic[0], static_cast<char>(second)};
    ps.Gl2Mnemonic[0] = 0;
    const std::uint32_t key = Gl2MnemonicKey(pair[0], pair[1]);
    const bool inMacro = TestAreWeInAMacro() != 0;
    switch (key) {
        case kLeaveKey:
            return LeaveToPcl();
        case Key('I', 'N'):
            if (!inMacro) {
                ps.Gl2LabelTerminator = ps.GL2INITDTCHAR;
                ps.Gl2TerminatorWritten = 0;
                ps.CurrentPalette = ReleaseColorpalettes(3, ps.CurrentPalette);
            }
            if (ps.ERASEGL2RESET != 0) {
                pair[0] = 'P';
                pair[1] = 'U';
            }
            break;
        case Key('S', 'C'):
            ps.Gl2ScaleText.clear();
            BeginParameterText(key);
            break;
        case Key('P', 'C'):
        case Key('P', 'S'):
            BeginParameterText(key);
            break;
        case Key('I', 'R'):
            if (!FormActive()) {
                ps.Gl2InputWindowText.clear();
                BeginParameterText(key);
            }
            break;
        case Key('L', 'B'):
            StartLabel();
            break;
        case Key('D', 'T'):
            ps.Gl2LabelTerminator = 0;
            ps.Gl2TerminatorWritten = 1;
            break;
        case Key('C', 'O'):
            ps.Gl2State = 3;
            break;
        case Key('P', 'E'):
            ps.Gl2SkipToSemicolon = 1;
            break;
        case Key('T', 'R'):
            ps.Gl2PenZeroToOne = 1;
            break;
        case Key('F', 'I'):
        case Key('F', 'N'):
            if (FormActive()) {
                ps.Gl2FontNumber.clear();
                ps.Gl2CollectFontNumber = 1;
            }
            break;
        case Key('P', 'G'):
            IncreasePageCounter();
            break;
        case Key('A', 'A'): case Key('A', 'R'): case Key('A', 'T'): case Key('B', 'R'): case Key('B', 'Z'):
        case Key('C', 'I'): case Key('E', 'A'): case Key('E', 'P'): case Key('E', 'R'): case Key('R', 'A'):
        case Key('R', 'R'): case Key('W', 'G'):
            ps.PageHasContent = 1;
            break;
        default:
            if (IsKnownPassed(key)) break;
            if (pair[0] == static_cast<char>(kEsc) && (second == 'E' || second == 'e' || second == '%'))
                return LeaveToPcl();
            if (ps.GL2GLUNKNOWNCMD2LABEL != 0) {
                // The pair is printed as the first text of a label.
                StartLabel();
                Write("LB");
                Write(std::string_view(pair, 2));
                for (char b : pair)
                    if (static_cast<std::uint8_t>(b) == ps.Gl2LabelTerminator) ps.Gl2InLabel = 0;
                return true;
            }
            if (OutputHandle() != kStdHandle && !LogLineIdle(10, 0)) {
                char text[8] = {pair[0], pair[1], 0};
                LogF(10, "GL Error %s  %u\n", text, key);
            }
            break;
    }
    Write(std::string_view(pair, 2));
    return true;
}

// The step for a byte inside HP-GL/2 (state 2).
bool InsideStep(std::uint8_t b) {
    PclParseFields& ps = PclParse();
    if (b == kLf) return AsData();
    if (ps.Gl2SkipToSemicolon != 0) {
        if (b == ';') ps.Gl2SkipToSemicolon = 0;
        return AsData();
    }
    if (ps.Gl2CollectFontNumber != 0) {
        if (b >= '0' && b <= '9') {
            if (ps.Gl2FontNumber.size() + 1 < ps.Gl2FontNumber.capacity()) {
                const char digit[2] = {static_cast<char>(b), 0};
                ps.Gl2FontNumber += digit;
                return true;  // written with the whole number
            }
            // More digits than any font number has: they pass as they came.
            ps.Gl2CollectFontNumber = 0;
            WriteAsData(ps.Gl2FontNumber);
            ps.Gl2FontNumber.clear();
            return AsData();
        }
        EndFontNumber();
        return InsideStep(b);
    }
    if (ps.Gl2Mnemonic[0] != 0) return Mnemonic(b);
    if (ps.Gl2InLabel != 0) {
        if (b == ps.Gl2LabelTerminator) ps.Gl2InLabel = 0;
        return AsData();
    }
    if (ps.Gl2LabelTerminator == 0) {
        ps.Gl2LabelTerminator = b;
        return AsData();
    }
    if ((b >= 'A' && b <= 'Z') || b == kEsc) {
        ps.Gl2Mnemonic[0] = static_cast<char>(b);
        return true;
    }
    if (b == '0' && ps.Gl2PenZeroToOne != 0) {
        ps.Gl2PenZeroToOne = 0;
        if (FormActive()) {
            WriteAsData("1");
            return true;
        }
    }
    return AsData();
}

}  // namespace

bool Gl2ByteStep(std::uint8_t b) {
    PclParseFields& ps = PclParse();
    // A byte of a counted sequence's data (or of a job passed uninterpreted)
    // is not HP-GL/2.
    if (ps.DataByteCount != 0) return false;
    if (ps.Gl2ParamKey != 0) CollectParameter(b);

    if (ps.Gl2State == 3 || ps.Gl2State == 4) {
        if (b == '"') {
            ps.Gl2State = ps.Gl2State == 3 ? 4 : 2;
            return AsData();
        }
        if (ps.Gl2State == 4 || b == ';' || b == kEsc) return AsData();
        ps.Gl2State = 2;
    }
    if (ps.Gl2State == 1) {
        ps.Gl2State = 2;
        ps.Gl2Mnemonic[0] = ps.Gl2Mnemonic[1] = 0;
        ps.Gl2PenZeroToOne = 0;
        ps.Gl2CollectFontNumber = 0;
        ps.Gl2SkipToSemicolon = 0;
        if (ps.Gl2TerminatorTaken == 0) {
            // The configured terminator holds from the job's first HP-GL/2 on.
            ps.Gl2LabelTerminator = ps.GL2INITDTCHAR;
            ps.Gl2TerminatorTaken = 1;
        }
    }
    return InsideStep(b);
}

void Gl2WriteHeldBytes() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    std::string held;
    if (ps.Gl2CollectFontNumber != 0 && !ps.Gl2FontNumber.empty()) held = MovedFontNumber();
    if (ps.Gl2Mnemonic[0] != 0) held += ps.Gl2Mnemonic[0];
    ps.Gl2CollectFontNumber = 0;
    ps.Gl2FontNumber.clear();
    ps.Gl2Mnemonic[0] = 0;
    Write(held);
}

EscEnd HandleHpgl2Sequence(std::uint32_t key, std::uint8_t) {
    PclParseFields& ps = PclParse();
    switch (key) {
        case EscapeKey('%', 0, 'B'):
        case EscKeyWithFinal(EscKeyPrefix('%', '-'), 'B'):
            ps.Gl2State = 1;
            ps.BarcodeSlotByte = 0;
            break;
        case EscapeKey('%', 0, 'A'):
            ps.BarcodeSlotByte = 0;
            break;
        default:
            break;
    }
    return EscEnd::Tail;
}

std::uint8_t Gl2CurrentLabelTerminator() {
    if (ParseStruct == nullptr) return 3;
    const std::uint8_t t = PclParse().Gl2LabelTerminator;
    return t != 0 ? t : 3;
}

}  // namespace qor
