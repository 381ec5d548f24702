// Fields of the state records owned by the base floor: the memory ceiling,
// the refeed chain, the log settings, the job's input and output (names and
// descriptors) and the characters of file names made from job data.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "base/field_defaults.h"
#include "base/state_slice.h"

namespace qor {

struct DataBuffer;

// -1024 stands for the standard stream, -1 for none.
constexpr std::int32_t kStdHandle = -1024;
constexpr std::int32_t kNoHandle = -1;

struct BaseParseFields {
    std::uint32_t QOR_MAX_HEAP = 1000000000u;       // memory ceiling for held data
    DataBuffer* ReFeedChain = nullptr;    // text interpreted before the unread input
    std::int32_t OutputHandle = kNoHandle;  // the job's output and input descriptors
    std::int32_t InputHandle = kNoHandle;
};

struct BaseCommandsFields {
    std::int32_t LogMode = -1;
    Text255 LogFileName = TextOf<255>("log_file.txt");
    std::uint8_t STOPPRGEND = 0;
    Text1020 CommandLineArguments;
    Text255 InputFileName;
    Text255 OutputFileName;
    char ILLEGALCHARINFILENAME = '_';
    char UNIQUEFILENAMECHAR = '_';
};

inline BaseParseFields& BaseParse() { return *StateSlice<BaseParseFields>::fields; }
inline BaseCommandsFields& BaseCommands() { return *StateSlice<BaseCommandsFields>::fields; }

// Each conversion starts on the defaults of the job's settings.
inline void ResetBaseSettings() {
    using C = BaseCommandsFields;
    ResetToDefaults<&C::CommandLineArguments, &C::InputFileName, &C::OutputFileName, &C::ILLEGALCHARINFILENAME,
                    &C::UNIQUEFILENAMECHAR>(BaseCommands());
}
// Each run of the program starts on the log's defaults, and on no stop at its end.
inline void ResetBaseLogSettings() {
    ResetToDefaults<&BaseCommandsFields::LogMode, &BaseCommandsFields::LogFileName>(BaseCommands());
}
inline void ResetBaseRunSettings() {
    ResetToDefaults<&BaseCommandsFields::LogMode, &BaseCommandsFields::STOPPRGEND>(BaseCommands());
}
// Each conversion starts on these (the chain and the descriptors are free by then).
inline void ResetBaseConversionState() {
    ResetToDefaults<&BaseParseFields::QOR_MAX_HEAP, &BaseParseFields::ReFeedChain, &BaseParseFields::OutputHandle,
                    &BaseParseFields::InputHandle>(BaseParse());
}

// Every field of the base floor is read across the floors: the other floors
// reach them through these named functions, the base floor through its
// accessors.
inline std::uint32_t& MaxHeap() { return BaseParse().QOR_MAX_HEAP; }
inline DataBuffer*& ReFeedChain() { return BaseParse().ReFeedChain; }
inline std::int32_t& OutputHandle() { return BaseParse().OutputHandle; }
inline std::int32_t& InputHandle() { return BaseParse().InputHandle; }
inline std::int32_t& LogMode() { return BaseCommands().LogMode; }
inline Text255& LogFileName() { return BaseCommands().LogFileName; }
inline std::uint8_t& StopProgramAtEnd() { return BaseCommands().STOPPRGEND; }
inline Text1020& CommandLineArguments() { return BaseCommands().CommandLineArguments; }
inline Text255& InputFileName() { return BaseCommands().InputFileName; }
inline Text255& OutputFileName() { return BaseCommands().OutputFileName; }
inline char& IllegalCharInFileName() { return BaseCommands().ILLEGALCHARINFILENAME; }
inline char& UniqueFileNameChar() { return BaseCommands().UNIQUEFILENAMECHAR; }

}  // namespace qor
