// Page format, trays, bins, copies and scaling: the handlers of the page
// set-up sequences and the rescaling of positions and sizes.
#pragma once

#include <cmath>
#include <cstdint>

#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"

namespace qor {

// Rescales the value of the last parameter of the collected sequence by
// PCL_X_SCALING (axis 0) or PCL_Y_SCALING (any other axis): multiplied by
// factor / 100, or with inverse divided by it; a minimum other than 0.0 is the
// lowest result. The value is written back as "%.2f"; a positive relative value
// keeps its '+'. Nothing changes while the factor is 100, or one that cannot
// scale (not above 0, not finite).
void ScaleLastValue(std::uint8_t axis, std::uint8_t inverse, double minimum);
// Whether the factor of the axis rescales values at all.
inline bool ScalingOn(std::uint8_t axis) {
    const double factor = axis == 0 ? PclCommands().PCL_X_SCALING : PclCommands().PCL_Y_SCALING;
    return factor != 100.0 && factor > 0.0 && std::isfinite(factor);
}
// Every positioned sequence comes here: the common unscaled job returns at
// once (ScaleLastValue itself passes over a factor that cannot scale).
inline void PCL_Scaling(std::uint8_t axis, std::uint8_t inverse, double minimum) {
    if ((axis == 0 ? PclCommands().PCL_X_SCALING : PclCommands().PCL_Y_SCALING) != 100.0)
        ScaleLastValue(axis, inverse, minimum);
}

// Kind of the refeed buffer that holds a TRAYMAP or OUTTRAYMAP replacement
// text: paper sources and output bins selected inside it are not mapped
// again, so a configuration that maps a tray onto itself cannot loop.
inline constexpr std::uint8_t kKindMapReplacement = 2;

// Topic handlers of the page format, reached from HandlePageFormatSequence
// with the final (or parameter) letter c.
EscEnd HandlePaperSource(std::uint8_t c);
EscEnd HandleOutputBin(std::uint8_t c);
EscEnd HandleLinesPerInch(std::uint8_t c);
// ESC*r#S, ESC*r#T, ESC*t#H, ESC*t#V (parameter letter 'r' or 't'), and the
// raster start and end ESC*r#A, ESC*r#B and ESC*r#C.
EscEnd HandleRasterSize(char parameter, std::uint8_t final);

// The command language has taken over the page setting of this mask bit
// (PageCommandMask, not for its own text, while it performs).
bool CommandLanguageTakesOver(std::uint32_t bit);
// A mail-merge form of the command language is active.
bool FormActive();
// Drops the last parameter. The parameters before it have been handled
// already: with an upper-case letter they stay as a complete sequence that the
// tail writes (feeding them again would rescale their values twice); with a
// lower-case letter the collection goes on.
EscEnd DropLastParameter();

// The page values that the creation of the records and the start of a
// conversion share: no page size, orientation or duplex mode kept, no tray or
// media name.
void InitSamevaluesInAllInits();

}  // namespace qor
