#include "io/port_records.h"

#include "startup/state_records.h"
#include "startup/tracked_memory.h"

namespace qor {

// Archives and ports are opened once the port-record step is built; until
// then no record is made.
PortStruct* OpenArchiveFile(const char*, std::uint32_t, const char*) { return nullptr; }

void CloseRenameArchiveFile(PortStruct* port) {
    if (port != nullptr && port->File != nullptr) {
        std::fclose(port->File);
        port->File = nullptr;
    }
}

}  // namespace qor
