// HP-GL/2 is followed once its own step is built; until then its bytes go on
// to the byte dispatch.
#include "pcl/hpgl2.h"

namespace qor {

bool Gl2ByteStep(std::uint8_t) { return false; }

}  // namespace qor
