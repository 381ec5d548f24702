// The output searches (OUTSEARCH_ items) run over job output on its way to
// the sink.
#pragma once

#include <cstdint>

namespace qor {

// Runs the output search items over the block; may write parts of it and
// inserted text through the sink and moves the rest to its front. Returns how
// many bytes at the front the caller still has to write.
std::uint32_t SearchDuringOutAddValues(std::uint8_t* block, std::uint32_t length);
// Collects the e-mail addresses written between single quotes in a block of
// the job into the e-mail address list (the state goes on across blocks).
void Search_eMailAdress(const std::uint8_t* block, std::uint32_t length);
// Adds one address found in the job to the list: it needs one '@' and a '.'
// after it, the plain form of an address, room in the list, and must not be
// there yet.
void AddFoundMailAddress(const char* candidate);

}  // namespace qor
