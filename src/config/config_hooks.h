// The calls of the configuration into the floors above it. The job floor
// registers them at the start of every cycle (job/floor_hooks.cpp); a hook not
// registered does nothing and answers 0, false or null, as a subsystem that is
// not there would.
#pragma once

#include <cstdint>

namespace qor {

struct DataBuffer;

struct ConfigHooks {
    // Input and output: whether the job language is PostScript (a gate of
    // some keys); the cipher of configuration files.
    bool (*postScriptJob)() = nullptr;
    void (*decipherFile)(DataBuffer* chain, const char* keyText) = nullptr;
    DataBuffer* (*encipherFile)(DataBuffer* chain, const char* keyText) = nullptr;
    const char* (*configurationFileKey)() = nullptr;
    // The PCL filter's pre-parsing pass around a configuration block of the
    // job: before the block the state it had (a pass that did not apply is
    // forgotten, so that the block may ask for one); after it the pass runs
    // when the block asked for it.
    std::uint8_t (*preparseBeforeJobBlock)() = nullptr;
    void (*preparseAfterJobBlock)(std::uint8_t before) = nullptr;
    // Triggers: the trigger rule of a section (TRIGGERSECTION), and the
    // collection of the trigger and search items of a file.
    std::uint32_t (*analyseTrigger)(const char* section) = nullptr;
    std::uint32_t (*getSearchEntities)() = nullptr;
};

// The hooks registered last.
inline ConfigHooks g_configHooks;
inline void SetConfigHooks(const ConfigHooks& hooks) { g_configHooks = hooks; }
inline const ConfigHooks& ConfigUp() { return g_configHooks; }

}  // namespace qor
