// What the rest of the program calls of the command language and triggers.
#pragma once

#include <cstdint>

namespace qor {

// Start of a conversion: resets the command state and runs every emulation's Init.
void QOR_Init();
// End of a conversion: frees the held job and ends the emulations.
void QOR_Exit();
// Resets the job's command state; with all 1 also runs the emulations' Init.
std::int32_t QOR_InitDruckVars(std::int32_t all);
// Frees the two lists of the command language's inserts.
void FreeCommandInsertLists();

}  // namespace qor
