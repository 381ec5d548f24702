// Handlers of the PRESCRIBE reader for macros (MCRO/ENDM, CALL, DELM, DAM, AMCR, CMNT, TOVARIN) and resource downloads (RWER).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "prescribe/kyo_internal.h"

namespace qor {

// Macro calls nest at most this deep; a deeper call is dropped (logged).
constexpr std::int32_t kKyoMaxCallNesting = 32;

// Commands.
void KyoMcro(KyoCall& call);
void KyoCallMacro(KyoCall& call);
void KyoDelm(KyoCall& call);
void KyoDam(KyoCall& call);
void KyoAmcr(KyoCall& call);
void KyoCmnt(KyoCall& call);
void KyoTovarin(KyoCall& call);
void KyoRwer(KyoCall& call);

// One step of block mode while a macro is recorded (sub-state 1) and while
// RWER writes its file (sub-state 20).
void KyoRecordMacroStep(KyoCall& call);
void KyoRwerWriteStep(KyoCall& call);

// Unlinks and frees the first macro of the name (case ignored); an empty
// name does nothing. The macro file stays.
void DeleteOneMacro(std::string_view name);
// The auto-macro value file of the printer.
char* GetAMCR_FileName(char* buffer, std::size_t size);

// Macro files: "Prescribe_macro_" with the printer's name and the macro's
// (withPrinter false: no printer name), in the start-up directory; the part
// behind the directory holds no character a file name may not hold.
std::string KyoMacroFilePath(std::string_view name, bool withPrinter);
// What the two paths of a macro's files are made of (the replacement
// character, the name, the printer's name and the directory): equal texts
// give equal paths.
std::string KyoMacroFileKey(std::string_view name);
// Opens a macro file for writing: the bytes go to a temporary file beside
// it (mode 0600), which CloseKyoMacroFile renames over the file. Null when
// it cannot be created.
std::FILE* OpenKyoMacroFile(const std::string& path);
// Closes a file of OpenKyoMacroFile and sets the handle to null; a file whose
// writing failed is removed and the old one kept (logged at level 10).
void CloseKyoMacroFile(std::FILE*& file);

}  // namespace qor
