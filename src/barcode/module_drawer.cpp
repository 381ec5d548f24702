/*
 * Gathers a symbol's PCL into one kept buffer, taking repeated pieces from a small hash cache
 * instead of spelling them again. A piece is looked up by tag and key; on a miss it is spelled,
 * offered to the cache and written. The buffer, cache and segments belong to the request's
 * workspace, so they outlive each drawer, while the count of bytes used starts at zero with every
 * drawer.
 */
#include "barcode/module_drawer.h"

#include <algorithm>
#include <bit>

#include "barcode/barcode_workspace.h"

namespace qor {

namespace {

// Room taken for the first symbol's text; it doubles when a symbol needs more.
constexpr std::size_t kFirstRoom = 64 * 1024;

}  // namespace

std::size_t PclPieceCache::Home(char tag, std::uint64_t key) {
    const std::uint64_t mixed = (key ^ static_cast<std::uint64_t>(static_cast<unsigned char>(tag)) << 56) *
                                0x9E3779B97F4A7C15ull;
    // The top eight bits give 0 to 255, exactly the slot numbers; a change of kSlots needs another
    // shift.
    return static_cast<std::size_t>(mixed >> 56);
}

const PclPieceCache::Piece* PclPieceCache::Find(char tag, std::uint64_t key) const {
    const std::size_t home = Home(tag, key);
    for (std::size_t k = 0; k < kProbes; ++k) {
        const Piece& p = slots_[(home + k) % kSlots];
        if (p.tag == tag && p.key == key) return &p;
        // Keep fills the first free slot it meets and no slot is freed again, so a free slot ends
        // the search.
        if (p.tag == 0) return nullptr;
    }
    return nullptr;
}

void PclPieceCache::Keep(char tag, std::uint64_t key, std::string_view text) {
    if (text.size() > sizeof(Piece::text)) return;  // rare: spelled every time
    const std::size_t home = Home(tag, key);
    // With no free probe a rotating victim is overwritten: home 254 and victim 3 give slot 1.
    Piece* slot = &slots_[(home + victim_++ % kProbes) % kSlots];
    for (std::size_t k = 0; k < kProbes; ++k) {
        Piece& p = slots_[(home + k) % kSlots];
        if (p.tag == 0) {
            slot = &p;
            break;
        }
    }
    slot->tag = tag;
    slot->key = key;
    slot->length = static_cast<std::uint8_t>(text.size());
    std::memcpy(slot->text, text.data(), text.size());
}

void GatherRoom::Reserve(std::size_t n, std::size_t keep) {
    if (n <= capacity_) return;
    auto bigger = std::make_unique_for_overwrite<char[]>(n);
    // Only the text gathered so far moves; bytes after it stay uninitialised.
    if (keep > 0) std::memcpy(bigger.get(), data_.get(), keep);
    data_ = std::move(bigger);
    capacity_ = n;
}

PclGatheringDrawer::PclGatheringDrawer(BCDefStruct& c)
    : c_(c), room_(c.Work->room), segments_(c.Work->segments), white_(c.WhiteFill != 0), cache_(c.Work->pieces),
      spelled_(c.Work->spelled) {
    room_.Reserve(kFirstRoom, 0);
}

void PclGatheringDrawer::Move(float mm, char axis) {
    Append(axis, std::bit_cast<std::uint32_t>(mm), [&](std::string& text) { AppendPclMove(text, mm, axis); });
}

void PclGatheringDrawer::DrawLineFunction(float width, float height) {
    const std::uint64_t key =
        static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(width)) << 32 | std::bit_cast<std::uint32_t>(height);
    Append(white_ ? 'w' : 'b', key, [&](std::string& text) { AppendPclBar(text, width, height, white_); });
}

void PclGatheringDrawer::SetWhiteFill(std::uint32_t value) {
    c_.WhiteFill = value;
    white_ = value != 0;
}

}  // namespace qor
