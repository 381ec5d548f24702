// The conditions that the filter's fast paths (runs of data, gathered rows,
// raster rows, the passed rest, plain text, plain positions) share: each says
// that some part of the filter is between bytes and would miss a byte that a
// run skipped. A path adds only what is its own.
#pragma once

#include "base/base_fields.h"
#include "pcl/pcl_fields.h"

namespace qor {

// No escape sequence is being collected.
inline bool NoSequenceOpen(const PclParseFields& p) { return p.EscActive == 0 && p.EscSEQCount == 0; }

// No character of several bytes, barcode text, end of barcode text or
// transparent data is under way.
inline bool NoRunOfItsOwn(const PclParseFields& p) {
    return p.BarcodeTransparentCount == 0 && p.UnicodeCharLen == 0 && p.BarcodeSlotByte == 0 &&
           p.BarcodeEndState == 0;
}

// No byte goes elsewhere than the job's own path: nothing is fed back ahead
// of the input, no first-page insert is waiting, no variable table is being
// read and no page is being skipped.
inline bool NoBytesRedirected(const PclParseFields& p) {
    return ReFeedChain() == nullptr && p.FirstPageInsertState != 1 && p.VariableTableText == nullptr &&
           p.QOR_SkipPageCounter == 0;
}

}  // namespace qor
