// The INI file handler: one configuration file held in memory at a time.
//
// Every configuration value is read through GetIniSetting and GetNextSetting.
// The handler holds one file (read from disk, deciphered when it starts with
// "TSD", or a block handed over in memory as "TS_Memory") and one request with
// its read position; every GetIniSetting, ModifyIniFile or DeleteIniSetting
// begins a new request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_text.h"

namespace qor {

struct DataBuffer;

// ErrorCode values; every operation first sets kIniNoError.
constexpr std::uint32_t kIniNoError = 1000;
constexpr std::uint32_t kIniCannotWrite = 1001;
constexpr std::uint32_t kIniNoMemory = 1002;
constexpr std::uint32_t kIniShortWrite = 1003;
constexpr std::uint32_t kIniCannotRead = 1004;
constexpr std::uint32_t kIniNotFound = 1005;
constexpr std::uint32_t kIniLineTooLong = 1006;
constexpr std::uint32_t kIniNoSection = 1007;
constexpr std::uint32_t kIniArgumentTooLong = 1009;
constexpr std::uint32_t kIniNothingHeld = 1010;
constexpr std::uint32_t kIniNoFileName = 1011;

// The name of a configuration block held in memory.
inline constexpr const char* kMemoryIniFileName = "TS_Memory";
// A file whose name ends with this is never opened: every lookup finds nothing.
inline constexpr const char* kNeverOpenedIniSuffix = "xxxxxxxxx.xxxTS";

struct IniHandler_struct {
    Text255 IniFileName;        // the file held; "TS_Memory" for a block in memory
    Text255 SectionName;        // section of the current request
    Text255 KeyName;            // key of the current request
    Text255 FoundKeyName;       // key of the value last returned; empty until the request finds one
    Text255 PositionedSection;  // section the read position stands in; empty: look it up
    Text255 ScanSection;        // header last passed while looking for the sections of a key
    std::uint32_t ErrorCode = kIniNoError;
    DataBuffer* FileChain = nullptr;
    DataBuffer* ReadBuffer = nullptr;  // null: the read position is at the end
    DataBuffer* LineBuffer = nullptr;  // where the line last read starts
    std::uint32_t ReadPos = 0;
    std::uint32_t LinePos = 0;
    Text<50> CipherKey;                // empty: the built-in key when reading, plain when writing
    std::uint8_t ModifyFlag = 0;

    // The configuration block of the job stays here until ExitIniHandler, so a
    // lookup in another file meanwhile does not lose it.
    DataBuffer* MemoryChain = nullptr;
    // The header line of the positioned section (start and the position after
    // it), so that deleting a whole section can remove it last.
    DataBuffer* HeaderBuffer = nullptr;
    std::uint32_t HeaderPos = 0;
    DataBuffer* HeaderEndBuffer = nullptr;
    std::uint32_t HeaderEndPos = 0;
};

// The one handler; null while none runs.
extern IniHandler_struct* PtrToIniHandler_struct;

// The first result of a request into out (at most size bytes with the zero).
// A null or empty file means the file held. The request kind follows from
// which of section and key are given: both, the key's values; section only,
// its key names; key only, the sections holding the key; neither, all sections.
char* GetIniSetting(std::uint8_t flag, const char* file, const char* section, const char* key, char* out,
                    std::uint32_t size);
// The next result of the request that the last GetIniSetting began; 1 when found.
// Values of keys that hold cipher keys or passwords are shown as "****".
bool IsSecretKey(std::string_view key);

std::uint32_t GetNextSetting(char* out, std::uint32_t size);
// While the handler holds the file that a request naming `file` would read
// (so that the request reads nothing from disk), a number that stays the same
// as long as the file held, its bytes and the handler stay the same: a caller
// may keep the answers of its requests while the number does not change. 0
// when a request would have to read the file.
std::uint64_t HeldIniStamp(const char* file);
// Where the sections and keys of a file stand is learned as requests read
// it, and kept when the file is let go (at the end of a cycle too): a file
// read again holding the very same bytes is answered from what was learned,
// one whose bytes changed in any way is read afresh. The same holds for the
// check of a configuration's lines: bytes found to hold no mistake are not
// checked again. Off (tests, the fuzz replay's comparison): every file is
// learned and checked anew each time it is held.
void KeepLearnedIniFiles(bool on);
// Lets go of every file learned so far, whether learning is on or off (a
// caller that reads an unrelated file each time, as a fuzz target does).
void ForgetLearnedIniFiles();
// Whether the handler holds the file that a request naming `file` would read
// and knows from a read of it that it has no section of the name: every
// request for a key of that section would find nothing. False when that is
// not known.
bool HeldIniLacksSection(const char* file, const char* section);
// Ends a running handler and starts a fresh one; 0 when memory is short.
std::uint32_t StartIniHandler(const char* key);
// Frees the file (and the block held in memory) and the state.
void ExitIniHandler();
// Adds "key=value" as the first line of the section (creating file and section
// when needed), after removing the line of the key with oldValue when that is
// given, and writes the file back. 1 on success.
std::uint32_t ModifyIniFile(const char* file, const char* section, const char* key, const char* value,
                            const char* oldValue);
// A key line as ModifyIniFile writes it: the key and the value as it
// prepares them, and the value a request then reads back; listed tells
// whether a listing of the section's key names reaches the line.
struct IniKeyLine {
    std::string name;
    std::string value;
    std::string readBack;
    bool listed = true;
};
// Prepares "key=value" as ModifyIniFile would write it; false (logged as it
// logs) when it would refuse the line.
bool PrepareIniKeyLine(const char* key, const char* value, IniKeyLine& line);
// The key lines of the first section of the name, in the file's order, each
// with its name as written and its value (in value) as a request gives it: a
// whole section read in one walk. False when the file cannot be read whole;
// an empty list when it holds no such section.
bool ReadIniSectionLines(const char* file, const char* section, std::vector<IniKeyLine>& lines);
// Changes a file that jobs share in one write, under its lock, as a
// DeleteIniSetting of each key of remove and then a ModifyIniFile of each
// line would, the last line first: every line of those keys leaves the
// first section of the name, and lines stand first in it, in their order
// (the section, or the file, made when missing). 1 when written.
std::uint32_t ReplaceIniSectionKeys(const char* file, const char* section, const std::vector<std::string>& remove,
                                    const std::vector<IniKeyLine>& lines);
// Removes the line of key with value, every line of key, or (neither given) the
// whole section, and writes the file back. 1 when lines were removed and written.
std::int32_t DeleteIniSetting(const char* file, const char* section, const char* key, const char* value);
// Where configuration files come from in a run that gives them from memory
// (tests, fuzz targets): a function that gives the bytes of the file of a
// name (null: read the file as usual), asked before a file is read or
// checked for being readable; the bytes must stay as they are while the
// program runs. Null: every file is read.
using IniFileServer = const std::string* (*)(std::string_view name);
void ServeIniFilesFrom(IniFileServer server);
// Files the handler has written (each through a temporary file, synced, and
// a rename) since the process began: the work that tests and the bench count.
std::uint64_t IniFilesWritten();
// Makes a copy of the block the file held, under the name "TS_Memory".
void SetMemoryIniFile(const std::uint8_t* data, std::uint32_t length);
// Value preparation: leading blanks go; unless keepQuotes, one pair of
// enclosing double quotes goes; each "\0x" and two upper-case hex digits
// becomes that byte (the byte produced is not scanned again).
void Delete_Leading_Blank(char* text, std::uint32_t size, std::uint8_t keepQuotes);
// Removes trailing line feeds, carriage returns and blanks in place.
void ReduceString(char* text);

// Logs at level 10 and warns on the console when the configuration file
// cannot be opened for reading (or is a directory): a job that runs with the
// defaults instead must show in the error log and in a print queue's log.
// (Every request of the handler logs a file it cannot open only as a trace.)
void ReportUnreadableConfigurationFile(const char* name);

// A mistake of a configuration file, which the reader then passes over: logged
// at level 10 as "FILE:LINE: what" (so ERROR.LOG shows it) and shown as a
// warning on the console, once per file and line. The handler reports the
// lines it cannot read this way itself when it first holds a file.
void ReportConfigurationLine(std::string_view file, std::uint32_t line, std::string_view what);
// The start of a job: the mistakes told, the files looked through and the
// file refused for its size are forgotten, so each job tells its own (and
// reads a file that has shrunk since).
void ForgetConfigurationReports();
// Called with the section and key of every request for a key's value (null:
// none), so that a test can see which keys the readers look up.
using KeyLookupObserver = void (*)(std::string_view section, std::string_view key);
void ObserveKeyLookups(KeyLookupObserver observer);

// The file held and the line (from 1) of the value that the last request
// returned; false when it returned none.
bool FoundValuePlace(std::string& file, std::uint32_t& line);

}  // namespace qor
