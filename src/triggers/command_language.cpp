/*
 * Brings the command language's job state to its start values when a conversion begins and ends,
 * and gives other code small accessors to that state. QOR_Init and QOR_Exit both lead into
 * QOR_InitDruckVars, which resets the fields and, when asked, runs the subsystem inits. These
 * three and JobCommandSource test ParseStruct first; the accessors at the end do not, so they need
 * the state to exist.
 */
#include "triggers/command_language.h"

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/subsystem_table.h"
#include "io/io_state.h"
#include "pcl/command_state_services.h"
#include "pcl/positioned_text_services.h"
#include "triggers/job_front_end.h"
#include "triggers/triggers_fields.h"

namespace qor {

void QOR_Init() {
    DebugInLogFile("QOR_Init()", 100);
    if (ParseStruct == nullptr) return;
    FreeHeldJob();
    SetSplitRequest(0);
    // Only the length goes to zero here; the buffer pointer stays, and JobInitSequences() then
    // gives an empty view.
    TriggersParse().QOR_JobInitSequencesLength = 0;
    TriggersParse().QOR_FirstCallPending = 1;
    TriggersParse().QOR_JobKilled = 0;
    QOR_InitDruckVars(1);
}

void QOR_Exit() {
    DebugInLogFile("QOR_Exit()", 100);
    if (ParseStruct == nullptr) return;
    FreeHeldJob();
    TriggersParse().QOR_FirstCallPending = 0;
    RunSubsystemExits(ExitMoment::kWithCommandLanguage);
    // Comes after the subsystem exits, because the argument 1 runs the subsystem inits once more.
    QOR_InitDruckVars(1);
    if (TriggersParse().QOR_JobInitSequences != nullptr) ts_free(TriggersParse().QOR_JobInitSequences);
    // Cleared so that a second QOR_Exit does not free the buffer again.
    TriggersParse().QOR_JobInitSequences = nullptr;
    TriggersParse().QOR_JobInitSequencesLength = 0;
    // The texts still queued for form feeds and pages that did not come.
    FreeCommandInsertLists();
}

std::int32_t QOR_InitDruckVars(std::int32_t all) {
    DebugInLogFile("QOR_InitDruckVars()", 100);
    if (ParseStruct != nullptr) {
        TriggersParseFields& t = TriggersParse();
        t.QOR_PageMacroOpen = 0;
        t.QOR_ForceFirstPageCommands = 0;
        t.QOR_PerFormQOR_Command = 1;
        SetCommandMode(0);
        t.QOR_Verbose = 0;
        ClearJobCommand();
        SetRepeatFullDataStream(0);
        SetRepeatEachPage(0);
        SetEtMode(0);
        SetQtyFactor(0);
        t.QOR_LastPageCommands.clear();
        t.QOR_REPLACE_VARIABLES = 0;
        SetActualPrintPageNumber(1);
        SetActualCopyNumber(1);
        t.QOR_EI_Number = 0;
        t.PageCommandMask = 0;
        t.QOR_EX_Active = 0;
        t.QOR_CommandSource = kCommandFromNowhere;
        t.QOR_AddedFormFeeds = 0;
        ResetFilterCommandState();
    }
    // Stands outside the ParseStruct test, so a direct call with 1 runs the inits even without
    // parse state.
    if (all == 1) RunSubsystemInits();
    return all;
}

CommandSource JobCommandSource() {
    return ParseStruct != nullptr ? static_cast<CommandSource>(TriggersParse().QOR_CommandSource) : kCommandFromNowhere;
}

std::uint32_t QorPageCommandMask() { return TriggersSharedParse().PageCommandMask; }
bool QorCommandPerformed() { return TriggersSharedParse().QOR_PerFormQOR_Command == 1; }
void SetQorCommandPerformed(bool on) { TriggersSharedParse().QOR_PerFormQOR_Command = on ? 1 : 0; }
std::string_view JobInitSequences() {
    const TriggersParseShared& ps = TriggersSharedParse();
    if (ps.QOR_JobInitSequences == nullptr) return {};
    // The view points into the buffer that QOR_Exit frees, so it must not be kept beyond that.
    return {ps.QOR_JobInitSequences, ps.QOR_JobInitSequencesLength};
}
std::string_view QorInitPcl() { return TriggersSharedCommands().QOR_INIT_PCL; }
bool UseQtyFactor() { return TriggersSharedCommands().QOR_USE_QTY_FACTOR == 1; }

}  // namespace qor
