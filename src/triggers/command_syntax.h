// The syntax of the embedded command language: the check of a whole command
// string (which also sets the job's copy factors and modes), the check of one
// copy or page-letter element, and the small string services of the language.
#pragma once

#include <cstdint>

namespace qor {

// Where a command string was checked from. 4 checks the configured string
// (Qor_Command); every other source checks the job's command string.
inline constexpr std::int32_t kSyntaxSourceConfigured = 4;
inline constexpr std::int32_t kSyntaxSourceJobStart = 3;
inline constexpr std::int32_t kSyntaxSourceExpanded = 6;
inline constexpr std::int32_t kSyntaxSourceCollecting = 9;
inline constexpr std::int32_t kSyntaxSourceFoundInData = 10;

// The longest command string (without its terminating zero).
inline constexpr std::uint32_t kQorCommandMaxLen = 2047;

// The seven fields a check may change, saved before it and put back when it
// fails.
struct QorCommandSnapshot {
    std::uint8_t QOR_SavePageMacro = 0;
    std::uint32_t QOR_EI_Number = 0;
    std::uint8_t QOR_ET_Mode = 0;
    std::int32_t QOR_FormNumber = 0;
    std::int32_t QOR_RepeatFullDataStream = 0;
    std::int32_t QOR_RepeatEachPage = 0;
    std::uint8_t QOR_Modus = 0;
};

// Checks the command string element by element: 1 when all of it is correct.
// verbose: refusals are also printed on the console (S and X switch it on for
// the rest of the string). saveAndRestore 1: a failed check puts the seven
// fields of QorCommandSnapshot back.
std::uint32_t CheckSyntax(std::int32_t source, std::int8_t verbose, std::uint32_t saveAndRestore);
// Checks one element without its ';' (at most 99 characters): noNumber 0 for
// a C element (C, its copy count and pages, page letters), 1 for a page-letter
// list alone (EA, EX, EI, EJ). Sets the bits of the page letters it accepts.
std::uint32_t TestQORCommand(const char* element, std::uint32_t noNumber, std::int8_t verbose);
// Puts the copy count n (> 0) into the configured command as its Q, R or K
// element and checks it.
void ChangeQORCopyFactor(std::int32_t n);
// Upper-cases the string in place and removes every element that begins with
// the letter; returns the letter.
char Erase_OneQOR_Command(char letter, char* string);
// The first occurrence of head that starts the string or follows a ';'.
const char* GetNextECommand(const char* string, const char* head);
// A snapshot of the seven fields (null when memory is short), and its
// restoring; the caller frees it with FreeQorSnapshot.
QorCommandSnapshot* SaveOldQORProc();
// The same into a record the caller keeps (no allocation).
void SaveQorFields(QorCommandSnapshot& snapshot);
void RestoreOldQORProc(const QorCommandSnapshot* snapshot);
void FreeQorSnapshot(QorCommandSnapshot* snapshot);

}  // namespace qor
