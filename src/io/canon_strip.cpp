// Canon print streams wrap the job in packets, each behind a 10-byte header
// that begins 0xCD 0xCA; the printer the job goes to must not see them. The
// strip keeps its place in the decoders' state from block to block, so
// headers may span blocks. It tests the job's first block once a cycle.
#include <cstring>
#include <vector>

#include "base/log.h"
#include "config/config_state.h"
#include "io/input_decoders.h"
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

bool CanonStripIdle(const CycleDecoding& s) {
    return DataMode() != kDataModeNormal || (s.CanonTestPending == 0 && s.CanonOffsetToNext <= kNoCanonStream);
}

std::int32_t EraseCanonheaders(CycleDecoding& s, std::uint8_t* bytes, std::int32_t length) {
    if (bytes == nullptr || length <= 0 || DataMode() != kDataModeNormal) return length;

    std::vector<std::uint8_t> original;  // the first block, as it came
    if (s.CanonTestPending) {
        s.CanonTestPending = 0;
        s.CanonOffsetToNext = kNoCanonStream;
        if (IoParse().ERASECANONHEADER && length > 6 && bytes[0] == 0xCD && bytes[1] == 0xCA) {
            if (bytes[2] != 0x10) DebugInLogFile("Canon CPCA version not supported", 10);
            s.CanonOffsetToNext = 0;
            s.CanonHeaderCount = 0;
            s.CanonDeleteCount = 0;
            DebugInLogFile("Canon Data Stream found", 50);
            original.assign(bytes, bytes + length);
        }
    }
    if (s.CanonOffsetToNext <= kNoCanonStream) return length;

    std::int32_t len = length;
    std::int32_t pos = 0;
    if (s.CanonOffsetToNext > 0 && s.CanonDeleteCount == 0) {
        const std::int32_t pass = s.CanonOffsetToNext < len ? s.CanonOffsetToNext : len;
        pos = pass;
        s.CanonOffsetToNext -= pass;
    }
    while (pos < len && s.CanonOffsetToNext > kNoCanonStream) {
        if (s.CanonDeleteCount > 0) {
            const std::int32_t n = s.CanonDeleteCount < len - pos ? s.CanonDeleteCount : len - pos;
            std::memmove(bytes + pos, bytes + pos + n, static_cast<std::size_t>(len - pos - n));
            len -= n;
            s.CanonDeleteCount -= n;
            if (s.CanonOffsetToNext >= n) s.CanonOffsetToNext -= n;
            LogF(101, "   Canon Header deleted length %i Offset to next: %i", n, s.CanonOffsetToNext);
            continue;
        }
        if (s.CanonOffsetToNext == 0 && s.CanonHeaderCount < 10) {
            s.CanonHeader[s.CanonHeaderCount++] = bytes[pos];
            s.CanonDeleteCount = 1;
            if (s.CanonHeaderCount == 10) {
                s.CanonHeaderCount = 0;
                const std::uint8_t* h = s.CanonHeader;
                if (h[0] == 0xCD && h[1] == 0xCA) {
                    s.CanonOffsetToNext = 256 * h[8] + h[9] + 11;
                    s.CanonDeleteCount = h[3] != 0 ? 12 : s.CanonOffsetToNext;
                } else {
                    // The byte that proved the header wrong stays: from here on
                    // the input passes unstripped.
                    DebugInLogFile("Canon Error Offset Stip not found", 10);
                    s.CanonDeleteCount = 0;
                    s.CanonOffsetToNext = kNoCanonStream;
                }
            }
            continue;
        }
        ++pos;
        if (s.CanonOffsetToNext > 0) --s.CanonOffsetToNext;
    }

    if (!original.empty()) {
        if (StartsWith(bytes, len, ") HP-PCL XL;")) {
            std::memcpy(bytes, original.data(), original.size());
            DataMode() = kDataModePassThrough;
            SetJobLanguageCode(kLangPclXl);
            DebugInLogFile("Canoan PCl 6 stream", 10);
            return length;
        }
    }
    return len;
}

}  // namespace qor
