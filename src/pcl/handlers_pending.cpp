// Handlers whose topic files exist already; each moves into its own file
// (hpgl2.cpp, raster.cpp, text_path.cpp) when it is built. Until then these
// sequences pass unchanged.
#include "pcl/escape_handlers.h"

namespace qor {

EscEnd HandleHpgl2Sequence(std::uint32_t, std::uint8_t) { return EscEnd::Tail; }
EscEnd HandleRasterSequence(std::uint32_t, std::uint8_t) { return EscEnd::Tail; }

}  // namespace qor
