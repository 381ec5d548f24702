// The job's search state at its end.
#include "io/job_end_deliveries.h"

#include "startup/log.h"
#include "startup/search_entity.h"
#include "startup/state_records.h"
#include "startup/variables.h"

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
        Commands->OutSearchList = EraseCommandsStartSearchTrigger(Commands->OutSearchList);
    }
    // Only an existing one: deleting a missing variable logs an error.
    if (set && GetPtrToVariable("#INSERTFILESATJOBEND#", kKindVariable) != nullptr) {
        DeleteVariable("#INSERTFILESATJOBEND#");
    }
}

void DoWriteHPsFiles() {
    if (Commands == nullptr || Commands->PortList == nullptr) return;
    EraseTriggersSearches(0, -1, nullptr);
}

}  // namespace qor
