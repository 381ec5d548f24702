// The raster sequences (ESC * b # M, # W, # V, # Y) and the data step.
//
// A row transfer whose rows are to be rescaled is gathered whole into
// RowBuffer and written again by the row processing (raster_rows.cpp); a
// method-8 strip, when the printer is given method 0 instead, is gathered
// into FaxStrip and decoded (ccitt_decode.cpp). While either is gathered the
// job's own bytes are kept from the output by the plain-byte path.
#include "pcl/raster.h"

#include <algorithm>
#include <cstring>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "io/pcl_lexer.h"
#include "io/pcl_writer.h"
#include "pcl/ccitt_decode.h"
#include "pcl/colour.h"
#include "pcl/escape_helpers.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

constexpr std::int32_t kLanguagePcl3Gui = 2;

std::int32_t ParameterValue(std::uint8_t c) {
    const char letter = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const std::int32_t v = GetEscLongValueOutOfString(reinterpret_cast<const char*>(PclParse().EscSEQ), letter);
    return v == -9999 ? 0 : v;
}

// Text the filter writes in the job's place (nothing in printable-ASCII mode).
void WriteText(std::string_view text) {
    if (PclCommands().PRINTONLYASCII != 0) return;
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

// A block of `bytes` may be held without passing the memory ceiling.
bool FitsUnderHeapCeiling(std::uint64_t bytes) {
    return TotalNeededHeap + sizeof(DataBuffer) + bytes + 4 <= MaxHeap();
}

// Drops the data parameter from the sequence; the parameters before it stay
// and end the sequence there.
void DropDataParameter(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    // A lower-case letter ends the sequence as well: the data follow it.
    if (c >= 'a' && c <= 'z' && ps.EscSEQCount > 0) ps.EscSEQ[ps.EscSEQCount - 1] = static_cast<std::uint8_t>(c - 32);
    EraseLastSequence(0);
}

// Appends text to the sequence being collected; false when it would not fit.
bool AppendToSequence(const char* text) {
    PclParseFields& ps = PclParse();
    const std::size_t n = std::strlen(text);
    if (ps.EscSEQCount + n >= sizeof ps.EscSEQ) return false;
    std::memcpy(ps.EscSEQ + ps.EscSEQCount, text, n);
    ps.EscSEQCount += static_cast<std::uint32_t>(n);
    ps.EscSEQ[ps.EscSEQCount] = 0;
    return true;
}

// ESC * b # M.
EscEnd CompressionMethodSequence(std::int32_t value) {
    RecordCompressionMethod(value);
    if (PclCommands().FAX_COMPRESSION != 0) {
        if (value == 8) {
            DebugInLogFile("Compmode 8 detected", 50);
            // The printer is given method 0; the strips are decoded here.
            ChangeIntLastESCValue(0);
        }
    }
    return EscEnd::Tail;
}

// ESC * b # W.
EscEnd RowTransfer(std::uint8_t c, std::int32_t value) {
    PclParseFields& ps = PclParse();
    const std::uint32_t count = static_cast<std::uint32_t>(value > 0 ? value : 0);
    ps.PageHasContent = 1;
    ps.DataByteCount = count + 1;

    if (JobLanguageCode() == kLanguagePcl3Gui) {
        ps.RasterInData = 1;
        ps.RasterRowLetter = c;
        return FinishDataSequence(c, value);
    }

    if (ps.RasterSuppress > 0) {
        // The row becomes a row skip; the plain-byte path drops its data
        // bytes (the letter itself never reaches that path).
        ps.QOR_SkipPageCounter = static_cast<std::int32_t>(count);
        DropDataParameter(c);
        const std::string skip = PclText([](PclWriter& w) { w.RasterSkip(1); });
        if (!AppendToSequence(skip.c_str())) WriteText(skip);
        // The sequence is complete (even after a lower-case letter).
        ps.EscActive = 0;
        return FinishDataSequence(c, value);
    }

    if (ps.FaxMethod == 8 && ps.FaxStrip == nullptr) {
        DataBuffer* strip = FitsUnderHeapCeiling(count + 1) ? GetNewDataBuffer(count + 1) : nullptr;
        if (strip == nullptr) {
            // The strip passes as it is, under its own method.
            LogF(10, "Method 8 strip of %u bytes passed unchanged: no room to decode it", count);
            WriteText(PclText([](PclWriter& w) { w.RasterCompression(8); }));
            ps.FaxPassThrough = 1;
            return FinishDataSequence(c, value);
        }
        strip->HeapAktLen = 0;
        ps.FaxStrip = strip;
        ps.FaxSkipCount = count;
        DropDataParameter(c);
        return FinishDataSequence(c, value);
    }

    const bool unscaled = PclCommands().PCL_X_SCALING == 100.0 && PclCommands().PCL_Y_SCALING == 100.0;
    if (unscaled || ps.RowBuffer != nullptr || ps.RasterMethod > 5 || ps.RasterMethod < 0 || ps.FaxStrip != nullptr)
        return FinishDataSequence(c, value);

    DataBuffer* row = FitsUnderHeapCeiling(count + 1) ? GetNewDataBuffer(count + 1) : nullptr;
    if (row == nullptr) {
        // Unscaled, under the job's own method: rows written before may have
        // left the printer in another one.
        LogF(10, "Raster row of %u bytes passed unscaled: no room to hold it", count);
        WriteText(PclText([&](PclWriter& w) { w.RasterCompression(static_cast<int>(ps.RasterMethod)); }));
        return FinishDataSequence(c, value);
    }
    row->HeapAktLen = 0;
    ps.RowBuffer = row;
    DropDataParameter(c);
    return FinishDataSequence(c, value);
}

// Appends one data byte to a gathering buffer while it has room.
void Gather(DataBuffer* buffer, std::uint8_t b) {
    if (buffer->HeapAktLen < buffer->HeapLen) buffer->Data[buffer->HeapAktLen++] = b;
}

// The end of a strip's data: decode it.
void StripComplete() {
    PclParseFields& ps = PclParse();
    ConvertComp8StripToComp5();
    ts_free(ps.FaxStrip);
    ps.FaxStrip = nullptr;
    ps.FaxSkipCount = 0;
}

void RowComplete() {
    PclParseFields& ps = PclParse();
    DataBuffer* row = ps.RowBuffer;
    ps.RowBuffer = nullptr;
    // The first byte is the parameter letter.
    if (row->HeapAktLen > 0) ProcessRasterRows(row->Data + 1, row->HeapAktLen - 1);
    ts_free(row);
}

// Method 0 again after a strip that passed unchanged. Rare: kept out of line,
// so that the step every data byte takes stays small enough to be inlined.
[[gnu::noinline]] void UncompressedRowsAgain() { WriteText(PclText([](PclWriter& w) { w.RasterCompression(0); })); }

}  // namespace

EscEnd FinishDataSequence(std::uint8_t, std::int32_t) {
    PclParseFields& ps = PclParse();
    if (ps.EscSEQCount == 0) {
        // Nothing is left of the sequence; the letter must not pass as text.
        ps.EscActive = 0;
        ps.EscConfirmed = 0;
        return EscEnd::Done;
    }
    // The pass-unchanged tail ends a sequence at a lower-case letter when
    // data follow it.
    return EscEnd::Tail;
}

EscEnd HandleRasterSequence(std::uint32_t key, std::uint8_t c) {
    PclParseFields& ps = PclParse();
    const std::int32_t value = ParameterValue(c);
    switch (key) {
        case EscapeKey('*', 'b', 'M'):
            return CompressionMethodSequence(value);
        case EscapeKey('*', 'b', 'W'):
            return RowTransfer(c, value);
        case EscapeKey('*', 'b', 'V'):
            ps.PageHasContent = 1;
            ps.DataByteCount = static_cast<std::uint32_t>(value > 0 ? value : 0) + 1;
            return FinishDataSequence(c, value);
        case EscapeKey('*', 'b', 'Y'):
            ReleaseSeedRow();
            return EscEnd::Tail;
        default:
            return EscEnd::Tail;
    }
}

void GatherDataByte(std::uint8_t b) {
    PclParseFields& ps = PclParse();
    if (ps.MediaNameCount > 0) {
        const char text[2] = {static_cast<char>(b), 0};
        if (ps.MediaNameSequence.size() + 1 < ps.MediaNameSequence.capacity()) ps.MediaNameSequence += text;
        --ps.MediaNameCount;
    }
    if (ps.ColorCapture != nullptr || ps.PatternCapture != nullptr) ColourDataByte(b);
    if (ps.FaxStrip != nullptr) Gather(ps.FaxStrip, b);
    if (ps.RowBuffer != nullptr) Gather(ps.RowBuffer, b);
}

void DataBytesComplete() {
    PclParseFields& ps = PclParse();
    if (ps.FaxStrip != nullptr) StripComplete();
    if (ps.RowBuffer != nullptr) RowComplete();
    ps.FaxSkipCount = 0;
    ColourDataEnd();
    if (ps.FaxPassThrough != 0) {
        ps.FaxPassThrough = 0;
        UncompressedRowsAgain();
    }
    if (ps.RasterRowLetter != 0) {
        const bool continues =
            ps.RasterRowLetter == 'w' && JobLanguageCode() == kLanguagePcl3Gui && ps.RasterInData == 1;
        ps.RasterRowLetter = 0;
        if (continues) {
            // The rest of the combined sequence follows the data.
            ps.EscSEQ[0] = kEsc;
            ps.EscSEQ[1] = '*';
            ps.EscSEQ[2] = 'b';
            ps.EscSEQ[3] = 0;
            ps.EscSEQCount = 3;
            ps.EscKey = EscKeyPrefix('*', 'b');
            ps.EscActive = 1;
            ps.EscConfirmed = 0;
        }
    }
}

bool RasterAllowsDataRuns() {
    const PclParseFields& ps = PclParse();
    return ps.RowBuffer == nullptr && ps.FaxStrip == nullptr && ps.FaxSkipCount == 0 && ps.MediaNameCount <= 0 &&
           ps.ColorCapture == nullptr && ps.PatternCapture == nullptr;
}

bool RasterGathersDataRun() {
    const PclParseFields& ps = PclParse();
    if (ps.MediaNameCount > 0 || ps.ColorCapture != nullptr || ps.PatternCapture != nullptr) return false;
    // A strip's bytes are dropped from the output while they are gathered.
    if (ps.FaxStrip != nullptr) return ps.RowBuffer == nullptr && ps.FaxSkipCount > 0;
    return ps.RowBuffer != nullptr && ps.FaxSkipCount == 0;
}

std::uint32_t GatherDataRun(const std::uint8_t* bytes, std::uint32_t n) {
    PclParseFields& ps = PclParse();
    DataBuffer* buffer = ps.RowBuffer;
    if (ps.FaxStrip != nullptr) {
        // The bytes the plain-byte path would drop one at a time, no more.
        buffer = ps.FaxStrip;
        n = std::min(n, ps.FaxSkipCount);
        ps.FaxSkipCount -= n;
    }
    const std::uint32_t room = buffer->HeapLen - std::min(buffer->HeapAktLen, buffer->HeapLen);
    const std::uint32_t take = std::min(n, room);
    std::memcpy(buffer->Data + buffer->HeapAktLen, bytes, take);
    buffer->HeapAktLen += take;
    ps.DataByteCount -= n;
    return n;
}

bool RasterKeepsDataByte() {
    PclParseFields& ps = PclParse();
    if (ps.FaxSkipCount > 0) {
        --ps.FaxSkipCount;
        return true;
    }
    return ps.RowBuffer != nullptr;
}

void RecordCompressionMethod(std::int32_t value) {
    PclParseFields& ps = PclParse();
    ps.CompressionMethod = value;
    ps.RasterMethod = value;
    if (PclCommands().FAX_COMPRESSION != 0) ps.FaxMethod = value;
}

void ReleaseSeedRow() {
    ts_free(PclParse().SeedRow);
    PclParse().SeedRow = nullptr;
}

void RasterGraphicsEnd() {
    PclParseFields& ps = PclParse();
    ps.RasterInData = 0;
    if (ps.RasterSuppress == 1) ps.RasterSuppress = 0;
}

void FreeRasterWorkBlocks() {
    PclParseFields& ps = PclParse();
    ts_free(ps.FaxStrip);
    ts_free(ps.RowBuffer);
    ts_free(ps.SeedRow);
    ps.FaxStrip = ps.RowBuffer = ps.SeedRow = nullptr;
    ps.FaxSkipCount = 0;
}

}  // namespace qor
