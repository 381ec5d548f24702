// Postal height codes: bar states compared with zint's (POSTNET, FIM, KIX,
// RM4SCC, Australia Post with its Reed-Solomon parity), the Singapore check
// character worked out by hand, and the fall-backs of refused data.
#include "barcode/postal_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/barcode_decode.h"

namespace qor::test {
namespace {

// The symbol of the last Encode.
LinearSymbol& Last() {
    static LinearSymbol symbol;
    return symbol;
}

// Encodes the data as the postal type; the symbol is Last().
std::uint8_t Encode(std::uint32_t type, const std::string& data, std::uint32_t fourStateMode = 0) {
    if (type <= 47) return EncodePostnet(data, type, Last());
    if (type == 48) return EncodeFim(data, Last());
    if (type == 55 || type == 64 || type == 65) return EncodeFourState(data, type, Last());
    return EncodeAusPost(data, {type, fourStateMode}, Last());
}

// zint's four-state rows as bar states: a bar every second module, full when
// it reaches both the top and the bottom row.
std::string ZintStates(const std::string& type, const std::string& data) {
    const std::vector<std::string> rows = ZintRows(type, data);
    if (rows.size() != 3) return "zint gave " + std::to_string(rows.size()) + " rows";
    std::string states;
    for (std::size_t col = 0; col < rows[1].size(); col += 2) {
        if (rows[1][col] != '1') break;
        const bool top = rows[0][col] == '1';
        const bool bottom = rows[2][col] == '1';
        states += top && bottom ? '0' : (top ? '1' : (bottom ? '2' : '3'));
    }
    return states;
}

TEST(PostalCodes, PostnetMatchesZintWithItsCheckDigit) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    const std::pair<std::uint32_t, const char*> cases[] = {{47, "12345"}, {46, "123456789"}, {45, "12345678901"}};
    for (const auto& [type, data] : cases) {
        ASSERT_EQ(Encode(type, data), 0) << data;
        const std::vector<std::string> rows = ZintRows("POSTNET", data);
        ASSERT_EQ(rows.size(), 2u);
        std::string zint;
        for (std::size_t col = 0; col < rows[1].size(); col += 2)
            if (rows[1][col] == '1') zint += rows[0][col] == '1' ? 'L' : 'S';
        EXPECT_EQ(Last().elements, zint) << data;
    }
    Encode(47, "12345");
    EXPECT_EQ(Last().data, "123455");  // 1 + 2 + 3 + 4 + 5 = 15: check 5
}

TEST(PostalCodes, FimMatchesZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    for (const char* mark : {"A", "B", "C", "D"}) {
        ASSERT_EQ(Encode(48, mark), 0);
        // Our bars in bar pitches: a space digit 0 is one pitch, 2 and 3 that many.
        std::vector<std::size_t> ours{0};
        const std::string& e = Last().elements;
        for (std::size_t i = 1; i < e.size(); i += 2) ours.push_back(ours.back() + (e[i] == '0' ? 1 : e[i] - '0'));
        const std::vector<std::string> rows = ZintRows("FIM", mark);
        ASSERT_EQ(rows.size(), 1u);
        std::vector<std::size_t> zint;
        for (std::size_t col = 0; col < rows[0].size(); ++col)
            if (rows[0][col] == '1') zint.push_back(col / 2);
        EXPECT_EQ(ours, zint) << mark;
    }
}

TEST(PostalCodes, KixAndRm4sccMatchZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    struct Case {
        std::uint32_t type;
        const char* data;
        const char* zintType;
        const char* zintData;
    };
    const Case cases[] = {
        {55, "2500GG30250", "KIX", "2500GG30250"},
        {55, "1231fz13hs", "KIX", "1231FZ13HS"},  // upper-cased
        {55, "0123456789ABCDEFGH", "KIX", "0123456789ABCDEFGH"},  // every character of the table
        {55, "IJKLMNOPQRSTUVWXYZ", "KIX", "IJKLMNOPQRSTUVWXYZ"},
        {65, "SN34RD1A", "RM4SCC", "SN34RD1A"},
        {65, "(BX11LT1A)", "RM4SCC", "BX11LT1A"},  // parentheses dropped
        {65, "1234567", "RM4SCC", "1234567"},
        {65, "ZZZZZZZZZ", "RM4SCC", "ZZZZZZZZZ"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Encode(c.type, c.data), 0) << c.data;
        EXPECT_EQ(Last().elements, ZintStates(c.zintType, c.zintData)) << c.data;
    }
    Encode(65, "(BX11LT1A)");
    EXPECT_EQ(Last().readable.substr(0, 8), "BX11LT1A");  // the line: data and check character
    EXPECT_EQ(Last().readable.size(), 9u);
}

TEST(PostalCodes, SingaporeCheckCharacter) {
    // 1: row 1 column 2; A: row 2 column 5; 2: row 1 column 3; B: row 2 column 6 (counts 0).
    // Rows 6, mod 6 = 0: row 6; columns 10, mod 6: column 4; row 6 column 4 is X.
    EXPECT_EQ(Singapore4StateCheckCharacter("1A2B"), 'X');
    ASSERT_EQ(Encode(64, "1a2b"), 0);
    EXPECT_EQ(Last().data, "1A2BX");
    // Start bar, the five characters' four bars, stop bar.
    EXPECT_EQ(Last().elements, "1" "3210" "2121" "3201" "2031" "0132" "0");
}

struct FallBackCase {
    std::uint32_t type;
    const char* data;
    std::uint8_t error;
    const char* drawn;
};

TEST(PostalCodes, RefusedDataDrawTheFallBack) {
    const FallBackCase cases[] = {
        {46, "12345678", 24, "1"},        // ZIP 4P9 of eight digits
        {47, "1234A", 4, "1"},
        {48, "E", 25, "A"},
        {48, "AB", 25, "A"},
        {55, "12345", 33, "112344"},      // KIX shorter than six
        {55, "1234-56", 32, "112344"},    // a character without bars
        {65, "123456", 41, nullptr},      // RM4SCC not seven to nine
        {65, "12#4567", 32, nullptr},
        {64, "12345A", 39, "112233"},     // Singapore: six characters must be digits
        {64, "12345", 39, nullptr},
    };
    for (const FallBackCase& c : cases) {
                EXPECT_EQ(Encode(c.type, c.data), c.error) << c.data;
        EXPECT_FALSE(Last().elements.empty()) << c.data;
        if (c.drawn != nullptr) { EXPECT_EQ(Last().data.substr(0, std::strlen(c.drawn)), c.drawn) << c.data; }
        // Every bar state comes from the table.
        EXPECT_EQ(Last().elements.find_first_not_of(c.type <= 47 ? "LS" : "0123"), std::string::npos) << c.data;
    }
    Encode(65, "123456");
    EXPECT_EQ(Last().data.substr(0, 8), "11223344");
    EXPECT_EQ(Last().data.size(), 9u);  // with its check character
}

TEST(PostalCodes, AustraliaPostMatchesZintParity) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    struct Case {
        std::uint32_t type;
        const char* data;
        std::uint32_t mode;
        const char* zintType;
        const char* zintData;
    };
    const Case cases[] = {
        {56, "12345678", 0, "AUSPOST", "12345678"},                   // FCC 11, 37 bars
        {56, "39987520", 0, "AUSPOST", "39987520"},
        {58, "12345678", 0, "AUSREPLY", "12345678"},                  // 45
        {57, "12345678", 0, "AUSROUTE", "12345678"},                  // 87
        {59, "12345678", 0, "AUSREDIRECT", "12345678"},               // 92
        {60, "12345678,ABCDE", 0, "AUSPOST", "12345678ABCDE"},        // 59, C table
        {60, "12345678,87654321", 0, "AUSPOST", "1234567887654321"},  // 59, N table
        {60, "12345678,A b#z", 0, "AUSPOST", "12345678A b#z"},        // 59, five characters of the C table
        {61, "12345678,z9y8x7w6v5", 0, "AUSPOST", "12345678z9y8x7w6v5"},  // ten characters fill it
        {61, "12345678,123456789012345", 0, "AUSPOST", "12345678123456789012345"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Encode(c.type, c.data, c.mode), 0) << c.data;
        EXPECT_EQ(Last().elements, ZintStates(c.zintType, c.zintData)) << c.data;
    }
}

TEST(PostalCodes, AustraliaPostCustomerFieldAndErrors) {
    {
        // Four letters: 12 bar states from the C table, then four trackers.
        ASSERT_EQ(Encode(60, "12345678,ABCD"), 0);
        // A 000, B 001, C 002, D 010.
        EXPECT_EQ(Last().elements.substr(22, 16), "000001002010" "3333");
        EXPECT_EQ(Last().elements.size(), 52u);
        EXPECT_EQ(Last().readable, "5912345678,ABCD");
    }
    {
        // Ten digits in a 16-bar field: cut to eight, and no parity.
        EXPECT_EQ(Encode(60, "12345678,1234567890"), 37);
        EXPECT_EQ(Last().elements.substr(22, 16), "0102101112202122");
        EXPECT_EQ(Last().elements.size(), 40u);
    }
    {
        EXPECT_EQ(Encode(60, "12345678X"), 35);
        // FCC 11 and the fall-back sorting code.
        EXPECT_EQ(Last().elements.substr(0, 22), "13" "0101" "0102101112202122");
    }
    {
        EXPECT_EQ(Encode(56, "12345678,12"), 36);
        EXPECT_EQ(Encode(60, "12345678,AB,C"), 38);
    }
    {
        EXPECT_EQ(Encode(56, "1234!678"), 32);
        EXPECT_EQ(Last().elements.substr(6, 16), "0102101112202122");  // 12345678
    }
}

}  // namespace
}  // namespace qor::test
