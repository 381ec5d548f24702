// The output searches (OUTSEARCH_ items) run over job output on its way to
// the sink.
#pragma once

#include <cstdint>

namespace qor {

// Runs the output search items over the block; may write parts of it and
// inserted text through the sink and moves the rest to its front. Returns how
// many bytes at the front the caller still has to write.
std::uint32_t SearchDuringOutAddValues(std::uint8_t* block, std::uint32_t length);
// Collects the e-mail addresses that a block of the job holds (arrives with
// the output search; until then it finds none).
void Search_eMailAdress(const std::uint8_t* block, std::uint32_t length);

}  // namespace qor
