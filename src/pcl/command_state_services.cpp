#include "pcl/command_state_services.h"

#include "base/globals.h"
#include "io/io_state.h"
#include "pcl/pcl_fields.h"

namespace qor {

void ResetFilterCommandState() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    ps.QOR_SuppressPage = 0;
    ps.QOR_FormNumber = 0;
    ps.QOR_SkipPageCounter = 0;
    ps.QOR_StapleCode = 0;
    ps.QOR_FirstPageInsertPos = 0;
    ps.QOR_FirstPageDone = 0;
    ps.QOR_PendingPageRepeats = 0;
}

void StartFilterCopy() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    if (ps.SkipUntilEndByJob != 0) {
        SkipUntilEnd() = 0;
        ps.QOR_SkipPageCounter = 0;
        ps.SkipUntilEndByJob = 0;
    }
    ps.FirstPageInsertState = 0;
    ps.QOR_FirstPageDone = 0;
}

std::int32_t FilterFormNumber() { return ParseStruct != nullptr ? PclParse().QOR_FormNumber : 0; }

void SetFilterFormNumber(std::int32_t number) {
    if (ParseStruct != nullptr) PclParse().QOR_FormNumber = number;
}

void ForgetMacrosSentInOutput() {
    if (ParseStruct != nullptr) PclParse().LoadedMacroIds.Clear();
}

void SetFirstPageInsertPos(std::int32_t position) {
    if (ParseStruct != nullptr) PclParse().QOR_FirstPageInsertPos = position;
}

bool JobConfigurationOpen() { return ParseStruct != nullptr && PclParse().IniHandlerStarted == 1; }

void SetTwoOfFiveAutoLengthAdjustment() {
    if (Commands != nullptr) PclCommands().AUTOLENAJUSTMENT_2OF5 = 1;
}
std::int32_t FirstPageInsertPos() { return ParseStruct != nullptr ? PclParse().QOR_FirstPageInsertPos : 0; }

}  // namespace qor
