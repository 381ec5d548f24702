// The Data Matrix operation of a barcode request: the data encoded into the
// module matrix, drawn as squares through the request's drawer.
#include <cstring>
#include <string_view>
#include <vector>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/module_drawer.h"
#include "barcode/data_matrix.h"
#include "barcode/symbologies.h"
#include "base/log.h"
#include "base/number_helpers.h"

namespace qor {

void Datamatrix(char* data, std::uint32_t tilde, std::uint32_t /*textCode: not used*/, float module,
                float sizeOption, std::uint32_t length) {
    DebugInLogFile("Datamatrix started", 101);
    BCDefStruct& c = BC();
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
    InitBarcode();
    if (postScript) AddToHeap("currentpoint\r\n");
    const std::vector<DmDrawStep> steps = DM_drawSteps(symbol.matrix, SaturatingInt(module));
    DrawTwoDimensionalSymbol([&](auto& d) {
        for (const DmDrawStep& step : steps) {
            switch (step.kind) {
                case DmDrawStep::MoveX: d.MoveRelX(step.millimetres); break;
                case DmDrawStep::MoveY: d.MoveRelY(step.millimetres); break;
                case DmDrawStep::Square: d.DrawLineFunction(step.millimetres, step.millimetres); break;
            }
        }
    });
    if (postScript) AddToHeap("moveto\r\n");
}

}  // namespace qor
