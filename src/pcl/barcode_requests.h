// Barcode requests in the stream: the ESC * z barcode commands, transparent
// barcode data (ESC & p # X), the collection of the barcode text while a
// barcode font is active, and the path every plain byte takes before the text
// path.
#pragma once

#include <cstdint>

#include "barcode/filter_calls.h"

namespace qor {

// The barcode handling that every byte reaching the output step meets first:
// barcode data and text being collected, and the end of a barcode (handed to
// ConvertBarcode). While an escape sequence of more than one byte is being
// collected, only the end check runs. True when the byte was taken (collected
// or consumed): the output step then stops.
bool BarcodeByteStep(std::uint8_t c);

// The path of a plain byte (outside sequences, not collected) before the text
// path: skip counts and the line breaks of PRINTONLYASCII. True when the byte
// was dropped; false when it goes on to the text path.
bool BarcodePlainByteStep(std::uint8_t c);

// True while transparent barcode data are being collected: the data bytes
// must reach BarcodeByteStep one at a time (no data runs).
bool BarcodeDataCapturing();

// The hand-over of a finished barcode text goes to this function instead of
// ConvertBarcode (null restores ConvertBarcode), so a test sees what the
// filter hands over; like ConvertBarcode it ends with the text taken
// (BarcodeTextLength 0).
void SetBarcodeHandOver(void (*handOver)());

// Resets the ESC * z barcode values (at the start and end of a conversion
// and at a printer reset).
void InitBCPSI_Values();

}  // namespace qor
