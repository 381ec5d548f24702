// The keys of a section that set the barcode engine: BARCODEANALYZE and
// BARCODE_ERRORHANDLER (in "GLOBAL" only), and the drawing settings that
// follow the barcode switches.
#include "barcode/barcode_keys.h"

#include <cstdint>
#include <cstring>

#include "barcode/barcode_fields.h"
#include "base/globals.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "io/io_state.h"

namespace qor {

using namespace keys;

namespace {

// Reads the barcode keys of a configuration section into the parse record that the engine draws
// from. The configuration code gets two tables from here: the readers, each tied to its place in
// the key order, and the key names that count as known. A key that is absent leaves its field as
// it was, so values from an earlier section carry over.
void ReadBarcodeAnalyzeKey(const char* section) {
    std::int32_t n = 0;
    if (ReadNumber(section, "BARCODEANALYZE", &n)) {
        // A number outside 0 to 3 sets 0 rather than keeping the earlier value: both 4 and -1
        // switch to 0.
        BarcodeParse().BARCODEANALYZE = (n >= 0 && n <= 3) ? static_cast<std::uint32_t>(n) : 0;
    }
}

void ReadBarcodeErrorHandlerKey(const char* section) {
    std::int32_t n = 0;
    if (ReadNumber(section, "BARCODE_ERRORHANDLER", &n)) BarcodeParse().BARCODE_ERRORHANDLER = n;
}

// The PostScript scale factor counts only with barcodes in PostScript jobs on.
void ReadBarcodeDrawingKeys(const char* section) {
    BarcodeParseFields& bc = BarcodeParse();
    float f = 0.0f;
    // A factor of 0 is ignored and the earlier one stays.
    if (BarcodesInPostScript() == 1 && ReadFloat(section, "BARCODESPOSTSCRIPTSCALEFACTOR", &f) && f != 0.0f) {
        bc.BARCODESPOSTSCRIPTSCALEFACTOR = f;
    }
    GetKeyOnOff(&bc.BARCODESPSI_PRINTER, section, "BARCODESPSI_PRINTER");
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "BARCODE_ERASESTARTSTOP", value, sizeof value);
    // Only a text of exactly two characters is taken, and the third byte copied is its terminator,
    // which fills the field exactly. Any other length leaves the earlier pair.
    if (std::strlen(value) == 2) std::memcpy(bc.BARCODE_ERASESTARTSTOP, value, 3);
    if (ReadFloat(section, "BARCODE_READABLETEXTMARGIN", &f) && f >= 0.0f) bc.BARCODE_READABLETEXTMARGIN = f;
    // Negative values are accepted here, unlike for the margin above.
    if (ReadFloat(section, "BARCODE_TEXTSIZECORRECTION", &f)) bc.BARCODE_TEXTSIZECORRECTION = f;
}

constexpr KeyReader kReaders[] = {
    {KeyPlace::kBarcodeAnalyze, &ReadBarcodeAnalyzeKey},
    {KeyPlace::kBarcodeErrorHandler, &ReadBarcodeErrorHandlerKey},
    {KeyPlace::kBarcodeDrawing, &ReadBarcodeDrawingKeys},
    {KeyPlace::kOmr, &ReadOmrKeys},
};

// The keys of its readers (barcode_keys.cpp, omr_keys.cpp).
constexpr std::string_view kKeysOfEverySection[] = {
    "BARCODEANALYZE", "BARCODE_ERRORHANDLER", "BARCODESPOSTSCRIPTSCALEFACTOR", "BARCODESPSI_PRINTER",
    "BARCODE_ERASESTARTSTOP", "BARCODE_READABLETEXTMARGIN", "BARCODE_TEXTSIZECORRECTION", "OMR_ENABLED", "OMR_TYPE",
    "OMR_POSITION", "OMR_LINEDISTANCE", "OMR_LINEHEIGHT", "OMR_LINEWIDTH", "OMR_PARITY", "OMR_SEQUENCECONTROL",
    "OMR_PRINTONPAGESIDE", "OMR_MAXCOLLECTPAGES", "OMR_USEREADPAGECOUNTER", "OMR_COLLECTJOBS", "OMR_COLLECTBAR",
    "OMR_SAFETYLINE", "OMR_ADDMOVEOUT", "OMR_ADDONFEEDERBITS", "OMR_FRANCOTYP_NoSTOP", "OMR_PITNEY_FLIP_EOC_BOC",
    "OMR_PITNEY_REVERSEMODE",
};
// A key added to a reader must be added to the list too, or the check of a configuration file's
// keys will not know it.
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
};

}  // namespace

// The span refers to a static table, so it stays valid for the whole run.
std::span<const KeyReader> BarcodeKeyReaders() { return kReaders; }

std::span<const SectionKeyNames> BarcodeKeyNames() { return kKeyNames; }

}  // namespace qor
