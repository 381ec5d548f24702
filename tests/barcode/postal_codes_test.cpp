// Postal height codes: bar states compared with zint's (POSTNET, FIM, KIX,
// RM4SCC, Australia Post with its Reed-Solomon parity), the Singapore check
// character worked out by hand, and the fall-backs of refused data.
#include "barcode/postal_codes.h"
#include "support/kind_numbers.h"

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
std::uint8_t Encode(KindNo type, const std::string& data, std::uint32_t fourStateMode = 0) {
    const Kind k = type;
    if (k <= Kind::kZip5) return EncodePostnet(data, k, Last());
    if (k == Kind::kFim) return EncodeFim(data, Last());
    if (k == Kind::kKix || k == Kind::kSingapore4State || k == Kind::kRoyalMail) return EncodeFourState(data, k, Last());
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
    Encode(Kind::kZip5, "12345");
    EXPECT_EQ(Last().data, "123455");  // 1 + 2 + 3 + 4 + 5 = 15: check 5
}

TEST(PostalCodes, FimMatchesZint) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    for (const char* mark : {"A", "B", "C", "D"}) {
        ASSERT_EQ(Encode(Kind::kFim, mark), 0);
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
        KindNo type;
        const char* data;
        const char* zintType;
        const char* zintData;
    };
    const Case cases[] = {
        {Kind::kKix, "2500GG30250", "KIX", "2500GG30250"},
        {Kind::kKix, "1231fz13hs", "KIX", "1231FZ13HS"},  // upper-cased
        {Kind::kKix, "0123456789ABCDEFGH", "KIX", "0123456789ABCDEFGH"},  // every character of the table
        {Kind::kKix, "IJKLMNOPQRSTUVWXYZ", "KIX", "IJKLMNOPQRSTUVWXYZ"},
        {Kind::kRoyalMail, "SN34RD1A", "RM4SCC", "SN34RD1A"},
        {Kind::kRoyalMail, "(BX11LT1A)", "RM4SCC", "BX11LT1A"},  // parentheses dropped
        {Kind::kRoyalMail, "1234567", "RM4SCC", "1234567"},
        {Kind::kRoyalMail, "ZZZZZZZZZ", "RM4SCC", "ZZZZZZZZZ"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Encode(c.type, c.data), 0) << c.data;
        EXPECT_EQ(Last().elements, ZintStates(c.zintType, c.zintData)) << c.data;
    }
    Encode(Kind::kRoyalMail, "(BX11LT1A)");
    EXPECT_EQ(Last().readable.substr(0, 8), "BX11LT1A");  // the line: data and check character
    EXPECT_EQ(Last().readable.size(), 9u);
}

TEST(PostalCodes, SingaporeCheckCharacter) {
    // 1: row 1 column 2; A: row 2 column 5; 2: row 1 column 3; B: row 2 column 6 (counts 0).
    // Rows 6, mod 6 = 0: row 6; columns 10, mod 6: column 4; row 6 column 4 is X.
    EXPECT_EQ(Singapore4StateCheckCharacter("1A2B"), 'X');
    ASSERT_EQ(Encode(Kind::kSingapore4State, "1a2b"), 0);
    EXPECT_EQ(Last().data, "1A2BX");
    // Start bar, the five characters' four bars, stop bar.
    EXPECT_EQ(Last().elements, "1" "3210" "2121" "3201" "2031" "0132" "0");
}

struct FallBackCase {
    KindNo type;
    const char* data;
    std::uint8_t error;
    const char* drawn;
};

TEST(PostalCodes, RefusedDataDrawTheFallBack) {
    const FallBackCase cases[] = {
        {Kind::kZip9, "12345678", 24, "1"},        // ZIP 4P9 of eight digits
        {Kind::kZip5, "1234A", 4, "1"},
        {Kind::kFim, "E", 25, "A"},
        {Kind::kFim, "AB", 25, "A"},
        {Kind::kKix, "12345", 33, "112344"},      // KIX shorter than six
        {Kind::kKix, "1234-56", 32, "112344"},    // a character without bars
        {Kind::kRoyalMail, "123456", 41, nullptr},      // RM4SCC not seven to nine
        {Kind::kRoyalMail, "12#4567", 32, nullptr},
        {Kind::kSingapore4State, "12345A", 39, "112233"},     // Singapore: six characters must be digits
        {Kind::kSingapore4State, "12345", 39, nullptr},
    };
    for (const FallBackCase& c : cases) {
                EXPECT_EQ(Encode(c.type, c.data), c.error) << c.data;
        EXPECT_FALSE(Last().elements.empty()) << c.data;
        if (c.drawn != nullptr) { EXPECT_EQ(Last().data.substr(0, std::strlen(c.drawn)), c.drawn) << c.data; }
        // Every bar state comes from the table.
        EXPECT_EQ(Last().elements.find_first_not_of(c.type.kind <= Kind::kZip5 ? "LS" : "0123"), std::string::npos) << c.data;
    }
    Encode(Kind::kRoyalMail, "123456");
    EXPECT_EQ(Last().data.substr(0, 8), "11223344");
    EXPECT_EQ(Last().data.size(), 9u);  // with its check character
}

TEST(PostalCodes, AustraliaPostMatchesZintParity) {
    QOR_SKIP_WITHOUT_TOOL("zint");
    struct Case {
        KindNo type;
        const char* data;
        std::uint32_t mode;
        const char* zintType;
        const char* zintData;
    };
    const Case cases[] = {
        {Kind::kFcc37, "12345678", 0, "AUSPOST", "12345678"},                   // FCC 11, 37 bars
        {Kind::kFcc37, "39987520", 0, "AUSPOST", "39987520"},
        {Kind::kFcc37Repl, "12345678", 0, "AUSREPLY", "12345678"},                  // 45
        {Kind::kFcc37Rout, "12345678", 0, "AUSROUTE", "12345678"},                  // 87
        {Kind::kFcc37Refi, "12345678", 0, "AUSREDIRECT", "12345678"},               // 92
        {Kind::kFcc52, "12345678,ABCDE", 0, "AUSPOST", "12345678ABCDE"},        // 59, C table
        {Kind::kFcc52, "12345678,87654321", 0, "AUSPOST", "1234567887654321"},  // 59, N table
        {Kind::kFcc52, "12345678,A b#z", 0, "AUSPOST", "12345678A b#z"},        // 59, five characters of the C table
        {Kind::kFcc67, "12345678,z9y8x7w6v5", 0, "AUSPOST", "12345678z9y8x7w6v5"},  // ten characters fill it
        {Kind::kFcc67, "12345678,123456789012345", 0, "AUSPOST", "12345678123456789012345"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Encode(c.type, c.data, c.mode), 0) << c.data;
        EXPECT_EQ(Last().elements, ZintStates(c.zintType, c.zintData)) << c.data;
    }
}

TEST(PostalCodes, AustraliaPostCustomerFieldAndErrors) {
    {
        // Four letters: 12 bar states from the C table, then four trackers.
        ASSERT_EQ(Encode(Kind::kFcc52, "12345678,ABCD"), 0);
        // A 000, B 001, C 002, D 010.
        EXPECT_EQ(Last().elements.substr(22, 16), "000001002010" "3333");
        EXPECT_EQ(Last().elements.size(), 52u);
        EXPECT_EQ(Last().readable, "5912345678,ABCD");
    }
    {
        // Ten digits in a 16-bar field: cut to eight, and no parity.
        EXPECT_EQ(Encode(Kind::kFcc52, "12345678,1234567890"), 37);
        EXPECT_EQ(Last().elements.substr(22, 16), "0102101112202122");
        EXPECT_EQ(Last().elements.size(), 40u);
    }
    {
        EXPECT_EQ(Encode(Kind::kFcc52, "12345678X"), 35);
        // FCC 11 and the fall-back sorting code.
        EXPECT_EQ(Last().elements.substr(0, 22), "13" "0101" "0102101112202122");
    }
    {
        EXPECT_EQ(Encode(Kind::kFcc37, "12345678,12"), 36);
        EXPECT_EQ(Encode(Kind::kFcc52, "12345678,AB,C"), 38);
    }
    {
        EXPECT_EQ(Encode(Kind::kFcc37, "1234!678"), 32);
        EXPECT_EQ(Last().elements.substr(6, 16), "0102101112202122");  // 12345678
    }
}

}  // namespace
}  // namespace qor::test
