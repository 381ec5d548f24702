// Until raster rows are rewritten, data bytes are only counted.
#include "pcl/raster.h"

#include "startup/state_records.h"

namespace qor {

void DataByteStep(std::uint8_t) {
    if (ParseStruct->DataByteCount > 0) --ParseStruct->DataByteCount;
}

bool RasterAllowsDataRuns() { return true; }

}  // namespace qor
