#include "barcode/barcode_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "barcode/barcode_context.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr float kDecipointsPerMmSingle = 28.346455f;  // cursor moves
constexpr double kDecipointsPerMm = 28.34645449;      // bar sizes

// Chunk sizes of the output list.
constexpr std::uint32_t kHeadChunk = 4096;
constexpr std::uint32_t kHeadChunkExtra = 38;
constexpr std::uint32_t kTailChunk = 4068;
constexpr std::uint32_t kTailChunkExtra = 10;
constexpr std::uint32_t kLargePiece = 4095;
constexpr std::uint32_t kGrowLimit = 60000;
constexpr std::uint32_t kGrowReserve = 1000;
constexpr std::uint32_t kGrowStep = 4096;
constexpr std::size_t kLargestPiece = 1u << 30;

bool PostScript() { return BC().OutputMode == kBarcodePostScript; }

DataBuffer* NewChunk(std::uint32_t capacity, std::string_view bytes) {
    DataBuffer* d = GetNewDataBuffer(capacity);
    if (d == nullptr) return nullptr;
    std::memcpy(d->Data, bytes.data(), bytes.size());
    d->HeapAktLen = static_cast<std::uint32_t>(bytes.size());
    return d;
}

// A piece kept by the memo below is copied as a block of this many bytes,
// whatever its length up to it: the memo's places and the gathered bytes
// have that much room behind each piece.
constexpr std::size_t kKeptPieceCopy = 48;

// The pieces gathered while a GatheredPieces lives: bytes that belong at the
// end of the output list.
struct PendingPieces {
    static constexpr std::size_t kCapacity = 4096;
    std::array<char, kCapacity + kKeptPieceCopy> bytes{};
    std::size_t used = 0;
    bool on = false;
};

// Set up before the program runs: asked for at every bar and move.
constinit PendingPieces gPending;

PendingPieces& Pending() { return gPending; }

// Appends to the output list; the request's error is the caller's to check.
void AddToList(std::string_view bytes, std::uint8_t atHead);

// The gathered pieces, added when they were drawn (with no error standing),
// are added whatever error stands now.
void FlushPending() {
    PendingPieces& p = Pending();
    if (p.used == 0) return;
    const std::size_t n = p.used;
    p.used = 0;
    AddToList(std::string_view(p.bytes.data(), n), 0);
}

// A bar's or a move's PCL, gathered when a GatheredPieces lives.
[[gnu::noinline]] void AddPiece(std::string_view piece) {
    PendingPieces& p = Pending();
    if (!p.on) return AddToHeap(piece);
    if (PendingPieces::kCapacity - p.used < piece.size()) {
        FlushPending();
        if (BC().ErrorCode != 0) return;
        if (piece.size() > PendingPieces::kCapacity) return AddToHeap(piece);
    }
    std::memcpy(p.bytes.data() + p.used, piece.data(), piece.size());
    p.used += piece.size();
}

// A piece of the memo (with kKeptPieceCopy bytes readable from its start
// when it is no longer than that): one block move, no call.
inline void AddKeptPiece(std::string_view piece) {
    PendingPieces& p = Pending();
    if (p.on && piece.size() <= kKeptPieceCopy && PendingPieces::kCapacity - p.used >= piece.size()) {
        std::memcpy(p.bytes.data() + p.used, piece.data(), kKeptPieceCopy);
        p.used += piece.size();
        return;
    }
    AddPiece(piece);
}

// Text units of PostScript.
std::string Ps(float value) { return FormatFixed(value * BC().PostScriptScale); }

}  // namespace

void FreeBarcodeOutputList(DataBuffer* list) { FreeDataBufferChain(list); }

void BarcodeOutOfMemory() {
    DebugInLogFile("ERROR: No more heap space", 10);
    BCDefStruct& c = BC();
    c.ErrorCode = 1;
    FreeBarcodeOutputList(c.OutputList);
    c.OutputList = nullptr;
    Pending().used = 0;  // they were the list's end
}

GatheredPieces::GatheredPieces() { Pending().on = true; }

GatheredPieces::~GatheredPieces() {
    FlushPending();
    Pending().on = false;
}

void AddToHeap(std::string_view bytes, std::uint8_t atHead) {
    if (bytes.empty() || BC().ErrorCode != 0) return;
    FlushPending();
    if (BC().ErrorCode != 0) return;
    AddToList(bytes, atHead);
}

namespace {

void AddToList(std::string_view bytes, std::uint8_t atHead) {
    BCDefStruct& c = BC();
    if (bytes.size() > kLargestPiece) return BarcodeOutOfMemory();
    const auto len = static_cast<std::uint32_t>(bytes.size());
    if (c.OutputList == nullptr || atHead == 1) {
        DataBuffer* d = NewChunk(len > kLargePiece ? len + kHeadChunkExtra : kHeadChunk, bytes);
        if (d == nullptr) return BarcodeOutOfMemory();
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
        if (grown == nullptr) return BarcodeOutOfMemory();
        std::memcpy(grown->Data, last->Data, last->HeapAktLen);
        std::memcpy(grown->Data + last->HeapAktLen, bytes.data(), len);
        grown->HeapAktLen = last->HeapAktLen + len;
        (before == nullptr ? c.OutputList : before->Next) = grown;
        last->Next = nullptr;
        FreeDataBufferChain(last);
        return;
    }
    // A new chunk always has room for the whole piece.
    const std::uint32_t capacity = len > kLargePiece ? len + kTailChunkExtra : std::max(kTailChunk, len);
    DataBuffer* d = NewChunk(capacity, bytes);
    if (d == nullptr) return BarcodeOutOfMemory();
    last->Next = d;
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
    if (value == 0.0) value = 0.0;  // no "-0.000"
    std::string text;
    PclWriter(text).Number(num::Fixed(value, decimals));
    return text;
}

void PS_XYRelSet(float vertical, float horizontal) {
    const BCDefStruct& c = BC();
    if (PostScript()) AddToHeap(std::string("newpath moveto") + kCrLf);
    AddToHeap(Ps(horizontal) + " " + Ps(vertical) + " " + c.PostScriptNegate.c_str() + "rmoveto" + kCrLf);
    if (PostScript()) AddToHeap(std::string("currentpoint closepath") + kCrLf);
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

// The PCL of the pieces drawn last, by the values they were written from: a
// symbol repeats a few bar widths and moves many times, and spelling their
// numbers is the dearest part of a bar. The pieces depend on the values
// alone, so a piece found here is the piece the writer would write.
class PieceMemo {
public:
    template <class Write>
    std::string_view Find(std::uint64_t key, Write write) {
        // Two places per set (the high bits of a multiplicative hash): the
        // moves of a symbol (sums of a bar and a space) are a score of keys,
        // and with one place each two of them often took turns in it.
        Entry* set = &entries_[((key * 0x9E3779B97F4A7C15ull) >> (64 - kSetBits)) * 2];
        if (set[0].length != 0 && set[0].key == key) return {set[0].bytes, set[0].length};
        if (set[1].length != 0 && set[1].key == key) return {set[1].bytes, set[1].length};
        return Add(set, key, write);
    }

private:
    static constexpr int kSetBits = 6;
    struct Entry {
        std::uint64_t key = 0;
        std::uint8_t length = 0;  // 0: empty
        char bytes[55] = {};
    };
    static_assert(sizeof(Entry::bytes) >= kKeptPieceCopy);
    // A miss: the newest piece takes the set's first place, the one there
    // moves to the second.
    template <class Write>
    [[gnu::noinline]] std::string_view Add(Entry* set, std::uint64_t key, Write write) {
        PclShortText piece;
        write(piece.writer());
        const std::string_view bytes = piece.view();
        if (piece.cut() || bytes.size() > sizeof(Entry::bytes)) return Spill(bytes);
        set[1] = set[0];
        Entry& e = set[0];
        std::memcpy(e.bytes, bytes.data(), bytes.size());
        e.length = static_cast<std::uint8_t>(bytes.size());
        e.key = key;
        return {e.bytes, e.length};
    }
    // A piece too long to keep is handed on from a buffer of its own (with
    // the room behind it that a kept piece has).
    std::string_view Spill(std::string_view bytes) {
        spill_.assign(bytes);
        if (spill_.size() < kKeptPieceCopy) spill_.resize(kKeptPieceCopy);
        return {spill_.data(), bytes.size()};
    }
    Entry entries_[2u << kSetBits];
    std::string spill_;
};

std::uint64_t KeyOf(float a, float b) {
    return (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(a)) << 32) | std::bit_cast<std::uint32_t>(b);
}

// Kept from symbol to symbol, and set up before the program runs (asked for
// at every bar and move).
PieceMemo gMoves;
PieceMemo gBars[2];  // black bars, white ones

inline void MovePcl(float distance, char axis) {
    AddKeptPiece(gMoves.Find(KeyOf(distance, axis == 'V' ? 1.0f : 0.0f),
                             [&](PclFixedWriter& w) { WritePclMove(w, distance, axis); }));
}

// Stroked along its middle, so a flush cap covers the bar exactly.
[[gnu::noinline]] void DrawPostScriptBar(float width, float height) {
    const BCDefStruct& c = BC();
    MoveRelX(width * 0.5f);
    const std::string negate = c.PostScriptNegate.c_str();
    AddToHeap(std::string("newpath moveto") + kCrLf + Ps(width) + " setlinewidth" + kCrLf + "0 " + Ps(height) + " " +
              negate + "rlineto" + kCrLf + "0 " + Ps(-height) + " " + negate + "rmoveto" + kCrLf +
              "currentpoint stroke closepath" + kCrLf);
    MoveRelX(-width * 0.5f);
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
void MoveRelY(float distance) {
    const BCDefStruct& c = BC();
    if (c.ErrorCode != 0) return;
    if (c.OutputMode == kBarcodePcl) return MovePcl(distance, 'V');
    if (c.OutputMode == kBarcodePostScript) PS_XYRelSet(distance, 0.0f);
}

void MoveRelX(float distance) {
    const BCDefStruct& c = BC();
    if (c.ErrorCode != 0) return;
    if (c.OutputMode == kBarcodePcl) return MovePcl(distance, 'H');
    if (c.OutputMode == kBarcodePostScript) PS_XYRelSet(0.0f, distance);
}

void DrawLineFunction(float width, float height) {
    const BCDefStruct& c = BC();
    if (c.ErrorCode != 0) return;
    if (c.OutputMode == kBarcodePcl) {
        const bool white = c.WhiteFill != 0;
        return AddKeptPiece(gBars[white ? 1 : 0].Find(
            KeyOf(width, height), [&](PclFixedWriter& w) { WritePclBar(w, width, height, white); }));
    }
    if (c.OutputMode == kBarcodePostScript) DrawPostScriptBar(width, height);
}

void InitBarcode() {
    const BCDefStruct& c = BC();
    if (PostScript()) return AddToHeap(std::string("0 setlinecap") + kCrLf);
    if (c.OutputMode == kBarcodePcl && c.Direction != 0) {
        PclShortText<32> direction;
        direction.writer().Cursor().Direction(c.Direction);
        AddToHeap(direction.view());
    }
}

void PushCursor() {
    if (PostScript()) return AddToHeap(std::string("currentpoint") + kCrLf);
    PclShortText<16> push;
    push.writer().PushCursor();
    AddToHeap(push.view());
}

void PopCursor() {
    if (PostScript()) return AddToHeap(std::string("moveto") + kCrLf);
    PclShortText<16> pop;
    pop.writer().PopCursor();
    AddToHeap(pop.view());
}

std::uint8_t TestBarcodeNumeric(const char* text, std::uint8_t logError) {
    const std::size_t n = std::strlen(text);
    if (std::strspn(text, "0123456789") == n) return 0;
    if (logError != 0) DebugInLogFile("ERROR: Barcode is not numeric", 10);
    BC().ErrorCode = 4;
    return 4;
}

}  // namespace qor
