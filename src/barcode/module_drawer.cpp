#include "barcode/module_drawer.h"

#include <bit>
#include <cstring>

#include "io/pcl_writer.h"

namespace qor {

template <class Spell>
void PclGatheringDrawer::Append(char tag, std::uint64_t key, Spell spell) {
    const auto hash = (key ^ static_cast<std::uint64_t>(static_cast<unsigned char>(tag))) * 0x9E3779B97F4A7C15ull;
    Piece& p = pieces_[hash >> 58];
    if (p.tag == tag && p.key == key) {
        out_.append(p.text, p.length);
        return;
    }
    const std::size_t start = out_.size();
    spell(out_);
    const std::size_t length = out_.size() - start;
    if (length > sizeof p.text) return;  // rare: spelled every time
    p.tag = tag;
    p.key = key;
    p.length = static_cast<std::uint8_t>(length);
    std::memcpy(p.text, out_.data() + start, length);
}

void PclGatheringDrawer::PushCursor() { PclWriter(out_).PushCursor(); }

void PclGatheringDrawer::PopCursor() { PclWriter(out_).PopCursor(); }

void PclGatheringDrawer::Move(float mm, char axis) {
    Append(axis, std::bit_cast<std::uint32_t>(mm), [&](std::string& out) { AppendPclMove(out, mm, axis); });
}

void PclGatheringDrawer::DrawLineFunction(float width, float height) {
    const std::uint64_t key =
        static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(width)) << 32 | std::bit_cast<std::uint32_t>(height);
    Append(white_ ? 'w' : 'b', key, [&](std::string& out) { AppendPclBar(out, width, height, white_); });
}

void PclGatheringDrawer::SetWhiteFill(std::uint32_t value) {
    BC().WhiteFill = value;
    white_ = value != 0;
}

std::string& GatheredSymbolText() {
    static std::string text;
    return text;
}

}  // namespace qor
