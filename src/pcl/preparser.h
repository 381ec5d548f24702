// The pre-parsing pass: an optional first pass over a PCL 5 or PCL3GUI job.
// It holds the input file in memory (PreparseChunkList, from which the raw
// reader then serves the job), counts the pages, follows TrueType soft-font
// downloads (PreparseFontList) and, when the configuration inserts text on
// given pages, writes page-break markers into the held data.
#pragma once

#include <cstdint>

namespace qor {

// One downloaded TrueType soft font seen by the pass.
struct PreparseFontRecord {
    std::int32_t FontId = 0;            // the id the pass uses (a redefined id is renumbered)
    std::uint8_t Permanent = 0;         // ESC * c 5 F: 1, ESC * c 4 F: 0
    std::uint32_t CharacterMap[256] = {};  // character code -> the character it draws (0: unknown)
    std::uint32_t Purge = 0;            // set by the purge: the map is empty or the identity
    std::uint32_t CouldNotMap = 0;      // a glyph index was outside the table
    char Name[17] = {};                 // font name of the header
    std::uint8_t FontType = 0;
    std::int8_t WidthType = 0;
    std::int8_t StrokeWeight = 0;
    std::uint32_t Style = 0;            // header byte 4 x 256 + byte 23
    std::uint32_t Typeface = 0;         // header byte 26 x 256 + byte 25
    std::uint8_t Spacing = 0;           // 0 fixed, 1 proportional
    std::uint32_t FirstCode = 0;
    std::uint32_t LastCode = 0;
    std::uint32_t Removed = 0;          // a REMOVEDOWNLOADFONT entry applies to the font
    std::uint32_t SymbolSet = 0;        // value x 32 + letter - 64
    PreparseFontRecord* Next = nullptr;
};

// What the command language's scan of the held job reads of the pass: whether
// the pass does not apply to the job (its font ids then mean nothing), and the
// newest font record of an id (null when there is none).
bool PreparseNotApplicable();
const PreparseFontRecord* FindPreparseFontRecord(std::int32_t id);
// Whether the pass recorded any downloaded font.
bool PreparseFontsKnown();

// The pass; PREPARSING 1 runs it (it becomes 5), any other state becomes 6.
void PreParsing();
// Around a configuration block at the start of the job: before it, returns the
// pre-parse state and forgets a pass that did not apply (6 becomes 0), so that
// the block may ask for one; after it, with that state, runs the pass when the
// state was 6 and the block switched PREPARSING on.
std::uint8_t PreparseBeforeJobBlock();
void PreparseAfterJobBlock(std::uint8_t before);

// Loads the input into PreparseChunkList and adds the bytes read from the file
// to *bytesRead. 1 all held, 2 the first part held (the file is larger than
// QOR_MAX_HEAP), -1 compressed, -2 enciphered, -4 no memory, -5 a short read,
// -6 not PCL 5 or PCL3GUI.
std::int32_t loadStreamIntoMemory(std::int32_t fd, std::uint64_t* bytesRead);

// Puts ESC ) s -1986 Z (the texts waiting for the top of the first page) into
// the first held chunk behind its set-up head, which ends before position at
// (0: none). A head that ends on the lower-case letter of a combined ESC & l
// sequence ends the sequence there; its other parameters follow as ESC & l.
void PlaceTopOfFirstPageMarker(std::uint32_t at);

// Logs the font list (level 101).
void dump_preparse_font_list();
// Removes the records whose map holds nothing but 0 and identities.
void purge_preparse_font_list();

}  // namespace qor
