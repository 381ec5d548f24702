#include "barcode/barcode_output.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "barcode/barcode_context.h"
#include "barcode/barcode_workspace.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr float kDecipointsPerMmSingle = 28.346455f;  // cursor moves
constexpr double kDecipointsPerMm = 28.34645449;      // bar sizes

// Chunk sizes of the output list.
constexpr std::uint32_t kHeadChunk = kKeptChunkBytes;
constexpr std::uint32_t kHeadChunkExtra = 38;
constexpr std::uint32_t kTailChunk = 4068;
constexpr std::uint32_t kTailChunkExtra = 10;
constexpr std::uint32_t kLargePiece = 4095;
constexpr std::uint32_t kGrowLimit = 60000;
constexpr std::uint32_t kGrowReserve = 1000;
constexpr std::uint32_t kGrowStep = 4096;
constexpr std::size_t kLargestPiece = 1u << 30;

bool PostScript(const BCDefStruct& c) { return c.OutputMode == kBarcodePostScript; }

PendingPieces& Pending(BCDefStruct& c) { return c.Work->output.pending; }

DataBuffer* NewChunk(std::uint32_t capacity, std::string_view bytes) {
    DataBuffer* d = capacity == kKeptChunkBytes && KeptChunkFree() ? TakeKeptChunk() : GetNewDataBuffer(capacity);
    if (d == nullptr) return nullptr;
    std::memcpy(d->Data, bytes.data(), bytes.size());
    d->HeapAktLen = static_cast<std::uint32_t>(bytes.size());
    return d;
}

// Appends to the output list; the request's error is the caller's to check.
void AddToList(BCDefStruct& c, std::string_view bytes, std::uint8_t atHead);

// The gathered pieces, added when they were drawn (with no error standing),
// are added whatever error stands now.
void FlushPending(BCDefStruct& c) {
    PendingPieces& p = Pending(c);
    if (p.used == 0) return;
    const std::size_t n = p.used;
    p.used = 0;
    AddToList(c, std::string_view(p.bytes.data(), n), 0);
}

// A bar's or a move's PCL, gathered when a GatheredPieces lives.
[[gnu::noinline]] void AddPiece(BCDefStruct& c, std::string_view piece) {
    PendingPieces& p = Pending(c);
    if (!p.on) return AddToHeap(c, piece);
    if (PendingPieces::kCapacity - p.used < piece.size()) {
        FlushPending(c);
        if (c.ErrorCode != 0) return;
        if (piece.size() > PendingPieces::kCapacity) return AddToHeap(c, piece);
    }
    std::memcpy(p.bytes.data() + p.used, piece.data(), piece.size());
    p.used += piece.size();
}

// A piece of the memo (with kKeptPieceCopy bytes readable from its start
// when it is no longer than that): one block move, no call.
inline void AddKeptPiece(BCDefStruct& c, std::string_view piece) {
    PendingPieces& p = Pending(c);
    if (p.on && piece.size() <= kKeptPieceCopy && PendingPieces::kCapacity - p.used >= piece.size()) {
        std::memcpy(p.bytes.data() + p.used, piece.data(), kKeptPieceCopy);
        p.used += piece.size();
        return;
    }
    AddPiece(c, piece);
}

// A length in text units of PostScript, appended as FormatFixed writes it.
void AppendPs(std::string& out, const BCDefStruct& c, float value) {
    double scaled = value * c.PostScriptScale;
    if (scaled == 0.0) scaled = 0.0;  // no "-0.000"
    AppendPclNum(out, num::Fixed(scaled, 3));
}

// The vertical part of a relative step and its operator: "V [neg ]OP".
void AppendPsStep(std::string& out, const BCDefStruct& c, float vertical, std::string_view op) {
    AppendPs(out, c, vertical);
    out += ' ';
    out += c.PostScriptNegate.c_str();
    out += op;
    out += "\r\n";
}

// A relative move of the PostScript cursor; the path around it only in
// PostScript output.
void AppendPsMove(std::string& out, const BCDefStruct& c, float vertical, float horizontal, bool path) {
    if (path) out += "newpath moveto\r\n";
    AppendPs(out, c, horizontal);
    out += ' ';
    AppendPsStep(out, c, vertical, "rmoveto");
    if (path) out += "currentpoint closepath\r\n";
}

// The PostScript of one bar or move, spelled in the workspace's room (a
// symbol draws thousands: a text of its own for each part of each was most
// of a PostScript symbol's time) and added as one piece.
std::string& PostScriptRoom(BCDefStruct& c) {
    std::string& room = c.Work->postScript;
    room.clear();
    return room;
}

void AddPostScript(BCDefStruct& c, const std::string& text) {
    if (c.ErrorCode == 0) AddPiece(c, text);
}

}  // namespace

void FreeBarcodeOutputList(DataBuffer* list) {
    while (list != nullptr) {
        DataBuffer* next = list->Next;
        if (!GiveBackKeptChunk(list)) ts_free(list);
        list = next;
    }
}

void BarcodeOutOfMemory(BCDefStruct& c) {
    DebugInLogFile("ERROR: No more heap space", 10);
    c.ErrorCode = 1;
    FreeBarcodeOutputList(c.OutputList);
    c.OutputList = nullptr;
    Pending(c).used = 0;  // they were the list's end
}

GatheredPieces::GatheredPieces(BCDefStruct& c) : c_(c) { Pending(c).on = true; }

GatheredPieces::~GatheredPieces() {
    FlushPending(c_);
    Pending(c_).on = false;
}

void AddToHeap(BCDefStruct& c, std::string_view bytes, std::uint8_t atHead) {
    if (bytes.empty() || c.ErrorCode != 0) return;
    FlushPending(c);
    if (c.ErrorCode != 0) return;
    AddToList(c, bytes, atHead);
}

namespace {

void AddToList(BCDefStruct& c, std::string_view bytes, std::uint8_t atHead) {
    if (bytes.size() > kLargestPiece) return BarcodeOutOfMemory(c);
    const auto len = static_cast<std::uint32_t>(bytes.size());
    if (c.OutputList == nullptr || atHead == 1) {
        DataBuffer* d = NewChunk(len > kLargePiece ? len + kHeadChunkExtra : kHeadChunk, bytes);
        if (d == nullptr) return BarcodeOutOfMemory(c);
        d->Next = c.OutputList;
        c.OutputList = d;
        return;
    }
    DataBuffer* before = nullptr;
    DataBuffer* last = c.OutputList;
    while (last->Next != nullptr) {
        before = last;
        last = last->Next;
    }
    if (last->HeapAktLen + len < last->HeapLen) {
        std::memcpy(last->Data + last->HeapAktLen, bytes.data(), len);
        last->HeapAktLen += len;
        return;
    }
    if (len + last->HeapLen + kGrowReserve <= kGrowLimit) {
        // Enlarged in its place of the chain.
        DataBuffer* grown = GetNewDataBuffer(last->HeapAktLen + len + kGrowStep);
        if (grown == nullptr) return BarcodeOutOfMemory(c);
        std::memcpy(grown->Data, last->Data, last->HeapAktLen);
        std::memcpy(grown->Data + last->HeapAktLen, bytes.data(), len);
        grown->HeapAktLen = last->HeapAktLen + len;
        (before == nullptr ? c.OutputList : before->Next) = grown;
        last->Next = nullptr;
        FreeBarcodeOutputList(last);
        return;
    }
    // A new chunk always has room for the whole piece.
    const std::uint32_t capacity = len > kLargePiece ? len + kTailChunkExtra : std::max(kTailChunk, len);
    DataBuffer* d = NewChunk(capacity, bytes);
    if (d == nullptr) return BarcodeOutOfMemory(c);
    last->Next = d;
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
    if (value == 0.0) value = 0.0;  // no "-0.000"
    std::string text;
    PclWriter(text).Number(num::Fixed(value, decimals));
    return text;
}

void PS_XYRelSet(BCDefStruct& c, float vertical, float horizontal) {
    std::string& text = PostScriptRoom(c);
    AppendPsMove(text, c, vertical, horizontal, PostScript(c));
    AddPostScript(c, text);
}

namespace {

template <class Out>
void WritePclMove(BasicPclWriter<Out>& w, float distance, char axis) {
    const float d = distance * kDecipointsPerMmSingle;
    w.Cursor().Signed(num::Trimmed(d), axis);
}

template <class Out>
void WritePclBar(BasicPclWriter<Out>& w, float width, float height, bool white) {
    w.Rectangle()
        .Width(num::Trimmed(width * kDecipointsPerMm))
        .Height(num::Trimmed(height * kDecipointsPerMm))
        .Fill(white ? PclNum(1) : PclNum::None());
}

std::uint64_t KeyOf(float a, float b) {
    return (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(a)) << 32) | std::bit_cast<std::uint32_t>(b);
}

inline void MovePcl(BCDefStruct& c, float distance, char axis) {
    AddKeptPiece(c, c.Work->output.moves.Find(KeyOf(distance, axis == 'V' ? 1.0f : 0.0f),
                             [&](PclFixedWriter& w) { WritePclMove(w, distance, axis); }));
}

// Stroked along its middle, so a flush cap covers the bar exactly: the
// cursor moves half the width in, draws and moves back.
[[gnu::noinline]] void DrawPostScriptBar(BCDefStruct& c, float width, float height) {
    std::string& text = PostScriptRoom(c);
    AppendPsMove(text, c, 0.0f, width * 0.5f, true);
    text += "newpath moveto\r\n";
    AppendPs(text, c, width);
    text += " setlinewidth\r\n0 ";
    AppendPsStep(text, c, height, "rlineto");
    text += "0 ";
    AppendPsStep(text, c, -height, "rmoveto");
    text += "currentpoint stroke closepath\r\n";
    AppendPsMove(text, c, 0.0f, -width * 0.5f, true);
    AddPostScript(c, text);
}

}  // namespace

void AppendPclMove(std::string& out, float distance, char axis) {
    PclWriter w(out);
    WritePclMove(w, distance, axis);
}

void AppendPclBar(std::string& out, float width, float height, bool white) {
    PclWriter w(out);
    WritePclBar(w, width, height, white);
}

// Each of these asks for the PCL case first: it is the one drawn at every
// bar and move of a job's symbols.
void MoveRelY(BCDefStruct& c, float distance) {
    if (c.ErrorCode != 0) return;
    if (c.OutputMode == kBarcodePcl) return MovePcl(c, distance, 'V');
    if (c.OutputMode == kBarcodePostScript) PS_XYRelSet(c, distance, 0.0f);
}

void MoveRelX(BCDefStruct& c, float distance) {
    if (c.ErrorCode != 0) return;
    if (c.OutputMode == kBarcodePcl) return MovePcl(c, distance, 'H');
    if (c.OutputMode == kBarcodePostScript) PS_XYRelSet(c, 0.0f, distance);
}

void DrawLineFunction(BCDefStruct& c, float width, float height) {
    if (c.ErrorCode != 0) return;
    if (c.OutputMode == kBarcodePcl) {
        const bool white = c.WhiteFill != 0;
        return AddKeptPiece(c, c.Work->output.bars[white ? 1 : 0].Find(
            KeyOf(width, height), [&](PclFixedWriter& w) { WritePclBar(w, width, height, white); }));
    }
    if (c.OutputMode == kBarcodePostScript) DrawPostScriptBar(c, width, height);
}

void InitBarcode(BCDefStruct& c) {
    if (PostScript(c)) return AddToHeap(c, "0 setlinecap\r\n");
    if (c.OutputMode == kBarcodePcl && c.Direction != 0) {
        PclShortText<32> direction;
        direction.writer().Cursor().Direction(c.Direction);
        AddToHeap(c, direction.view());
    }
}

void PushCursor(BCDefStruct& c) {
    if (PostScript(c)) return AddToHeap(c, "currentpoint\r\n");
    PclShortText<16> push;
    push.writer().PushCursor();
    AddToHeap(c, push.view());
}

void PopCursor(BCDefStruct& c) {
    if (PostScript(c)) return AddToHeap(c, "moveto\r\n");
    PclShortText<16> pop;
    pop.writer().PopCursor();
    AddToHeap(c, pop.view());
}

std::uint8_t TestBarcodeNumeric(BCDefStruct& c, const char* text, std::uint8_t logError) {
    const std::size_t n = std::strlen(text);
    if (std::strspn(text, "0123456789") == n) return 0;
    if (logError != 0) DebugInLogFile("ERROR: Barcode is not numeric", 10);
    c.ErrorCode = 4;
    return 4;
}

}  // namespace qor
