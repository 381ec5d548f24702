// The job front end: the filter's source of job data.
#pragma once

#include <cstdint>

namespace qor {

// Fills the head buffer of the analyse chain with the next bytes of the job
// (its length 0 when the input is spent). flag 1: the caller may start the
// next copy of a copied job; 0: it only looks ahead.
void GetQOR_data(std::uint8_t flag);

}  // namespace qor
