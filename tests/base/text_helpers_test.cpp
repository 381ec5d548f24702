/*
 * Checks the text routines on small inputs, with the edges of each rule next to its plain cases.
 * Routines that edit a buffer in place get a writable copy, either through Apply or in the test
 * itself. The comparisons take their text as it is, and the file name routine is checked by the
 * pointer it returns.
 */
#include "base/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {

namespace {
// The text comes by value, so literals can be passed to routines that write. What the routine
// returns is ignored: the result is read from the start of the buffer to its first zero.
std::string Apply(char* (*f)(char*), std::string text) {
    f(text.data());
    return std::string(text.c_str());
}
}  // namespace

TEST(TextHelpers, CaseRoutinesTouchOnlyAsciiLetters) {
    EXPECT_EQ(Apply(strupr, "abz{AZ\xE4~"), "ABZ{AZ\xE4~");
}

TEST(TextHelpers, EqualStartsAndContainsNoCaseFoldOnlyLetters) {
    // "[" and "{" differ by 0x20, just as "A" and "a" do, so folding by that bit alone would
    // wrongly make them equal.
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Global", "gLOBAL", true},  {"STDOUT", "stdout", true}, {"[", "{", false},
        {"@", "`", false},           {"\xE4", "\xC4", false},  {"ab", "abc", false},
        {"", "", true},              {std::string("a\0b", 3), std::string("A\0B", 3), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // A char pointer ends at the first zero, so "a\0b" would arrive as "a" and could not
        // match.
        if (c.a.find('\0') == std::string::npos) {
            // The zero-terminated form gives the same answer.
            EXPECT_EQ(EqualNoCase(c.a.c_str(), c.b), c.equal) << c.a << " / " << c.b;
        }
    }
    EXPECT_FALSE(EqualNoCase(static_cast<const char*>(nullptr), "a"));
    EXPECT_TRUE(StartsNoCase("onward", "ON"));
    EXPECT_FALSE(StartsNoCase("O", "ON"));
    EXPECT_TRUE(ContainsNoCase("MyPassword", "PASSWORD"));
    EXPECT_TRUE(ContainsNoCase("x", ""));
    EXPECT_FALSE(ContainsNoCase("KE", "KEY"));
}

TEST(TextHelpers, SmallEdits) {
    // Only a comma inside a number at the start of the text changes: " -3,25;4,5" keeps its second
    // one.
    struct Case { char* (*f)(char*); const char* in; const char* out; } cases[] = {
        {RTRIM, "a b  ", "a b"},
        {RTRIM, "a\t", "a\t"},
        {RTRIM, "   ", ""},
        {ChangeKomma2Point, " -3,25;4,5", " -3.25;4,5"},
        {ChangeKomma2Point, "1,5 EUR,5", "1.5 EUR,5"},
        {ChangeKomma2Point, "x1,5", "x1,5"},
    };
    for (const auto& c : cases) EXPECT_EQ(Apply(c.f, c.in), c.out) << c.in;
}

TEST(TextHelpers, HexEscapesBecomeBytes) {
    struct Case { std::string in; std::string out; } cases[] = {
        {"A\\x41B", "AAB"},
        {"\\x41\\x42", "AB"},
        {"\\x4", "\\x4"},            // only one character after the x
        {"a\\x4G", "a\\x4G"},        // G is no hex digit
        {"\\x4a", "\\x4a"},          // lower-case digits are no escape
        {"\\X41", "\\X41"},          // nor is an upper-case X
        {"\\\\x41", "\\A"},           // the first backslash is no escape, the second is
        {"\\x5Cx41", "\\x41"},       // a produced backslash is not read again
        {std::string("\\x00Z"), std::string("\0Z", 2)},
        {"\\x00\\x41", std::string("\0A", 2)},
        {"\\xFF", "\xFF"},
    };
    for (const auto& c : cases) {
        std::string buf = c.in;
        // The returned length is needed because \x00 puts a zero byte into the result, where a
        // search for the end would stop.
        const std::uint32_t len = ConvertFromHexToAscii(0, buf.data());
        EXPECT_EQ(std::string(buf.data(), len), c.out) << c.in;
    }
}

TEST(TextHelpers, FileNameOutOfPath) {
    const char* path = "/a/b/c.txt";
    // The result points into the path itself: the name starts at index 5.
    EXPECT_EQ(GetFileNameOutOfFullPath(path), path + 5);
    EXPECT_STREQ(GetFileNameOutOfFullPath("c.txt"), "c.txt");
    EXPECT_STREQ(GetFileNameOutOfFullPath("/a/"), "");
}

}  // namespace qor
