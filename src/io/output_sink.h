// The output sink: write buffers, output file or standard output, ports,
// archives and the hex dump.
#pragma once

#include <cstdint>

namespace qor {

struct DataBuffer;

// Mode 1: job output (passes the output searches); mode 0: written unchanged.
void AddOutString(std::uint8_t mode, const std::uint8_t* bytes, std::uint32_t length);
void OutputWriteBufferToFile();
void TotalEraseWriteBuffer();
void DumpFullDataToOutPut(DataBuffer* chain, std::uint8_t discard);

}  // namespace qor
