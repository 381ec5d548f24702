#include "job/life_cycle.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "barcode/barcode_services.h"
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/char_conversion_table.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/held_spill.h"
#include "io/input_reader.h"
#include "io/output_sink.h"
#include "io/page_order.h"
#include "io/port_records.h"
#include "job/floor_hooks.h"
#include "job/state_records.h"
#include "pcl/barcode_requests.h"
#include "pcl/colour.h"
#include "pcl/font_rules_list.h"
#include "pcl/hpgl2.h"
#include "pcl/macros.h"
#include "pcl/page_format.h"
#include "pcl/preparse_chunks.h"
#include "pcl/preparse_fonts.h"
#include "pcl/raster.h"
#include "pcl/unicode_glyphs.h"
#include "pcl/variable_table.h"
#include "prescribe/kyo.h"
#include "triggers/command_language.h"

namespace qor {

namespace {

void FreeChain(DataBuffer*& head) {
    while (DataBuffer* d = head) {
        head = d->Next;
        ts_free(d);
    }
}

// Writes the unread bytes of a chain as job output and frees it.
void DumpChain(DataBuffer*& head) {
    DataBuffer* chain = head;
    head = nullptr;
    DumpFullDataToOutPut(chain, 0);
}

}  // namespace

void InitGlobalProgrammeVariables() {
    InstallFloorHooks();
    TotalNeededHeap = 0;
    ParseStruct = nullptr;
    Commands = nullptr;
    ParseStructRec::DetachSlices();
    CommandsRec::DetachSlices();
    InitWorkingDirectory.clear();
    WorkingDirectory.clear();
}

void ExitGlobalProgrammeVariables() { TotalNeededHeap = 0; }

std::uint64_t StateRecordsSize() { return ts_blocksize(ParseStruct) + ts_blocksize(Commands); }

void InitMainAllStructs() {
    ParseStruct = ts_create<ParseStructRec>();
    if (ParseStruct == nullptr) {
        ConsolePrint("PARSE_struct malloc error, can't start\n");
        ExitProcess(19);
    }
    ParseStruct->AttachSlices();
    ParseStruct->QOR_MAX_HEAP = 1000000000u;
    ParseStruct->MAX_READBUFFER = 4096;
    ParseStruct->OutputHandle = kNoHandle;
    ParseStruct->InputHandle = kNoHandle;
    ReleaseInputMapping();  // a mapping is of the input of its own cycle only
    ParseStruct->FirstBlockReadOfJob = 1;
    ParseStruct->FreeEscapeChar = '~';
    ParseStruct->QorStartChar = '<';
    ParseStruct->QorStopChar = '>';
    ParseStruct->UNICODEERRORCHAR = '$';
    ParseStruct->UnicodeMissingDB = ";";
    ParseStruct->UnicodeFontIDCounter = 6666;
    InitSamevaluesInAllInits();
    InitBCPSI_Values();
    MakroDownloadActive = 1;
    MakroDisablePreventMacroRecursion = 0;

    Commands = ts_create<CommandsRec>();
    if (Commands == nullptr) {
        ts_destroy(ParseStruct);
        ParseStruct = nullptr;
        ParseStructRec::DetachSlices();
        ConsolePrint("command malloc error\n");
        ExitProcess(20);
    }
    Commands->AttachSlices();
}

void ExitMainAllStructs() {
    // Files held from a read to a write back are free for other jobs again.
    ReleaseAllSharedFiles();
    CloseLogFile();  // nothing is logged without the records
    ts_destroy(ParseStruct);
    ParseStruct = nullptr;
    ParseStructRec::DetachSlices();
    ts_destroy(Commands);
    Commands = nullptr;
    CommandsRec::DetachSlices();
}

std::int32_t InitCommandValues(std::int32_t mode) {
    if (Commands == nullptr) return mode == -1 ? 0 : mode;
    if (mode == -1) {
        Commands->LogMode = -1;
        Commands->LogFileName = "log_file.txt";
    }
    LogF(100, "InitCommandValues(%i)", mode);

    Commands->PRINTONLYASCII = 0;
    Commands->PRINTQUALITY = 0;
    Commands->RENDERMODE = 0;
    Commands->ECONOMODE = 0;
    Commands->PLANESINUSE = 0;
    Commands->ERASEMACROS = 0;
    Commands->TRAYMAP.clear();
    Commands->OUTTRAYMAP.clear();
    Commands->InputFileName.clear();
    Commands->OutputFileName.clear();
    Commands->JobKillSettings = 0;
    Commands->SearchHitBlock = 0;
    Commands->Search_ReplaceStrgLen = 0;
    ts_free(Commands->Search_ReplaceRestBuffer);
    Commands->Search_ReplaceRestBuffer = nullptr;
    Commands->Search_ReplaceRestBufferLen = 0;
    Commands->DataMode = kDataModeNormal;
    Commands->CommandLineArguments.clear();
    Commands->NOPRINTING = 3;

    if (mode == 1) {
        while (PortStruct* p = Commands->PortList) {
            Commands->PortList = p->Next;
            CloseRenameArchiveFile(p);
            ts_destroy(p);
        }
        EraseTriggersSearches(1, -1, nullptr);
    }
    if (mode == -1 || mode == 0) {
        // Mode -1 starts on a fresh record: nothing is open yet.
        Commands->PortList = nullptr;
        Commands->HEXOUTPUT = 0;
        if (mode == 0) {
            Commands->OutSearchList = EraseCommandsStartSearchTrigger(Commands->OutSearchList);
            EraseTriggersSearches(1, -1, nullptr);
        }
        Commands->LogMode = -1;
        Commands->TriggerList = nullptr;
        Commands->OutSearchList = nullptr;
        Commands->SearchList = nullptr;
        Commands->STOPPRGEND = 0;
    }

    Commands->ILLEGALCHARINFILENAME = '_';
    Commands->UNIQUEFILENAMECHAR = '_';
    Commands->FREE_ESCAPE = 0;
    Commands->BARCODES = 1;
    Commands->WUK_BARCODES = 1;
    Commands->HPUS_BARCODES = 1;
    Commands->CANON_BARCODES = 1;
    Commands->BarcodeSwitchAfterFamilies = 1;
    Commands->AUTOLENAJUSTMENT_2OF5 = 0;
    Commands->QOR = 1;
    Commands->Qor_Command.clear();
    Commands->QOR_INIT_JOB.clear();
    Commands->QOR_EXIT_JOB.clear();
    Commands->QOR_INIT_PCL.clear();
    Commands->QOR_EXIT_PCL.clear();
    Commands->QOR_PAGEINIT_PCL.clear();
    Commands->QOR_USE_QTY_FACTOR = 0;
    Commands->QOR_SEARCHCOMMANDINDATASTREAM = 1;
    Commands->FAX_COMPRESSION = 1;
    Commands->PCL_X_SCALING = 100.0;
    Commands->PCL_Y_SCALING = 100.0;
    Commands->PCL_X_SCALING_GL2 = 100.0;
    Commands->PCL_Y_SCALING_GL2 = 100.0;
    Commands->PCL_SCALINGMACROS = 1;
    Commands->ScalingExtra[0] = 0.0;
    Commands->ScalingExtra[1] = 0.0;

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

    Commands->VARIABLES_STORE.clear();
    DebugInLogFile("End InitCommandValues()", 100);
    return mode == -1 ? 0 : mode;
}

void InitConverter(std::int32_t /*mode*/) {
    if (ParseStruct == nullptr) return;
    ParseStruct->JOBLANGUAGE.clear();
    ParseStruct->EscSEQCount = 0;
    ParseStruct->PageHasContent = 0;
    InitSamevaluesInAllInits();

    ParseStruct->QOR_MAX_HEAP = 1000000000u;
    ParseStruct->MAX_READBUFFER = 4096;

    InitEncryptionVars(nullptr);
    DebugInLogFile("InitConverter()", 100);

    InitSAPUnicodeDownloadsStructs();
    ParseStruct->UNICODEERRORCHAR = '$';
    ParseStruct->UnicodeMissingDB = ";";
    ParseStruct->QorStartChar = '<';
    ParseStruct->QorStopChar = '>';

    InitOmrValues();

    ParseStruct->WriteBufferList = nullptr;
    ParseStruct->WriteBufferAkt = nullptr;

    ParseStruct->ReFeedChain = nullptr;
    ParseStruct->OutputHandle = kNoHandle;
    ParseStruct->InputHandle = kNoHandle;

    ParseStruct->AnalyseChain = GetNewDataBuffer(4096);
    if (ParseStruct->AnalyseChain != nullptr) ParseStruct->AnalyseChain->HeapLen = 0;

    ParseStruct->FreeEscapeChar = '~';
    InitBCPSI_Values();
    ParseStruct->BarcodeText = static_cast<std::uint8_t*>(ts_malloc(10000));
    ParseStruct->BarcodeTextLength = 0;

    for (FontSelection& f : ParseStruct->Fonts) EraseFonts(&f);

    QOR_Init();

    ParseStruct->FirstBlockReadOfJob = 1;
    MakroDownloadActive = 1;
    MakroDisablePreventMacroRecursion = 0;

    DebugInLogFile("End InitConverter", 100);
    ParseStruct->ArchiveActive = 0;
    ParseStruct->PortActive = 0;
    ParseStruct->CompressionState = 0;
}

void ExitConverter(std::int32_t mode) {
    if (ParseStruct == nullptr) return;
    LogF(100, "ExitConverter(%i)", mode);

    ResetAllColorSetting(1);
    FreePageBreakList();

    if (ParseStruct->BarcodeTextLength > 0) {
        ConvertBarcode();
        ParseStruct->BarcodeTextLength = 0;
    }

    FreeRasterWorkBlocks();
    Gl2WriteHeldBytes();

    if (ParseStruct->EscSEQCount > 0) {
        std::uint32_t n = ParseStruct->EscSEQCount;
        if (n > sizeof ParseStruct->EscSEQ) n = sizeof ParseStruct->EscSEQ;
        ParseStruct->EscSEQCount = 0;
        AddOutString(1, ParseStruct->EscSEQ, n);
    }

    DumpChain(ParseStruct->ReFeedChain);
    DumpChain(ParseStruct->AnalyseChain);

    if (mode == 1) TotalEraseWriteBuffer();

    InitSAPUnicodeDownloadsStructs();

    InitBCPSI_Values();
    ts_free(ParseStruct->BarcodeText);
    ParseStruct->BarcodeText = nullptr;
    DeleteAllCollectedGlyphs(1);

    ExitCodecStreams(static_cast<std::uint8_t>(mode));

    FreeCommandInsertLists();
    FreeMacroState();
    FreeVariableTableCapture();

    RunSubsystemExits(ExitMoment::kBeforeCommandLanguage);
    QOR_Exit();

    OmrValuesRec& omr = ParseStruct->OmrValues;
    if (omr.OmrCollectJobs && omr.OmrCounterFile != nullptr) {
        char value[100] = "0";
        if (omr.OmrType == 3) {
            const std::int64_t v = static_cast<std::int64_t>(omr.OmrNextPC) * 10 + omr.OmrGC;
            if (v > 0) sprintf_s(value, sizeof value, "%u", static_cast<unsigned>(v));
        } else if (omr.OmrType == 10) {
            sprintf_s(value, sizeof value, "%u", static_cast<unsigned>(omr.OmrKernShift));
        } else if (omr.OmrPC > 0) {
            sprintf_s(value, sizeof value, "%u", static_cast<unsigned>(omr.OmrPC));
        }
        // A counter that is not stored would give the next job numbers again.
        const bool written = std::fseek(omr.OmrCounterFile, 0, SEEK_SET) == 0 &&
                             std::fprintf(omr.OmrCounterFile, "%s%24s", value, "") >= 0;
        if (std::fclose(omr.OmrCounterFile) != 0 || !written)
            LogF(10, "OMR counter file could not be written, errno %u", static_cast<unsigned>(errno));
        omr.OmrCounterFile = nullptr;
        LogF(50, "OMR Sequence control written values: GC %u PC %u  '%s'", static_cast<unsigned>(omr.OmrGC),
             static_cast<unsigned>(omr.OmrPC), value);
    }

    InitOmrValues();
    ParseStruct->FirstBlockReadOfJob = 1;
    InitEncryptionVars(nullptr);

    // Each Exit runs once: PRESCRIBE's ran ahead of the command language's
    // exit, before the Init chain that exit runs again reset its state.
    RunSubsystemExits(ExitMoment::kEndWhenSwitchedOn);
    DestroyKYO();

    FreePreparseChunkList(ParseStruct->RestartRequested != 0);
    FreeChain(ParseStruct->HeldJobChunks);
    ReleaseInputMapping();  // after the last view of it
    ReleaseHeldSpill();
    FreeBarcodeAnalyzeList();
    FreeCharConvertionTable();
    FreeFontSpecList();
    // A handler left running would hold its file past the memory balance.
    ExitIniHandler();
}

}  // namespace qor
