// Deliveries at the end of the job: stored files, e-mail, accounting.
#pragma once

#include <cstdint>

#include "io/accounting.h"
#include "io/email.h"

namespace qor {

// Reads the insert variable of the moment (0 at a form feed, 1 when the input
// is spent, 2 at the end of the job; at 2 the output searches end) and, when
// it is set, deletes #INSERTFILESATJOBEND#. No file is inserted.
void InsertStoredFiles(std::int32_t moment);
// Drops the job's trigger and search items, keeping the variables, when the
// port list holds any record, so that files read at the end of the job
// (readback files, the mail body) are not searched.
void DoWriteHPsFiles();

}  // namespace qor
