// Raster rows and the data of counted sequences.
#pragma once

#include <cstdint>

namespace qor {

// The data step, for every byte while DataByteCount is not 0: counts it down
// and hands the byte to whatever gathers it.
void DataByteStep(std::uint8_t c);
// True while no raster row is being gathered, so that data bytes may be
// written in runs.
bool RasterAllowsDataRuns();

}  // namespace qor
