// Text set in the makers' barcode fonts turned back into barcode data, and
// the vertical move around a symbol drawn in place of such a font. Each
// decoder works on the request's context and cannot fail: what it does not
// know passes on to the symbology's own data test. A decoder that learns
// the kind from the text sets the kind drawn (DrawnType), never the kind
// asked for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "barcode/barcode_context.h"

namespace qor {

// Moves the drawing position by y decipoints (back 1: by -y); 0 moves nothing.
void WUKYOffset(BCDefStruct& c, float y, int back);
// The move back after a font's symbol: written even after an error, as the
// move there was; the request's error stays as it is.
void WUKYOffsetBack(BCDefStruct& c, float y);
// The Code 39 fonts of the maker, of HP and of Lexmark.
void DecodeWUK_3of9(BCDefStruct& c);
void DecodeHP_3of9(BCDefStruct& c);
void DecodeLexmark_3of9(BCDefStruct& c);
// The maker's Code 93 fonts (full ASCII shifts make the request type 44).
void DecodeWUK_9of3(BCDefStruct& c);
// Interleaved 2 of 5: one font character a pair of digits.
void DecodeWUK_2of5(BCDefStruct& c);
void DecodeHP_2of5(BCDefStruct& c);
// The maker's Industrial and Matrix 2 of 5 and MSI fonts.
void DecodeWUK_2of5ind(BCDefStruct& c);
void DecodeWUK_MSI(BCDefStruct& c);
// The maker's Code 128 font (HP's after the maps below): data with the
// special bytes of Code 128; the request type follows the start character.
void DecodeWUK_128(BCDefStruct& c);
// HP's Code 128 TrueType and bitmap layouts onto the maker's (length 0: the
// whole text); the bitmap fonts take the second map after the first.
void map_codes_hpcode_to_wukcode(char* text, std::size_t length);
void postmap_codes_hpcodebitmap_to_wukcode(char* text, std::size_t length);
// HP's UPC/EAN layout onto the maker's.
void map_codes_upc_hpcode_to_wukcode(char* text, std::size_t length);
// The maker's EAN fonts (fontFlag 1) and HP's UPC/EAN fonts (0): the data,
// the EAN/UPC type with or without add-on; 1 when the symbol's first digit
// stands left of the bars, else 0.
int DecodeWUK_EAN(BCDefStruct& c, int fontFlag);

}  // namespace qor
