// Fields of the state records owned by job input and output.
#pragma once

#include <cstdint>

#include "startup/bounded_text.h"

namespace qor {

struct DataBuffer;
struct PortStruct;

// -1024 stands for the standard stream, -1 for none.
constexpr std::int32_t kStdHandle = -1024;
constexpr std::int32_t kNoHandle = -1;

struct IoParseFields {
    std::uint32_t MAX_READBUFFER = 0;
    DataBuffer* AnalyseChain = nullptr;   // what the filter reads from
    DataBuffer* WriteChain = nullptr;     // output write buffers
    std::int32_t OutputHandle = kNoHandle;
    std::int32_t InputHandle = kNoHandle;
    std::uint8_t FirstBlockReadOfJob = 0;
    std::uint8_t SKIPUNTILEND = 0;
    Text255 MailerCommand;
    std::uint8_t ArchiveActive = 0;       // archive switches of the sink
    std::uint8_t PortActive = 0;
};

struct IoCommandsFields {
    std::uint8_t NOPRINTING = 0;          // 0 on, 1 off, 3 undecided
    PortStruct* PortList = nullptr;
    std::uint8_t HEXOUTPUT = 0;
    // Bytes the searches want delivered before the unread input.
    std::uint8_t Search_ReplaceStrg[510] = {};
    std::uint32_t Search_ReplaceStrgLen = 0;
    std::uint8_t* Search_ReplaceRestBuffer = nullptr;
    std::uint32_t Search_ReplaceRestBufferLen = 0;
    std::uint8_t SearchHitBlock = 0;      // the search hit block of the port records
    std::uint8_t JobKillSettings = 0;
};

}  // namespace qor
