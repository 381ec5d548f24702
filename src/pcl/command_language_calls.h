// What the filter calls of the command language: its page commands, the
// stapling line, the font state of a text, and the values of the command
// state the filter reads and sets. Declared here, on the filter's side, so
// that the filter includes nothing of the command language; the command
// language defines them (triggers/).
#pragma once

#include <cstdint>
#include <string_view>

namespace qor {

// Page commands of the command language. Each puts the PCL of the elements
// that apply on the refeed chain (or writes it); non-zero when it added
// anything. Mode 1 at the form feed that ends a page, 2 the first page, 3 a
// later page begins, 0 at job end and 4 at a job part's end while each page
// is repeated (R), 16 the job ends after the added pages began. internal 1
// for its own calls and the page start after a new output file; repeatCheck 1
// skips a text equal to the last one sent; textMethod not 0 forces the text
// parsing method at a page start (what the output split returned).
std::int32_t QOR_AddPrintCommands(std::int32_t mode, std::int32_t internal, std::int32_t repeatCheck,
                                  std::uint8_t textMethod);
// First-page commands at the place code (1 after ESC E, 2 at the PJL header, 4
// after the page set-up, 8 at the start); 1 when it added anything.
std::int32_t QOR_PrintCommandsFirstPage(std::int32_t place);
// The PJL stapling line for the staple code (empty for code 0 or when
// nothing applies), with its line end; returns the buffer.
char* GetStaplePJLCommand(char* buffer, std::uint32_t size, std::int32_t stapleCode);
// Follows the font selections of a text in the filter's font state.
void ReadFontSeqOutOfString(const char* text);

// The page values the command language's commands set (bits), whether the
// configured command is performed, the job's set-up head it keeps,
// QOR_INIT_PCL, and whether the job's quantity becomes its copy count.
std::uint32_t QorPageCommandMask();
bool QorCommandPerformed();
void SetQorCommandPerformed(bool on);
std::string_view JobInitSequences();
std::string_view QorInitPcl();
bool UseQtyFactor();

}  // namespace qor
