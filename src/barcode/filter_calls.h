// What the barcode engine reads and sets of the filter: the barcode state the
// filter keeps for it, the sequence being collected and whether a macro is
// being defined. The engine owns these declarations and the filter defines
// them, so the engine includes no header of the filter.
#pragma once

#include <cstdint>
#include <string_view>

#include "io/font_selection_record.h"

namespace qor {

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

// The sequence being collected: its bytes, and the integer and real values
// of a letter in it (-9999 and -9999.0 when absent).
std::string_view CollectedSequence();
std::int32_t SequenceLongValue(char letter);
float SequenceFloatValue(char letter);

// Macros: 1 while a macro is being defined or one of the program's own
// macros runs, else 0.
std::int32_t TestAreWeInAMacro();

}  // namespace qor
