#include "job/floor_hooks.h"

#include "base/log.h"
#include "config/config_hooks.h"
#include "config/log_mode.h"
#include "config/subsystem_table.h"
#include "io/codec.h"
#include "io/input_reader.h"
#include "io/language_detection.h"
#include "job/subsystem_table.h"
#include "pcl/preparser.h"
#include "triggers/trigger_engine.h"

namespace qor {

void InstallFloorHooks() {
    LogHooks log;
    log.errorLogPath = &ErrorLogPathFromVariables;
    log.printerName = &PrinterNameFromVariables;
    SetLogHooks(log);

    ConfigHooks config;
    config.readInput = &GetNextDataFromInput;
    config.postScriptJob = &JobIsPostScript;
    config.decipherFile = &DecryptCompleteArray;
    config.encipherFile = &EncryptCompleteArray;
    config.configurationFileKey = &ConfigurationFileKey;
    config.preparseBeforeJobBlock = &PreparseBeforeJobBlock;
    config.preparseAfterJobBlock = &PreparseAfterJobBlock;
    config.analyseTrigger = &AnalyseTrigger;
    config.getSearchEntities = &GetSearchEntities;
    SetConfigHooks(config);

    RegisterSubsystemTable(Subsystems());
}

}  // namespace qor
