// The keys of a section that set the PCL filter: the macro ids and the
// printable-ASCII switch, the HP-GL/2 label keys, the soft-font keys, the free
// escape character, the barcode switches, the macro erase and tray maps,
// JOBLANGUAGE, the macro, PJL, reset and Unicode keys, FAX_COMPRESSION, the
// scaling, pre-parsing, the print-quality settings and NOGRAPHICWRAPINTOMACRO.
#include "pcl/pcl_keys.h"

#include <cstdint>
#include <cstring>

#include "barcode/barcode_services.h"
#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/text_helpers.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"
#include "pcl/font_rules_list.h"
#include "pcl/pcl_fields.h"

namespace qor {

using namespace keys;

namespace {

// Turns the keys of one configuration section into settings of the PCL filter. Every reader
// function takes a section name, looks its keys up, and stores what it accepts in the shared
// PclParse and PclCommands records or hands it to a setter of another module. Numbers and texts
// that fail a check are passed over, so settings from an earlier call mostly stay in force. The
// reader table and the table of key names leave through the two functions at the end; nothing in
// the code ties them together, so a key added to a reader must be added to the names by hand.
constexpr const char* kLanguages[] = {
    "DANISH",     "GERMAN",  "ENGLISH", "SPANISH",  "FRENCH",  "ITALIAN", "DUTCH",     "NORWEGIAN", "POLISH",
    "PORTUGUESE", "FINNISH", "SWEDISH", "TURKISH", "JAPANESE", "CZECH",   "HUNGARIAN", "RUSSIAN",   "CHINESE",
};

void ReadMacroIdAndAsciiKeys(const char* section) {
    std::int32_t n = 0;
    // A number outside its range is ignored, not clamped: 30000 for RELOADMACROSABOVE leaves the
    // earlier limit in place, and 0 cannot switch ONLOADERRORMACROID off again.
    if (ReadNumber(section, "ONLOADERRORMACROID", &n) && n > 0) PclParse().ONLOADERRORMACROID = n;
    if (ReadNumber(section, "RELOADMACROSABOVE", &n) && n >= 1 && n <= 29999) PclParse().RELOADMACROSABOVE = n;
    GetKeyOnOff(&PclCommands().PRINTONLYASCII, section, "PRINTONLYASCII");
}

// The barcode engine draws HP-GL/2 labels with the filter's label settings.
void ReadGl2UnknownToLabelKey(const char* section) {
    std::uint8_t unknownToLabel = PclParse().GL2GLUNKNOWNCMD2LABEL;
    // The local copy keeps filter and barcode engine in step: both are set together, and just when
    // the key reader reports 1.
    if (GetKeyOnOff(&unknownToLabel, section, "GL2GLUNKNOWNCMD2LABEL") == 1) {
        PclParse().GL2GLUNKNOWNCMD2LABEL = unknownToLabel;
        SetBarcodeGl2UnknownToLabel(unknownToLabel);
    }
}

// GL2INITDTCHAR: one character gives its code, a longer value its number; a
// value beginning with "\x" is a hex escape first.
void ReadLabelTerminatorKey(const char* section) {
    char value[kValueSize];
    if (!ReadValue(section, "GL2INITDTCHAR", value, sizeof value)) return;
    std::uint32_t length = static_cast<std::uint32_t>(std::strlen(value));
    if (value[0] == '\\' && value[1] == 'x') length = ReplaceHexIn(value);
    // The length is taken after the hex replacement, so "\x03" is one character with code 3. A
    // single digit counts as a character too: "5" gives code 53, while "27" gives 27.
    const std::int32_t code = length == 1 ? static_cast<unsigned char>(value[0]) : Number(value);
    // Code 0 is refused along with anything that does not fit a byte; Gl2LabelTerminator uses 0
    // for a DT that still waits for its character.
    if (code < 1 || code > 255) return;
    PclParse().GL2INITDTCHAR = static_cast<std::uint8_t>(code);
    SetBarcodeGl2LabelTerminator(static_cast<std::uint8_t>(code));
}

void ReadSoftFontKeys(const char* section) {
    GetKeyOnOff(&PclParse().CONVERTSOFTFONT2ISO, section, "CONVERTSOFTFONT2ISO");
    ReadRemoveDownloadFontKeys(section);
    // The switch lives behind a getter and a setter, so it is read into a local first. The local
    // is stored back whatever the key reader returns, and must therefore start from the present
    // setting.
    std::uint8_t addPjl = AddPjlToVarinComment();
    GetKeyOnOff(&addPjl, section, "ADD_PJL_TOVARIN_COMMENT");
    SetAddPjlToVarinComment(addPjl);
    GetKeyOnOff(&PclParse().PCLOPTIMIZE, section, "PCLOPTIMIZE");
}

// A one-character setting: "\x" and two hex digits, or the first character.
bool ReadCharacter(const char* section, const char* key, char* out, bool hexOnlyAsFourCharacters) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, key, value, sizeof value);
    if (value[0] == '\0') return false;
    // With hexOnlyAsFourCharacters, only a value of exactly four characters such as "\x1B" is
    // converted (to byte 27); the shorter "\x1" yields its backslash. Without it, every value goes
    // through the replacement.
    if (!hexOnlyAsFourCharacters || (std::strlen(value) == 4 && value[0] == '\\' && value[1] == 'x')) {
        ReplaceHexIn(value);
    }
    *out = value[0];
    return true;
}

void ReadFreeEscapeKeys(const char* section) {
    std::uint8_t on = FreeEscapeSwitch();
    GetKeyOnOff(&on, section, "FREE_ESCAPE");
    SetFreeEscapeSwitch(on);
    char c = FreeEscapeChar();
    // The character is looked up only while the switch is on, whether this section or an earlier
    // one set it. An empty value returns false and the present character stays.
    if (on == 1 && ReadCharacter(section, "FREE_ESCAPE_CHAR", &c, true)) SetFreeEscapeChar(c);
}

void ReadBarcodeSwitchKeys(const char* section) {
    PclCommandsFields& cmd = PclCommands();
    GetKeyOnOff(&cmd.BARCODES, section, "BARCODES");
    GetKeyOnOff(&PclParse().BARCODE_2D_OLDVERSION, section, "BARCODE_2D_OLDVERSION");
    // BARCODES has to be read before this line, since its value, new or kept, decides whether the
    // length adjustment key is looked at.
    if (cmd.BARCODES == 1) GetKeyOnOff(&cmd.AUTOLENAJUSTMENT_2OF5, section, "2OF5AUTOLENAJUSTMENT");
    GetKeyOnOff(&cmd.WUK_BARCODES, section, "WUK_BARCODES");
    GetKeyOnOff(&cmd.HPUS_BARCODES, section, "HPUS_BARCODES");
    GetKeyOnOff(&cmd.CANON_BARCODES, section, "CANON_BARCODES");
    std::uint8_t postScript = BarcodesInPostScript();
    GetKeyOnOff(&postScript, section, "BARCODESPOSTSCRIPT");
    SetBarcodesInPostScript(postScript);
}

// A table map names the configuration file and the section of the map.
void ReadMapKey(const char* section, const char* key, Text510& field) {
    // The field receives the file name, a semicolon and the section name: the value TRAYS read
    // from a.ini becomes "a.ini;TRAYS". An empty value returns before the field is touched, so an
    // earlier map survives.
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, key, value, sizeof value);
    if (value[0] == '\0') return;
    PclFixedBuffer text(field.data(), field.capacity());
    PclFixedWriter(text).Text(Command_FileName.c_str()).Byte(';').Text(value);
}

void ReadMacroEraseAndTrayMapKeys(const char* section) {
    GetKeyOnOff(&PclCommands().ERASEMACROS, section, "ERASEMACROS");
    ReadMapKey(section, "TRAYMAP", PclCommands().TRAYMAP);
    ReadMapKey(section, "OUTTRAYMAP", PclCommands().OUTTRAYMAP);
}

void ReadJobLanguageKey(const char* section) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "JOBLANGUAGE", value, sizeof value);
    if (value[0] == '\0') return;
    // The names in kLanguages are upper case and the comparisons are case-sensitive, so the value
    // is raised first.
    strupr(value);
    Text<30>& field = PclParse().JOBLANGUAGE;
    // From here the earlier language is gone: a value that matches no name and is too long for the
    // field leaves it empty.
    field.clear();
    for (const char* name : kLanguages) {
        if (std::strcmp(name, value) == 0) {
            field = name;
            return;
        }
    }
    const std::size_t length = std::strlen(value);
    // An abbreviation takes the first name in list order that begins with it: "S" gives SPANISH,
    // "SW" gives SWEDISH, "P" gives POLISH. Reordering kLanguages changes these results.
    for (const char* name : kLanguages) {
        if (std::strncmp(name, value, length) == 0) {
            field = name;
            return;
        }
    }
    // An unlisted language passes as written, in upper case, up to 29 characters.
    if (length <= 29) field = value;
}

void ReadMacroDownloadKeys(const char* section) {
    GetKeyOnOff(&MakroDownloadActive, section, "MACRO_DOWNLOAD");
    GetKeyOnOff(&PclParse().FASTMACROLOADING, section, "FASTMACROLOADING");
    GetKeyOnOff(&MakroDisablePreventMacroRecursion, section, "MACRO_DISABLEPREVENTRECURSION");
}

void ReadPjlAndResetKeys(const char* section) {
    GetKeyOnOff(&PclParse().ERASEALLPJL, section, "ERASEALLPJL");
    GetKeyOnOff(&PclParse().ERASEALLRESETESCE, section, "ERASEALLRESETESCE");
    GetKeyOnOff(&PclParse().ERASEGL2RESET, section, "ERASEGL2RESET");
}

void ReadUnicodeKeys(const char* section) {
    PclParseFields& pcl = PclParse();
    GetKeyOnOff(&pcl.SAP_UNICODE, section, "SAP_UNICODE");
    // The two dependent keys count only with SAP_UNICODE on, so it must be read first. An empty
    // UNICODEERRORCHAR keeps the present character.
    if (pcl.SAP_UNICODE == 1) {
        ReadCharacter(section, "UNICODEERRORCHAR", &pcl.UNICODEERRORCHAR, false);
        GetKeyOnOff(&pcl.UNICODEDOUBLEASIENCOURIER, section, "UNICODEDOUBLEASIENCOURIER");
    }
}

void ReadFaxCompressionKey(const char* section) {
    GetKeyOnOff(&PclCommands().FAX_COMPRESSION, section, "FAX_COMPRESSION");
}

void ReadScalingKeys(const char* section) {
    PclCommandsFields& cmd = PclCommands();
    char value[kValueSize];
    bool taken = false;
    ReadIniStringSetting(Command_FileName.c_str(), section, "PCL_X_SCALING", value, sizeof value);
    // Zero, negative and empty factors are passed over, and each axis is judged by itself, so one
    // may come from this section and the other from an earlier one.
    if (value[0] != '\0' && Float(value) > 0.0f) {
        cmd.PCL_X_SCALING = Float(value);
        taken = true;
    }
    ReadIniStringSetting(Command_FileName.c_str(), section, "PCL_Y_SCALING", value, sizeof value);
    if (value[0] != '\0' && Float(value) > 0.0f) {
        cmd.PCL_Y_SCALING = Float(value);
        taken = true;
    }
    // A section that gives no usable factor leaves the macro switch alone, even if it contains
    // PCL_SCALINGMACROS.
    if (!taken) return;
    // Both factors in force are tested, not just the one read here. With X at 100 and Y still 90
    // from before, the key is read; once both are 100 the switch returns to 1 and the key is
    // ignored. The exact comparison holds because 100 has an exact floating-point form.
    if (cmd.PCL_X_SCALING == 100.0 && cmd.PCL_Y_SCALING == 100.0) {
        cmd.PCL_SCALINGMACROS = 1;
    } else {
        GetKeyOnOff(&cmd.PCL_SCALINGMACROS, section, "PCL_SCALINGMACROS");
    }
}

void ReadPreparsingKeys(const char* section) {
    // A PREPARSING state above 4 is not overwritten by the key; the cache switch below is read in
    // either case.
    if (PclParse().PREPARSING <= 4) GetKeyOnOff(&PclParse().PREPARSING, section, "PREPARSING");
    GetKeyOnOff(&PclParse().WRITEPREPARSECACHE, section, "WRITEPREPARSECACHE");
}

void ReadPrintQualityKeys(const char* section) {
    PclCommandsFields& cmd = PclCommands();
    std::int32_t n = 0;
    // A 0 is not accepted here, nor for PRINTQUALITY and RENDERMODE, so a later section cannot
    // take these back to 0.
    if (ReadNumber(section, "ECONOMODE", &n) && n > 0) cmd.ECONOMODE = n;
    if (ReadNumber(section, "PRINTQUALITY", &n) && n > 0) cmd.PRINTQUALITY = n;
    char value[kValueSize];
    // A value beginning with '0' sets 0 planes.
    if (ReadValue(section, "PLANESINUSE", value, sizeof value)) {
        n = Number(value);
        // The test of the first character lets a written "0" through, which n > 0 alone would turn
        // away.
        if (n > 0 || value[0] == '0') cmd.PLANESINUSE = n;
    }
    if (ReadNumber(section, "RENDERMODE", &n) && n > 0) cmd.RENDERMODE = n;
}

void ReadGraphicWrapKey(const char* section) {
    GetKeyOnOff(&PclParse().NOGRAPHICWRAPINTOMACRO, section, "NOGRAPHICWRAPINTOMACRO");
}

// Each row ties one reader to its KeyPlace; a reader without a row is not handed out by
// PclKeyReaders.
constexpr KeyReader kReaders[] = {
    {KeyPlace::kMacroIdsAndAscii, &ReadMacroIdAndAsciiKeys},
    {KeyPlace::kGl2UnknownToLabel, &ReadGl2UnknownToLabelKey},
    {KeyPlace::kGl2LabelTerminator, &ReadLabelTerminatorKey},
    {KeyPlace::kSoftFonts, &ReadSoftFontKeys},
    {KeyPlace::kFreeEscape, &ReadFreeEscapeKeys},
    {KeyPlace::kBarcodeSwitches, &ReadBarcodeSwitchKeys},
    {KeyPlace::kMacroEraseTrayMaps, &ReadMacroEraseAndTrayMapKeys},
    {KeyPlace::kJobLanguage, &ReadJobLanguageKey},
    {KeyPlace::kMacroDownload, &ReadMacroDownloadKeys},
    {KeyPlace::kPjlAndResets, &ReadPjlAndResetKeys},
    {KeyPlace::kUnicode, &ReadUnicodeKeys},
    {KeyPlace::kFaxCompression, &ReadFaxCompressionKey},
    {KeyPlace::kScaling, &ReadScalingKeys},
    {KeyPlace::kPreparsing, &ReadPreparsingKeys},
    {KeyPlace::kPrintQuality, &ReadPrintQualityKeys},
    {KeyPlace::kGraphicWrap, &ReadGraphicWrapKey},
};

// The keys of its readers, and the soft-font rules (font_rules_entries.cpp).
constexpr std::string_view kKeysOfEverySection[] = {
    "ONLOADERRORMACROID", "RELOADMACROSABOVE", "PRINTONLYASCII", "GL2GLUNKNOWNCMD2LABEL", "GL2INITDTCHAR",
    "CONVERTSOFTFONT2ISO", "REMOVEDOWNLOADFONT", "ADD_PJL_TOVARIN_COMMENT", "PCLOPTIMIZE", "FREE_ESCAPE",
    "FREE_ESCAPE_CHAR", "BARCODES", "2OF5AUTOLENAJUSTMENT", "HPUS_BARCODES", "WUK_BARCODES", "CANON_BARCODES",
    "BARCODE_2D_OLDVERSION", "BARCODESPOSTSCRIPT", "ERASEMACROS", "TRAYMAP", "OUTTRAYMAP", "JOBLANGUAGE",
    "MACRO_DOWNLOAD", "FASTMACROLOADING", "MACRO_DISABLEPREVENTRECURSION", "ERASEALLPJL", "ERASEALLRESETESCE",
    "ERASEGL2RESET", "SAP_UNICODE", "UNICODEERRORCHAR", "UNICODEDOUBLEASIENCOURIER", "FAX_COMPRESSION",
    "PCL_X_SCALING", "PCL_Y_SCALING", "PCL_SCALINGMACROS", "PREPARSING", "WRITEPREPARSECACHE", "ECONOMODE",
    "PRINTQUALITY", "PLANESINUSE", "RENDERMODE", "NOGRAPHICWRAPINTOMACRO",
};
// The pre-parser (preparser.cpp).
constexpr std::string_view kGlobalKeys[] = {
    "RunThroughPreparser", "RemoveDownloadFont",
};
// The null section name marks the keys that belong to every section; GLOBAL has two more of its
// own.
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {"GLOBAL", kGlobalKeys},
};

}  // namespace

// The span points into a constant table with static storage, so it stays valid for the whole run
// and the caller owns nothing.
std::span<const KeyReader> PclKeyReaders() { return kReaders; }

std::span<const SectionKeyNames> PclKeyNames() { return kKeyNames; }

}  // namespace qor
