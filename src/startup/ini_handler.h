// The INI file handler: one configuration file held in memory at a time.
#pragma once

#include <cstdint>

namespace qor {

// The first result of a request into out (at most size bytes with the zero).
// A null or empty file means the file held.
char* GetIniSetting(std::uint8_t flag, const char* file, const char* section, const char* key, char* out,
                    std::uint32_t size);
// The next result of the request that the last GetIniSetting began; 1 when found.
std::uint32_t GetNextSetting(char* out, std::uint32_t size);
std::uint32_t StartIniHandler(const char* key);
void ExitIniHandler();

}  // namespace qor
