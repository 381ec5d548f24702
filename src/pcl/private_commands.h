// The program's private in-band commands: ESC ) s <n> Z, the character
// conversion switch ESC ( s # Z / ESC ) s # Z, and ESC * * # M, the page that
// lists the variables and the configuration file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pcl/escape_handlers.h"

namespace qor {

struct DataBuffer;
struct InsertOnPageEntry;

// ESC * * # M.
EscEnd HandleVariablesPage(std::uint8_t c);
// ESC ( s # Z (group '(') and ESC ) s # Z (group ')'), with the private
// values of the latter.
EscEnd HandleConversionSwitch(char group, std::uint8_t c);
// Carries out the private value n of ESC ) s <n> Z; false when n is none.
bool DoPrivateCommand(std::int32_t n);

// Puts the text of an insert-on-page entry on the refeed chain (variables
// replaced, hex escapes turned into bytes) and gives its record, or last
// when the text is empty. last: what the previous call of the same loop gave.
DataBuffer* FeedInsert(const InsertOnPageEntry& entry, DataBuffer* last);

// A configuration text with the value of every "name=value" line whose name
// holds KEY or PASSWORD shown as "****", and so the value of every variable
// a VARIABLE line defines under such a name.
std::string MaskSecretLines(std::string_view text);

}  // namespace qor
