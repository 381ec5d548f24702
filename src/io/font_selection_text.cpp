// A font-selection text of escape sequences, tidied: the symbol set first,
// then the attribute sequences, one merged sequence per group.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/pcl_bytes.h"
#include "io/pjl_job_header.h"

namespace qor {

void SortEscapeSeq(char* text, std::uint32_t size) {
    if (text == nullptr || size == 0) return;
    const std::string_view all(text, strnlen(text, size));
    if (all.empty()) return;

    // The sequences, each from its ESC up to the next ESC or the end.
    std::vector<std::string_view> sequences;
    for (std::size_t at = all.find(kEsc); at != std::string_view::npos;) {
        const std::size_t next = all.find(kEsc, at + 1);
        sequences.push_back(all.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        at = next;
    }
    auto group = [](std::string_view s) { return s.size() >= 2 && (s[1] == '(' || s[1] == ')'); };
    auto attributes = [&](std::string_view s) { return group(s) && s.size() >= 3 && s[2] == 's'; };

    std::string result;
    for (std::string_view s : sequences)
        if (group(s) && !attributes(s)) result.assign(s);  // the last symbol set
    char lastGroup = 0;
    for (std::string_view s : sequences) {
        if (!attributes(s)) continue;
        if (lastGroup == s[1] && !result.empty()) {
            // ESC ( s 1 P and ESC ( s 10 H become ESC ( s 1 p 10 H.
            char& last = result.back();
            if (static_cast<unsigned char>(last) <= 96) last = static_cast<char>(last + 32);
            result.append(s.substr(3));
        } else {
            result.append(s);
            lastGroup = s[1];
        }
    }
    if (result.empty() || result.size() >= size) return;
    std::memcpy(text, result.data(), result.size());
    text[result.size()] = '\0';
}

}  // namespace qor
