/*
 * Fills three tables of function pointers, for logging, configuration and io, and hands each to
 * its setter, then registers the marker expander and the subsystem table. The functions stored
 * here do their work later, when they are called through their hooks.
 */
#include "job/floor_hooks.h"

#include "base/data_buffer.h"
#include "base/log.h"
#include "config/config_hooks.h"
#include "config/log_mode.h"
#include "config/subsystem_table.h"
#include "io/codec.h"
#include "io/input_reader.h"
#include "io/io_hooks.h"
#include "io/language_detection.h"
#include "job/subsystem_table.h"
#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparser.h"
#include "pcl/split_part_setup.h"
#include "triggers/command_language.h"
#include "triggers/command_syntax.h"
#include "triggers/input_search_stage.h"
#include "triggers/output_search.h"
#include "triggers/trigger_engine.h"

namespace qor {

void InstallFloorHooks() {
    LogHooks log;
    log.errorLogPath = &ErrorLogPathFromVariables;
    log.printerName = &PrinterNameFromVariables;
    SetLogHooks(log);

    ConfigHooks config;
    config.postScriptJob = &JobIsPostScript;
    config.decipherFile = &DecryptCompleteArray;
    config.encipherFile = &EncryptCompleteArray;
    config.configurationFileKey = &ConfigurationFileKey;
    config.preparseBeforeJobBlock = &PreparseBeforeJobBlock;
    config.preparseAfterJobBlock = &PreparseAfterJobBlock;
    config.analyseTrigger = &AnalyseTrigger;
    config.getSearchEntities = &GetSearchEntities;
    SetConfigHooks(config);

    IoHooks io;
    io.outputSearch = &SearchDuringOutAddValues;
    io.changeCopyFactor = &ChangeQORCopyFactor;
    // EndJob calls this function and the next one directly as well, so a change to either must
    // suit both the hook and the end of the job.
    io.addPrintCommands = &QOR_AddPrintCommands;
    io.beginEndAddedPages = &QOR_TestBeginEndAddedPages;
    io.appendNewPartSetup = &AppendNewPartSetup;
    io.pageStateAtJobFrame = &NewJobOutputState;
    // PclParse() is evaluated when the hook runs, not at registration, so the flag is cleared in
    // the parse state current at that moment.
    io.pageEmptied = [] { PclParse().PageHasContent = 0; };
    io.searchFileChain = &SearchChainOfFile;
    io.searchStageInFront = &SearchStageBytesInFront;
    SetIoHooks(io);

    SetMarkerExpander(&MakeNextPageReplay);

    RegisterSubsystemTable(Subsystems());
}

}  // namespace qor
