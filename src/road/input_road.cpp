/*
 * Sets the road's own four stages back at both ends of a cycle, then begins the input or releases
 * its mapping.
 */
#include "road/input_road.h"

#include "io/input_reader.h"

namespace qor {

void BeginJobInputRoad() {
    g_inputRoad.search.Reset();
    g_inputRoad.firstBlock.Reset();
    g_inputRoad.emulations.Reset();
    g_inputRoad.hold.Reset();
    BeginInputOfCycle();
}

void EndJobInputRoad() {
    g_inputRoad.search.Reset();
    g_inputRoad.firstBlock.Reset();
    g_inputRoad.emulations.Reset();
    g_inputRoad.hold.Reset();
    ReleaseInputMapping();
}

}  // namespace qor
