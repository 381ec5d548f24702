// Raster sizes held back and written in front of the raster start, so that
// they stand next to it.
//
// A raster block whose sizes were written in front of its start is marked by
// RasterSizeReplayed alone. Inside it the size commands pass as they come (and
// are remembered, so that a later start does not write older sizes); the mark
// never touches the macro state, so a block that ends without ESC*rB or
// ESC*rC (a form feed, ESC E, a UEL) cannot leave the filter believing it
// is inside a macro.
#include <string>

#include "base/globals.h"
#include "io/pcl_writer.h"
#include "pcl/macros.h"
#include "pcl/page_format.h"
#include "pcl/pcl_fields.h"
#include "pcl/raster.h"
#include "pcl/sequence_edit.h"

namespace qor {

namespace {

// Compression method noted while the held sizes are written.
constexpr std::int32_t kReplayCompression = 99998;

bool Wrapping() { return PclParse().NOGRAPHICWRAPINTOMACRO == 0 && MakroDownloadActive == 1; }

bool InMacro() { return TestAreWeInAMacro() != 0; }

// A size command: held and dropped outside macros and replayed blocks.
EscEnd HoldSize(std::int32_t& held, bool sourceSize) {
    PclParseFields& p = PclParse();
    const std::int32_t value = LastValueLong();
    if (!Wrapping()) return EscEnd::Tail;
    if (InMacro()) {
        if (sourceSize) p.RasterSizeInMacro = 1;
        return EscEnd::Tail;
    }
    held = value;
    if (p.RasterSizeReplayed == 1) return EscEnd::Tail;
    return DropLastParameter();
}

std::string HeldSizes() {
    const PclParseFields& p = PclParse();
    std::string prefix;
    PclWriter w(prefix);
    if (p.RasterDestWidth >= 0 || p.RasterDestHeight >= 0) {
        auto area = w.RasterArea();
        if (p.RasterDestWidth >= 0) area.Width(static_cast<long>(p.RasterDestWidth));
        if (p.RasterDestHeight >= 0) area.Height(static_cast<long>(p.RasterDestHeight));
    }
    if (p.RasterSrcWidth >= 0 || p.RasterSrcHeight >= 0) {
        auto source = w.Raster();
        if (p.RasterSrcWidth >= 0) source.SourceWidth(static_cast<long>(p.RasterSrcWidth));
        if (p.RasterSrcHeight >= 0) source.SourceHeight(static_cast<long>(p.RasterSrcHeight));
    }
    return prefix;
}

EscEnd RasterStart() {
    PclParseFields& p = PclParse();
    const bool held =
        p.RasterSrcWidth >= 0 || p.RasterSrcHeight >= 0 || p.RasterDestWidth >= 0 || p.RasterDestHeight >= 0;
    if (Wrapping() && !InMacro() && held && p.RasterSizeReplayed == 0) {
        // Nothing of the start has been written yet: the sizes go out first.
        WriteSequenceBytes(HeldSizes());
        p.RasterSizeReplayed = 1;
        p.CompressionMethod = kReplayCompression;
    } else {
        p.RasterSizeReplayed = 0;
    }
    ReleaseSeedRow();
    return EscEnd::Tail;
}

EscEnd RasterEnd() {
    PclParse().RasterSizeReplayed = 0;
    RasterGraphicsEnd();
    return EscEnd::Tail;
}

}  // namespace

EscEnd HandleRasterSize(char parameter, std::uint8_t final) {
    PclParseFields& p = PclParse();
    if (parameter == 't') {
        if (final == 'H') {
            PCL_Scaling(0, 0, 0.0);
            return HoldSize(p.RasterDestWidth, false);
        }
        if (final == 'V') {
            PCL_Scaling(1, 0, 0.0);
            return HoldSize(p.RasterDestHeight, false);
        }
        return EscEnd::Tail;
    }
    switch (final) {
        case 'S':
            return HoldSize(p.RasterSrcWidth, true);
        case 'T':
            return HoldSize(p.RasterSrcHeight, true);
        case 'A':
            return RasterStart();
        case 'B':
        case 'C':
            return RasterEnd();
        default:
            return EscEnd::Tail;
    }
}

}  // namespace qor
