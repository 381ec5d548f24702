// Canon print streams wrap the job in packets, each behind a 10-byte header
// that begins 0xCD 0xCA; the printer the job goes to must not see them. The
// strip keeps its state from block to block, so headers may span blocks.
#include <cstring>
#include <vector>

#include "base/log.h"
#include "config/config_state.h"
#include "io/input_reader.h"
#include "io/io_fields.h"
#include "io/language_detection.h"

namespace qor {

namespace {

constexpr std::int32_t kNoCanonStream = -9999;

bool StartsWith(const std::uint8_t* bytes, std::int32_t length, const char* text) {
    const std::size_t n = std::strlen(text);
    return static_cast<std::size_t>(length) >= n && std::memcmp(bytes, text, n) == 0;
}

}  // namespace

bool CanonStripIdle() {
    const IoParseFields& ps = IoParse();
    return DataMode() != kDataModeNormal || (ps.CanonTestPending == 0 && ps.CanonOffsetToNext <= kNoCanonStream);
}

std::int32_t EraseCanonheaders(std::uint8_t* bytes, std::int32_t length) {
    IoParseFields& ps = IoParse();
    if (bytes == nullptr || length <= 0 || DataMode() != kDataModeNormal) return length;

    std::vector<std::uint8_t> original;  // the first block, as it came
    if (ps.CanonTestPending) {
        ps.CanonTestPending = 0;
        ps.CanonOffsetToNext = kNoCanonStream;
        if (ps.ERASECANONHEADER && length > 6 && bytes[0] == 0xCD && bytes[1] == 0xCA) {
            if (bytes[2] != 0x10) DebugInLogFile("Canon CPCA version not supported", 10);
            ps.CanonOffsetToNext = 0;
            ps.CanonHeaderCount = 0;
            ps.CanonDeleteCount = 0;
            DebugInLogFile("Canon Data Stream found", 50);
            original.assign(bytes, bytes + length);
        }
    }
    if (ps.CanonOffsetToNext <= kNoCanonStream) return length;

    std::int32_t len = length;
    std::int32_t pos = 0;
    if (ps.CanonOffsetToNext > 0 && ps.CanonDeleteCount == 0) {
        const std::int32_t pass = ps.CanonOffsetToNext < len ? ps.CanonOffsetToNext : len;
        pos = pass;
        ps.CanonOffsetToNext -= pass;
    }
    while (pos < len && ps.CanonOffsetToNext > kNoCanonStream) {
        if (ps.CanonDeleteCount > 0) {
            const std::int32_t n = ps.CanonDeleteCount < len - pos ? ps.CanonDeleteCount : len - pos;
            std::memmove(bytes + pos, bytes + pos + n, static_cast<std::size_t>(len - pos - n));
            len -= n;
            ps.CanonDeleteCount -= n;
            if (ps.CanonOffsetToNext >= n) ps.CanonOffsetToNext -= n;
            LogF(101, "   Canon Header deleted length %i Offset to next: %i", n, ps.CanonOffsetToNext);
            continue;
        }
        if (ps.CanonOffsetToNext == 0 && ps.CanonHeaderCount < 10) {
            ps.CanonHeader[ps.CanonHeaderCount++] = bytes[pos];
            ps.CanonDeleteCount = 1;
            if (ps.CanonHeaderCount == 10) {
                ps.CanonHeaderCount = 0;
                const std::uint8_t* h = ps.CanonHeader;
                if (h[0] == 0xCD && h[1] == 0xCA) {
                    ps.CanonOffsetToNext = 256 * h[8] + h[9] + 11;
                    ps.CanonDeleteCount = h[3] != 0 ? 12 : ps.CanonOffsetToNext;
                } else {
                    // The byte that proved the header wrong stays: from here on
                    // the input passes unstripped.
                    DebugInLogFile("Canon Error Offset Stip not found", 10);
                    ps.CanonDeleteCount = 0;
                    ps.CanonOffsetToNext = kNoCanonStream;
                }
            }
            continue;
        }
        ++pos;
        if (ps.CanonOffsetToNext > 0) --ps.CanonOffsetToNext;
    }

    if (!original.empty()) {
        if (StartsWith(bytes, len, ") HP-PCL XL;")) {
            std::memcpy(bytes, original.data(), original.size());
            DataMode() = kDataModePassThrough;
            ps.JobLanguageCode = kLangPclXl;
            DebugInLogFile("Canoan PCl 6 stream", 10);
            return length;
        }
    }
    return len;
}

}  // namespace qor
