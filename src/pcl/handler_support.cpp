#include "pcl/handler_support.h"


#include "io/output_sink.h"
#include "pcl/escape_helpers.h"
#include "pcl/pcl_fields.h"
#include "pcl/sequence_edit.h"

namespace qor {

// Kept out of line: it is asked only on rare sequences, and inlined it
// crowds the registers of the escape dispatch's hot key lookup.
[[gnu::noinline]] bool SequenceIs(char group, char letter) {
    const PclParseFields& p = PclParse();
    return p.EscSEQCount >= 3 && p.EscSEQ[1] == static_cast<std::uint8_t>(group) &&
           p.EscSEQ[2] == static_cast<std::uint8_t>(letter);
}

std::int32_t SequenceLongValue(char letter) {
    return GetEscLongValueOutOfString(reinterpret_cast<const char*>(PclParse().EscSEQ), letter);
}

float SequenceFloatValue(char letter) {
    return GetEscFloatValueOutOfString(reinterpret_cast<const char*>(PclParse().EscSEQ), letter);
}

EscEnd DropParameter(std::uint8_t c) {
    EraseLastSequence(IsParameterLetter(c) ? 0 : 1);
    return EscEnd::Done;
}

EscEnd DropWholeSequence() {
    ClearCollection();
    return EscEnd::Done;
}

EscEnd EndSequenceHere() {
    PclParseFields& p = PclParse();
    if (p.EscSEQCount == 0) return DropWholeSequence();
    std::uint8_t& last = p.EscSEQ[p.EscSEQCount - 1];
    if (IsParameterLetter(last)) last = static_cast<std::uint8_t>(last - 32);
    // No longer collecting: the tail writes the sequence as it stands.
    p.EscActive = 0;
    p.EscConfirmed = 1;
    return EscEnd::Tail;
}

void WriteOut(std::uint8_t mode, std::string_view text) {
    if (text.empty()) return;
    AddOutString(mode, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

}  // namespace qor
