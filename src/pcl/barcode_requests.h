// Barcode requests in the stream: the ESC * z barcode commands, transparent
// barcode data (ESC & p # X), the collection of the barcode text while a
// barcode font is active, and the path every plain byte takes before the text
// path.
#pragma once

#include <cstdint>

namespace qor {

struct FontSelection;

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

// Tests: the hand-over of a finished barcode text goes to this function
// instead of ConvertBarcode (null restores ConvertBarcode).
void SetBarcodeHandOverForTests(void (*handOver)());

// Resets the ESC * z barcode values (at the start and end of a conversion
// and at a printer reset).
void InitBCPSI_Values();

// The barcode engine has taken the collected text: the page has content and
// the text is empty again.
void BarcodeTextDone();

// What the barcode engine reads and sets of the filter's barcode state. The
// engine's own names for two of these fields: BarcodeSlotCode is the
// filter's BarcodeSlotByte, BarcodePendingCode its BarcodeEndState.
FontSelection& BarcodeFontSlot(int slot);       // 0 secondary, 1 primary, 2 the third selection
std::uint8_t ActiveFontSlot();                  // 1 while the primary font is active
std::uint8_t* CollectedBarcodeText();           // 10,000 bytes, or null
// The buffer of the collected barcode text lives for a conversion; what is
// collected at its end is drawn first.
void AllocateBarcodeText();
void ConvertPendingBarcodeText();
void FreeBarcodeText();
std::uint32_t CollectedBarcodeLength();
void SetCollectedBarcodeLength(std::uint32_t length);
std::uint8_t BarcodeSlotCode();
void ClearBarcodeSlotCode();
std::uint8_t BarcodePendingCode();
void SetBarcodePendingCode(std::uint8_t code);
// The data bytes of the barcode font just tested (last 0: none) and whether
// their count goes with the text (any byte value is data).
void SetBarcodeTextRange(std::uint8_t first, std::uint8_t last, std::uint8_t lengthMode);
std::uint8_t BarcodeLengthModeOn();
std::uint32_t JobPrintDirection();
std::uint8_t JobLabelTerminator();
// The job's unit of measure (ESC & u # D) and raster resolution (ESC * t # R);
// 0 while the job has set none.
std::int32_t JobUnitOfMeasure();
std::int32_t JobRasterResolution();
// The configured barcode switches.
struct BarcodeFontSwitches {
    std::uint8_t wuk = 0;
    std::uint8_t hpus = 0;
    std::uint8_t canon = 0;
    std::uint8_t autoLengthAdjust = 0;
};
BarcodeFontSwitches BarcodeSwitches();
// The barcode-font analysis marks of a font slot (0 secondary, 1 primary):
// the attributes the job set (bit 64: a symbol set was selected since).
std::uint32_t BarcodeAnalyzeMaskOf(int slot);
void ClearBarcodeAnalyzeMasks();
// The barcode engine wrote the slot's next selection itself.
void SetSelectionRewritten(int slot);
// A report page begins: the page has content and the data are inside a job.
void MarkReportPageContent();

}  // namespace qor
