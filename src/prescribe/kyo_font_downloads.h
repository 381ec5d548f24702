// Handlers of the PRESCRIBE reader for downloaded fonts and characters, and the font definition commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_internal.h"

namespace qor {

// The PCL soft-font header of a downloaded font: 98 bytes, format 20.
inline constexpr std::uint32_t kKyoFontHeaderSize = 98;
// One record of the kept-fonts file.
inline constexpr std::uint32_t kKeptFontRecordSize = 232;

// A new header with the defaults (10U, 300 dots per inch, "Tovarin Kyo"), or
// null when memory is short. A tracked block; the caller owns it.
std::uint8_t* CreateEmptyFontHeader();
// Records a font made from a header (LDFC, SFA) under the id, replacing an
// older record of the id, and returns the record's selection text; null for
// no header, id 0 or no memory.
const char* AddFontToFontList(const std::uint8_t* header, std::uint32_t fontId);
// Removes the record of the id and the characters 0 to 255 of the font; 1
// when a record was removed.
int DeleteOneFontID(std::int32_t fontId);
// Removes the first character of the font with the code, with its bitmap
// and, when it holds one, its font header.
void DeleteOneDefinedFontCharacter(std::uint32_t fontId, std::uint32_t code);
// A new font record first in the list, after the older record of its id was
// deleted; null (logged) when memory is short.
KyoFontRecord* KyoNewFontRecord(std::int32_t fontId);

// The kept-fonts file: the font records between jobs (kyo_kept_fonts.cpp).
// (ReadFontsToKeepTheminMemory is declared with the start-up's operations.)
void StoreFontsToKeepTheminMemory();
// Its name: the start-up directory and the printer name, cleaned for a file name.
std::string KeptFontsFileName();
// The bytes of the list in the file's layout, and the records read back from
// such bytes (false, logged, for bytes of another size).
std::vector<std::uint8_t> KeptFontsImage(const KyoFontRecord* list);
bool ParseKeptFonts(std::string_view bytes, std::vector<KyoFontRecord>& records);

// The parameters of the command at the position: the text after its word
// (wordLength bytes) up to its ';' or line end, split at each ','.
std::vector<std::string_view> KyoCommandFields(const KyoCall& call, std::uint32_t wordLength);
// An integer parameter as atoi reads it (0 when none begins the field).
std::int32_t KyoFieldInt(std::string_view field);

// The commands.
void KyoLdfc(KyoCall& call);
void KyoSfa(KyoCall& call);
void KyoDaf(KyoCall& call);
void KyoDelf(KyoCall& call);
void KyoSetf(KyoCall& call);
void KyoSfnt(KyoCall& call);
void KyoGenf(KyoCall& call);
// The reader's sub-states 4 to 9 (character data and the characters sent);
// false when the sub-state is none of them.
bool KyoFontDataStep(KyoCall& call);

}  // namespace qor
