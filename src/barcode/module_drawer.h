// The drawers of the two-dimensional symbols. A symbol is thousands of moves
// and squares of a handful of sizes; in PCL the gathering drawer spells each
// distinct piece once, copies it after, and adds the whole symbol to the
// request's output at once. The bytes are those the engine's primitives
// write piece by piece.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/drawer_segments.h"
#include "io/pcl_writer.h"

namespace qor {

// Draws through the primitives of a request, one piece at a time.
struct PrimitiveDrawer {
    BCDefStruct& c;
    void PushCursor() { qor::PushCursor(c); }
    void PopCursor() { qor::PopCursor(c); }
    void MoveRelX(float mm) { qor::MoveRelX(c, mm); }
    void MoveRelY(float mm) { qor::MoveRelY(c, mm); }
    void DrawLineFunction(float width, float height) { qor::DrawLineFunction(c, width, height); }
    void PostScriptText(std::string_view text) {
        if (c.OutputMode == kBarcodePostScript) AddToHeap(c, text);
    }
    void SetWhiteFill(std::uint32_t value) { c.WhiteFill = value; }
};

// The pieces spelled so far, kept from symbol to symbol: a piece is known by
// everything its spelling depends on.
class PclPieceCache {
public:
    struct Piece {
        std::uint64_t key = 0;
        char tag = 0;  // 0: a free slot
        std::uint8_t length = 0;
        char text[54] = {};
    };
    // The piece of (tag, key), or null when it is not at hand.
    const Piece* Find(char tag, std::uint64_t key) const;
    // Keeps a spelled piece; one longer than a piece holds is not kept.
    void Keep(char tag, std::uint64_t key, std::string_view text);

private:
    static constexpr std::size_t kSlots = 256;
    static constexpr std::size_t kProbes = 4;
    static std::size_t Home(char tag, std::uint64_t key);
    std::array<Piece, kSlots> slots_{};
    std::size_t victim_ = 0;
};

// Room for a symbol's text, kept from symbol to symbol and not cleared.
class GatherRoom {
public:
    char* data() { return data_.get(); }
    std::size_t capacity() const { return capacity_; }
    // At least n bytes, the first `keep` of them kept.
    void Reserve(std::size_t n, std::size_t keep);

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// Segments drawn under one context, kept from symbol to symbol until the
// context changes.
struct SegmentCache {
    static constexpr std::uint32_t kIds = 4096;
    static constexpr std::size_t kLongest = 4096;
    void Reset(std::uint64_t newContext, bool newWhite) {
        context = newContext;
        white = newWhite;
        valid = true;
        length.fill(0);
        pool.clear();
    }
    std::uint64_t context = 0;
    bool white = false;  // the fill of the bars
    bool valid = false;
    std::array<std::uint32_t, kIds> offset{};
    std::array<std::uint32_t, kIds> length{};  // 0: not drawn yet
    std::string pool;
};

// Gathers a symbol's PCL into the kept room.
class PclGatheringDrawer {
public:
    explicit PclGatheringDrawer(BCDefStruct& c);
    PclGatheringDrawer(const PclGatheringDrawer&) = delete;
    PclGatheringDrawer& operator=(const PclGatheringDrawer&) = delete;

    void PushCursor() { Append('p', 0, [](std::string& out) { PclWriter(out).PushCursor(); }); }
    void PopCursor() { Append('P', 0, [](std::string& out) { PclWriter(out).PopCursor(); }); }
    void MoveRelX(float mm) { Move(mm, 'H'); }
    void MoveRelY(float mm) { Move(mm, 'V'); }
    void DrawLineFunction(float width, float height);
    void PostScriptText(std::string_view) {}
    void SetWhiteFill(std::uint32_t value);
    // The text drawn so far.
    std::string_view Text() { return {room_.data(), used_}; }
    // The bytes MoveRelX / MoveRelY (axis 'H' / 'V') and DrawLineFunction
    // write, spelled into `text`, for a caller that copies them itself.
    void SpellMove(std::string& text, float mm, char axis) const { AppendPclMove(text, mm, axis); }
    void SpellBar(std::string& text, float width, float height) const { AppendPclBar(text, width, height, white_); }
    // Room for n more bytes after the text; Commit(k) adds the first k of them.
    char* Room(std::size_t n) {
        if (room_.capacity() - used_ < n) room_.Reserve(used_ + std::max(n, used_), used_);
        return room_.data() + used_;
    }
    void Commit(std::size_t n) { used_ += n; }
    // Writes segment `id` of a set: what draw() drew the first time it was
    // asked for under the same context (everything else the segment's steps
    // depend on, such as the sizes of its modules).
    template <class Draw>
    void Segment(std::uint32_t id, std::uint64_t context, Draw draw) {
        SegmentCache& kept = segments_;
        if (kept.context != context || kept.white != white_ || !kept.valid) kept.Reset(context, white_);
        if (id < SegmentCache::kIds && kept.length[id] != 0) {
            const std::uint32_t n = kept.length[id];
            if (room_.capacity() - used_ < n) room_.Reserve(used_ + std::max<std::size_t>(n, used_), used_);
            std::memcpy(room_.data() + used_, kept.pool.data() + kept.offset[id], n);
            used_ += n;
            return;
        }
        const std::size_t start = used_;
        draw();
        if (id >= SegmentCache::kIds || used_ == start || used_ - start > SegmentCache::kLongest) return;
        kept.offset[id] = static_cast<std::uint32_t>(kept.pool.size());
        kept.length[id] = static_cast<std::uint32_t>(used_ - start);
        kept.pool.append(room_.data() + start, used_ - start);
    }

private:
    void Move(float mm, char axis);
    // Writes the piece of (tag, key), spelling it through spell(text) first
    // when it is not at hand.
    template <class Spell>
    void Append(char tag, std::uint64_t key, Spell spell) {
        if (const PclPieceCache::Piece* p = cache_.Find(tag, key); p != nullptr) return WritePiece(*p);
        std::string& text = spelled_;
        text.clear();
        spell(text);
        cache_.Keep(tag, key, text);
        Write(text.data(), text.size());
    }
    // The whole piece copied (a fixed size copies fastest), the text moved
    // on by its length.
    void WritePiece(const PclPieceCache::Piece& p) {
        if (room_.capacity() - used_ < sizeof p.text) room_.Reserve(2 * used_ + sizeof p.text, used_);
        std::memcpy(room_.data() + used_, p.text, sizeof p.text);
        used_ += p.length;
    }
    void Write(const char* bytes, std::size_t n) {
        if (room_.capacity() - used_ < n) room_.Reserve(used_ + std::max(n, used_), used_);
        std::memcpy(room_.data() + used_, bytes, n);
        used_ += n;
    }

    BCDefStruct& c_;
    GatherRoom& room_;
    SegmentCache& segments_;
    std::size_t used_ = 0;
    bool white_;
    PclPieceCache& cache_;
    std::string& spelled_;
};

// Runs draw(drawer): with the gathering drawer while the request draws PCL
// (and no error stands), whose text is then added to the output, else with
// the primitives. Memory short while gathering ends as it does in the
// primitives: the error set and the output emptied.
template <class Draw>
void DrawTwoDimensionalSymbol(BCDefStruct& c, Draw draw) {
    if (c.OutputMode != kBarcodePcl || c.ErrorCode != 0) {
        PrimitiveDrawer d{c};
        draw(d);
        return;
    }
    try {
        PclGatheringDrawer d(c);
        draw(d);
        AddToHeap(c, d.Text());
    } catch (const std::bad_alloc&) {
        BarcodeOutOfMemory(c);
    }
}

}  // namespace qor
