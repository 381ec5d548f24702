// Fields of the state records owned by the triggers and the command language.
#pragma once

#include <cstdint>

#include "startup/bounded_text.h"

namespace qor {

struct SearchEntity;
struct DataBuffer;
struct InsertOnPageEntry;

// Data modes.
constexpr std::uint8_t kDataModeConvertNoSearch = 0;
constexpr std::uint8_t kDataModePassThrough = 1;
constexpr std::uint8_t kDataModeNormal = 3;

struct TriggersParseFields {
    char QorStartChar = 0;
    char QorStopChar = 0;
    std::uint8_t QOR_PerFormQOR_Command = 0;
    std::uint8_t QOR_REPLACE_VARIABLES = 0;
    std::uint32_t QOR_ActualPrintPageNumber = 0;
    std::int32_t QOR_RepeatFullDataStream = 0;
    std::int32_t QOR_RepeatEachPage = 0;
    std::uint8_t QOR_Modus = 0;
    std::uint32_t QOR_ActualCopyNumber = 0;   // copy being output; 0 or 1 for the first
    std::uint32_t QOR_FirstCopyLength = 0;    // output length when the second copy began
    std::uint32_t PageCommandMask = 0;
    DataBuffer* HeldJobChunks = nullptr;
    InsertOnPageEntry* InsertOnPageList = nullptr;
    std::uint8_t SplitRequest = 0;
};

struct TriggersCommandsFields {
    std::uint8_t DataMode = 0;
    std::uint8_t QOR = 0;                 // the command language is on
    std::uint8_t QOR_SEARCHCOMMANDINDATASTREAM = 0;
    std::uint8_t QOR_USE_QTY_FACTOR = 0;
    Text2048 Qor_Command;
    Text510 QOR_INIT_JOB;
    Text510 QOR_EXIT_JOB;
    Text510 QOR_INIT_PCL;
    Text510 QOR_EXIT_PCL;
    Text510 QOR_PAGEINIT_PCL;
    SearchEntity* TriggerList = nullptr;
    SearchEntity* OutSearchList = nullptr;
};

}  // namespace qor
