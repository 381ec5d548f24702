#include "job/life_cycle.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "barcode/barcode_services.h"
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/refeed_state.h"
#include "base/tracked_memory.h"
#include "config/char_conversion_table.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "config/variables_file_reads.h"
#include "emulations/emulations.h"
#include "io/codec.h"
#include "io/held_spill.h"
#include "io/input_reader.h"
#include "io/input_road_stages.h"
#include "io/output_sink.h"
#include "io/output_sink_state.h"
#include "io/page_order.h"
#include "io/port_records.h"
#include "job/floor_hooks.h"
#include "job/state_records.h"
#include "pcl/barcode_requests.h"
#include "pcl/colour.h"
#include "pcl/escape_dispatch.h"
#include "pcl/font_rules_list.h"
#include "pcl/hpgl2.h"
#include "pcl/include_analysis.h"
#include "pcl/macros.h"
#include "pcl/page_format.h"
#include "pcl/preparse_chunks.h"
#include "pcl/preparse_fonts.h"
#include "pcl/raster.h"
#include "pcl/uel_rewrite_state.h"
#include "pcl/unicode_glyphs.h"
#include "pcl/variable_table.h"
#include "prescribe/frpo_overlay.h"
#include "road/input_road.h"
#include "triggers/command_language.h"
#include "triggers/held_scan_pairs.h"

namespace qor {

namespace {

// The state of one cycle that its records do not hold, as each subsystem
// declares it: it must outlive the records' tear-down (the verdict of a failed
// output, read after it), or it is no part of what the memory ceiling counts.
// Made with the records and kept until the next cycle's are made, so nothing
// of one cycle reaches the next.
struct CycleOwnersRec : JoinedRecord<ReFeedState, OutputSinkState, IncludeAnalysisState, UelRewriteState,
                                     HeldScanPairs, VariablesFileReads, FrpoOverlay> {};

// At a fixed place: what a job that ends the process in the middle leaves in
// it stays reachable, as the records' blocks are through their pointers.
CycleOwnersRec g_cycleOwners;

void MakeCycleOwners() {
    // Made again in place: what the last cycle left is freed, with no
    // temporary record built and moved over it.
    std::destroy_at(&g_cycleOwners);
    std::construct_at(&g_cycleOwners);
    g_cycleOwners.AttachSlices();
}

}  // namespace

void BeginJob() {
    StartEmulationsOfJob();
    ForgetConfigurationReports();
    ForgetLockWaits();
}

void LetGoOfJob() {
    MakeCycleOwners();
    BeginJob();
}

void InitGlobalProgrammeVariables() {
    InstallFloorHooks();
    TotalNeededHeap = 0;
    ResetPeakNeededHeap();
    ParseStruct = nullptr;
    Commands = nullptr;
    ParseStructRec::DetachSlices();
    CommandsRec::DetachSlices();
    InitWorkingDirectory.clear();
    WorkingDirectory.clear();
}

void ExitGlobalProgrammeVariables() { TotalNeededHeap = 0; }

std::uint64_t StateRecordsSize() {
    return ts_blocksize(ParseStruct) + RecordStageStatesSize() + ts_blocksize(Commands);
}

void InitMainAllStructs() {
    MakeCycleOwners();
    ParseStruct = ts_create<ParseStructRec>();
    // The input stages' state of the cycle comes with the parse record, as
    // it stood in it.
    if (ParseStruct == nullptr || !MakeRecordStageStates()) {
        ConsolePrint("PARSE_struct malloc error, can't start\n");
        ExitProcess(19);
    }
    // A new record holds the defaults of its groups.
    ParseStruct->AttachSlices();
    BeginJobInputRoad();  // a mapping and a read failure are of the input of their own cycle only
    InitSamevaluesInAllInits();
    InitBCPSI_Values();
    MakroDownloadActive = 1;
    MakroDisablePreventMacroRecursion = 0;

    Commands = ts_create<CommandsRec>();
    if (Commands == nullptr) {
        ts_destroy(ParseStruct);
        ParseStruct = nullptr;
        ParseStructRec::DetachSlices();
        FreeRecordStageStates();
        ConsolePrint("command malloc error\n");
        ExitProcess(20);
    }
    Commands->AttachSlices();
}

void ExitMainAllStructs() {
    // Files held from a read to a write back are free for other jobs again.
    ReleaseAllSharedFiles();
    ForgetVariablesFileReads();
    FinishJobLog();  // nothing is logged without the records
    ts_destroy(ParseStruct);
    ParseStruct = nullptr;
    ParseStructRec::DetachSlices();
    FreeRecordStageStates();
    ts_destroy(Commands);
    Commands = nullptr;
    CommandsRec::DetachSlices();
}

std::int32_t InitCommandValues(std::int32_t mode) {
    if (Commands == nullptr) return mode == -1 ? 0 : mode;
    if (mode == -1) ResetBaseLogSettings();
    if (!LogLineIdle(100, 0)) LogF(100, "InitCommandValues(%i)", mode);  // a short line: formatted only when logged

    DropPendingSearchOutput(JobInputRoad().search);

    if (mode == 1) {
        CloseAllPorts();
        EraseTriggersSearches(1, -1, nullptr);
    }
    if (mode == -1 || mode == 0) {
        // Mode -1 starts on a fresh record: nothing is open yet.
        if (mode == 0) {
            OutSearchList() = EraseCommandsStartSearchTrigger(OutSearchList());
            EraseTriggersSearches(1, -1, nullptr);
        }
        ResetIoRunSettings();
        ResetBaseRunSettings();
        ResetConfigLists();
    }

    // The owners, in the order of the table of subsystems.
    ResetBaseSettings();
    ResetConfigSettings();
    ResetIoSettings();
    ResetPclSettings();
    ResetTriggersSettings();

    if (mode == 1) {
        AddChangeIntVariable("#VAR_PAGESIZE#", -1);
        AddChangeIntVariable("#VAR_ORIENTATION#", -1);
        AddChangeIntVariable("#VAR_RESOLUTION#", -1);
        AddChangeIntVariable("#VAR_SIMPLEXDUPLEX#", -1);
        AddChangeVariable(0, "#PRINTERLANGUAGE#", "", kKindVariable, 0);
        AddChangeIntVariable("#ACCTOTALPAGES#", 0);
        AddChangeIntVariable("#ACCTOTALCOLOREDPAGES#", 0);
        AddChangeVariable(0, "#PRINTERNAME#", "", kKindVariable, 0);
        AddChangeVariable(0, "#PCNAME#", "", kKindVariable, 0);
        AddChangeVariable(0, "#USERNAME#", "", kKindVariable, 0);
        AddChangeVariable(0, "#PRINTDOCNAME#", "", kKindVariable, 0);
    }
    DebugInLogFile("End InitCommandValues()", 100);
    return mode == -1 ? 0 : mode;
}

void InitConverter(std::int32_t /*mode*/) {
    if (ParseStruct == nullptr) return;
    // The owners, in the order of the table of subsystems.
    ResetBaseConversionState();
    ResetIoConversionState();
    ResetPclConversionState();
    ResetTriggersConversionState();
    InitSamevaluesInAllInits();

    InitEncryptionVars(nullptr);
    DebugInLogFile("InitConverter()", 100);

    InitSAPUnicodeDownloadsStructs();
    InitOmrValues();

    OpenAnalyseChain();

    InitBCPSI_Values();
    AllocateBarcodeText();

    for (FontSelection& f : ParseStruct->Fonts) EraseFonts(&f);

    QOR_Init();

    MakroDownloadActive = 1;
    MakroDisablePreventMacroRecursion = 0;

    DebugInLogFile("End InitConverter", 100);
}

void ExitConverter(std::int32_t mode) {
    if (ParseStruct == nullptr) return;
    if (!LogLineIdle(100, 0)) LogF(100, "ExitConverter(%i)", mode);  // a short line: formatted only when logged

    ResetAllColorSetting(1);
    FreePageBreakList();

    ConvertPendingBarcodeText();

    FreeRasterWorkBlocks();
    Gl2WriteHeldBytes();

    WriteCollectedSequenceBytes();
    WriteUnreadChains();

    if (mode == 1) TotalEraseWriteBuffer();

    InitSAPUnicodeDownloadsStructs();

    InitBCPSI_Values();
    FreeBarcodeText();
    DeleteAllCollectedGlyphs(1);

    ExitCodecStreams(static_cast<std::uint8_t>(mode));

    FreeCommandInsertLists();
    FreeMacroState();
    FreeVariableTableCapture();

    RunSubsystemExits(ExitMoment::kBeforeCommandLanguage);
    QOR_Exit();

    WriteOmrCounterFile();

    InitOmrValues();
    EndIoConversion();
    InitEncryptionVars(nullptr);

    // Each Exit runs once: PRESCRIBE's ran ahead of the command language's
    // exit, before the Init chain that exit runs again reset its state.
    RunSubsystemExits(ExitMoment::kEndWhenSwitchedOn);
    RunSubsystemReleases();

    FreePreparseChunkList(ParseStruct->RestartRequested != 0);
    FreeHeldJobChunks();
    EndJobInputRoad();  // after the last view of it
    ReleaseHeldSpill();
    FreeBarcodeAnalyzeList();
    FreeCharConvertionTable();
    FreeFontSpecList();
    // A handler left running would hold its file past the memory balance.
    ExitIniHandler();
}

}  // namespace qor
