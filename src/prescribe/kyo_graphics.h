// Handlers of the PRESCRIBE reader for fill patterns, raster graphics, colour and barcodes.
#pragma once

#include <cstdint>
#include <string_view>

#include "prescribe/kyo_internal.h"

namespace qor {

// Reads the parameters of one command from the data at hand. No reader ever
// takes a ';', so the command can always be skipped to its end afterwards.
struct KyoArgs {
    KyoCall& call;

    // Passes bytes of value 32 and below.
    void Blanks();
    // The byte at the position after blanks, or 0 at the end of the data.
    char Next();
    // Takes c when it stands next (after blanks).
    bool Take(char c);
    // A decimal integer as atoi reads it (blanks, a sign, digits), saturated.
    std::int32_t Int();
    // A number as ts_atof_kyo reads it; the position goes past it.
    float Number();
    // A length in the current unit, scaled on the axis (1 vertical) when
    // scale is set, in decipoints.
    float Length(bool scale, std::uint8_t axis);
};

// When the data at hand end inside a command that began behind other bytes,
// it is read again whole at the front of the next, full buffer: the position
// goes back to its start. False when it already stood at the front (it cannot
// grow) or no more input follows.
bool KyoComeAgainWhole(KyoCall& call, std::uint32_t start);

// One PCL transparency sequence for the SIMG mode; the count written.
std::uint32_t SetSourcePatternTransparent(std::int32_t mode, char* output, std::uint32_t room);
void KyoPat(KyoCall& call);
void KyoGpat(KyoCall& call);
void KyoFpat(KyoCall& call);
void KyoXpat(KyoCall& call);
void KyoSdp(KyoCall& call);
void KyoSimg(KyoCall& call);
void KyoInv(KyoCall& call);
void KyoScg(KyoCall& call);
void KyoRpg(KyoCall& call);

// Raster graphics (kyo_raster.cpp).
void KyoStr(KyoCall& call);
void KyoSro(KyoCall& call);
void KyoRvrd(KyoCall& call);
void KyoRvcd(KyoCall& call);
void KyoRvcl(KyoCall& call);
void KyoGrrd(KyoCall& call);
// Block-mode steps while a raster is open (sub-states 2, 30 and 31) and
// while GRRD data are skipped.
void KyoRvrdRow(KyoCall& call);
void KyoRasterRows(KyoCall& call);
void KyoSkipGraphicsData(KyoCall& call);

// Colour (kyo_colour.cpp).
void KyoSimp(KyoCall& call);
void KyoCid(KyoCall& call);
void KyoAcli(KyoCall& call);
void KyoScol(KyoCall& call);
void KyoSpal(KyoCall& call);
void KyoCpal(KyoCall& call);

// Barcodes (kyo_barcodes.cpp): written as barcode font selections with their
// data, which the filter hands to the barcode engine.
void KyoBarc(KyoCall& call);
void KyoXbar(KyoCall& call);
void KyoXbcp(KyoCall& call);
// The PDF417 settings of XBCP back to their defaults.
void Init2DBarcodeStruct();

}  // namespace qor
