// Text set in the makers' barcode fonts turned back into barcode data, and
// the vertical move around a symbol drawn in place of such a font.
#pragma once

namespace qor {

// Moves the drawing position by y decipoints (back 1: by -y); 0 moves nothing.
void WUKYOffset(float y, int back);
// The Code 39 fonts of the maker, of HP and of Lexmark.
void DecodeWUK_3of9();
void DecodeHP_3of9();
void DecodeLexmark_3of9();

}  // namespace qor
