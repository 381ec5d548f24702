// PCL macros: macro files loaded into the job where it names their id, the
// state saved around a macro definition and re-established around a call, and
// the helpers other topics use to tell whether a macro is open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"

namespace qor {

// What a macro left in force at the end of its definition; one per macro id.
struct MacroFONT_ID_struct {
    FontSelection Fonts[2];          // secondary and primary selections
    std::int32_t FontId = 0;         // SelectedFontId at the end
    std::int32_t MacroId = 0;
    std::uint8_t RasterFlag = 0;     // the macro changed raster sizes
    std::uint8_t FromFile = 0;       // the macro was loaded from its file
    std::uint8_t Slot = 0;           // PrimaryFontActive at the end
    std::int32_t MacroMethod = -1;   // MacroTextParsingMethod at the end (-1: the macro set none)
    std::int32_t Method = 0;         // text parsing method in force at the end
    MacroFONT_ID_struct* Next = nullptr;
};

// Macro ids the program uses for its own page macros and temporary macros.
constexpr std::int32_t kPageMacroId = 28309;
constexpr std::int32_t kFormMacroId = 31745;
constexpr std::int32_t kSkipMacroId = 31746;

// 1 while a macro is being defined, or while the current macro id is one of
// the program's own (28309, 31745, 31746); else 0.
std::int32_t TestAreWeInAMacro();

// Wraps a PCL text for a macro call of the command language, in place within
// size bytes: flag 1 puts ESC &tP in front, flag 2 appends the current text
// parsing method and the current palette and foreground colour.
char* Add2ByteStuffAroundMacroCall(char* text, std::size_t size, std::uint32_t flags);

// Formats the clipping reset (cursor pushed, moved to the origin, raster
// source size of the page, cursor popped) into the buffer.
char* ResetPageClipping(char* text, std::size_t size);

// ESC & f # X: definition start and stop, execute, call.
EscEnd HandleMacroControl(std::uint8_t c);
// ESC & f # Y: the macro id, with its file loaded into the job.
EscEnd HandleMacroId(std::uint8_t c);

// The record of a macro id, or null.
MacroFONT_ID_struct* FindMacroRecord(std::int32_t id);
// Tear-down of a cycle: frees the macro records and the list of loaded ids.
void FreeMacroState();

}  // namespace qor
