// Placeholder bodies: the INI handler replaces them.
#include "startup/ini_handler.h"

namespace qor {

char* GetIniSetting(std::uint8_t, const char*, const char*, const char*, char* out, std::uint32_t size) {
    if (out != nullptr && size > 0) out[0] = '\0';
    return out;
}
std::uint32_t GetNextSetting(char* out, std::uint32_t size) {
    if (out != nullptr && size > 0) out[0] = '\0';
    return 0;
}
std::uint32_t StartIniHandler(const char*) { return 1; }
void ExitIniHandler() {}

}  // namespace qor
