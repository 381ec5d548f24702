// The byte loop of the job driver: the job is taken one byte at a time from
// the analyse chain and handed to the interpreter. Each byte is touched once;
// plain text and the data bytes of counted sequences are written in runs, and
// nothing on the ordinary path allocates, logs or looks up a variable.
#include "pcl/byte_loop.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "barcode/barcode_services.h"
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "config/char_conversion_table.h"
#include "config/config_state.h"
#include "io/io_state.h"
#include "io/job_end_deliveries.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/pcl_lexer.h"
#include "pcl/barcode_requests.h"
#include "pcl/command_language_calls.h"
#include "pcl/escape_dispatch.h"
#include "pcl/fast_path_conditions.h"
#include "pcl/hpgl2.h"
#include "pcl/pcl_fields.h"
#include "pcl/raster.h"
#include "pcl/text_path.h"
#include "road/analyse_feed.h"

namespace qor {

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kShiftOut = 14;
constexpr std::uint8_t kShiftIn = 15;

// Bytes that mean more to the dispatch than text.
struct SpecialBytes {
    bool table[256] = {};
    bool allControl = true;  // every special byte is below 32
    int freeEscape = -1;
    explicit SpecialBytes(int freeEscapeChar) : freeEscape(freeEscapeChar) {
        table[static_cast<std::uint8_t>(kEsc)] = table[kFormFeed] = table[kShiftOut] = table[kShiftIn] = true;
        if (freeEscape >= 0) {
            table[freeEscape] = true;
            allControl = freeEscape < 32;
        }
    }

    // The first special byte from i on, or end. Sixteen bytes are compared
    // with the special bytes at once where the processor has SSE2; otherwise,
    // since text has few bytes below 32, while all special bytes are control
    // bytes, eight bytes are tested at once for any byte below 32.
    std::uint32_t Next(const std::uint8_t* data, std::uint32_t i, std::uint32_t end) const {
#if defined(__SSE2__)
        const __m128i esc = _mm_set1_epi8(static_cast<char>(kEsc));
        const __m128i formFeed = _mm_set1_epi8(static_cast<char>(kFormFeed));
        const __m128i shiftOut = _mm_set1_epi8(static_cast<char>(kShiftOut));
        const __m128i shiftIn = _mm_set1_epi8(static_cast<char>(kShiftIn));
        const __m128i freeEsc = _mm_set1_epi8(static_cast<char>(freeEscape >= 0 ? freeEscape : kEsc));
        const __m128i below32 = _mm_set1_epi8(31);
        while (end - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            // Text has few control bytes: while every special byte is one,
            // sixteen bytes without any are passed after one test.
            if (allControl && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, below32), v)) == 0) {
                i += 16;
                continue;
            }
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, esc), _mm_cmpeq_epi8(v, formFeed)),
                             _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, shiftOut), _mm_cmpeq_epi8(v, shiftIn)),
                                          _mm_cmpeq_epi8(v, freeEsc)));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            if (mask != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(mask));
            i += 16;
        }
#endif
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        while (i < end) {
            if (allControl) {
                while (end - i >= 8) {
                    std::uint64_t w;
                    std::memcpy(&w, data + i, 8);
                    if (((w - kOnes * 0x20) & ~w & (kOnes * 0x80)) != 0) break;
                    i += 8;
                }
            }
            const std::uint32_t stop = end - i < 8 ? end : i + 8;
            for (; i < stop; ++i)
                if (table[data[i]]) return i;
        }
        return end;
    }
};

// The PJL header watch that places the command language's first-page
// commands at the end of the header. True when the byte is put back, to be
// read again after what the commands fed.
bool PjlHeaderWatch(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    std::int8_t& state = ps.PjlHeaderFirstPageState;
    if (state == 2 && c == '@') {
        state = 1;
    } else if (state == 2) {
        state = 0;
        if (QOR_PrintCommandsFirstPage(2) != 0) return true;
    } else if (c == kLf) {
        ++state;
    } else if (c == kEsc) {
        state = 0;
        QOR_PrintCommandsFirstPage(2);
        return true;
    }
    if (state > 0) {
        // A header byte is data; on a mail-merge form it is dropped.
        if (ps.DataByteCount == 0) ps.DataByteCount = 1;
        if (ps.QOR_FormNumber > 0) ++ps.QOR_SkipPageCounter;
    }
    return false;
}

// Whether data bytes may skip the per-byte path: nothing else needs to see
// them one at a time.
bool DataRunAllowed(const PclParseFields& ps) {
    return ReFeedChain() == nullptr && ps.QOR_SkipPageCounter == 0 && RasterAllowsDataRuns() &&
           !BarcodeDataCapturing();
}

// Whether the data bytes of a row or strip being gathered may skip the
// per-byte path: nothing but the gathering wants them (they are kept from the
// output).
bool GatherRunAllowed(const PclParseFields& ps) {
    return NoSequenceOpen(ps) && NoRunOfItsOwn(ps) && NoBytesRedirected(ps) && SkipUntilEnd() == 0 &&
           ps.PassRestUnchanged == 0 && ps.Gl2State == 0 && ps.PjlHeaderFirstPageState == 0 &&
           RasterGathersDataRun();
}

// A free escape character that could stand inside ESC * b # W, M or Y would
// start a sequence of its own there.
bool FreeEscapeInRasterHeader() {
    if (FreeEscapeSwitch() != 1) return false;
    const auto c = static_cast<std::uint8_t>(FreeEscapeChar());
    return c == '*' || c == 'b' || (c >= '0' && c <= '9') || c == 'W' || c == 'M' || c == 'Y';
}

// Whether raster sequences (ESC * b # W with its data, # M, # Y) can pass in one piece:
// nothing would change, hold, gather, search or drop their bytes, so the
// handler's whole work on such a row is what RowsRun does.
bool RowsRunAllowed(EveryByteFlag& everyByte) {
    const PclParseFields& ps = PclParse();
    const PclCommandsFields& cmd = PclCommands();
    return !everyByte.Get(ps) && ps.VariableTableText == nullptr && ps.PassRestUnchanged == 0 &&
           BarcodeAnalyzeMode() == 0 && JobLanguageCode() != kLangPcl3Gui && ps.RasterSuppress == 0 &&
           ps.FaxMethod != 8 && ps.FaxPassThrough == 0 && ps.RasterRowLetter == 0 &&
           (CharConvertion() == nullptr || CharConvertion()->PendingCount == 0) && OutSearchList() == nullptr &&
           cmd.PCL_X_SCALING == 100.0 && cmd.PCL_Y_SCALING == 100.0 && !FreeEscapeInRasterHeader() &&
           RasterAllowsDataRuns();
}

// A raster sequence that passes as it came: ESC * b, a plain value (no
// leading zero, at most nine digits, so that no shortening of a zero value
// and no overflow applies) and W, M or Y; for W its data lie whole in the
// buffer. End is 0 when the bytes at i are no such sequence.
struct RasterPiece {
    std::uint32_t end = 0;
    std::uint8_t letter = 0;
    std::uint32_t value = 0;
};

// Inlined: returned from a call, the three fields went through the stack and
// the load that joined them waited on the stores (a tenth of a raster job).
[[gnu::always_inline]] inline RasterPiece NextRasterPiece(const std::uint8_t* data, std::uint32_t i,
                                                          std::uint32_t end) {
    RasterPiece piece;
    if (end - i < 5 || data[i] != kEsc || data[i + 1] != '*' || data[i + 2] != 'b') return piece;
    std::uint32_t j = i + 3;
    if (data[j] < '1' || data[j] > '9') return piece;
    std::uint32_t value = 0;
    const std::uint32_t digitsEnd = std::min(end, j + 9);
    for (; j < digitsEnd && data[j] >= '0' && data[j] <= '9'; ++j) value = value * 10 + (data[j] - '0');
    if (j >= end) return piece;
    const std::uint8_t letter = data[j++];
    if (letter == 'W') {
        if (value > end - j) return piece;
        j += value;
    } else if (letter != 'M' && letter != 'Y') {
        return piece;
    }
    piece.end = j;
    piece.letter = letter;
    piece.value = value;
    return piece;
}

// Raster rows, row skips and compression methods that pass unchanged,
// written in one piece from the read position on. False when the byte there
// needs the ordinary path.
bool RowsRun(DataBuffer* buf, EveryByteFlag& everyByte) {
    const std::uint8_t* data = buf->Data;
    const std::uint32_t start = buf->HeapAktLen;
    const std::uint32_t end = buf->HeapLen;
    if (data[start] != kEsc || end - start < 5 || data[start + 1] != '*' || data[start + 2] != 'b' ||
        NextRasterPiece(data, start, end).end == 0 || !RowsRunAllowed(everyByte))
        return false;
    PclParseFields& ps = PclParse();
    std::uint32_t stop = start;
    bool row = false;
    for (;;) {
        const RasterPiece piece = NextRasterPiece(data, stop, end);
        if (piece.end == 0) break;
        if (piece.letter == 'M') {
            // Method 8 turns the strips that follow into decoded rows.
            if (piece.value == 8) break;
            RecordCompressionMethod(static_cast<std::int32_t>(piece.value));
        } else if (piece.letter == 'Y') {
            ReleaseSeedRow();
        } else {
            row = true;
        }
        stop = piece.end;
    }
    if (stop == start) return false;
    AddOutString(1, data + start, stop - start);
    buf->HeapAktLen = stop;
    ps.AnalysedByteCount += stop - start;
    // What the handlers and the data step leave behind after such sequences.
    if (row) ps.PageHasContent = 1;
    ps.PjlHeaderText = 0;
    ps.EscKey = EscKeyPrefix('*', 'b');
    ps.EscConfirmed = 0;
    ps.EscFreeEscape = 0;
    ps.FaxSkipCount = 0;
    return true;
}

// Writes the plain text run that starts at the read position, up to the next
// special byte or the end of the buffer. Returns false when the byte at the
// read position needs the per-byte path.
bool PlainTextRun(DataBuffer* buf, const SpecialBytes& special, PclParseFields& ps, EveryByteFlag& everyByte) {
    const std::uint8_t* data = buf->Data;
    const std::uint32_t start = buf->HeapAktLen;
    const std::uint32_t end = buf->HeapLen;
    if (special.table[data[start]] || everyByte.Get(ps) || !PlainTextRunAllowed()) return false;
    const std::uint32_t stop = special.Next(data, start + 1, end);
    const std::uint32_t n = stop - start;
    TextPathRun(data + start, n);
    buf->HeapAktLen = stop;
    ps.AnalysedByteCount += n;
    return true;
}

// Positions and text runs from the read position on, as many as the write
// buffer takes whole without being written out: they leave the state the
// steps below would leave (the fields every position sets, once, from the
// last of them), and their bytes, which pass as they stand, go into the
// buffer in one move. Nothing in between can queue bytes to read first, as
// nothing is written out. Returns the new read position.
std::uint32_t LinesInPlace(DataBuffer* buf, const SpecialBytes& special, PclParseFields& ps) {
    const std::uint8_t* data = buf->Data;
    const std::uint32_t start = buf->HeapAktLen;
    const std::uint32_t end = buf->HeapLen;
    const std::uint32_t room = OutputRoomInPlace();
    const std::uint32_t limit = end - start < room ? end : start + room;
    std::uint32_t at = start;
    std::uint32_t lastPosition = 0;  // the last position's length (0: none) and place
    std::uint32_t lastPositionAt = 0;
    const bool xScaled = PclCommands().PCL_X_SCALING != 100.0;
    const bool yScaled = PclCommands().PCL_Y_SCALING != 100.0;
    while (at < limit) {
        if (data[at] == kEsc) {
            const std::uint32_t n =
                PlainPositionLength(data + at, std::min(limit - at, kShortSequence), xScaled, yScaled);
            if (n == 0) break;
            // Text behind a position is no PJL header text; the rest of the
            // state is what the last position leaves.
            ps.PjlHeaderText = 0;
            lastPosition = n + 1;
            lastPositionAt = at;
            at += n + 1;
        } else {
            if (special.table[data[at]]) break;
            const std::uint32_t stop = special.Next(data, at + 1, end);
            if (stop > limit) break;
            NoteTextRun(data + at, stop - at);
            at = stop;
        }
    }
    if (at == start) return start;
    // Each position leaves the same fields: the last one's state stands.
    if (lastPosition != 0) NotePlainPosition(buf, lastPositionAt, lastPosition);
    AddOutString(1, data + start, at - start);
    buf->HeapAktLen = at;
    ps.AnalysedByteCount += at - start;
    return at;
}

// Lines of text, each led by a plain cursor position, from the read position
// on, to the first byte that needs the driver or the end of the buffer. While
// nothing but the collector and the text path wants the bytes (no output
// search, no barcode-font analysis), writing a position or a text run changes
// nothing the driver checks between them, so they follow each other here
// without those checks. False when nothing was taken.
bool LinesRun(DataBuffer* buf, const SpecialBytes& special, PclParseFields& ps, EveryByteFlag& everyByte) {
    const std::uint8_t* data = buf->Data;
    const std::uint32_t start = buf->HeapAktLen;
    const std::uint32_t end = buf->HeapLen;
    // Other sequences and the other special bytes are turned away before the
    // state is looked at.
    if (data[start] == kEsc ? end - start < 3 || !((data[start + 1] == '&' && data[start + 2] == 'a') ||
                                                   (data[start + 1] == '*' && data[start + 2] == 'p'))
                            : special.table[data[start]])
        return false;
    if (everyByte.Get(ps) || BarcodeAnalyzeMode() != 0 || (OutSearchList() != nullptr && DataMode() == kDataModeNormal) ||
        !PlainTextRunAllowed() || !PlainPositionsAllowed())
        return false;
    std::uint32_t at = start;
    // What the output step does may queue bytes to read first; the driver
    // then takes over, as it would between two runs.
    while (at < end && ReFeedChain() == nullptr && AnalyseChain() == buf) {
        if (const std::uint32_t moved = LinesInPlace(buf, special, ps); moved != at) {
            at = moved;
            continue;
        }
        // Bytes that fill the write buffer take the steps one at a time.
        if (data[at] == kEsc) {
            if (!PlainPositionStep(buf)) break;
            // The driver's tail: the read position moves past the letter.
            ++buf->HeapAktLen;
            ++ps.AnalysedByteCount;
        } else {
            if (special.table[data[at]]) break;
            const std::uint32_t stop = special.Next(data, at + 1, end);
            TextPathRun(data + at, stop - at);
            buf->HeapAktLen = stop;
            ps.AnalysedByteCount += stop - at;
        }
        at = buf->HeapAktLen;
    }
    return at != start;
}

// Whether the rest of the input, which passes as data one byte at a time
// (a later job that is not converted, or the rest skipped to the end), can
// go out in one piece: nothing would see its bytes but the text path, which
// writes each of them as it is.
bool PassRunAllowed() {
    const PclParseFields& ps = PclParse();
    return (ps.PassRestUnchanged != 0 || SkipUntilEnd() == 1) && ps.DataByteCount == 1 && NoSequenceOpen(ps) &&
           NoRunOfItsOwn(ps) && NoBytesRedirected(ps) && ps.FaxPassThrough == 0 && ps.RasterRowLetter == 0 && RasterAllowsDataRuns() &&
           (OutSearchList() == nullptr || DataMode() != kDataModeNormal);
}

// The rest of the buffer as such data, in one piece, leaving what the
// per-byte path leaves: the count of one data byte, and the page marked as
// having content by a printable byte. False when the bytes need that path.
bool PassRun(DataBuffer* buf, PclParseFields& ps) {
    if (ps.PassRestUnchanged == 0 && SkipUntilEnd() != 1) return false;
    const std::uint32_t start = buf->HeapAktLen;
    const std::uint32_t end = buf->HeapLen;
    // One byte gains nothing from the run.
    if (end - start < 2 || !PassRunAllowed()) return false;
    // PRINTONLYASCII drops data bytes before the text path sees them.
    if (PclCommands().PRINTONLYASCII == 0) TextPathRun(buf->Data + start, end - start);
    buf->HeapAktLen = end;
    ps.AnalysedByteCount += end - start;
    return true;
}

// Steps 2 to 6 for the bytes of the head buffer, until it is spent or text
// has been pushed back.
void ProcessHeadBuffer() {
    PclParseFields& ps = PclParse();
    const int freeEscape = FreeEscapeByte();
    const SpecialBytes special(freeEscape);
    EveryByteFlag everyByte;
    for (;;) {
        DataBuffer* buf = AnalyseChain();
        if (buf == nullptr || buf->HeapAktLen >= buf->HeapLen || ReFeedChain() != nullptr) return;
        // The free escape character can change inside the job.
        if (FreeEscapeByte() != freeEscape) return;

        // Raster rows begin with ESC, a text run never does. Each step may
        // change what the flag says; a run turned away changes nothing.
        everyByte.MarkStale();
        if (ps.PjlHeaderFirstPageState == 0 &&
            (PassRun(buf, ps) || (buf->Data[buf->HeapAktLen] == kEsc && RowsRun(buf, everyByte)) ||
             LinesRun(buf, special, ps, everyByte) || PlainTextRun(buf, special, ps, everyByte)))
            continue;

        const std::uint8_t c = buf->Data[buf->HeapAktLen];
        bool putBack = false;
        bool interpret = true;
        if (ps.PjlHeaderFirstPageState > 0) {
            putBack = PjlHeaderWatch(c);
            interpret = !putBack;
        }
        std::uint8_t last = c;
        if (interpret) {
            // A short sequence is collected and dispatched in one piece.
            if (!(c == kEsc && SequenceRun(buf)) && (ps.Gl2State == 0 || !Gl2ByteStep(c))) ByteDispatch(c);
            // The dispatch may have taken a run of parameter characters: the
            // tail is about the byte it stopped at.
            if (AnalyseChain() == buf && buf->HeapAktLen < buf->HeapLen) last = buf->Data[buf->HeapAktLen];
        }

        // Per-byte tail.
        if (ps.FirstPageInsertState == 1 && ps.EscSEQCount == 0) {
            QOR_PrintCommandsFirstPage(4);
            ps.FirstPageInsertState = 'c';
        }
        if (ps.DataByteCount != 0) DataByteStep(last);

        // Advance. A handler may have moved on to another head buffer.
        buf = AnalyseChain();
        if (buf == nullptr) return;
        if (SkipUntilEnd() == 1 || ps.PassRestUnchanged != 0) ps.DataByteCount = 1;
        if (!putBack) {
            ++buf->HeapAktLen;
            ++ps.AnalysedByteCount;
        }
        if (ps.DataByteCount > 1 && buf->HeapAktLen < buf->HeapLen && DataRunAllowed(ps)) {
            const std::uint32_t left = buf->HeapLen - buf->HeapAktLen;
            const std::uint32_t n = ps.DataByteCount - 1 < left ? ps.DataByteCount - 1 : left;
            if (PclCommands().PRINTONLYASCII == 0) AddOutString(1, buf->Data + buf->HeapAktLen, n);
            buf->HeapAktLen += n;
            ps.AnalysedByteCount += n;
            ps.DataByteCount -= n;
        } else if (ps.DataByteCount > 1 && buf->HeapAktLen < buf->HeapLen && GatherRunAllowed(ps)) {
            // A row to rescale or a CCITT strip takes its data bytes, all but
            // the last, at once.
            const std::uint32_t left = buf->HeapLen - buf->HeapAktLen;
            const std::uint32_t n = GatherDataRun(buf->Data + buf->HeapAktLen,
                                                  ps.DataByteCount - 1 < left ? ps.DataByteCount - 1 : left);
            buf->HeapAktLen += n;
            ps.AnalysedByteCount += n;
        }
    }
}

// The end of a buffer. True when the job's data are spent for good.
bool InputSpent() {
    auto more = [&]() {
        return AnalyseUnreadCount() != 0 || ReFeedChain() != nullptr ||
               (AnalyseChain() != nullptr &&
                (AnalyseChain()->Next != nullptr || AnalyseChain()->Kind == kKindMadeOnReading));
    };
    if (!more()) {
        OutputWriteBufferToFile();
        SetDoNotPrintDataStream(2);  // from now on the output file gets what is written
        InsertStoredFiles(1);
    }
    // Whatever reached the chains meanwhile is interpreted like job data.
    return !more();
}

}  // namespace

void RunByteLoop() {
    for (;;) {
        GetNextBufferToAnalyse(1);
        DataBuffer* buf = AnalyseChain();
        if (buf == nullptr) return;
        if (buf->HeapAktLen >= buf->HeapLen || ReFeedChain() != nullptr) {
            if (InputSpent()) {
                WriteHeldSequenceAtEnd();  // a job cut off inside a sequence keeps its last bytes
                return;
            }
            continue;
        }
        ProcessHeadBuffer();
    }
}

}  // namespace qor
