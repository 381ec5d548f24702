#include "base/tracked_memory.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/port_records.h"

namespace qor {

void DropPendingSearchOutput() {
    IoCommandsFields& c = IoCommands();
    c.SearchHitBlock = nullptr;
    c.Search_ReplaceStrgLen = 0;
    ts_free(c.Search_ReplaceRestBuffer);
    c.Search_ReplaceRestBuffer = nullptr;
    c.Search_ReplaceRestBufferLen = 0;
}

void CloseAllPorts() {
    while (PortStruct* p = IoCommands().PortList) {
        IoCommands().PortList = p->Next;
        CloseRenameArchiveFile(p);
        ts_destroy(p);
    }
}

void ResetIoRunSettings() {
    ResetToDefaults<&IoCommandsFields::PortList, &IoCommandsFields::HEXOUTPUT>(IoCommands());
}

void ResetIoSettings() {
    using C = IoCommandsFields;
    ResetToDefaults<&C::JobKillSettings, &C::NOPRINTING, &C::FREE_ESCAPE, &C::QOR_EXIT_PCL>(IoCommands());
}

void ResetIoConversionState() {
    using P = IoParseFields;
    ResetToDefaults<&P::MAX_READBUFFER, &P::WriteBufferList, &P::WriteBufferAkt, &P::FreeEscapeChar,
                    &P::FirstBlockReadOfJob, &P::ArchiveActive, &P::PortActive>(IoParse());
    ResetToDefaults<&CodecParseFields::CompressionState>(CodecParse());
}

}  // namespace qor
