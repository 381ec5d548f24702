/*
 * Gives the rest of the program access to the barcode engine's state without exposing its fields.
 * The OMR functions share one settings record, including an open counter file: resetting the
 * record or storing the counter closes that file. Reset, storing and list clearing do nothing
 * while ParseStruct is null; the small accessors have no such test and need the state to exist.
 */
#include "barcode/barcode_services.h"

#include <cerrno>
#include <cstdio>

#include "barcode/barcode_fields.h"
#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/font_selection_record.h"

namespace qor {

FontSelection* EraseFonts(FontSelection* selection) {
    if (selection == nullptr) return selection;
    selection->Typeface = 0;
    selection->Spacing = 0;
    selection->Pitch = 0.0;
    selection->Height = 0.0;
    selection->Style.clear();
    selection->StrokeWeight.clear();
    selection->SymbolSet.clear();
    return selection;
}

void SetBarcodeTextMacroSwitch(std::uint8_t on) { BarcodeParse().BarcodeTextMacroSwitch = on; }

std::int32_t OmrPageSide() { return BarcodeParse().OmrValues.OmrPrintOnPageSide; }

void RaiseOmrReadPageCounter() {
    std::int32_t& counter = BarcodeParse().OmrValues.OmrReadPageCounter;
    // A counter of 0 means counting is off and stays 0; 3 becomes 4.
    if (counter != 0) ++counter;
}

void SetOmrEndOfSet(std::int32_t count) { BarcodeParse().OmrValues.OmrEndOfSet = count; }

void InitOmrValues() {
    if (ParseStruct == nullptr) return;
    // The handle is saved first, since the fresh record overwrites it and the file could no longer
    // be closed.
    std::FILE* open = BarcodeParse().OmrValues.OmrCounterFile;
    BarcodeParse().OmrValues = OmrValuesRec{};
    BarcodeParse().OmrValues.OmrLineWidth = 7.5f;
    BarcodeParse().OmrValues.OmrLineHeight = 0.5f;
    BarcodeParse().OmrValues.OmrLineDistance = 4.23f;
    if (open != nullptr) std::fclose(open);
}

void WriteOmrCounterFile() {
    if (ParseStruct == nullptr) return;
    OmrValuesRec& omr = BarcodeParse().OmrValues;
    if (!omr.OmrCollectJobs || omr.OmrCounterFile == nullptr) return;
    char value[100] = "0";
    if (omr.OmrType == 3) {
        // Both counters share one number with OmrGC as the last digit: 12 and 3 are stored as 123.
        // Zero or less leaves the text "0".
        const std::int64_t v = static_cast<std::int64_t>(omr.OmrNextPC) * 10 + omr.OmrGC;
        if (v > 0) sprintf_s(value, sizeof value, "%u", static_cast<unsigned>(v));
    } else if (omr.OmrType == 10) {
        sprintf_s(value, sizeof value, "%u", static_cast<unsigned>(omr.OmrKernShift));
    } else if (omr.OmrPC > 0) {
        sprintf_s(value, sizeof value, "%u", static_cast<unsigned>(omr.OmrPC));
    }
    // A counter that is not stored would give the next job numbers again.
    const bool written = std::fseek(omr.OmrCounterFile, 0, SEEK_SET) == 0 &&
                         std::fprintf(omr.OmrCounterFile, "%s%24s", value, "") >= 0;
    // The close comes first in the test so that it happens even after a failed write. Its result
    // counts too, because buffered bytes may reach the file only then.
    if (std::fclose(omr.OmrCounterFile) != 0 || !written)
        LogF(10, "OMR counter file could not be written, errno %u", static_cast<unsigned>(errno));
    // Keeps a later call, or InitOmrValues, from closing the file again.
    omr.OmrCounterFile = nullptr;
    LogF(50, "OMR Sequence control written values: GC %u PC %u  '%s'", static_cast<unsigned>(omr.OmrGC),
         static_cast<unsigned>(omr.OmrPC), value);
}

void FreeBarcodeAnalyzeList() {
    if (ParseStruct == nullptr) return;
    while (BarcodeAnalyzeRecord* r = BarcodeParse().BarcodeAnalyzeList) {
        // The head moves on before its record is destroyed, so the list does not point at freed
        // memory.
        BarcodeParse().BarcodeAnalyzeList = r->Next;
        ts_destroy(r);
    }
}

}  // namespace qor
