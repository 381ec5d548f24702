// The PJL header helpers arrive with their own step; until then no lines are
// written and no set-up head is recognised.
#include "io/pjl_job_header.h"

#include <unistd.h>

namespace qor {

char* DoAddTovarinNoteAfterUEL(std::int32_t target, char* buffer, std::uint32_t size) {
    if (target != -2) return nullptr;
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return buffer;
}

void SendEndOfQOR_Job() {}

std::uint32_t GetDataStreamInitialisation(const std::uint8_t*, std::uint32_t, std::uint8_t, std::uint8_t) { return 0; }

// Until the soft-font filter arrives the span is written whole.
std::uint32_t DoWriteWithoutSoftFontHeader(std::int32_t fd, const std::uint8_t* data, std::uint32_t length,
                                           std::uint32_t start, std::int32_t&, std::uint8_t&) {
    while (start < length) {
        ssize_t w = ::write(fd, data + start, length - start);
        if (w <= 0) break;
        start += static_cast<std::uint32_t>(w);
    }
    return 0;
}

}  // namespace qor
