// The language signatures arrive with their own step; until then every input
// counts as PCL 5, so every job is converted.
#include "io/language_detection.h"

namespace qor {

std::int32_t TestLanguage(std::uint8_t*, std::uint32_t*, std::uint8_t, const char*, std::int32_t) { return kLangPcl; }

std::int32_t TestPJLDownloads(const std::uint8_t*, std::uint32_t, std::uint32_t, const char*) { return 0; }

}  // namespace qor
