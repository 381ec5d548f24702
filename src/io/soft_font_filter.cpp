// Stored PCL written to a file without its soft-font downloads (booklet and
// reverse printing write the pages of the job again, after its head, which
// already holds the fonts): ESC ( s # W and ESC ) s # W with their data, and
// the font management sequences ESC * c # D, # E and # F.
#include <cstdint>
#include <limits>

#include "base/pcl_bytes.h"
#include "io/output_sink.h"
#include "io/pjl_job_header.h"

namespace qor {

namespace {

constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// Writes data[from .. to) as job output: a failure is the job's failure.
void WriteSpan(std::int32_t fd, const std::uint8_t* data, std::uint64_t from, std::uint64_t to) {
    if (from < to) WriteOutputToDescriptor(fd, data + from, static_cast<std::size_t>(to - from));
}

}  // namespace

std::uint32_t DoWriteWithoutSoftFontHeader(std::int32_t fd, const std::uint8_t* data, std::uint32_t length,
                                           std::uint32_t start, std::int32_t& state, std::uint8_t& kind) {
    if (start > length) return start - length;  // the span lies inside data being dropped
    if (start == length || data == nullptr) return 0;

    std::uint64_t w = start;  // first byte not yet written
    std::uint64_t e = 0;      // the ESC of a candidate sequence; 0: none in this span
    auto reset = [&]() {
        state = 0;
        kind = 0;
        e = 0;
    };
    for (std::uint64_t j = start; j < length; ++j) {
        const std::uint8_t c = data[j];
        if (c == kEsc) {
            state = -1;
            e = j;
            continue;
        }
        switch (state) {
            case -1:
                if (c == '(' || c == ')') state = -2;
                else if (c == '*') state = -10;
                else reset();
                break;
            case -2:
                if (c == 's') {
                    state = -3;
                    kind = 1;
                } else {
                    reset();
                }
                break;
            case -10:
                if (c == 'c') {
                    state = -3;
                    kind = 2;
                } else {
                    reset();
                }
                break;
            case -3:
                if (c >= '1' && c <= '9') state = c - '0';
                else reset();
                break;
            case 0:
                break;
            default:
                if (state < 1) {
                    reset();
                } else if (c >= '0' && c <= '9') {
                    // A count from the data never overflows: it stops at the
                    // largest value, which drops the rest of the stream.
                    const std::int64_t n = static_cast<std::int64_t>(state) * 10 + (c - '0');
                    state = n > kMaxCount ? kMaxCount : static_cast<std::int32_t>(n);
                } else if (c == 'W' && kind == 1) {
                    if (e != 0) WriteSpan(fd, data, w, e);
                    j += static_cast<std::uint64_t>(state);
                    w = j + 1;
                    if (w > length) {
                        const std::uint64_t rest = w - length;
                        reset();
                        return static_cast<std::uint32_t>(rest);
                    }
                    reset();
                } else if (kind == 2 && (c == 'D' || c == 'F' || c == 'E')) {
                    if (e != 0) WriteSpan(fd, data, w, e);
                    w = j + 1;
                    reset();
                } else {
                    reset();
                }
                break;
        }
    }
    if (w < length) WriteSpan(fd, data, w, length);
    return 0;
}

}  // namespace qor
