// Placeholder: the REMOVEDOWNLOADFONT entries are parsed by the soft-font
// remapping, which replaces this body; until then a section adds none.
#include "startup/font_spec_list.h"

namespace qor {

fontspec* read_fontspec_list(const char*) { return nullptr; }

}  // namespace qor
