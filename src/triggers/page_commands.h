// The page letters of one command element turned into PCL for the current
// page: paper size, trays, bins, media, orientation, duplex, margins, forms,
// overlays, added form feeds and suppressed pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "io/pcl_writer.h"

namespace qor {

// The roles of a pass over an element's letters: the end of a page (at the
// form feed that ends it), the start of the first page, the start of a later
// page. Letters that set a page up act at a page start, letters that add to
// the finished page at its end.
enum PagePass : std::int32_t {
    kPassPageEnd = 1,
    kPassFirstPageStart = 2,
    kPassPageStart = 3,
};

// The longest text the page commands build for one page.
inline constexpr std::size_t kNewEscParameterMax = 2040;

// The text being built for the page (NewEscParameter) and the flags of the
// running call.
struct PageCommandText {
    std::string text;
    bool leftRight = false;      // the element being translated is a left/right-page element
    bool formFeedAdded = false;  // an ordinary element added a form feed
    bool added = false;          // something was added (or a log-only letter acted)
};

// Translates the letters of one element (from its first letter; the ';'
// that ends the element ends the pass) in the pass mode, for the copy and
// page of the element search.
void TranslatePageLetters(std::string_view letters, std::int32_t passMode, std::uint32_t copy,
                          std::uint32_t page, PageCommandText& out);

// Appends text to buffer; with both flags set and a form feed in the buffer,
// the text goes in front of its first form feed. A text that would take the
// buffer past kNewEscParameterMax is not added (logged at level 10).
void AddToNewEscparameterString(bool leftRight, bool formFeedAdded, std::string_view text, std::string& buffer);

// Removes from the escape sequence text (zero-terminated, edited in place)
// the parameter whose letter is given in upper case.
void ErasePageEscapeSeqFromString(char* sequence, char letter);

// The blank page recorded into macro 28181 behind the macro controls the
// caller's ESC & f sequence holds: the cursor at the page's corner, the page
// covered in white, the job's logical operation again, the recording ended,
// the macro called and deleted.
std::string BlankPageMacro(std::initializer_list<int> controlsBefore = {});

// The page counters of every insert-on-page entry: lowered by 1 where above
// 0, or raised by 1.
void decrement_all_pagebreak_counters();
void increment_all_pagebreak_counters();

}  // namespace qor
