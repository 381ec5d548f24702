// Until the job front end holds jobs and runs the emulations, it reads the
// input block by block straight from the raw reader.
#include "triggers/job_front_end.h"

#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/input_reader.h"
#include "io/io_fields.h"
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
    IoParseFields& ps = IoParse();
    DataBuffer* head = ps.AnalyseChain;
    if (head == nullptr) return;
    // With the command language on, printing is decided when the front end
    // first hands out data (the held job's triggers are evaluated by then).
    if (TriggersCommands().QOR == 1 && IoCommands().NOPRINTING == 3) IoCommands().NOPRINTING = 0;
    std::uint32_t capacity = ps.MAX_READBUFFER > 0 ? ps.MAX_READBUFFER : 4096;
    if (Capacity(head) < capacity) {
        if (DataBuffer* larger = GetNewDataBuffer(capacity)) {
            larger->Next = head->Next;
            ps.AnalyseChain = larger;
            ts_free(head);
            head = larger;
        } else {
            capacity = Capacity(head);
        }
    }
    head->Data = reinterpret_cast<std::uint8_t*>(head + 1);
    head->HeapAktLen = 0;
    head->HeapLen = 0;
    // Room for a UEL that the language test may put in front of the first block.
    const std::uint32_t ask = ps.FirstBlockReadOfJob && capacity > 500 ? capacity - 10 : capacity;
    const std::int32_t n = GetNextDataFromInput(head->Data, ask);
    head->HeapLen = n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

}  // namespace qor
