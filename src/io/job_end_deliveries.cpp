// The job's search state at its end.
#include "io/job_end_deliveries.h"

#include "base/globals.h"
#include "base/log.h"
#include "config/config_state.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"

namespace qor {

void InsertStoredFiles(std::int32_t moment) {
    if (LogLevelActive(101)) LogF(101, "InsertStoredFile(%u)", static_cast<unsigned>(moment));
    if (Commands == nullptr) return;
    const char* name = moment == 0   ? "#INSERTFILESATFORMFEED#"
                       : moment == 1 ? "#INSERTFILESATJOBEND#"
                                     : "#INSERTFILESATJOBENDDONOTHING#";
    bool set = GetPtrToVariable(name, kKindVariable) != nullptr;
    if (moment == 2) {
        // Output written from here on is not searched.
        OutSearchList() = EraseCommandsStartSearchTrigger(OutSearchList());
    }
    // Only an existing one: deleting a missing variable logs an error.
    if (set && GetPtrToVariable("#INSERTFILESATJOBEND#", kKindVariable) != nullptr) {
        DeleteVariable("#INSERTFILESATJOBEND#");
    }
}

void DoWriteHPsFiles() {
    if (Commands == nullptr || IoCommands().PortList == nullptr) return;
    EraseTriggersSearches(0, -1, nullptr);
}

}  // namespace qor
