// Splitting the output into several files.
//
// At each cut the part is closed with the command language's end pages, the
// file is created again under the same path (an archive first gets its final
// name), and the new part starts with the begin pages and, unless switched
// off, the job's set-up and the current page and font state, so that it
// prints like the old part would have. That set-up is written into the new
// part only: the main output and the other destinations never see it.
#include "io/output_split.h"

#include <cstdio>
#include <cstring>

#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"
#include "io/output_sink.h"
#include "io/port_records.h"

namespace qor {

namespace {

std::string NewPartInit(const PortStruct* port) {
    std::string out;
    const bool ownHead = port->Type == OUTPORT && !port->OutFileName.empty();
    if (ownHead) {
        DebugInLogFile("  Add JOB Init from NextPortSegment->OutFileName", 50);
        char text[255];
        std::snprintf(text, sizeof text, "%s", port->OutFileName.c_str());
        ReplaceVariablesInString(text, 0, sizeof text);
        out += text;
    }
    NewPartSetup(out, !ownHead);
    return out;
}

}  // namespace

std::int32_t SplitRoutine(std::uint8_t mode) {
    if (ParseStruct == nullptr || Commands == nullptr) return 0;
    DebugInLogFile("SplitJob performed", 50);
    IoParse().SplitRequest = 0;
    if (IoCommands().PortList == nullptr) return 0;
    std::int32_t result = 0;
    for (PortStruct* port = IoCommands().PortList; port != nullptr; port = port->Next) {
        const bool outPort = port->Type == OUTPORT;
        const bool splitArchive = port->Type == OUTARCHIVE && port->Split != 0;
        if (!outPort && !splitArchive) continue;
        BeginEndAddedPages("EE");
        OutputWriteBufferToFile();
        if (outPort) {
            RecreatePortFile(port);
        } else {
            if (port->OutFileName.empty()) port->OutFileName = GetFileNameOutOfFullPath(port->Path.c_str());
            CloseRenameArchiveFile(port);
            RecreatePortFile(port);
        }
        BeginEndAddedPages("EB");
        if (IoParse().DONOTINITIALIZENEWSPLITSTREAM != 0 || mode == 1) {
            result = 1;
            continue;
        }
        // The begin pages first, then the set-up, into this part alone.
        OutputWriteBufferToFile();
        std::string init = NewPartInit(port);
        if (port->File != nullptr && !init.empty() && WritePortFile(port, init.data(), init.size()) &&
            std::fflush(port->File) != 0)
            port->WriteFailed = 1;
    }
    return result;
}

}  // namespace qor
