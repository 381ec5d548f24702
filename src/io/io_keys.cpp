// The keys of a section that set the input reader, the output sink and the
// stream codec: PCLPRECISEMODE, PROCESSSEARCHKEYS, the foreign headers, the
// cipher and the read buffer, the debug copies, the job kill and compression,
// HEXOUTPUT, ADDTOINCOMINGJOB, the page count, DONOTPRINTDATASTREAM,
// INSYMBOLSET, NOPRINTING with OUTFILE_MAXLEN and SKIPUNTILEND. The keys of
// the deliveries and of the dBase lookup have files of their own.
#include "io/io_keys.h"

#include <cstdint>
#include <cstring>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/input_symbol_set.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "io/port_records.h"

namespace qor {

using namespace keys;

namespace {

void ReadPreciseModeKey(const char* section) { GetKeyOnOff(&IoParse().PCLPRECISEMODE, section, "PCLPRECISEMODE"); }

void ReadProcessSearchKeys(const char* section) {
    GetKeyOnOff(&IoParse().PROCESSSEARCHKEYS, section, "PROCESSSEARCHKEYS");
}

// ENCRYPT_KEYS loads the key of both streams. Once the input is being
// deciphered or the output enciphered, loading again (a second reading of
// GLOBAL in the cycle) would restart a key stream in the middle of its data;
// the loaded key then stays. Before that, a key may be loaded for the output
// while the input's plain/enciphered decision already made is kept.
void ReadCipherKeys(const char* section) {
    CodecParseFields& codec = CodecParse();
    char value[kValueSize];
    if (ReadValue(section, "ENCRYPT_KEYS", value, sizeof value)) {
        if (codec.DoDecryption != 0 || codec.EncryptHeaderWritten != 0) {
            DebugInLogFile("ENCRYPT_KEYS: the cipher streams have begun, the loaded key stays", 50);
        } else {
            const std::uint8_t inputDecided = codec.DoDecryptionFirstBytesRead;
            InitEncryptionVars(value);
            codec.DoDecryptionFirstBytesRead = inputDecided;
        }
        std::memset(value, 0, sizeof value);
    }
    if (codec.EncryptionFoundKeys == 1) GetKeyOnOff(&codec.EncryptOutput, section, "ENCRYPT");
}

void ReadForeignHeadersCipherReadBufferKeys(const char* section) {
    IoParseFields& io = IoParse();
    GetKeyOnOff(&io.ERASECANONHEADER, section, "ERASECANONHEADER");
    GetKeyOnOff(&io.ERASEOCEHEADER, section, "ERASEOCEHEADER");
    GetKeyOnOff(&io.ERASEXMLHEADER, section, "ERASEXMLHEADER");
    ReadCipherKeys(section);
    std::int32_t n = 0;
    if (ReadNumber(section, "MAX_READBUFFER", &n) && n >= 4097 && n <= 16384) {
        io.MAX_READBUFFER = static_cast<std::uint32_t>(n);
    }
}

void OpenDebugCopy(const char* section, const char* key, const char* fileName, std::uint32_t type) {
    std::uint8_t on = 0;
    if (GetKeyOnOff(&on, section, key) != 1 || on != 1 || !KeyAllowedFromJob(key)) return;
    Text255 path;
    path.format("%s%s", WorkingDirectory.c_str(), fileName);
    OpenArchiveFile(path.c_str(), type, 0);
}

void ReadDebugCopyKeys(const char* section) {
    OpenDebugCopy(section, "DEBUG_INDATA", "in_data.prn", DEBUG_INDATA);
    OpenDebugCopy(section, "DEBUG_OUTDATA", "out_data.prn", DEBUG_OUTDATA);
}

void ReadJobKillCompressionKeys(const char* section) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "KILLJOBSWITHLESSBYTES", value, sizeof value);
    if (value[0] != '\0') IoCommands().KILLJOBSWITHLESSBYTES = Number(value);
    GetKeyOnOff(&IoCommands().KILLJOB, section, "KILLJOB");
    GetKeyOnOff(&CodecParse().CompressionState, section, "COMPRESSION");
}

void ReadHexOutputKey(const char* section) {
    if (GetKeyOnOff(&IoCommands().HEXOUTPUT, section, "HEXOUTPUT") == 1 && IoCommands().HEXOUTPUT == 1 &&
        IoParse().REVERSE_PRINTING == 1) {
        IoParse().REVERSE_PRINTING = 0;
        DebugInLogFile("Reverse printing not supported in HEX out mode", 10);
    }
}

void ReadAddToIncomingJobKey(const char* section) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "ADDTOINCOMINGJOB", value, sizeof value);
    if (value[0] != '\0') IoParse().ADDTOINCOMINGJOB = value;
}

void ReadPageCountKeys(const char* section) {
    GetKeyOnOff(&IoParse().ALLWAYSEVENAMOUNTOFPAGES, section, "ALLWAYSEVENAMOUNTOFPAGES");
    GetKeyOnOff(&IoParse().ALLWAYSODDAMOUNTOFPAGES, section, "ALLWAYSODDAMOUNTOFPAGES");
}

void ReadDoNotPrintKey(const char* section) {
    GetKeyOnOff(&IoParse().DONOTPRINTDATASTREAM, section, "DONOTPRINTDATASTREAM");
}

// INSYMBOLSET: the input symbol-set file of the working directory.
void ReadInputSymbolSetKey(const char* section) {
    char name[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "INSYMBOLSET", name, sizeof name);
    if (name[0] == '\0' || !KeyAllowedFromJob("INSYMBOLSET")) return;
    LoadInSymbolSetTable(name);
}

void ReadOutputLimitKeys(const char* section) {
    GetKeyOnOff(&IoCommands().NOPRINTING, section, "NOPRINTING");
    std::int32_t n = 0;
    if (ReadNumber(section, "OUTFILE_MAXLEN", &n) && n > 0) IoParse().OUTFILE_MAXLEN = static_cast<std::uint32_t>(n);
}

void ReadSkipUntilEndKey(const char* section) {
    if (IoParse().SKIPUNTILEND == 0) GetKeyOnOff(&IoParse().SKIPUNTILEND, section, "SKIPUNTILEND");
}

constexpr KeyReader kReaders[] = {
    {KeyPlace::kPreciseMode, &ReadPreciseModeKey},
    {KeyPlace::kProcessSearchKeys, &ReadProcessSearchKeys},
    {KeyPlace::kForeignHeadersCipherReadBuffer, &ReadForeignHeadersCipherReadBufferKeys},
    {KeyPlace::kDebugCopies, &ReadDebugCopyKeys},
    {KeyPlace::kJobKillCompression, &ReadJobKillCompressionKeys},
    {KeyPlace::kAccounting, &ReadAccountingKeys},
    {KeyPlace::kHexOutput, &ReadHexOutputKey},
    {KeyPlace::kAddToIncomingJob, &ReadAddToIncomingJobKey},
    {KeyPlace::kPageCount, &ReadPageCountKeys},
    {KeyPlace::kDoNotPrint, &ReadDoNotPrintKey},
    {KeyPlace::kInputSymbolSet, &ReadInputSymbolSetKey},
    {KeyPlace::kPageOrder, &ReadPageOrderKeys},
    {KeyPlace::kMail, &ReadMailKeys},
    {KeyPlace::kArchivesAndCalls, &ReadArchiveAndCallKeys},
    {KeyPlace::kOutputLimits, &ReadOutputLimitKeys},
    {KeyPlace::kSkipUntilEnd, &ReadSkipUntilEndKey},
    {KeyPlace::kInsertFiles, &ReadInsertKeys},
    {KeyPlace::kDBaseLookup, &ReadDBaseLookupKeys},
    {KeyPlace::kOverwriteInOutFile, &ReadInFileKeyOverwriteOutFile},
};

// The keys of its readers (io_keys.cpp, delivery_keys.cpp, email_keys.cpp,
// dbase_lookup_keys.cpp, output_sink.cpp).
constexpr std::string_view kKeysOfEverySection[] = {
    "PCLPRECISEMODE", "PROCESSSEARCHKEYS", "ERASECANONHEADER", "ERASEOCEHEADER", "ERASEXMLHEADER", "ENCRYPT_KEYS",
    "ENCRYPT", "MAX_READBUFFER", "DEBUG_INDATA", "DEBUG_OUTDATA", "KILLJOBSWITHLESSBYTES", "KILLJOB", "COMPRESSION",
    "HEXOUTPUT", "ADDTOINCOMINGJOB", "ALLWAYSEVENAMOUNTOFPAGES", "ALLWAYSODDAMOUNTOFPAGES", "DONOTPRINTDATASTREAM",
    "INSYMBOLSET", "NOPRINTING", "OUTFILE_MAXLEN", "SKIPUNTILEND", "ACCOUNTING", "ACC_STOREVALUES", "ACC_FILE",
    "ACC_TYPE", "REVERSE_PRINTING", "REVERSE_PRINTING_DUPLEX", "BOOKLET_PRINTING", "BOOKLET_XMOVE", "BOOKLET_YMOVE",
    "BOOKLET_STAPLE", "ENABLE_EMAIL", "EMAILADRESS", "EMAILCCADRESS", "EMAILONLYONECOPY", "EMAILBODYFILE",
    "EMAILSUBJECT", "EMAILLOG", "EMAILARGUMENTS", "EMAILATTACHMENTFILENAME", "ARCHIVEFILENAMEWITHOUTDATE",
    "OUTARCHIVESPLITFILES", "OUTARCHIVEONLYONECOPY", "OUTARCHIVEPOSTALOPTIMIZED", "DONOTINITIALIZENEWSPLITSTREAM",
    "SPLITAFTEREACHCOPY", "OUTARCHIVEDIR", "OUTPORTMODE_COLLECTFONTS", "SPLITEVERYPAGE", "INARCHIVEDIR", "WRITENOW",
    "CALL", "CALLNOPRINT", "CALLATNEXTFORMFEED", "CALLATSTARTUP", "CALLNOW", "CLOSEARCHIVESBEFORECALL",
    "CLOSEPORTSBEFORECALL", "INSERTPRINTFILESATFORMFEED", "INSERTPRINTFILESATJOBEND",
    "INSERTPRINTFILESATJOBENDDONOTHING", "CLOSEARCHIVESBEFOREINSERT", "CLOSEPORTSBEFOREINSERT", "DB_OPEN",
    "DB_LOCATE", "DB_VARIABLE", "OVERWRITEINOUTFILE",
};
// A section holding a call: read when the program runs (external_programs.cpp).
constexpr std::string_view kCallSectionKeys[] = {
    "CALLREADBACK", "DONOTPROCESSINCOMINGSTREAM",
};
// The language test (language_detection.cpp).
constexpr std::string_view kGlobalKeys[] = {
    "PARSE_PDF_TIFF",
};
// The sections of the moments of the external programs, read as they run
// (external_programs.cpp).
constexpr std::string_view kMomentKeys[] = {
    "VARIABLE", "DELETE_VARIABLE", "RENAME_VARIABLE", "VARIABLE_ENCODING", "COUNTER", "Sleep",
};
constexpr std::string_view kStartUpKeys[] = {"DONOTPROCESSINCOMINGSTREAM"};
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {nullptr, kCallSectionKeys},
    {"GLOBAL", kGlobalKeys},
    {"CallAtEnd", kMomentKeys},
    {"CallAtFormFeed", kMomentKeys},
    {"CallAtStartUp", kMomentKeys},
    {"CallAtStartUp", kStartUpKeys},
    {"CallNow", kMomentKeys},
};

}  // namespace

std::span<const KeyReader> IoKeyReaders() { return kReaders; }

std::span<const SectionKeyNames> IoKeyNames() { return kKeyNames; }

}  // namespace qor
