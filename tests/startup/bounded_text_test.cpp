/*
 * Checks the length limit of Text255: 254 characters are kept, 255 leave it empty.
 */
#include "startup/bounded_text.h"

#include <gtest/gtest.h>

namespace qor {

TEST(BoundedText, CopyFitsExactlyOrIsRefusedWhole) {
    struct Case { std::size_t len; bool fits; } cases[] = {{0, true}, {254, true}, {255, false}, {300, false}};
    for (const auto& c : cases) {
        Text255 t;
        // Filled first, so a refusal that kept the old text would show as size 8.
        t = "previous";
        t = std::string(c.len, 'a');
        EXPECT_EQ(t.size(), c.fits ? c.len : 0u) << c.len;
    }
}

}  // namespace qor
