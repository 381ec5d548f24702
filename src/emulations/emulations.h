// Life cycle of the line-printer emulations. Each has an Init operation (its
// state set back, emulations/emulation_state.h), an Exit operation (free what
// the state holds, then Init), the reader of its keys and a reader of its
// data. The table of subsystems (job/subsystem_table.cpp) lists them.
#pragma once

#include <cstdint>
#include <span>

#include "config/subsystem_table.h"

namespace qor {

void InitEpson();
void ExitEpson();
void InitPhilips();
void ExitPhilips();
void InitPrintronix_VGL();
void ExitPrintronix_VGL();
void InitPrintronix_PGL();
void ExitPrintronix_PGL();
void InitPPDS();
void ExitPPDS();
void InitCOBRA();
void ExitCOBRA();

// The start of a job, before its first conversion: what an Init carries over
// from one conversion to the next (Epson's character tables of slots 2 and 3,
// PGL's barcode element and greatest position, PPDS's raster row width, label
// start and call record) is set back to what a new process starts with, so
// that one job never converts differently after another in the same process.
void StartEmulationsOfJob();

// The data readers, called by the emulation stage in the chain of the
// emulations that are switched on (the source for the first of a pass, null
// for a later one; buffer, capacity and the length the reader before left;
// the new length). Epson, always first, ignores what the buffer held.
std::uint32_t GetNextEpsonDataFromInput(EmulationSource*, std::uint8_t*, std::uint32_t, std::uint32_t);
std::uint32_t GetNextPhilips_DataFromInput(EmulationSource*, std::uint8_t*, std::uint32_t, std::uint32_t);
std::uint32_t GetNext_VGL_DataFromInput(EmulationSource*, std::uint8_t*, std::uint32_t, std::uint32_t);
std::uint32_t GetNext_PGL_DataFromInput(EmulationSource*, std::uint8_t*, std::uint32_t, std::uint32_t);
std::uint32_t GetNextPPDS_DataFromInput(EmulationSource*, std::uint8_t*, std::uint32_t, std::uint32_t);
std::uint32_t GetNextCOBRA_DataFromInput(EmulationSource*, std::uint8_t*, std::uint32_t, std::uint32_t);

// The descriptors the emulation stage drives the frame of these readers with.
const EmulationMember* EpsonMember();
const EmulationMember* PhilipsMember();
const EmulationMember* VglMember();
const EmulationMember* PglMember();
const EmulationMember* PPDSMember();
const EmulationMember* CobraMember();

// True while the Philips emulation, switched off, still holds data to hand
// on unconverted: its reader runs until they are out.
bool PhilipsHoldsData();

// The reading of an emulation that has no state to convert with: it converts
// nothing, hands on the data the reader before it left, and reads the next
// block as the front end would without emulations when it is given none.
std::uint32_t PassDataUnconverted(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                  std::uint32_t length);

// The switch of each emulation and, while it is on, its settings.
void ReadEpsonKeys(const char* section);
void ReadPhilipsKeys(const char* section);
void ReadPrintronix_VGLKeys(const char* section);
void ReadPrintronix_PGLKeys(const char* section);
void ReadPPDSKeys(const char* section);
void ReadCOBRAKeys(const char* section);

// Every key each emulation takes from a section: its switch and settings in
// any section read as configuration, the settings of its own section.
std::span<const SectionKeyNames> EpsonKeyNames();
std::span<const SectionKeyNames> PhilipsKeyNames();
std::span<const SectionKeyNames> Printronix_VGLKeyNames();
std::span<const SectionKeyNames> Printronix_PGLKeyNames();
std::span<const SectionKeyNames> PPDSKeyNames();
std::span<const SectionKeyNames> COBRAKeyNames();

}  // namespace qor
