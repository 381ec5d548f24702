/*
 * Pins down what the bounded copy, append and format calls do when text does not fit. A refused
 * copy or append leaves the destination empty, losing what it held, while the formatter keeps the
 * part that fits. Refusals and cuts are also looked up in the log.
 */
#include "base/bounded_text.h"

#include <gtest/gtest.h>

#include "support/state_fixture.h"

namespace qor {

using test::StateRecords;

TEST(BoundedText, CopyFitsExactlyOrIsRefusedWhole) {
    // One byte goes to the closing zero, so 254 characters fill the 255 bytes and 255 would need
    // 256.
    struct Case { std::size_t len; bool fits; } cases[] = {{0, true}, {254, true}, {255, false}, {300, false}};
    for (const auto& c : cases) {
        Text255 t;
        t = "previous";
        t = std::string(c.len, 'a');
        EXPECT_EQ(t.size(), c.fits ? c.len : 0u) << c.len;
        char raw[255] = "previous";
        strcpy_s(raw, sizeof raw, std::string(c.len, 'b').c_str());
        EXPECT_EQ(std::strlen(raw), c.fits ? c.len : 0u) << c.len;
    }
}

TEST(BoundedText, AppendNeedsRoomForBothAndTheZero) {
    // 5 + 3 characters and the zero need 9 bytes.
    struct Case { std::size_t size; const char* expect; } cases[] = {{8, ""}, {9, "abcdexyz"}};
    for (const auto& c : cases) {
        char buf[16] = "abcde";
        // The size passed is below the array's real 16 bytes, so the limit tested is the argument.
        strcat_s(buf, c.size, "xyz");
        EXPECT_STREQ(buf, c.expect) << c.size;
    }
    Text<8> t;
    t = "abcde";
    t += "xyz";
    EXPECT_EQ(t, "");
}

// A view too long for the field goes the strcpy_s and strcat_s way: read as
// the C string it holds, so a zero inside it ends what is copied.
TEST(BoundedText, ATooLongViewIsReadUpToItsZero) {
    Text<8> t;
    t = std::string_view("abc\0defghijk", 12);
    EXPECT_EQ(t, "abc");
    t += std::string_view("de\0fghijklmn", 12);
    EXPECT_EQ(t, "abcde");
    // No zero comes early here: 5 + 9 characters exceed the field, and even the held abcde goes.
    t += std::string_view("fghijklmn", 9);
    EXPECT_EQ(t, "");
}

TEST(BoundedText, FormatterCutsAndLogs) {
    StateRecords records;
    records.UseWorkingDirectory();
    char buf[10];
    int n = sprintf_s(buf, sizeof buf, "%s", "01234567890123456789");
    // The result is the uncut length, so a value of 10 or more tells of a cut.
    EXPECT_EQ(n, 20);
    EXPECT_STREQ(buf, "012345678");
    const std::string log = records.Log();
    EXPECT_NE(log.find("  sprintf_s(OutStr too long:)\n"), std::string::npos);
    EXPECT_NE(log.find("  012345678\n"), std::string::npos);
}

TEST(BoundedText, RefusedCopyIsLoggedAsError) {
    StateRecords records;
    records.UseWorkingDirectory();
    Text255 t;
    t = std::string(255, 'x');
    EXPECT_NE(records.Log().find("strcpy_s(InStr too long)"), std::string::npos);
    EXPECT_NE(records.ErrorLog().find("strcpy_s(InStr too long)"), std::string::npos);
}

}  // namespace qor
