// Byte mode of the raw reader: standard input (or a file in the precise mode)
// is read one byte at a time, so that a call can end exactly behind the UEL
// that closes a job and each job of a multi-job input reaches the filter on
// its own. The machine's state (SplitMachine) is the split stage's and
// survives from call to call, so a UEL or a PJL line may span calls.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QOR_WIDE_RUN_END 1
#endif

#include "base/base_fields.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "base/platform.h"
#include "config/config_state.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/input_reader.h"
#include "io/input_reader_parts.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/job_split_stage.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint32_t kLineKeep = 198;     // characters of a line kept in LJ_MODE_Line

// The machine and the read-ahead are reached at the road's fixed place, with
// no pointer to keep: the byte loop has few registers to spare.
SplitMachine& Machine() { return JobInputStages().split.Machine(); }
ReadAhead& Ahead() { return JobInputStages().source.Ahead(); }
CycleDecoding& Decoding() { return JobInputStages().decoders.Decoding(); }
PreparseCache& Cache() { return JobInputStages().source.Cache(); }

// The bytes of one pull stored so far.
struct Store {
    std::uint8_t* out;     // where the pull's new bytes begin
    std::uint32_t at;      // bytes of the reader's call in front of out
    std::uint32_t count;   // bytes stored from out on
    std::uint32_t room;
    bool stop = false;
};

void ClearLine(SplitMachine& m) { m.LJ_MODE_Line[0] = '\0'; }

std::size_t LineLength(const SplitMachine& m) { return strnlen(m.LJ_MODE_Line, sizeof m.LJ_MODE_Line); }

void AppendToLine(SplitMachine& m, std::uint8_t c) {
    char* line = m.LJ_MODE_Line;
    const std::size_t n = LineLength(m);
    if (n >= kLineKeep) return;  // longer lines are cut
    line[n] = static_cast<char>(c);
    line[n + 1] = '\0';
}

void StartEscape(SplitMachine& m) {
    m.LJ_MODE_MatchPos = 1;
    ClearLine(m);
    m.LJ_MODE_State = 1;
}

void State0(Store& s, std::uint8_t c) {
    IoParseFields& ps = IoParse();
    SplitMachine& m = Machine();
    if (c == kEsc) {
        StartEscape(m);
        return;
    }
    // A job that starts with "@PJL" gets the UEL that belongs in front of it.
    if (ps.FirstBlockReadOfJob && s.at == 0 && s.count == 4 && std::memcmp(s.out, "@PJL", 4) == 0 &&
        s.room >= 13) {
        std::memmove(s.out + 9, s.out, 4);
        s.out[0] = kEsc;
        std::memcpy(s.out + 1, kUelTail.data(), kUelTail.size());
        s.count = 13;
        m.LJ_MODE_MatchPos = 4;
        std::strcpy(m.LJ_MODE_Line, "@PJL");
        m.LJ_MODE_State = 2;
        DebugInLogFile("UEL added as job starts with @PJL", 101);
    }
}

// An echo request read before any output exists is answered at once.
void WriteEcho(const SplitMachine& m, std::uint8_t terminator) {
    char text[sizeof m.LJ_MODE_Line + 4];
    PclFixedBuffer echo(text);
    PclFixedWriter(echo).Esc().Text(m.LJ_MODE_Line).Byte(static_cast<char>(terminator));
    const auto n = echo.size();
    const std::uint8_t saved = IoCommands().NOPRINTING;
    IoCommands().NOPRINTING = 0;
    AddOutString(0, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(n));
    OutputWriteBufferToFile();
    IoCommands().NOPRINTING = saved;
}

void State1(Store& s, std::uint8_t c) {
    IoParseFields& ps = IoParse();
    SplitMachine& m = Machine();
    const std::size_t lineLength = LineLength(m);
    const std::uint32_t at = m.LJ_MODE_MatchPos;
    if (lineLength == 0 && at >= 1 && at <= 8 && c == static_cast<std::uint8_t>(kUelTail[at - 1])) {
        m.LJ_MODE_MatchPos = at + 1;
        if (c != 'X') return;
        const std::uint32_t end = s.at + s.count;
        if (!LogLineIdle(101, 0))  // a short line at every UEL: formatted only when logged
            LogF(101, "UEL found while reading, Pos: %u, FirstBlockReadOfJob %i, LJ_MODE_PJL_JOB_Found %i", end,
                 ps.FirstBlockReadOfJob, m.LJ_MODE_PJL_JOB_Found);
        m.LJ_MODE_MatchPos = 0;
        ClearLine(m);
        m.LJ_MODE_State = 2;
        // The UEL that begins the input ends no call, however the input was
        // cut into calls before it.
        const bool inputStart = JobInputStages().count.InFileLength + s.count == 9;
        if (!inputStart && m.LJ_MODE_PJL_JOB_Found == 0) s.stop = true;
        return;
    }
    if (ps.WrittenBytes == 0) {
        const bool extends = (lineLength == 0 && c == '*') ||
                             (lineLength == 1 && m.LJ_MODE_Line[0] == '*' && c == 's') ||
                             (lineLength >= 2 && (c == ' ' || c == '-' || std::isdigit(c)));
        if (extends) {
            // Bounded as a PJL line is: a longer run is no echo request we keep.
            AppendToLine(m, c);
            return;
        }
        if (lineLength >= 2 && c != 0 && std::strchr("IiMmXx", c) != nullptr) {
            WriteEcho(m, c);
            m.LJ_MODE_MatchPos = 0;
            ClearLine(m);
            m.LJ_MODE_State = 0;
            return;
        }
    }
    m.LJ_MODE_State = 0;
    m.LJ_MODE_MatchPos = 0;
    ClearLine(m);
    State0(s, c);
}

bool Word(const char* line, std::size_t at, const char* word) {
    const std::size_t n = std::strlen(word);
    if (std::strncmp(line + at, word, n) != 0) return false;
    return static_cast<unsigned char>(line[at + n]) <= 32;
}

void SwitchToDownload() {
    IoParseFields& ps = IoParse();
    IoCommands().KILLJOBSWITHLESSBYTES = 0;
    EraseTriggersSearches(1, -1, nullptr);
    TurnOffAllEmulations();
    DataMode() = kDataModePassThrough;
    ps.MAX_READBUFFER = 16384;
    AddChangeVariable(0, "#VAR_QORCOMMAND_USED#", "FALSE", kKindVariable, 0);
    DeleteVariable("#VAR_QORCOMMAND#");
    ps.QOR_RepeatFullDataStream = 0;
    ps.QOR_RepeatEachPage = 0;
    ps.QOR_Modus = 0;
    AddChangeIntVariable("#QORCOPYFACTOR_K#", 0);
}

// A complete PJL line: the JOB depth, and downloads, whose data must not be
// taken for PJL.
void PjlLine(Store& s) {
    IoParseFields& ps = IoParse();
    SplitMachine& m = Machine();
    const char* line = m.LJ_MODE_Line;
    const std::size_t length = LineLength(m);
    std::size_t p = 0;
    if (std::strncmp(line, "@PJL", 4) == 0) {
        p = 4;
        while (line[p] == ' ') ++p;
    }
    bool download = false;
    if (Word(line, p, "JOB")) {
        if (m.LJ_MODE_PJL_JOB_Found < 255) ++m.LJ_MODE_PJL_JOB_Found;
    } else if (Word(line, p, "EOJ")) {
        if (m.LJ_MODE_PJL_JOB_Found > 0) --m.LJ_MODE_PJL_JOB_Found;
    } else {
        const std::int32_t answer = TestPJLDownloads(reinterpret_cast<const std::uint8_t*>(line),
                                                     static_cast<std::uint32_t>(p),
                                                     static_cast<std::uint32_t>(length), "Preparser");
        m.LJ_MODE_DownloadSize = answer < 0 ? 0 : answer;
        if (answer != 0) {
            download = true;
            if (answer > 0) m.LJ_MODE_State = 0;
            SwitchToDownload();
            s.stop = true;
        }
    }
    if (!download && ps.JobLanguageCode == kLangPjlDownload) s.stop = true;
}

void State2(Store& s, std::uint8_t c) {
    SplitMachine& m = Machine();
    const std::uint32_t lineLength = m.LJ_MODE_MatchPos;
    if (c == kEsc && lineLength == 0) {
        StartEscape(m);
        return;
    }
    if (c == kLf || c == kEsc) {
        if (c == kLf) AppendToLine(m, c);
        PjlLine(s);
        if (c == kEsc) {
            StartEscape(m);
        } else if (m.LJ_MODE_State == 2) {
            m.LJ_MODE_MatchPos = 0;
            ClearLine(m);
        }
        return;
    }
    AppendToLine(m, c);
    if (m.LJ_MODE_MatchPos < kLineKeep) ++m.LJ_MODE_MatchPos;
    const std::size_t n = LineLength(m);
    if (n <= 4 && std::strncmp(m.LJ_MODE_Line, "@PJL", n) != 0) {
        m.LJ_MODE_State = 0;
        m.LJ_MODE_MatchPos = 0;
        ClearLine(m);
        State0(s, c);
    }
}

void RunSplit(Store& s, std::uint8_t c) {
    switch (Machine().LJ_MODE_State) {
        case 0:
            State0(s, c);
            break;
        case 1:
            State1(s, c);
            break;
        default:
            State2(s, c);
            break;
    }
}

int UpperAscii(std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace

bool TakeExitTextByte(std::uint8_t& byte) {
    Text510& text = IoCommands().QOR_EXIT_PCL;
    if (text.empty()) return false;
    if (std::uint8_t& prepared = JobInputStages().split.ExitTextPrepared(); !prepared) {
        prepared = 1;
        ReplaceVariablesInString(text.data(), 0, static_cast<std::uint32_t>(text.capacity()));
        if (text.empty()) return false;
    }
    byte = static_cast<std::uint8_t>(text[0]);
    std::memmove(text.data(), text.data() + 1, text.size());
    return true;
}

std::uint32_t TakeExitText(std::uint8_t* to, std::uint32_t room) {
    std::uint32_t n = 0;
    std::uint8_t b = 0;
    while (n < room && TakeExitTextByte(b)) to[n++] = b;
    return n;
}

#if defined(QOR_WIDE_RUN_END)
namespace {

// The ends of runs among the 32 bytes at at, as PlainRunEnd's look below
// finds them sixteen at a time; escapes: the ESCs among them.
[[gnu::target("avx2")]] inline __m256i WideStops(const std::uint8_t* at, bool escapesPass, __m256i& escapes) {
    const __m256i esc = _mm256_set1_epi8(static_cast<char>(kEsc));
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    escapes = _mm256_cmpeq_epi8(here, esc);
    __m256i stop = _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('%')), _mm256_cmpeq_epi8(next, esc));
    if (!escapesPass) {
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
        const __m256i echo =
            _mm256_or_si256(_mm256_cmpeq_epi8(after, _mm256_set1_epi8('s')), _mm256_cmpeq_epi8(after, esc));
        stop = _mm256_or_si256(stop, _mm256_and_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('*')), echo));
    }
    return _mm256_and_si256(escapes, stop);
}

// PlainRunEnd's look 64 bytes a step, on the steps that fit whole: the end
// of the run (found set), or where the steps stopped for the narrower look
// to go on from.
[[gnu::target("avx2")]] std::uint32_t WideRunEnd(const std::uint8_t* from, std::uint32_t most, bool escapesPass,
                                                 bool& passedEscape, bool& found) {
    __m256i passed = _mm256_setzero_si256();
    std::uint32_t i = 0;
    for (; i + 66 <= most; i += 64) {
        __m256i escapes0;
        __m256i escapes1;
        const __m256i stops0 = WideStops(from + i, escapesPass, escapes0);
        const __m256i stops1 = WideStops(from + i + 32, escapesPass, escapes1);
        const __m256i stops = _mm256_or_si256(stops0, stops1);
        if (_mm256_testz_si256(stops, stops)) {
            passed = _mm256_or_si256(passed, _mm256_or_si256(escapes0, escapes1));
            continue;
        }
        std::uint32_t at = i;
        __m256i escapes = escapes0;
        __m256i where = stops0;
        if (_mm256_testz_si256(stops0, stops0)) {
            passed = _mm256_or_si256(passed, escapes0);
            at = i + 32;
            escapes = escapes1;
            where = stops1;
        }
        const int n = std::countr_zero(static_cast<std::uint32_t>(_mm256_movemask_epi8(where)));
        const std::uint32_t before = static_cast<std::uint32_t>(_mm256_movemask_epi8(escapes)) & ((1u << n) - 1);
        if (before != 0 || !_mm256_testz_si256(passed, passed)) passedEscape = true;
        found = true;
        return at + static_cast<std::uint32_t>(n);
    }
    if (!_mm256_testz_si256(passed, passed)) passedEscape = true;
    found = false;
    return i;
}

}  // namespace
#endif

// Sixteen bytes are looked at a time (32 where the processor has AVX2, which
// halves the look's cost on a job read from standard input), with no branch
// on whether they hold an ESC: a raster job holds one every few dozen bytes
// at no foreseeable place, and a branch on each would be mispredicted about
// as often as taken.
std::uint32_t PlainRunEnd(const std::uint8_t* from, std::uint32_t most, bool escapesPass, bool& passedEscape,
                          bool wide) {
    std::uint32_t i = 0;
#if defined(QOR_WIDE_RUN_END)
    if (wide && ProcessorHasAvx2()) {
        bool found = false;
        i = WideRunEnd(from, most, escapesPass, passedEscape, found);
        if (found) return i;
    }
#else
    (void)wide;
#endif
#if defined(__SSE2__)
    const __m128i esc = _mm_set1_epi8(static_cast<char>(kEsc));
    const __m128i percent = _mm_set1_epi8('%');
    const __m128i star = _mm_set1_epi8('*');
    const __m128i letterS = _mm_set1_epi8('s');
    // Where an ESC ends the run among the sixteen bytes at at (two bytes
    // behind each must lie inside the run), and the ESCs among them.
    const auto ends = [&](std::uint32_t at, __m128i& escapes) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 1));
        escapes = _mm_cmpeq_epi8(here, esc);
        __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(next, percent), _mm_cmpeq_epi8(next, esc));
        if (!escapesPass) {
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 2));
            const __m128i echo = _mm_or_si128(_mm_cmpeq_epi8(after, letterS), _mm_cmpeq_epi8(after, esc));
            stop = _mm_or_si128(stop, _mm_and_si128(_mm_cmpeq_epi8(next, star), echo));
        }
        return _mm_and_si128(escapes, stop);
    };
    // The ESCs of the bytes passed, looked at once the run ends.
    __m128i passed = _mm_setzero_si128();
    const auto endAt = [&](std::uint32_t at, __m128i escapes, __m128i stops) {
        const auto where = static_cast<unsigned>(_mm_movemask_epi8(stops));
        const int n = std::countr_zero(where);
        const auto before = static_cast<unsigned>(_mm_movemask_epi8(escapes)) & ((1u << n) - 1);
        if (before != 0 || _mm_movemask_epi8(passed) != 0) passedEscape = true;
        return at + static_cast<std::uint32_t>(n);
    };
    for (; i + 34 <= most; i += 32) {
        __m128i escapes0;
        __m128i escapes1;
        const __m128i stops0 = ends(i, escapes0);
        const __m128i stops1 = ends(i + 16, escapes1);
        if (_mm_movemask_epi8(_mm_or_si128(stops0, stops1)) != 0) {
            if (_mm_movemask_epi8(stops0) != 0) return endAt(i, escapes0, stops0);
            passed = _mm_or_si128(passed, escapes0);
            return endAt(i + 16, escapes1, stops1);
        }
        passed = _mm_or_si128(passed, _mm_or_si128(escapes0, escapes1));
    }
    for (; i + 18 <= most; i += 16) {
        __m128i escapes;
        const __m128i stops = ends(i, escapes);
        if (_mm_movemask_epi8(stops) != 0) return endAt(i, escapes, stops);
        passed = _mm_or_si128(passed, escapes);
    }
    if (_mm_movemask_epi8(passed) != 0) passedEscape = true;
#endif
    for (; i < most; ++i) {
        if (from[i] != kEsc) continue;
        if (i + 1 >= most || from[i + 1] == '%' || from[i + 1] == kEsc) return i;
        if (!escapesPass && from[i + 1] == '*' && (i + 2 >= most || from[i + 2] == 's' || from[i + 2] == kEsc))
            return i;
        passedEscape = true;
    }
    return most;
}

namespace {

// Bytes already read ahead that need no look one at a time (no UEL or PJL
// line open, no decoding or deciphering, no marker still to be recognised)
// are taken up to the next ESC in one piece. True when any were taken.
bool PlainRunAhead(Store& s, std::uint32_t room, NewInput& result) {
    IoParseFields& ps = IoParse();
    CodecParseFields& psCodec = CodecParse();
    SplitMachine& m = Machine();
    ReadAhead& ahead = Ahead();
    if (m.LJ_MODE_State != 0 || psCodec.DecompressionState != 0 || psCodec.DoDecryption ||
        !psCodec.CompressionMarkerTested || (psCodec.EncryptionFoundKeys && !Decoding().InputCipherMarkerDecided) ||
        Cache().PreparseChunkList != nullptr || ahead.InputAheadPos >= ahead.InputAheadLen ||
        (s.count < 4 && ps.FirstBlockReadOfJob))
        return false;
    const std::uint8_t* from = ahead.InputAhead + ahead.InputAheadPos;
    const std::uint32_t most = std::min(ahead.InputAheadLen - ahead.InputAheadPos, room - s.count);
    // An ESC whose next byte is neither '%' nor ESC starts no UEL, and, once
    // output exists, no echo request to answer: the machine would go back to
    // its first state with nothing kept, so the run goes on behind it. Before
    // any output (a held job) the same holds for ESC '*' followed by neither
    // 's' nor ESC, since only ESC '*' 's' begins an echo request.
    bool passedEscape = false;
    const std::uint32_t n = PlainRunEnd(from, most, ps.WrittenBytes != 0, passedEscape);
    if (n == 0) return false;
    if (passedEscape) {
        m.LJ_MODE_MatchPos = 0;
        ClearLine(m);
    }
    std::memcpy(s.out + s.count, from, n);
    s.count += n;
    ahead.InputAheadPos += n;
    result.readAny = true;
    return true;
}

}  // namespace

NewInput ReadByteMode(std::uint8_t* to, std::uint32_t at, std::uint32_t room) {
    IoParseFields& ps = IoParse();
    CodecParseFields& psCodec = CodecParse();
    SplitMachine& machine = Machine();
    ReadAhead& ahead = Ahead();
    const PreparseCache& cache = Cache();
    NewInput result;
    Store s{to, at, 0, room};
    std::uint8_t* out = to;
    while (!s.stop && s.count < room) {
        if (PlainRunAhead(s, room, result)) continue;
        std::uint8_t b = 0;
        bool raw = true;
        if (psCodec.DecompressionState != 0 && DecodeMain(&b, 0, 1) == 1) raw = false;
        if (raw) {
            std::int32_t r = 1;
            if (cache.PreparseChunkList == nullptr && ahead.InputAheadPos < ahead.InputAheadLen) {
                b = ahead.InputAhead[ahead.InputAheadPos++];  // the common case, without a call
            } else {
                r = readSomeDataFromInput(InputHandle(), &b, 1);
            }
            if (r <= 0) {
                if (!TakeExitTextByte(b)) {
                    result.ended = true;
                    break;
                }
                raw = false;  // the exit text is plain: no deciphering, no decoding
            } else {
                result.readAny = true;
            }
        }
        if (raw) {
            if (psCodec.EncryptionFoundKeys && !Decoding().InputCipherMarkerDecided && !psCodec.DoDecryption) {
                const std::uint32_t pos = s.count;
                if (pos < 3 && UpperAscii(b) == "TSD"[pos]) {
                    out[s.count++] = b;
                    if (pos == 2) {
                        // Consumes the marker; bytes it hands back were no marker.
                        s.count = DecryptArray(out, 3);
                        Decoding().InputCipherMarkerDecided = 1;
                    }
                    continue;
                }
                Decoding().InputCipherMarkerDecided = 1;
            }
            if (psCodec.DoDecryption) {
                if (DecryptArray(&b, 1) == 0) continue;  // half a cipher word
            }
            if (!psCodec.CompressionMarkerTested) {
                const std::uint32_t pos = s.count;
                if (pos < 5 && b == static_cast<std::uint8_t>("TSECD"[pos])) {
                    out[s.count++] = b;
                    if (pos == 4) {
                        psCodec.CompressionMarkerTested = 1;
                        psCodec.DecompressionState = 1;
                        DebugInLogFile("Data stream is decoded", 50);
                        DecodeMain(out, 0, room);
                        s.count = 0;
                    }
                    continue;
                }
                psCodec.CompressionMarkerTested = 1;
            }
            if (psCodec.DecompressionState != 0) {
                if (DecodeMain(&b, 1, 1) == 0) continue;
            }
        }
        out[s.count++] = b;
        // Plain data outside any UEL or PJL line needs nothing more.
        if (machine.LJ_MODE_State == 0 && b != kEsc && (s.count != 4 || !ps.FirstBlockReadOfJob)) continue;
        RunSplit(s, b);
    }
    result.count = s.count;
    result.stopped = s.stop;
    return result;
}

}  // namespace qor
