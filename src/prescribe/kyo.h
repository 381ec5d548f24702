// The PRESCRIBE emulation's life cycle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "config/subsystem_table.h"

namespace qor {

// The emulation's state block.
struct KYO {
    float PRE_XSCALE = 0, PRE_YSCALE = 0;
    float PRE_XMOVE = 0, PRE_YMOVE = 0;
    float PRE_YMOVE_LANDSCAPE = 0, PRE_XMOVE_LANDSCAPE = 0;
    char CommandChar = 0;
    std::int32_t AutoMacroNumber = 0;
};

// Creates the block when missing (exit code 28 when memory is short) and resets it.
void InitKYO(std::uint8_t all);
// Frees what the emulation holds; the block itself stays.
void ExitKYO();
// The data reader in the chain of the emulations (buffer, capacity, the
// length the reader before left; the new length).
std::uint32_t GetNextKYO_DataFromInput(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length);
// The start mark of a PRESCRIBE block, the command character between two '!'
// ("!R!"), while the emulation is on and its state block exists; its length,
// 0 otherwise.
std::size_t PrescribeBlockStart(std::span<char, kBlockStartSize> mark);
// The PRESCRIBE switch and, while it is on, the emulation's settings.
void ReadKYOKeys(const char* section);
// Writes the auto-macro number into the emulation's state file.
void StoreAMCRValueToFile();

}  // namespace qor
