// Foreign print tickets in a PJL header: an XML job ticket carried in
// "@PJL XCPT" lines is replaced by the plain PJL lines that say the same
// (job name, user, copies), which every printer understands.
#include <cstring>
#include <string>
#include <string_view>

#include "base/log.h"
#include "io/language_detection.h"
#include "io/pjl_text.h"

namespace qor {

namespace {

// Bare line feed ends a PJL line here; a carriage return before it counts as part of the line.
constexpr std::uint8_t kLf = 10;
constexpr std::string_view kTicketStart = "@PJL XCPT <?xml";
constexpr std::string_view kTicketEnd = "@PJL XCPT </xpif>";
constexpr std::string_view kLinePrefix = "@PJL XCPT";

// One ticket element to look for and what was found. The tag has no closing '>' so that it also
// matches an element with attributes. found records that a non-empty element was seen, even when
// its text was too long to keep.
struct TicketValue {
    std::string_view tag;
    std::uint32_t limit;  // texts of this length or more are ignored
    bool found = false;
    std::string text;
};

// Index of the line feed at or after p, or length when the last line has none; a caller must
// compare with length before it steps past the result.
std::uint32_t LineEnd(const std::uint8_t* data, std::uint32_t length, std::uint32_t p) {
    while (p < length && data[p] != kLf) ++p;
    return p;
}

}  // namespace

// Takes the text of one element from a single line. For '@PJL XCPT <copies syntax="x">3</copies>'
// it steps over the prefix and blanks, matches "<copies", skips to behind '>' and stops at the
// next '<', which gives "3" with length 1. The outputs are offsets into data and are written only
// when 1 is returned.
std::int32_t try_extract_xml_xerox_text(const std::uint8_t* data, std::uint32_t length, std::uint32_t position,
                                        const char* tag, std::uint32_t tagLength, std::uint32_t* textStart,
                                        std::uint32_t* textLength, const char* prefix, std::uint32_t prefixLength) {
    if (data == nullptr || tag == nullptr || prefix == nullptr || textStart == nullptr || textLength == nullptr)
        return 0;
    if (!BytesAt(data, length, position, std::string_view(prefix, prefixLength))) return 0;
    const std::uint32_t end = LineEnd(data, length, position);
    std::uint32_t p = position + prefixLength;
    while (p < end && (data[p] == ' ' || data[p] == '\t')) ++p;
    // The line's end is passed as the length here, so a tag cannot match across into the next
    // line.
    if (!BytesAt(data, end, p, std::string_view(tag, tagLength))) return 0;
    p += tagLength;
    while (p < end && data[p] != '>') ++p;
    if (p >= end) return 0;
    const std::uint32_t start = ++p;
    while (p < end && data[p] != '<') ++p;
    // An element without text, or one not closed on its line, counts as not there, so a later line
    // may still supply the value.
    if (p >= end || p == start) return 0;
    *textStart = start;
    *textLength = p - start;
    return 1;
}

// Works in two passes: the scan only collects values and finds the ticket's end, and the block is
// rewritten in place after that. Each false return therefore leaves data and *length as they were.
bool TryToRemove_XeroxXCPT(std::uint8_t* data, std::uint32_t* length) {
    if (data == nullptr || length == nullptr) return false;
    const std::uint32_t len = *length;
    const std::string_view block(reinterpret_cast<const char*>(data), len);
    const std::size_t found = block.find(kTicketStart);
    if (found == std::string_view::npos) return false;
    const auto start = static_cast<std::uint32_t>(found);

    // The order matters: the entries are read back by index below. A limit of 16 keeps texts of up
    // to 15 characters.
    TicketValue values[3] = {{"<copies", 16, false, {}}, {"<requesting-user-name", 64, false, {}},
                             {"<file-name", 255, false, {}}};
    std::uint32_t p = start;
    std::uint32_t end = 0;
    for (;;) {
        // A ticket whose lines run out before its closing line stays as it is.
        if (p + 8 >= len || !BytesAt(data, len, p, "@PJL")) return false;
        const std::uint32_t lineEnd = LineEnd(data, len, p);
        if (BytesAt(data, len, p, kTicketEnd)) {
            // end lies just behind the closing line's line feed, or at the block's end when there
            // is none.
            end = lineEnd < len ? lineEnd + 1 : len;
            break;
        }
        for (TicketValue& v : values) {
            if (v.found) continue;
            std::uint32_t textStart = 0;
            std::uint32_t textLength = 0;
            if (try_extract_xml_xerox_text(data, len, p, v.tag.data(), static_cast<std::uint32_t>(v.tag.size()),
                                           &textStart, &textLength, kLinePrefix.data(),
                                           static_cast<std::uint32_t>(kLinePrefix.size())) == 0)
                continue;
            // Set before the length test: the first non-empty element decides, and if its text is
            // too long a later one does not replace it.
            v.found = true;
            if (textLength < v.limit) v.text.assign(reinterpret_cast<const char*>(data + textStart), textLength);
        }
        p = lineEnd < len ? lineEnd + 1 : len;
    }
    while (end < len && (data[end] <= 26 || data[end] >= 128)) ++end;

    // The ticket's values are outside input: none of them may end its line.
    std::string lines;
    const TicketValue& copies = values[0];
    const TicketValue& user = values[1];
    const TicketValue& file = values[2];
    if (!file.text.empty()) lines += "@PJL JOB NAME=\"" + CleanPjlStringValue(file.text) + "\"\n";
    if (!user.text.empty()) lines += "@PJL SET USERNAME=\"" + CleanPjlStringValue(user.text) + "\"\n";
    if (!copies.text.empty()) lines += "@PJL SET QTY=" + CleanPjlStringValue(copies.text) + "\n";
    const std::uint32_t removed = end - start;
    if (lines.size() > removed) return false;  // cannot happen: each line is shorter than the one it replaces

    // The tail closes the gap and may overlap its old place, hence memmove. With start 100, end
    // 500 and 60 bytes of new lines, the tail moves from 500 to 160 and the length falls by 340.
    std::memmove(data + start + lines.size(), data + end, len - end);
    std::memcpy(data + start, lines.data(), lines.size());
    *length = len - removed + static_cast<std::uint32_t>(lines.size());
    LogF(50, "XML job ticket replaced by PJL lines, %u bytes removed",
         static_cast<unsigned>(removed - lines.size()));
    return true;
}

}  // namespace qor
