// Creation, preparation, tear-down and release of the two state records.
#pragma once

#include <cstdint>

namespace qor {

// The start of a job (a call of the entry point, before the first cycle of
// its restart loop): what the process keeps from one cycle to the next
// belongs to the job, and starts as in a new process.
void BeginJob();
// For a process that runs job after job (the fuzz targets): what the job's
// last cycle kept for a next cycle and what the process noted for the job
// are let go at its end, as the next job's start would let them go; the next
// job starts the same either way. A job's memory is then given back by the
// job itself.
void LetGoOfJob();

void InitGlobalProgrammeVariables();
void ExitGlobalProgrammeVariables();
void InitMainAllStructs();
void ExitMainAllStructs();
std::int32_t InitCommandValues(std::int32_t mode);
void InitConverter(std::int32_t mode);
void ExitConverter(std::int32_t mode);

// Tracked sizes of the two records and the input stages' state made with
// them: all a cycle should still hold at its end.
std::uint64_t StateRecordsSize();

}  // namespace qor
