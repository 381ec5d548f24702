// Configuration sections: reading one section into the settings in its fixed
// key order, the default sections of a cycle, the configuration block carried
// inside a job, and the chaining keys (TRIGGERSECTION, Sleep, EXIT, INIFILE
// with RESTART, ACTIVATESECTION, PASSTHROUGH).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace qor {

// Sections that activate each other, INIFILE chains and PASSTHROUGH inside the
// section "PASSTHROUGH" stop at this depth of nested section readings.
constexpr std::uint32_t kMaxSectionNesting = 32;

// Reads one section of Command_FileName (mode 1 obeys TRIGGERSECTION at its end
// and is passed on to an ACTIVATESECTION).
void ReadKeysFromINIFile(const char* section, std::uint8_t mode);
// Reads "GLOBAL" and the sections named by #USERNAME#, #PRINTERNAME#,
// #PRINTERDRIVERNAME# and #VAR_TCPIP_PORT#; with collect 1 first rebuilds the
// trigger and search lists and returns what that returns, else 0.
std::int32_t ReadAllDefaultSectionsFromIniFile(std::uint8_t collect);
// Reads a configuration block taken out of the data (its INI text, without
// the UELs around it): its default sections, with the block as the file held.
// Mode 1: the block came with the job (its keys are gated unless the
// configuration file trusts it, and the pre-parsing pass may follow); mode 0:
// a start-up program delivered it. An empty block is not read. The block is
// collected from the stream by io/config_block_stage.h.
void ReadConfigurationBlock(std::span<const std::uint8_t> block, std::uint8_t mode);
// Reads an on/off key of Command_FileName (variables replaced): a value
// beginning with ON sets *sw to 1, with OFF to 0 (any case); returns 1 then.
// Any other value leaves *sw and returns 0.
std::uint32_t GetKeyOnOff(std::uint8_t* sw, const char* section, const char* key);
// Copies a non-empty value of the key into out (bounded by size); out is empty
// otherwise.
void ReadIniStringSetting(const char* file, const char* section, const char* key, char* out, std::uint32_t size);
// Applies every SETTRIGGER value ("name", "name:ON" or "name:OFF") to the
// found flags of the trigger items searching that name.
void ReadSetTriggerKeys(const char* file, const char* section);
// Pauses for the section's Sleep value when it is 1 to 239 seconds.
void CheckAndDoSleep(const char* file, const char* section);

// A configuration block inside the job is outside input. While one is read
// without TRUST_JOB_CONFIGURATION=ON in "GLOBAL" of the configuration file,
// keys that reach programs, mail, the environment, another configuration file
// or files and directories by name are refused: false, with a level-10 line
// naming the key. True in every other case.
bool KeyAllowedFromJob(const char* key);
// True while an untrusted configuration block of the job is being read.
bool ReadingUntrustedJobConfiguration();

// Replaces the pause of CheckAndDoSleep, for a run that must not wait
// (tests); an empty function restores the real one.
void SetSleeper(std::function<void(unsigned)> sleeper);

}  // namespace qor
