// Key groups of a section that steer the conversion: the free escape
// character, the barcode switches and HEXOUTPUT, JOBLANGUAGE, the macro, PJL,
// reset and Unicode keys with the input symbol set and the positioned-text
// modes, the fax compression and the emulations, and the PCL scaling.
#include <cstdint>
#include <cstring>

#include "barcode/barcode_fields.h"
#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/config_keys.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/input_symbol_set.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "prescribe/kyo.h"
#include "prescribe/prescribe_fields.h"
#include "triggers/triggers_fields.h"

namespace qor {

using namespace keys;

namespace {

// Reads one section's keys straight into the shared parse and command records, so later stages see
// the settings without being handed a result. A main switch is read first and its detail keys
// count only while the stored switch is 1, which makes the order inside a group matter. Small
// helpers do the character, symbol-set and scale reading for the groups. The language reader
// compares against this table, whose names are upper case and whose order decides which name an
// ambiguous abbreviation gets.
constexpr const char* kLanguages[] = {
    "DANISH",     "GERMAN",  "ENGLISH", "SPANISH",  "FRENCH",  "ITALIAN", "DUTCH",     "NORWEGIAN", "POLISH",
    "PORTUGUESE", "FINNISH", "SWEDISH", "TURKISH", "JAPANESE", "CZECH",   "HUNGARIAN", "RUSSIAN",   "CHINESE",
};

void ReadBarcodeKeys(const char* section) {
    BarcodeParseFields& ps = BarcodeParse();
    PclParseFields& psPcl = PclParse();
    GetKeyOnOff(&PclCommands().BARCODES, section, "BARCODES");
    GetKeyOnOff(&psPcl.BARCODE_2D_OLDVERSION, section, "BARCODE_2D_OLDVERSION");
    if (PclCommands().BARCODES == 1) GetKeyOnOff(&PclCommands().AUTOLENAJUSTMENT_2OF5, section, "2OF5AUTOLENAJUSTMENT");
    GetKeyOnOff(&PclCommands().WUK_BARCODES, section, "WUK_BARCODES");
    GetKeyOnOff(&PclCommands().HPUS_BARCODES, section, "HPUS_BARCODES");
    GetKeyOnOff(&PclCommands().CANON_BARCODES, section, "CANON_BARCODES");
    GetKeyOnOff(&psPcl.BARCODESPOSTSCRIPT, section, "BARCODESPOSTSCRIPT");
    float f = 0.0f;
    // ReadFloat is tested before f in each condition here, so a failed read cannot store the
    // number an earlier key left in f. A factor of 0 is ignored and the present one stays.
    if (psPcl.BARCODESPOSTSCRIPT == 1 && ReadFloat(section, "BARCODESPOSTSCRIPTSCALEFACTOR", &f) && f != 0.0f) {
        ps.BARCODESPOSTSCRIPTSCALEFACTOR = f;
    }
    GetKeyOnOff(&ps.BARCODESPSI_PRINTER, section, "BARCODESPSI_PRINTER");
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "BARCODE_ERASESTARTSTOP", value, sizeof value);
    // Only a value of exactly two characters is taken; the third byte copied is its terminating
    // zero. Any other length leaves the field as it was.
    if (std::strlen(value) == 2) std::memcpy(ps.BARCODE_ERASESTARTSTOP, value, 3);
    // A margin of 0 is accepted and a negative one ignored, whereas the text size correction below
    // takes either sign.
    if (ReadFloat(section, "BARCODE_READABLETEXTMARGIN", &f) && f >= 0.0f) ps.BARCODE_READABLETEXTMARGIN = f;
    if (ReadFloat(section, "BARCODE_TEXTSIZECORRECTION", &f)) ps.BARCODE_TEXTSIZECORRECTION = f;
}

// A one-character setting: "\x" and two hex digits, or the first character.
bool ReadCharacter(const char* section, const char* key, char* out, bool hexOnlyAsFourCharacters) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, key, value, sizeof value);
    if (value[0] == '\0') return false;
    // With hexOnlyAsFourCharacters, "\x1B" is converted and gives the byte 0x1B, while a longer
    // text such as "\x1B5" is left alone and gives its backslash. Without it, each non-empty value
    // goes through the hex replacement first.
    if (!hexOnlyAsFourCharacters || (std::strlen(value) == 4 && value[0] == '\\' && value[1] == 'x')) {
        ReplaceHexIn(value);
    }
    *out = value[0];
    return true;
}

// INSYMBOLSET: the input symbol-set file of the working directory.
void ReadInputSymbolSet(const char* section) {
    char name[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "INSYMBOLSET", name, sizeof name);
    // The permission is asked for only when the section names a file, so a section without the key
    // never reaches that check.
    if (name[0] == '\0' || !KeyAllowedFromJob("INSYMBOLSET")) return;
    LoadInSymbolSetTable(name);
}

// An emulation scale: taken when its integer part is at least 1.
void ReadScale(const char* section, const char* key, float& field, float added) {
    float f = 0.0f;
    // The limit is tested before the addition: 0.99999 with an added 0.00001 is still refused and
    // the field keeps its value.
    if (ReadFloat(section, key, &f) && f >= 1.0f) field = f + added;
}

void ReadEmulationKeys(const char* section) {
    EmulationsParseFields& ps = EmulationsParse();
    float f = 0.0f;
    std::int32_t n = 0;
    char value[kValueSize];

    GetKeyOnOff(&ps.PHILIPSEMULATION, section, "PHILIPSEMULATION");
    GetKeyOnOff(&ps.EPSONEMULATION, section, "EPSONEMULATION");
    // Tests the stored switch rather than the result of the call, as the other emulations below
    // do.
    if (ps.EPSONEMULATION == 1) {
        ReadScale(section, "EPSON_XSCALE", Epson.EPSON_XSCALE, 0.0f);
        ReadScale(section, "EPSON_YSCALE", Epson.EPSON_YSCALE, 0.0f);
    }
    GetKeyOnOff(&ps.PRINTRONIXEMULATION_VGL, section, "PRINTRONIXEMULATION_VGL");
    GetKeyOnOff(&ps.PRINTRONIXEMULATION_PGL, section, "PRINTRONIXEMULATION_PGL");
    if (ps.PRINTRONIXEMULATION_PGL == 1) {
        Printronix_PGLState& pgl = Printronix_PGL;
        if (ReadFloat(section, "PR_PAGEYSIZE", &f) && f > 0.0f) pgl.PR_PAGEYSIZE = f;
        // Unlike the scales read through ReadScale, there is no lower limit here: a configured 0
        // is stored as 0.0001 instead of zero.
        if (ReadFloat(section, "PR_HORSCALE", &f)) pgl.PR_HORSCALE = f + 0.0001f;
        if (ReadFloat(section, "PR_VERSCALE", &f)) pgl.PR_VERSCALE = f + 0.0001f;
        // At most four characters are taken, so the copy with its zero byte never exceeds five
        // bytes. A longer name is dropped whole, not cut.
        if (ReadValue(section, "PR_SYMBOLSET", value, sizeof value) && std::strlen(value) <= 4) {
            std::memcpy(pgl.PR_SYMBOLSET, value, std::strlen(value) + 1);
        }
        if (ReadNumber(section, "PR_HORMOVE", &n)) pgl.PR_HORMOVE = n;
        if (ReadNumber(section, "PR_VERMOVE", &n)) pgl.PR_VERMOVE = n;
        GetKeyOnOff(&pgl.PR_EACHFORMONONEPAGE, section, "PR_EACHFORMONONEPAGE");
    }
    GetKeyOnOff(&ps.PPDS_ENABLE, section, "PPDS_ENABLE");
    if (ps.PPDS_ENABLE == 1) {
        if (ReadFloat(section, "PPDS_XMOVE", &f)) PPDS.PPDS_XMOVE = f;
        if (ReadFloat(section, "PPDS_YMOVE", &f)) PPDS.PPDS_YMOVE = f;
        ReadScale(section, "PPDS_XSCALE", PPDS.PPDS_XSCALE, 0.0f);
        ReadScale(section, "PPDS_YSCALE", PPDS.PPDS_YSCALE, 0.0f);
    }
    GetKeyOnOff(&ps.PRESCRIBE, section, "PRESCRIBE");
    // The record must exist before this reader runs: without it the PRE_ keys are skipped, and the
    // null test has to come before the reference is bound.
    if (ps.PRESCRIBE == 1 && PrescribeParse().stKyo != nullptr) {
        KYO& kyo = *PrescribeParse().stKyo;
        ReadScale(section, "PRE_XSCALE", kyo.PRE_XSCALE, 0.00001f);
        ReadScale(section, "PRE_YSCALE", kyo.PRE_YSCALE, 0.00001f);
        // A move of 0 does not overwrite the field, so it cannot cancel a move set earlier; the
        // PPDS moves above do store 0.
        if (ReadFloat(section, "PRE_XMOVE", &f) && f != 0.0f) kyo.PRE_XMOVE = f;
        if (ReadFloat(section, "PRE_YMOVE", &f) && f != 0.0f) kyo.PRE_YMOVE = f;
        if (ReadFloat(section, "PRE_XMOVE_LANDSCAPE", &f) && f != 0.0f) kyo.PRE_XMOVE_LANDSCAPE = f;
        if (ReadFloat(section, "PRE_YMOVE_LANDSCAPE", &f) && f != 0.0f) kyo.PRE_YMOVE_LANDSCAPE = f;
    }
    GetKeyOnOff(&ps.COBRABOX_EMULATION, section, "COBRABOX_EMULATION");
}

}  // namespace

void ReadFreeEscapeBarcodeAndHexOutputKeys(const char* section) {
    GetKeyOnOff(&PclCommands().FREE_ESCAPE, section, "FREE_ESCAPE");
    if (PclCommands().FREE_ESCAPE == 1) ReadCharacter(section, "FREE_ESCAPE_CHAR", &PclParse().FreeEscapeChar, true);
    ReadBarcodeKeys(section);
    // The conflict is settled only against a REVERSE_PRINTING that is already 1 at this moment, so
    // that flag has to be set before this call for HEXOUTPUT to win over it.
    if (GetKeyOnOff(&IoCommands().HEXOUTPUT, section, "HEXOUTPUT") == 1 && IoCommands().HEXOUTPUT == 1 &&
        IoParse().REVERSE_PRINTING == 1) {
        IoParse().REVERSE_PRINTING = 0;
        DebugInLogFile("Reverse printing not supported in HEX out mode", 10);
    }
}

void ReadJobLanguageKey(const char* section) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "JOBLANGUAGE", value, sizeof value);
    if (value[0] == '\0') return;
    // The comparisons below are case-sensitive and the table is upper case, so "german" matches
    // only after this step. An unlisted language is stored in upper case too.
    strupr(value);
    Text<30>& field = PclParse().JOBLANGUAGE;
    // Cleared once a value is present, so the previous language does not survive even if the new
    // value is too long to be stored.
    field.clear();
    for (const char* name : kLanguages) {
        if (std::strcmp(name, value) == 0) {
            field = name;
            return;
        }
    }
    const std::size_t length = std::strlen(value);
    for (const char* name : kLanguages) {
        // Accepts an abbreviation, and the first name in table order wins: "D" gives DANISH, "DU"
        // gives DUTCH, "S" gives SPANISH. A value longer than a name cannot match it, because the
        // comparison stops at the name's zero byte.
        if (std::strncmp(name, value, length) == 0) {
            field = name;
            return;
        }
    }
    // An unlisted language is kept as text up to 29 characters; a longer one leaves the field
    // empty.
    if (length <= 29) field = value;
}

void ReadMacroPageCountAndUnicodeKeys(const char* section) {
    PclParseFields& ps = PclParse();
    IoParseFields& psIo = IoParse();
    GetKeyOnOff(&MakroDownloadActive, section, "MACRO_DOWNLOAD");
    GetKeyOnOff(&ps.FASTMACROLOADING, section, "FASTMACROLOADING");
    GetKeyOnOff(&MakroDisablePreventMacroRecursion, section, "MACRO_DISABLEPREVENTRECURSION");
    GetKeyOnOff(&psIo.ALLWAYSEVENAMOUNTOFPAGES, section, "ALLWAYSEVENAMOUNTOFPAGES");
    GetKeyOnOff(&psIo.ALLWAYSODDAMOUNTOFPAGES, section, "ALLWAYSODDAMOUNTOFPAGES");
    GetKeyOnOff(&ps.ERASEALLPJL, section, "ERASEALLPJL");
    GetKeyOnOff(&ps.ERASEALLRESETESCE, section, "ERASEALLRESETESCE");
    GetKeyOnOff(&ps.ERASEGL2RESET, section, "ERASEGL2RESET");
    GetKeyOnOff(&psIo.DONOTPRINTDATASTREAM, section, "DONOTPRINTDATASTREAM");
    GetKeyOnOff(&ps.SAP_UNICODE, section, "SAP_UNICODE");
    if (ps.SAP_UNICODE == 1) {
        // Passing false lets the hex replacement run on a value of whatever length; its first
        // resulting byte becomes the error character.
        ReadCharacter(section, "UNICODEERRORCHAR", &ps.UNICODEERRORCHAR, false);
        GetKeyOnOff(&ps.UNICODEDOUBLEASIENCOURIER, section, "UNICODEDOUBLEASIENCOURIER");
    }
    ReadInputSymbolSet(section);
    GetKeyOnOff(&TriggersParse().TRIGGERNEWYPOSMODE, section, "TRIGGERNEWYPOSMODE");
    GetKeyOnOff(&TriggersParse().TRIGGERWINDOWSYPOSMODE, section, "TRIGGERWINDOWSYPOSMODE");
}

void ReadFaxAndEmulationKeys(const char* section) {
    GetKeyOnOff(&PclCommands().FAX_COMPRESSION, section, "FAX_COMPRESSION");
    ReadEmulationKeys(section);
}

void ReadScalingKeys(const char* section) {
    char value[kValueSize];
    // Records whether this section supplied a usable factor for at least one axis. Without one,
    // the function ends before PCL_SCALINGMACROS is looked at, so that key has no effect on its
    // own.
    bool taken = false;
    ReadIniStringSetting(Command_FileName.c_str(), section, "PCL_X_SCALING", value, sizeof value);
    if (value[0] != '\0' && Float(value) > 0.0f) {
        PclCommands().PCL_X_SCALING = Float(value);
        taken = true;
    }
    ReadIniStringSetting(Command_FileName.c_str(), section, "PCL_Y_SCALING", value, sizeof value);
    if (value[0] != '\0' && Float(value) > 0.0f) {
        PclCommands().PCL_Y_SCALING = Float(value);
        taken = true;
    }
    if (!taken) return;
    // Compares the stored factors, so an axis this section did not set counts with its earlier
    // value: X set to 100 while Y stands at 80 takes the else branch. When both are 100 the switch
    // becomes 1 and the key is not read. The exact comparison works because 100 has an exact
    // binary form.
    if (PclCommands().PCL_X_SCALING == 100.0 && PclCommands().PCL_Y_SCALING == 100.0) {
        PclCommands().PCL_SCALINGMACROS = 1;
    } else {
        GetKeyOnOff(&PclCommands().PCL_SCALINGMACROS, section, "PCL_SCALINGMACROS");
    }
}

}  // namespace qor
