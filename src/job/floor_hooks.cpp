#include "job/floor_hooks.h"

#include "base/log.h"
#include "config/log_mode.h"

namespace qor {

void InstallFloorHooks() {
    LogHooks log;
    log.errorLogPath = &ErrorLogPathFromVariables;
    log.printerName = &PrinterNameFromVariables;
    SetLogHooks(log);
}

}  // namespace qor
