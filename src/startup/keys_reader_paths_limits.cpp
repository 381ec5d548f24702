// Key groups of a section that set how the input is read, the paths, the log,
// the limits, the stream cipher and the printer settings of the PJL head:
// PCLPRECISEMODE, the groups read first and only in GLOBAL, the log keys, the
// job-kill and compression keys, the print-quality and output-limit keys and
// SKIPUNTILEND.
#include <cstdint>
#include <cstring>

#include "startup/bounded_text.h"
#include "startup/codec.h"
#include "startup/config_keys.h"
#include "startup/config_sections.h"
#include "startup/globals.h"
#include "startup/key_reading.h"
#include "startup/log.h"
#include "startup/search_entity.h"
#include "startup/state_records.h"
#include "startup/text_helpers.h"
#include "startup/variables.h"

namespace qor {

using namespace keys;

namespace {

// ENCRYPT_KEYS loads the key of both streams. Once the input is being
// deciphered or the output enciphered, loading again (a second reading of
// GLOBAL in the cycle) would restart a key stream in the middle of its data;
// the loaded key then stays. Before that, a key may be loaded for the output
// while the input's plain/enciphered decision already made is kept.
void ReadCipherKeys(const char* section) {
    char value[kValueSize];
    if (ReadValue(section, "ENCRYPT_KEYS", value, sizeof value)) {
        if (ParseStruct->DoDecryption != 0 || ParseStruct->EncryptHeaderWritten != 0) {
            DebugInLogFile("ENCRYPT_KEYS: the cipher streams have begun, the loaded key stays", 50);
        } else {
            const std::uint8_t inputDecided = ParseStruct->DoDecryptionFirstBytesRead;
            InitEncryptionVars(value);
            ParseStruct->DoDecryptionFirstBytesRead = inputDecided;
        }
        std::memset(value, 0, sizeof value);
    }
    if (ParseStruct->EncryptionFoundKeys == 1) GetKeyOnOff(&ParseStruct->EncryptOutput, section, "ENCRYPT");
}

// GL2INITDTCHAR: one character gives its code, a longer value its number; a
// value beginning with "\x" is a hex escape first.
void ReadLabelTerminator(const char* section) {
    char value[kValueSize];
    if (!ReadValue(section, "GL2INITDTCHAR", value, sizeof value)) return;
    std::uint32_t length = static_cast<std::uint32_t>(std::strlen(value));
    if (value[0] == '\\' && value[1] == 'x') length = ReplaceHexIn(value);
    const std::int32_t code = length == 1 ? static_cast<unsigned char>(value[0]) : Number(value);
    if (code < 1 || code > 255) return;
    ParseStruct->GL2INITDTCHAR = static_cast<std::uint8_t>(code);
    ParseStruct->BC_GL2INITDTCHAR = static_cast<std::uint8_t>(code);
}

}  // namespace

void ReadPreciseModeKey(const char* section) { GetKeyOnOff(&ParseStruct->PCLPRECISEMODE, section, "PCLPRECISEMODE"); }

void ReadAlwaysFirstKeys(const char* section) {
    char value[kValueSize];
    if (ReadValue(section, "WKDIR", value, sizeof value) && KeyAllowedFromJob("WKDIR")) {
        const std::size_t n = std::strlen(value);
        if (value[n - 1] != '/' && n + 1 < sizeof value) {
            value[n] = '/';
            value[n + 1] = '\0';
        }
        ReplaceVariablesInFileName(value, sizeof value);
        ReplaceHexIn(value);
        WorkingDirectory = value;
        SetVariableFromKey("#QOR_FORMS_PATH#", WorkingDirectory.c_str(), kKindVariable, 0);
    }
    std::int32_t n = 0;
    if (ReadNumber(section, "ONLOADERRORMACROID", &n) && n > 0) ParseStruct->ONLOADERRORMACROID = n;
    if (ReadNumber(section, "RELOADMACROSABOVE", &n) && n >= 1 && n <= 29999) ParseStruct->RELOADMACROSABOVE = n;
    GetKeyOnOff(&Commands->PRINTONLYASCII, section, "PRINTONLYASCII");
    if (EqualNoCase(section, "PASSTHROUGH")) GetKeyOnOff(&ParseStruct->PROCESSSEARCHKEYS, section, "PROCESSSEARCHKEYS");
}

void ReadGlobalOnlyKeys(const char* section) {
    std::int32_t n = 0;
    if (ReadNumber(section, "BARCODEANALYZE", &n)) {
        ParseStruct->BARCODEANALYZE = (n >= 0 && n <= 3) ? static_cast<std::uint32_t>(n) : 0;
    }
    std::uint8_t unknownToLabel = ParseStruct->GL2GLUNKNOWNCMD2LABEL;
    if (GetKeyOnOff(&unknownToLabel, section, "GL2GLUNKNOWNCMD2LABEL") == 1) {
        ParseStruct->GL2GLUNKNOWNCMD2LABEL = unknownToLabel;
        ParseStruct->BC_GL2GLUNKNOWNCMD2LABEL = unknownToLabel;
    }
    if (ReadNumber(section, "BARCODE_ERRORHANDLER", &n)) ParseStruct->BARCODE_ERRORHANDLER = n;
    ReadLabelTerminator(section);

    GetKeyOnOff(&ParseStruct->ERASECANONHEADER, section, "ERASECANONHEADER");
    GetKeyOnOff(&ParseStruct->ERASEOCEHEADER, section, "ERASEOCEHEADER");
    GetKeyOnOff(&ParseStruct->ERASEXMLHEADER, section, "ERASEXMLHEADER");
    ReadCipherKeys(section);
    if (ReadNumber(section, "MAX_READBUFFER", &n) && n >= 4097 && n <= 16384) {
        ParseStruct->MAX_READBUFFER = static_cast<std::uint32_t>(n);
    }
    char value[kValueSize];
    if (ReadValue(section, "ILLEGALCHARINFILENAME", value, sizeof value)) Commands->ILLEGALCHARINFILENAME = value[0];
    if (ReadValue(section, "UNIQUEFILENAMECHAR", value, sizeof value)) Commands->UNIQUEFILENAMECHAR = value[0];
}

void ReadLogKeys(const char* section) {
    char mode[kValueSize];
    if (!ReadValue(section, "LOG_MODE", mode, sizeof mode)) return;
    char name[255];
    ReadIniStringSetting(Command_FileName.c_str(), section, "LOG_MODE_FILENAME", name, sizeof name);
    if (name[0] != '\0' && KeyAllowedFromJob("LOG_MODE_FILENAME")) {
        ReplaceVariablesInFileName(name, sizeof name);
        Commands->LogFileName = name;
    }
    SetNewLogMode(mode);
}

void ReadJobKillAndCompressionKeys(const char* section) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "KILLJOBSWITHLESSBYTES", value, sizeof value);
    if (value[0] != '\0') Commands->KILLJOBSWITHLESSBYTES = Number(value);
    GetKeyOnOff(&Commands->KILLJOB, section, "KILLJOB");
    GetKeyOnOff(&ParseStruct->CompressionState, section, "COMPRESSION");
}

void ReadPrintQualityAndOutputLimitKeys(const char* section) {
    std::int32_t n = 0;
    if (ReadNumber(section, "ECONOMODE", &n) && n > 0) Commands->ECONOMODE = n;
    if (ReadNumber(section, "PRINTQUALITY", &n) && n > 0) Commands->PRINTQUALITY = n;
    char value[kValueSize];
    // A value beginning with '0' sets 0 planes.
    if (ReadValue(section, "PLANESINUSE", value, sizeof value)) {
        n = Number(value);
        if (n > 0 || value[0] == '0') Commands->PLANESINUSE = n;
    }
    if (ReadNumber(section, "RENDERMODE", &n) && n > 0) Commands->RENDERMODE = n;

    GetKeyOnOff(&Commands->NOPRINTING, section, "NOPRINTING");
    if (ReadNumber(section, "OUTFILE_MAXLEN", &n) && n > 0) ParseStruct->OUTFILE_MAXLEN = static_cast<std::uint32_t>(n);
    GetKeyOnOff(&ParseStruct->NOGRAPHICWRAPINTOMACRO, section, "NOGRAPHICWRAPINTOMACRO");
}

void ReadSkipUntilEndKey(const char* section) {
    if (ParseStruct->SKIPUNTILEND == 0) GetKeyOnOff(&ParseStruct->SKIPUNTILEND, section, "SKIPUNTILEND");
}

}  // namespace qor
