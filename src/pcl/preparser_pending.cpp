// Placeholder body: the pre-parser replaces it.
#include "pcl/preparser.h"

namespace qor {

void PreParsing() {}

}  // namespace qor
