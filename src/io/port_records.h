// Port records: every extra destination of a job's data (archives, debug
// copies, port files) and every external program call is one PortStruct in
// the list IoCommands().PortList, newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/bounded_text.h"
#include "base/file_helpers.h"

namespace qor {

constexpr std::uint32_t INARCHIVE = 1;
constexpr std::uint32_t OUTARCHIVE = 2;
constexpr std::uint32_t INPORT = 4;
constexpr std::uint32_t OUTPORT = 8;
constexpr std::uint32_t DEBUG_INDATA = 16;
constexpr std::uint32_t DEBUG_OUTDATA = 32;
constexpr std::uint32_t CALL = 64;
constexpr std::uint32_t CALLNOPRINT = 128;
constexpr std::uint32_t CALLATNEXTFORMFEED = 256;
constexpr std::uint32_t CALLATSTARTUP = 512;
constexpr std::uint32_t CALLNOW = 1024;

// The record types that receive the job's input and its output.
constexpr std::uint32_t kInputPortTypes = INARCHIVE | INPORT | DEBUG_INDATA;
constexpr std::uint32_t kOutputPortTypes = OUTARCHIVE | OUTPORT | DEBUG_OUTDATA;
constexpr std::uint32_t kCallPortTypes = CALL | CALLNOPRINT | CALLATNEXTFORMFEED | CALLATSTARTUP | CALLNOW;

struct PortStruct {
    Text255 Path;               // the file as created, or the command line
    std::FILE* File = nullptr;  // open stream of a file record
    std::uint32_t Type = 0;
    Text255 SectionName;        // section that made a call record
    Text255 OutFileName;        // rename pattern of an archive (empty: keeps its name)
    std::uint32_t UniqueCounter = 0;
    std::uint8_t Split = 0;     // the output split may move on from this archive
    std::uint8_t OneCopy = 0;   // only the first copy goes into this archive
    PortStruct* Next = nullptr;
    // A command written with ";NOW" had its variables replaced when the record
    // was made; running it must not replace them again.
    std::uint8_t VariablesReplaced = 0;
    // Tells records apart across a walk that may free and make records (a
    // program's readback can carry configuration that does).
    std::uint32_t Serial = 0;
    // A write into the file came up short: an archive that missed bytes must
    // not be kept as if it were complete.
    std::uint8_t WriteFailed = 0;
    // An archive is written into a part file in its directory (a name only
    // qor makes, removed if the job is stopped) and takes its name only when
    // complete, and only when no file has it: another job may have taken it
    // meanwhile, and the archive then takes the next number of NameBase
    // (NameCounter keeps the last), so a job killed outright leaves no file
    // under an archive's name. Named: the archive has its name; reopened, it
    // goes on in a new part file that begins as its copy and replaces it.
    FileReplacement Pending;
    Text255 NameBase;
    std::uint32_t NameCounter = 0;
    std::uint8_t Named = 0;
};

// Writes the bytes into the record's open file. A short write is logged at
// level 10 and marks the record (WriteFailed); false then.
bool WritePortFile(PortStruct* port, const void* bytes, std::size_t length);

// Makes a record and puts it at the head of the port list; null when the name
// is longer than 254 characters or memory is short. A call record whose
// command ends in ";NOW" gets its variables replaced at once
// (ReplaceVariablesInCommand); null, logged at level 10, when the command
// would have had to be cut.
PortStruct* AddRecordToPortStruct(const char* name, std::uint32_t type);
// Replaces the variables of a command line for the shell (quote modes of
// ReplaceVariablesInString): a last ';' part that begins ";OFF" is taken off
// and lets trusted values in as they are; a trusted value that begins the
// line (a program path) goes in unquoted. convertEscapes turns the line's
// "\x" escapes into bytes first (never the values' own, which could then
// become quotes). False when the line would have had to be cut to fit size.
bool ReplaceVariablesInCommand(char* command, std::uint32_t size, bool convertEscapes);
// Makes (or finds) the record of an archive, port or debug-copy file and
// creates the file. value: the path (archives: the directory, optionally ';'
// and a rename pattern). withoutDate: no time stamp in an archive's name.
PortStruct* OpenArchiveFile(const char* value, std::uint32_t type, std::uint8_t withoutDate);
// Closes the record's file; an archive is complete then and takes its name,
// and one with a rename pattern moves on to its final name (appended to it
// under its lock when final archives are collected). An archive whose writes
// failed never takes a name (logged at level 10); one that was reopened keeps
// what it held before.
void CloseRenameArchiveFile(PortStruct* port);
// Closes the record's file for now (before a job-end program, which may read
// it): an archive takes its name, complete so far, and is reopened later with
// ReopenPortFile; the record keeps its rename pattern for its closing.
void CloseArchiveFileForNow(PortStruct* port);
// Starts the record's file afresh (a new part of a split output): an out-port
// is emptied, an archive written anew into a part file.
void RecreatePortFile(PortStruct* port);
// Closes (and renames) every record of the type, takes it off the list and frees it.
void CloseArchiveFiles(std::uint32_t type);
// Turns an archive's path (in place) into its final name: the path's
// directory followed by the pattern, its variables replaced and cleaned.
char* GetOutputFileNameFromArchiveDes(char* path, std::size_t size, const char* pattern, PortStruct* port);

// Opens the file of a record that was closed early (before a job-end
// program) again, positioned at its end (an archive as a part file that
// begins as its copy); 1 when it is open afterwards.
int ReopenPortFile(PortStruct* port);

}  // namespace qor
