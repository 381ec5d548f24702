// The variable store: named text values kept in the shared search list of
// Commands, their configuration keys, the variables file, the date variables,
// the output byte counter and the substitution of variables in texts.
//
// Every record remembers whether its value came from outside input (the job's
// bytes, its document name): such a value loses its path characters when it is
// put into a file name, and is quoted for the shell in command lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

struct SearchEntity;
struct DataBuffer;

// ---- records ------------------------------------------------------------

// Sets a variable of the kind (name compared without regard to case). length 0
// takes the text's length; a non-zero length takes exactly that many bytes, so
// a value may hold zero bytes. Values longer than 254 bytes are refused (cut
// for "#PRINTDOCNAME_UNI#" and "#USERNAME_UNI#"). The value counts as trusted.
// Returns the record, or null.
SearchEntity* AddChangeVariable(std::uint8_t flag, const char* name, const char* value, std::uint8_t kind,
                                std::uint32_t length);
// The same for a value that came from outside input (fromOutside true), or
// from a value derived from such input.
SearchEntity* AddChangeVariableMarked(std::uint8_t flag, const char* name, const char* value, std::uint8_t kind,
                                      std::uint32_t length, bool fromOutside);
// The record of a variable that is set very often (once for each block of
// input), found once and kept while no record joins or leaves the search
// list, is renamed or moved in it.
struct KeptVariable {
    SearchEntity* record = nullptr;
    std::uint32_t stamp = 0;
    std::uint32_t moves = 0;
    const void* commands = nullptr;
    // The last search found no record of the name and this kind: that holds
    // while the stamp and the commands stand, so the list is not walked again.
    bool absent = false;
    std::uint8_t absentKind = 0;
};
// AddChangeVariable(0, name, value, kind 5, 0) through the kept record, for a
// value without zero bytes. One kept record serves one name, and the value is
// never the record's own.
SearchEntity* AddChangeKeptVariable(KeptVariable& kept, const char* name, std::string_view value);
// A kind-5 variable that holds "%i" / "%li" of n.
SearchEntity* AddChangeIntVariable(const char* name, std::int32_t n);
SearchEntity* AddChangeLongVariable(const char* name, long n);

// Copies the value of the kind-5 or kind-11 variable into out (at most size-1
// bytes and a zero) and moves it to the front of the list; empty when undefined.
char* GetVariable(const char* name, char* out, std::size_t size);
// The leading decimal number of the value; -1 when undefined or empty.
std::int32_t GetIntVariable(const char* name);
// GetIntVariable plus add (a base below 0 taken as 0 when baseAtLeastZero),
// saturated at 32 bits, stored with AddChangeIntVariable: what the two do,
// with one walk of the list where nothing is traced.
void IncreaseIntVariable(const char* name, std::int64_t add, bool baseAtLeastZero);
// The value field of the record of that kind, moved to the front; null when
// there is none or its value is empty.
char* GetPtrToVariable(const char* name, std::uint8_t kind);
// GetPtrToVariable through a kept record, for a name read very often (once
// for each block an emulation converts): while the record holds it is still
// first in the list, where the look-up would find it and leave it. The value
// is read fresh on every call. One kept record serves one name and kind.
char* GetPtrToKeptVariable(KeptVariable& kept, const char* name, std::uint8_t kind);
// Whether the kind-5 or kind-11 variable holds a value from outside input.
bool VariableIsFromOutside(const char* name);

// Removes the first record of exactly this name (any kind).
void DeleteVariable(const char* name);
// Removes from any list every record of exactly this name, or, when there is
// none, every record of this name in any case. *erased (when given) becomes 1
// when a record was removed, else 0. Returns the new head of the list.
SearchEntity* EraseVariable(const char* name, SearchEntity* list, std::uint8_t* erased);
// Gives the first record of exactly the old name (enclosed in '#' when bare)
// the new name. The sizes bound the two names. Returns the record, or null.
SearchEntity* RenameVariable(const char* oldName, std::uint32_t oldSize, const char* newName,
                             std::uint32_t newSize);

// ---- configuration keys ---------------------------------------------------

// Applies VARIABLE_ENCODING, VARIABLE, DELETE_VARIABLE and RENAME_VARIABLE of
// the section of the configuration file in use.
void ReadDeleteRenameVariablesOfIniFileSection(const char* section);
// Apply the COUNTER values of the section of the file.
void CheckSectionForCounterAndIncrease(const char* section, const char* file);
void CheckSectionForCounterAndDecrease(const char* section, const char* file);

// ---- the variables file ---------------------------------------------------

// Reads "name=value" lines; encoding beginning with 'U' or 'u' marks the values
// as Unicode text. A file that VARIABLES_STORE names as well (set by then) is
// read under its lock between jobs, held for the read alone; what was read is
// kept for the cycle, so that the store and COUNTER know this job's changes.
void ReadVariablesOfVariableFile(const char* fileName, const char* encoding);
// The file VARIABLES_STORE names, its variables replaced (empty when none).
std::string VariablesStorePath();
// Mode 0: the variables file of VARIABLES_STORE (written whole through a
// temporary file, under the file's lock between jobs). When the job read that
// file, the store goes over the file as it stands then: a variable this job
// did not change since it read it keeps what another job set meanwhile (or
// stays out when another job removed it), and variables another job added
// stay. With no other job in between, the file is the job's variables, as
// they are without a read. 1: every kind-5 variable to the log; 2: every
// kind-5 variable as text into the refeed chain, to be printed, with the value
// of a secret (NameHoldsSecret) shown as "****".
void StoreVariablesToFile(std::uint8_t mode);
// A COUNTER change of a variable that the store writes to a file that the job
// read (VARIABLE_FILE): made on the file at once, under its lock. change gets
// the start value (as the file holds it now, or as this job holds it when the
// job changed it itself since the read; -1 when undefined or empty) and gives
// the new value, which is written into the file and returned, for the job to
// go on with. Nothing when the file does not keep the variable: the caller
// counts in memory alone.
std::optional<std::string> ChangeCounterInVariablesFile(std::string_view name,
                                                        const std::function<std::string(std::int32_t)>& change);
// The end of the cycle: what the job read of variables files is forgotten.
void ForgetVariablesFileReads();
// Whether a variable or configuration key holds a secret: its name contains
// KEY or PASSWORD (in any case).
bool NameHoldsSecret(std::string_view name);

// ---- dates, counters, searches ---------------------------------------------

// Sets the date variables from CurrentTime() (nothing under module emulation).
void AddVariableDates();
// Sets #VAR_PROCESS_TIME# to the current time; returns its argument.
std::int32_t AddProcessTime(std::int32_t value);
// Adds n to #VAR_OUTFILESIZE#.
void IncreaseWriteBytesCounter(std::uint64_t n);

// ---- substitution -----------------------------------------------------------

// Replaces the names of kind-5 variables in the text by their values, in place,
// with the text functions LEFT, RIGHT, MIDSTR, RTRIM, UPPER, LOWER, STRLEN,
// ASC, STRPOS, FILEEXISTS and STRREP. maxLength is the size of the buffer: the
// text never grows beyond maxLength-1 characters. quoteMode 0 inserts values
// as they are; 1 and 2 build a shell command line: every value is quoted for
// the place where it stands in the text (outside quotes in single quotes,
// each ' as '\''; inside single quotes each ' as '\''; inside double quotes
// a backslash before $ ` " and \), and a value from outside input first has
// each of $ ` \ " ' ; & | < > ( ) and control bytes replaced by
// IllegalCharInFileName() ('_' when that is one of them). In mode 2
// (";OFF") trusted values go in as they are. Returns the new length.
std::uint32_t ReplaceVariablesInString(char* text, std::uint8_t quoteMode, std::uint32_t maxLength);
// The same for a text that names a file: in every value from outside input,
// '/', '\' and ".." become IllegalCharInFileName(), so the job cannot
// move a file out of the directory the configuration chose.
std::uint32_t ReplaceVariablesInFileName(char* text, std::uint32_t maxLength);

struct SubstitutionOptions {
    std::uint8_t quoteMode = 0;    // as for ReplaceVariablesInString
    // Command lines: a trusted value that begins the text goes in as it is, so
    // that a program path given by a variable is not quoted.
    bool programPath = false;
    bool fileName = false;         // clean values from outside input as above
    bool textFromOutside = false;  // the text itself came from outside input
    // For text fed back as job data: bytes from outside input lose ESC and,
    // when not 0, this free escape character, so that a job cannot smuggle
    // commands in through a variable.
    bool stripEscapes = false;
    char freeEscape = 0;
    // For a line whose values stand in quoted PJL strings: in every value
    // inserted, '"' and bytes below 32 become '_'.
    bool pjlStrings = false;
};
struct SubstitutionResult {
    std::uint32_t length = 0;
    bool fromOutside = false;      // the result holds bytes from outside input
    bool cut = false;              // something was dropped to stay within maxLength
};
// The general form: tells whether the result holds outside input, so that a
// value derived from it can be stored marked.
SubstitutionResult ReplaceVariables(char* text, std::uint32_t maxLength, const SubstitutionOptions& options);

}  // namespace qor
