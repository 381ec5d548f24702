// Handlers of the PRESCRIBE reader for the FRPO settings: the permanent
// printer parameters a job sets, kept in a file of the working directory and
// applied again at the start of every job and at every stream initialisation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "prescribe/kyo_internal.h"

namespace qor {

// The settings file: the working directory, "frpofile", with the printer's
// name when the file is dedicated to it, and ".var"; the name cleaned for a
// file name. Empty (logged) when it would be longer than 255 bytes.
std::string FrpoFileName();
// Applies one setting ("name=value"), reading the partners of its group from
// the file; with an empty setting, every parameter of the file in its order.
// Output is appended to the reader's output (none when null). (The form
// without a setting is declared with the start-up's operations.)
void ReadFRPOSettings(KyoCall* output, std::string_view setting);
// The command: sets one parameter for the job and applies it, or with INIT
// removes the file and the job's settings. The file takes them at the job's
// end (StoreFrpoSettings).
void KyoFrpo(KyoCall& call);
// The end of a job (the emulation's Exit): its settings go into the file as
// it now stands, under its lock, in one write; FRPO INIT removes it first.
// The next job reads the file afresh.
void StoreFrpoSettings();

}  // namespace qor
