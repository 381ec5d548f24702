// The REMOVEDOWNLOADFONT entries: reading them from a section, parsing one
// value, and deciding whether an entry names a soft font of the job.
#include <cstring>
#include <string>
#include <vector>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/ini_handler.h"
#include "config/key_reading.h"
#include "pcl/font_rules_list.h"
#include "pcl/preparse_fonts.h"
#include "pcl/preparser.h"
#include "pcl/softfont_remap.h"

namespace qor {

namespace {

// Equal to the size of fontspec::Replacement, so the tail of a value read here fits that field.
constexpr std::uint32_t kValueSize = 510;

std::vector<std::string> SectionValues(const char* section) {
    std::vector<std::string> values;
    char value[kValueSize] = {};
    GetIniSetting(0, Command_FileName.c_str(), section, "REMOVEDOWNLOADFONT", value, sizeof value);
    // An empty FoundKeyName means the key is missing; a key that is present with an empty value
    // still counts as an entry.
    if (PtrToIniHandler_struct == nullptr || PtrToIniHandler_struct->FoundKeyName.empty()) return values;
    values.emplace_back(value);
    while (GetNextSetting(value, sizeof value) != 0) values.emplace_back(value);
    return values;
}

}  // namespace

// Splits at the first three semicolons, so later ones belong to the replacement: "4099;0;3;a;b"
// gives font number 4099, style 0, weight 3 and replacement "a;b". Returns 0 with spec untouched
// when a semicolon is missing or one of the first three fields is empty; the replacement may be
// empty. Expects a fresh spec, because a numeric entry leaves FontName as it was.
std::int32_t parse_fontspec(fontspec* spec, const char* text) {
    if (spec == nullptr || text == nullptr) return 0;
    const char* first = std::strchr(text, ';');
    const char* second = first != nullptr ? std::strchr(first + 1, ';') : nullptr;
    const char* third = second != nullptr ? std::strchr(second + 1, ';') : nullptr;
    if (third == nullptr) return 0;
    if (first == text || second == first + 1 || third == second + 1) return 0;

    const std::string font(text, first);
    const std::string style(first + 1, second);
    const std::string weight(second + 1, third);
    // The first character alone decides: a name that starts with a digit is read as a number.
    if (font[0] >= '0' && font[0] <= '9') {
        spec->FontNumber = keys::Number(font.c_str());
    } else {
        std::strncpy(spec->FontName, font.c_str(), 16);
        // strncpy writes no terminator when the name has 16 characters or more.
        spec->FontName[16] = '\0';
    }
    spec->Style = keys::Number(style.c_str());
    spec->StrokeWeight = keys::Number(weight.c_str());
    strcpy_s(spec->Replacement, sizeof spec->Replacement, third + 1);
    ConvertFromHexToAscii(0, spec->Replacement);
    return 1;
}

fontspec* read_fontspec_list(const char* section) {
    fontspec* head = nullptr;
    fontspec** tail = &head;
    bool first = true;
    for (const std::string& value : SectionValues(section)) {
        auto* spec = ts_create<fontspec>();
        if (spec == nullptr) {
            // A failed allocation uses up the first-entry rule: an invalid value after it is
            // skipped and reading goes on.
            first = false;
            continue;
        }
        if (parse_fontspec(spec, value.c_str()) == 0) {
            ts_destroy(spec);
            // A first entry that is not valid leaves the section without any.
            if (first) {
                while (fontspec* f = head) {
                    head = f->Next;
                    ts_destroy(f);
                }
                return nullptr;
            }
            continue;
        }
        first = false;
        *tail = spec;
        tail = &spec->Next;
    }
    return head;
}

std::int32_t fontspec_applies(const PreparseFontRecord* font, const fontspec* spec) {
    if (font == nullptr || spec == nullptr) return 0;
    // An entry with a name is matched by name alone; its FontNumber counts only when FontName is
    // empty.
    const bool sameFont = spec->FontName[0] != '\0'
                              ? SameFontName(spec->FontName, font->Name)
                              : static_cast<std::int64_t>(spec->FontNumber) == static_cast<std::int64_t>(font->Typeface);
    return sameFont && spec->StrokeWeight == font->StrokeWeight &&
                   static_cast<std::int64_t>(spec->Style) == static_cast<std::int64_t>(font->Style)
               ? 1
               : 0;
}

// The first match wins, so list order decides between entries for one font. The result still
// belongs to the list.
const fontspec* get_applying_fontspec(const PreparseFontRecord* font, const fontspec* list) {
    for (const fontspec* f = list; f != nullptr; f = f->Next)
        if (fontspec_applies(font, f)) return f;
    return nullptr;
}

}  // namespace qor
