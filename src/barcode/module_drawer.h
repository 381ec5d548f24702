// The drawers of the two-dimensional symbols. A symbol is thousands of moves
// and squares of a handful of sizes; in PCL the gathering drawer spells each
// distinct piece once, copies it after, and adds the whole symbol to the
// request's output at once. The bytes are those the engine's primitives
// write piece by piece.
#pragma once

#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"

namespace qor {

// Draws through the primitives of the running request, one piece at a time.
struct PrimitiveDrawer {
    void PushCursor() { qor::PushCursor(); }
    void PopCursor() { qor::PopCursor(); }
    void MoveRelX(float mm) { qor::MoveRelX(mm); }
    void MoveRelY(float mm) { qor::MoveRelY(mm); }
    void DrawLineFunction(float width, float height) { qor::DrawLineFunction(width, height); }
    void PostScriptText(std::string_view text) {
        if (BC().OutputMode == kBarcodePostScript) AddToHeap(text);
    }
    void SetWhiteFill(std::uint32_t value) { BC().WhiteFill = value; }
};

// Gathers a symbol's PCL into a text.
class PclGatheringDrawer {
public:
    explicit PclGatheringDrawer(std::string& out) : out_(out), white_(BC().WhiteFill != 0) {}

    void PushCursor();
    void PopCursor();
    void MoveRelX(float mm) { Move(mm, 'H'); }
    void MoveRelY(float mm) { Move(mm, 'V'); }
    void DrawLineFunction(float width, float height);
    void PostScriptText(std::string_view) {}
    void SetWhiteFill(std::uint32_t value);

private:
    // One spelled piece; tag 0 marks a free slot.
    struct Piece {
        std::uint64_t key = 0;
        char tag = 0;
        std::uint8_t length = 0;
        char text[54];
    };
    static constexpr std::size_t kSlots = 64;

    void Move(float mm, char axis);
    // Copies the piece of (tag, key), spelling it through spell(out) first
    // when it is not at hand.
    template <class Spell>
    void Append(char tag, std::uint64_t key, Spell spell);

    std::string& out_;
    bool white_;
    std::array<Piece, kSlots> pieces_{};
};

// The text a symbol is gathered into, kept from symbol to symbol so that its
// room is taken once.
std::string& GatheredSymbolText();

// Runs draw(drawer): with the gathering drawer while the request draws PCL
// (and no error stands), whose text is then added to the output, else with
// the primitives. Memory short while gathering ends as it does in the
// primitives: the error set and the output emptied.
template <class Draw>
void DrawTwoDimensionalSymbol(Draw draw) {
    const BCDefStruct& c = BC();
    if (c.OutputMode != kBarcodePcl || c.ErrorCode != 0) {
        PrimitiveDrawer d;
        draw(d);
        return;
    }
    std::string& out = GatheredSymbolText();
    out.clear();
    try {
        PclGatheringDrawer d(out);
        draw(d);
    } catch (const std::bad_alloc&) {
        return BarcodeOutOfMemory();
    }
    AddToHeap(out);
}

}  // namespace qor
