// The MaxiCode operation of a barcode request: the request text encoded, the
// symbol's printer text appended to the request's output.
#include <cstring>
#include <string>
#include <string_view>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/barcode_workspace.h"
#include "barcode/filter_calls.h"
#include "barcode/maxicode.h"
#include "barcode/symbologies.h"
#include "base/log.h"

namespace qor {

// Runs a request in one pass: encoding, then module grid, then printer text, where a failed
// encoding leaves only its code in the context and adds no output.
void Maxicode(BCDefStruct& c, char* data, float xScale, float yScale, std::uint32_t length,
              std::uint32_t outputMode) {
    c.ErrorCode = 0;
    // Null data counts as nothing to draw: the code stays 0.
    if (data == nullptr) return;
    const std::string_view text(data, std::strlen(data));
    // The length is compared with the terminated text, so 60 characters announced as 61 give code
    // 48.
    const MaxiEncoding encoding = Maxi_encodeRequest(text, length, outputMode);
    if (encoding.errorCode != 0) {
        c.ErrorCode = encoding.errorCode;
    } else {
        // Built only on success, since a failed encoding returns before its codewords are merged.
        const MaxiModuleMatrix modules = Maxi_moduleMatrix(encoding.work);
        if (outputMode == kBarcodePostScript)
            AddToHeap(c, Maxi_dump_postscript(modules, xScale, yScale, c.PostScriptScale));
        else
            AddToHeap(c, Maxi_dump_PCL(modules, xScale, yScale, JobUnitOfMeasure(), JobRasterResolution(), c.Work->maxiCode));
    }
    // Length, comma, mode and header errors carry no text, so they set the code without a log
    // line.
    if (!encoding.work.error.empty()) DebugInLogFile("  Maxicode error " + std::string(encoding.work.error.c_str()), 10);
}

}  // namespace qor
