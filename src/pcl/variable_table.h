// The variable table page: ESC ) s -554 Z opens the definition of a table
// whose cells are variables; the bytes up to the next SI are the definition,
// taken out of the stream, and at the SI the table is put on the refeed chain
// as PCL text.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor {

// Opens a definition: the capture buffer is made and DataByteCount set so
// that the following bytes come to the capture.
void VariableTableOpen();
// True while a definition is being captured: every byte the dispatch would
// pass as data goes to CollectVariableTableByte instead.
bool VariableTableCaptureOpen();
// Takes one byte of the definition; at SI (or a full buffer) the table is
// generated and the capture closed. The byte is never written.
void CollectVariableTableByte(std::uint8_t c);
// Tear-down: frees a definition still open, without printing it.
void FreeVariableTableCapture();

// Generates the table of a definition onto the refeed chain.
void doPrintVariableTable(std::string_view definition);

// Appends the configuration file in use, behind a PCL head that prints it as
// plain text, to the refeed chain; returns its argument.
std::int32_t add_inifile_contents_to_refeed(std::int32_t value);

}  // namespace qor
