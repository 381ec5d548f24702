// The room of the output primitives, kept in the barcode workspace: the bar
// and move pieces gathered while a symbol is drawn, and the PCL of the pieces
// drawn last, spelled once and copied after.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/pcl_writer.h"

namespace qor {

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

// What the primitives keep from symbol to symbol: the gathered pieces are
// empty between symbols, the memos hold only pieces keyed by their values.
struct OutputPieces {
    PendingPieces pending;
    PieceMemo moves;
    PieceMemo bars[2];  // black bars, white ones
};

}  // namespace qor
