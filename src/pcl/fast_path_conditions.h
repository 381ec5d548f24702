// The conditions that the filter's fast paths (runs of data, gathered rows,
// raster rows, the passed rest, plain text, plain positions) share: each says
// that some part of the filter is between bytes and would miss a byte that a
// run skipped. A path adds only what is its own; the runs taken at the start
// of a step of the byte loop read the conditions they share as one flag.
#pragma once

#include <cstdint>

#include "base/base_fields.h"
#include "io/io_state.h"
#include "pcl/pcl_fields.h"

#ifdef QOR_CHECK_EVERY_BYTE_FLAG
#include <cstdio>
#include <cstdlib>
#endif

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

// What the runs of text, of lines and of raster rows all need: besides the
// above, no data bytes counted, no HP-GL/2, nothing skipped to the end, no
// page being skipped, no printing of ASCII alone. When it fails some part of
// the filter needs every byte one at a time.
inline bool NeedsEveryByte(const PclParseFields& p) {
    return !(NoSequenceOpen(p) && NoRunOfItsOwn(p) && p.DataByteCount == 0 && p.Gl2State == 0 &&
             SkipUntilEnd() == 0 && p.FirstPageInsertState != 1 && p.QOR_SkipPageCounter == 0 &&
             ReFeedChain() == nullptr && PclCommands().PRINTONLYASCII == 0);
}

// The "needs every byte" flag of one step of the byte loop, worked out when a
// run first asks and kept for the other runs of the step. Only a step (a run
// taken or a byte of the per-byte path) changes what it depends on; a run
// that is turned away leaves everything as it was. The loop marks it stale at
// the start of each step.
class EveryByteFlag {
public:
    void MarkStale() { state_ = kStale; }
    bool Get(const PclParseFields& p) {
        if (state_ == kStale) state_ = NeedsEveryByte(p) ? kYes : kNo;
#ifdef QOR_CHECK_EVERY_BYTE_FLAG
        // The check build proves the kept flag is what the conditions say now.
        if ((state_ == kYes) != NeedsEveryByte(p)) {
            std::fputs("the kept \"needs every byte\" flag differs from its conditions\n", stderr);
            std::abort();
        }
#endif
        return state_ == kYes;
    }

private:
    enum : std::uint8_t { kStale, kNo, kYes };
    std::uint8_t state_ = kStale;
};

}  // namespace qor
