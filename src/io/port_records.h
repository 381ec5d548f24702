// Port records: archives, debug copies, port files and external calls.
#pragma once

#include <cstdint>
#include <cstdio>

#include "startup/bounded_text.h"

namespace qor {

constexpr std::uint32_t INARCHIVE = 1;
constexpr std::uint32_t OUTARCHIVE = 2;
constexpr std::uint32_t INPORT = 4;
constexpr std::uint32_t OUTPORT = 8;
constexpr std::uint32_t DEBUG_INDATA = 16;
constexpr std::uint32_t DEBUG_OUTDATA = 32;
constexpr std::uint32_t CALL = 64;
constexpr std::uint32_t CALLNOPRINT = 128;
constexpr std::uint32_t CALLATNEXTFORMFEED = 256;
constexpr std::uint32_t CALLATSTARTUP = 512;
constexpr std::uint32_t CALLNOW = 1024;

struct PortStruct {
    Text255 Path;               // path or command line
    std::FILE* File = nullptr;
    std::uint32_t Type = 0;
    Text255 SectionName;
    Text255 OutFileName;        // the name an archive gets when it is closed
    std::uint32_t UniqueCounter = 0;
    std::uint8_t Split = 0;
    std::uint8_t OneCopy = 0;
    PortStruct* Next = nullptr;
};

// Opens an archive, port or debug-copy file and adds its record to the list.
PortStruct* OpenArchiveFile(const char* path, std::uint32_t type, const char* section);
// Closes the record's file; archives get their final names.
void CloseRenameArchiveFile(PortStruct* port);

}  // namespace qor
