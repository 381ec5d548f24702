// The Data Matrix operation of a barcode request: the data encoded into the
// module matrix, drawn as squares through the request's drawer.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/barcode_workspace.h"
#include "barcode/module_drawer.h"
#include "barcode/data_matrix.h"
#include "barcode/symbologies.h"
#include "base/log.h"
#include "base/number_helpers.h"

namespace qor {

namespace {

// The PCL of a symbol's steps through the gathering drawer. A symbol is
// hundreds of steps of a few dozen kinds (the square, moves by so many
// modules): each kind is spelled once, then copied whole, so that the loop
// over the steps takes no branch that depends on the data. False, with
// nothing written, when a step's text is longer than a piece.
bool WriteStepsPcl(PclGatheringDrawer& d, std::span<const DmDrawStep> steps, int span, DataMatrixPieces& kept) {
    constexpr std::size_t kPiece = DataMatrixPieces::kPiece;
    constexpr std::uint8_t kUnspelled = 0xFF;
    // Pieces by kind and by distance (-span to span modules), kept across
    // symbols; the lengths, which say which are spelled, set again for each.
    std::vector<std::array<char, kPiece>>& texts = kept.texts;
    std::vector<std::uint8_t>& lengths = kept.lengths;
    std::string& spelled = kept.spelled;
    const std::size_t width = 2 * static_cast<std::size_t>(span) + 1;
    if (texts.size() < 3 * width) texts.resize(3 * width);
    lengths.assign(3 * width, kUnspelled);
    auto slot = [&](const DmDrawStep& step) { return step.kind * width + static_cast<std::size_t>(step.modules + span); };
    for (const DmDrawStep& step : steps) {
        if (step.modules < -span || step.modules > span) return false;
        const std::size_t k = slot(step);
        if (lengths[k] != kUnspelled) continue;
        spelled.clear();
        switch (step.kind) {
            case DmDrawStep::MoveX: d.SpellMove(spelled, step.millimetres, 'H'); break;
            case DmDrawStep::MoveY: d.SpellMove(spelled, step.millimetres, 'V'); break;
            case DmDrawStep::Square: d.SpellBar(spelled, step.millimetres, step.millimetres); break;
        }
        if (spelled.size() >= kPiece) return false;
        std::memcpy(texts[k].data(), spelled.data(), spelled.size());
        lengths[k] = static_cast<std::uint8_t>(spelled.size());
    }
    char* const start = d.Room(steps.size() * kPiece + kPiece);
    char* at = start;
    for (const DmDrawStep& step : steps) {
        const std::size_t k = slot(step);
        std::memcpy(at, texts[k].data(), kPiece);
        at += lengths[k];
    }
    d.Commit(static_cast<std::size_t>(at - start));
    return true;
}

}  // namespace

void Datamatrix(BCDefStruct& c, char* data, std::uint32_t tilde, std::uint32_t /*textCode: not used*/,
                float module, float sizeOption, std::uint32_t length) {
    DebugInLogFile("Datamatrix started", 101);
    c.ErrorCode = 0;
    if (data == nullptr) return;
    const std::string_view text(data, length != 0 ? length : std::strlen(data));
    const DmSymbol symbol = DM_buildSymbol(text, tilde != 0, SaturatingInt(sizeOption));
    if (symbol.errorCode != 0) {
        c.ErrorCode = symbol.errorCode;
        return;
    }
    if (symbol.matrix.rows == 0) return;  // nothing left after the escapes: no symbol, no error
    const bool postScript = c.OutputMode == kBarcodePostScript;
    InitBarcode(c);
    if (postScript) AddToHeap(c, "currentpoint\r\n");
    const std::vector<DmDrawStep> steps = DM_drawSteps(symbol.matrix, SaturatingInt(module));
    DrawTwoDimensionalSymbol(c, [&](auto& d) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(d)>, PclGatheringDrawer>) {
            if (WriteStepsPcl(d, steps, std::max(symbol.matrix.rows, symbol.matrix.cols), c.Work->dataMatrix)) return;
        }
        for (const DmDrawStep& step : steps) {
            switch (step.kind) {
                case DmDrawStep::MoveX: d.MoveRelX(step.millimetres); break;
                case DmDrawStep::MoveY: d.MoveRelY(step.millimetres); break;
                case DmDrawStep::Square: d.DrawLineFunction(step.millimetres, step.millimetres); break;
            }
        }
    });
    if (postScript) AddToHeap(c, "moveto\r\n");
}

}  // namespace qor
