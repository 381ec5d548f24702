// What the PCL filter reads and sets of the barcode engine's state: the
// fields it shares with the filter. The engine's own files use BarcodeParse()
// (barcode/barcode_fields.h); the filter uses the named functions of
// barcode/barcode_services.h.
#pragma once

#include <cstdint>

#include "base/state_slice.h"

namespace qor {

struct BarcodeParseShared {
    std::uint32_t BARCODEANALYZE = 0;
    // The barcode engine's own copies of GL2GLUNKNOWNCMD2LABEL and GL2INITDTCHAR.
    std::uint8_t BC_GL2GLUNKNOWNCMD2LABEL = 0;
    std::uint8_t BC_GL2INITDTCHAR = 3;
};

inline BarcodeParseShared& BarcodeShared() { return *StateSlice<BarcodeParseShared>::fields; }

}  // namespace qor
