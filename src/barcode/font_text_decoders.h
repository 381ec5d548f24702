// Text set in the makers' barcode fonts turned back into barcode data, and
// the vertical move around a symbol drawn in place of such a font.
#pragma once

#include <cstdint>

namespace qor {

// Moves the drawing position by y decipoints (back 1: by -y); 0 moves nothing.
void WUKYOffset(float y, int back);
// The Code 39 fonts of the maker, of HP and of Lexmark.
void DecodeWUK_3of9();
void DecodeHP_3of9();
void DecodeLexmark_3of9();
// The Code 128 fonts of the maker and of HP (length 0: the whole text).
void DecodeWUK_128();
void map_codes_hpcode_to_wukcode(char* text, std::uint32_t length);
void postmap_codes_hpcodebitmap_to_wukcode(char* text, std::uint32_t length);
// The EAN fonts of the maker (flag 1) and HP's UPC/EAN fonts (flag 0); 1 when
// the symbol's first digit stands left of the bars.
void map_codes_upc_hpcode_to_wukcode(char* text, std::uint32_t length);
int DecodeWUK_EAN(int makerFont);

}  // namespace qor
