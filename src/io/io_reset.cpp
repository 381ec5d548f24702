/*
 * Returns the state of job input and output to its start values and empties the chains and port
 * list hung on it. The lists are unhooked from their shared heads before their elements are
 * released or written out. Resetting a head pointer frees nothing by itself, so a list has to be
 * emptied before its head is reset.
 */
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "io/port_records.h"
#include "io/search_stage_output.h"

namespace qor {

void DropPendingSearchOutput(SearchStageOutput& searchStage) {
    IoCommands().SearchHitBlock = nullptr;
    searchStage.DropQueued();
}

void CloseAllPorts() {
    while (PortStruct* p = IoCommands().PortList) {
        // Unlinked first, since p->Next can't be read once p is destroyed.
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

void OpenAnalyseChain() {
    DataBuffer*& chain = IoParse().AnalyseChain;
    // Overwrites the head without freeing it, so an earlier chain must be gone by now; a failed
    // allocation leaves it null.
    chain = GetNewDataBuffer(4096);
    if (chain != nullptr) chain->HeapLen = 0;
}

void WriteUnreadChains() {
    // The bytes fed back come first, as they would have been read first.
    for (DataBuffer** head : {&ReFeedChain(), &IoParse().AnalyseChain}) {
        DataBuffer* chain = *head;
        *head = nullptr;
        DumpFullDataToOutPut(chain, 0);
    }
}

void FreeHeldJobChunks() {
    DataBuffer*& head = IoParse().HeldJobChunks;
    while (DataBuffer* d = head) {
        head = d->Next;
        ts_free(d);
    }
}

// With 1 set, byte mode again checks whether the next input starts with "@PJL".
void EndIoConversion() { IoParse().FirstBlockReadOfJob = 1; }

void ResetIoConversionState() {
    using P = IoParseFields;
    // A PJL download raises MAX_READBUFFER to 16384; this brings back 4096.
    ResetToDefaults<&P::MAX_READBUFFER, &P::WriteBufferList, &P::WriteBufferAkt, &P::FreeEscapeChar,
                    &P::FirstBlockReadOfJob, &P::ArchiveActive, &P::PortActive>(IoParse());
    ResetToDefaults<&CodecParseFields::CompressionState>(CodecParse());
}

}  // namespace qor
