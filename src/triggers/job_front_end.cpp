// Until the job front end holds jobs, it reads the input block by block:
// through the data readers of the emulations that are switched on (the table
// of subsystems gives their chain), or straight from the raw reader when none
// is.
#include "triggers/job_front_end.h"

#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/subsystem_table.h"
#include "io/input_reader.h"
#include "io/io_state.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

std::uint32_t Capacity(const DataBuffer* d) {
    const std::uint64_t block = ts_blocksize(d);
    const std::uint64_t overhead = sizeof(DataBuffer) + 4;
    return block > overhead ? static_cast<std::uint32_t>(block - overhead) : 0;
}

}  // namespace

void GetQOR_data(std::uint8_t /*flag*/) {
    DebugInLogFile("GetQOR_data()", 100);
    DataBuffer* head = AnalyseChain();
    if (head == nullptr) return;
    // With the command language on, printing is decided when the front end
    // first hands out data (the held job's triggers are evaluated by then).
    if (TriggersCommands().QOR == 1 && NoPrinting() == 3) NoPrinting() = 0;
    std::uint32_t capacity = MaxReadBuffer() > 0 ? MaxReadBuffer() : 4096;
    if (Capacity(head) < capacity) {
        if (DataBuffer* larger = GetNewDataBuffer(capacity)) {
            larger->Next = head->Next;
            AnalyseChain() = larger;
            ts_free(head);
            head = larger;
        } else {
            capacity = Capacity(head);
        }
    }
    head->Data = reinterpret_cast<std::uint8_t*>(head + 1);
    head->HeapAktLen = 0;
    head->HeapLen = 0;
    std::uint32_t length = 0;
    if (!RunEmulationReaders(head->Data, capacity, length)) length = ReadInputBlock(head->Data, capacity);
    head->HeapLen = length;
}

}  // namespace qor
