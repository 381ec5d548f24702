// Small operations on escape sequences shared by the interpreter: reading one
// parameter value out of a sequence, rewriting or removing the last parameter
// of the sequence being collected, writing out an interrupted sequence,
// reporting a sequence nobody handles, and a few font-id and first-page helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

struct DataBuffer;
struct ParseStructRec;

// Value readers of a collected sequence text. The letter is given in lower
// case; -9999 (or -9999.0, or an empty text) when it does not occur.
// The integer reader takes the later of the last lower- and upper-case
// occurrence; the float and text readers prefer the last lower-case one.
std::int32_t GetEscLongValueOutOfString(const char* text, char letter);
float GetEscFloatValueOutOfString(const char* text, char letter);
// At most 255 bytes.
std::string GetEscStrvalueOutOfString(const char* text, char letter);

// Removes the last parameter of the sequence being collected. With refeed 1
// and a complete sequence, the parameters before it are put back on the refeed
// chain as a sequence of their own (result 1). Otherwise the result is the new
// final letter, or 0.
std::uint8_t EraseLastSequence(std::uint8_t refeed);
// Replaces the value of the last parameter of the sequence being collected.
std::int32_t ChangeIntLastESCValue(std::int32_t value);
// Appends bytes to the sequence being collected (the way for handlers to
// lengthen it). When they do not fit in the 255 bytes a sequence may hold, the
// sequence is written as it stands and the bytes take its place (bytes longer
// than a whole sequence are written behind it at once), so nothing is lost
// and the order stays. Returns true when the bytes were appended in place.
bool AppendToSequence(std::string_view bytes);
// Writes a sequence that an ESC, a form feed or a shift byte interrupts.
void TestWrongEsc();
// Logs a sequence the dispatch does not handle (level 10).
void UnknownSequence(ParseStructRec* state, std::int32_t place, std::uint32_t finalPart);

// The PCL number of the active font selection's symbol set (8U gives 277); -1
// when it has none that can be numbered, -2 when the selection is empty.
std::int32_t GetFontSymboSetNumber();
// Moves the font or macro id just before the final letter of the sequence out
// of the job's range (id + 4000, or id - 4000 above 20000). text is a buffer
// of capacity bytes; the caller sets the sequence length from the new text.
void TestFontIdForMacroWriting(char* text, std::size_t capacity, char letter);
// Where the command language's first-page commands go in a job's first
// buffer: 1 after ESC E, 2 at the PJL header, 4 after the page set-up, 8 at
// the start.
std::int32_t FindInsertionPosOnFirstPage(const DataBuffer* buffer);

// The page state that a printer reset (ESC E) and a new job (UEL) both start
// afresh: barcode values, colours and patterns, macro depth, held raster
// sizes, the first-page insert state, the copy count and the HP-GL/2 label
// terminator.
void ResetPageStateForNewJob();

}  // namespace qor
