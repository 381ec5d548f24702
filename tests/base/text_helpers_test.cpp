#include "base/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {

namespace {
std::string Apply(char* (*f)(char*), std::string text) {
    f(text.data());
    return std::string(text.c_str());
}
}  // namespace

TEST(TextHelpers, CaseRoutinesTouchOnlyAsciiLetters) {
    EXPECT_EQ(Apply(strupr, "abz{AZ\xE4~"), "ABZ{AZ\xE4~");
    EXPECT_EQ(Apply(strlwr, "ABZ[az\xC4@"), "abz[az\xC4@");
}

TEST(TextHelpers, ToUpperSubtracts32FromEveryCodeFrom91To127) {
    struct Case { int in, out; } cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'{', '['}, {'[', ';'}, {'`', '@'}, {127, 95}, {90, 90}, {'A', 'A'},
        {128, 128}, {228, 228}, {-28, -28}};
    for (const auto& c : cases) EXPECT_EQ(ts_toupper(c.in), c.out) << c.in;
}

TEST(TextHelpers, CaseInsensitiveComparison) {
    const std::string longText(1100, 'x');
    EXPECT_EQ(stricmp("Abc", "aBC"), 0);
    EXPECT_LT(stricmp("abc", "ABD"), 0);
    EXPECT_GT(stricmp("b", "A"), 0);
    // The 1,100-character copy is refused and counts as empty.
    EXPECT_EQ(stricmp(longText.c_str(), ""), 0);
    EXPECT_EQ(stricmp(std::string(1023, 'a').c_str(), std::string(1023, 'A').c_str()), 0);
    // Bytes above 127 are not folded.
    EXPECT_NE(stricmp("\xE4", "\xC4"), 0);

    EXPECT_EQ(strnicmp("abcX", "ABCy", 3), 0);
    EXPECT_NE(strnicmp("abcX", "ABCy", 4), 0);
    EXPECT_EQ(strnicmp("ab", "AB", 5), 0);
    EXPECT_LT(strnicmp("ab", "ABC", 5), 0);
}

TEST(TextHelpers, EqualStartsAndContainsNoCaseFoldOnlyLetters) {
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

TEST(TextHelpers, ReverseRefusesTextsOf510OrMore) {
    EXPECT_EQ(Apply(strrev, "abc"), "cba");
    EXPECT_EQ(Apply(strrev, ""), "");
    std::string t509 = std::string(508, 'a') + "b";
    EXPECT_EQ(Apply(strrev, t509), "b" + std::string(508, 'a'));
    std::string t510 = std::string(509, 'a') + "b";
    EXPECT_EQ(Apply(strrev, t510), t510);
}

TEST(TextHelpers, SmallEdits) {
    struct Case { char* (*f)(char*); const char* in; const char* out; } cases[] = {
        {RTRIM, "a b  ", "a b"},
        {RTRIM, "a\t", "a\t"},
        {RTRIM, "   ", ""},
        {EliminateSemicolon, ";a;b;", " a b "},
        {ChangeKomma2Point, " -3,25;4,5", " -3.25;4,5"},
        {ChangeKomma2Point, "1,5 EUR,5", "1.5 EUR,5"},
        {ChangeKomma2Point, "x1,5", "x1,5"},
        {EraseFirstPairOfQuotes, "\"ab\"cd\"", "abcd\""},
        {EraseFirstPairOfQuotes, "\"ab", "ab"},
        {EraseFirstPairOfQuotes, "a\"b\"", "a\"b\""},
        {EraseFirstPairOfQuotes, "\"\"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Apply(c.f, c.in), c.out) << c.in;
}

TEST(TextHelpers, NumericTestAndCheckSum) {
    EXPECT_EQ(TestNumericString(""), 1);
    EXPECT_EQ(TestNumericString("0123456789"), 1);
    EXPECT_EQ(TestNumericString("12a"), 0);
    EXPECT_EQ(TestNumericString("-1"), 0);
    EXPECT_EQ(TestNumericString(" 1"), 0);

    EXPECT_EQ(GetCheckSumString(""), 0);
    EXPECT_EQ(GetCheckSumString("ab"), 'b');
    EXPECT_EQ(GetCheckSumString("a\xE4"), 228 - 256);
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
        const std::uint32_t len = ConvertFromHexToAscii(0, buf.data());
        EXPECT_EQ(std::string(buf.data(), len), c.out) << c.in;
    }
}

TEST(TextHelpers, HexValueOfTheLeadingUpperCaseDigits) {
    struct Case { const char* in; std::uint32_t out; } cases[] = {
        {"1A", 26}, {"1a", 1}, {"", 0}, {"G1", 0}, {"FFFFFFFF", 0xFFFFFFFFu},
        {"123456789", 0x23456789u},  // the highest digit does not fit 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertFromHexToUI(c.in), c.out) << c.in;
}

TEST(TextHelpers, FileNameOutOfPath) {
    const char* path = "/a/b/c.txt";
    EXPECT_EQ(GetFileNameOutOfFullPath(path), path + 5);
    EXPECT_STREQ(GetFileNameOutOfFullPath("c.txt"), "c.txt");
    EXPECT_STREQ(GetFileNameOutOfFullPath("/a/"), "");
}

TEST(TextHelpers, EbcdicPointsAreIdentities) {
    char text[] = "AZ09\xC1";
    EXPECT_EQ(ascii2ebcdic(text), text);
    EXPECT_EQ(ebcdic2ascii(text), text);
    EXPECT_STREQ(text, "AZ09\xC1");
    EXPECT_EQ(AsciiChar2EbcdicChar('A'), 'A');
}

}  // namespace qor
