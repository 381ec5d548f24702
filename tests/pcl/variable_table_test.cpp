#include "pcl/variable_table.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "pcl/pcl_fields.h"
#include "pcl/sequence_test_support.h"
#include "support/state_fixture.h"

namespace qor::test {
namespace {

const std::string F = "\xF5";
const char SO = 14;
const char SI = 15;

void Var(const char* name, const char* value) { AddChangeVariable(0, name, value, kKindVariable, 0); }

bool Defined(const char* name) {
    char value[255];
    GetVariable(name, value, sizeof value);
    for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next)
        if (e->Kind == kKindVariable && e->SearchItem == std::string_view(name)) return true;
    return false;
}

TEST(VariableTable, HeaderRowAndDeletedCells) {
    StateRecords records;
    Var("#T_1_1#", "a");
    Var("#T_1_2#", "bb");
    Var("#T_2_1#", "  ");  // blank: not printed, but removed
    Var("#t_2_2#", "c");   // names compare without regard to case
    Var("#T_3_5#", "no column record");
    Var("#X_1_1#", "other table");
    // Table T: 2 columns, gap 5 mm, at most 100 mm high, rows of 10 mm, no
    // rules. Column 1: left aligned, 10U, fixed font 4099 at 10 cpi, 30 mm,
    // header "Name". Column 2: right aligned (A = 1), proportional font 4101
    // at 12 points, 40 mm, underlined, no header field.
    doPrintVariableTable("junk TaBmAiN" + F + "T" + F + "2" + F + "5" + F + "100" + F + "10" + F + "F" + F + "F" + F +
                         "F;CoL1" + F + "0" + F + "1" + F + "30" + F + "10" + F + "F" + F + "Name;CoL2" + F + "10002" +
                         F + "1" + F + "40" + F + "12,0" + F + "T" + F + ";");

    const std::string open1 = SO + E + ")10U" + E + ")sp10.00h0s0b4099T" + E + "*vT";
    const std::string close1 = std::string(1, SI);
    const std::string open2 = SO + E + ")10U" + E + ")s1p12.00v0s0b4101T" + E + "*v1T" + E + "&a180P" + E + "&d0D";
    const std::string close2 = E + "*vT" + SI + E + "&d@";
    // Positions in decipoints (28.346 per mm): column 1 starts at 1 mm, column
    // 2's right edge at 1 + 30 + 1 + 1 + 40 = 73 mm; the baseline of row r is
    // 0.6666 row heights into it, with the header as row 0.
    const std::string expected = E + "&fS" +                                             //
                                 E + "&a+28.35h+188.95V" + open1 + "Name" + E + "&f1sS" +  // row 0
                                 E + "&a+28.35h+472.41V" + open1 + "a" + E + "&f1sS" +     // row 1
                                 close1 +                                                   //
                                 E + "&a+2069.26h+472.41V" + open2 + "bb" + E + "&aP" + E + "*vT" + "bb" + E + "&f1sS" +
                                 E + "&a+2069.26h+755.87V" + open2 + "c" + E + "&aP" + E + "*vT" + "c" + E + "&f1sS" +
                                 close2 + E + "&t0P" + E + "&f1S" + SI;
    EXPECT_EQ(ReFeedText(), expected);

    for (const char* gone : {"#T_0_1#", "#T_1_1#", "#T_1_2#", "#T_2_1#", "#t_2_2#"}) EXPECT_FALSE(Defined(gone)) << gone;
    for (const char* kept : {"#T_3_5#", "#X_1_1#"}) EXPECT_TRUE(Defined(kept)) << kept;
}

TEST(VariableTable, RulesFrameAndShrunkRows) {
    StateRecords records;
    Var("#F_1_1#", "x");
    Var("#F_2_1#", "y");
    PclParse().TextParsingMethod = 21;
    // One column of 20 mm, gap 5 mm, rows of 10 mm but at most 16 mm in all:
    // the rows shrink to 8 mm. Frame and horizontal rules on.
    doPrintVariableTable("TaBmAiN" + F + "F" + F + "1" + F + "5" + F + "16" + F + "10" + F + "T" + F + "T" + F + "T;CoL1" +
                         F + "0" + F + "1" + F + "20" + F + "10" + F + "F" + F + ";");
    const std::string open = SO + E + ")10U" + E + ")sp10.00h0s0b4099T" + E + "*vT";
    // Width 22 mm = 623.61 dp, height 16 mm = 453.54 dp, a row 8 mm = 226.77 dp.
    const std::string expected =
        E + "&fS" + E + "&a+28.35h+151.16V" + open + "x" + E + "&f1sS" + E + "&a+28.35h+377.93V" + open + "y" + E +
        "&f1sS" + SI + E + "&a+226.77V" + E + "*c4v623.61hP" + E + "&a+226.77V" + E + "*c4v623.61hP" + E + "&f1sS" + E +
        "*c623.61h4vp4h453.54vP" + E + "&a+623.61H" + E + "*c4h453.54vP" + E + "&a-623.61h+453.54V" + E +
        "*c623.61h4vP" + E + "&f1sS" + E + "&t21P" + E + "&f1S" + SI;
    EXPECT_EQ(ReFeedText(), expected);
}

TEST(VariableTable, DefinitionsThatPrintNothing) {
    const std::string tail = F + "1" + F + "5" + F + "100" + F + "10" + F + "F" + F + "F" + F + "F;CoL1" + F + "0" + F +
                             "1" + F + "20" + F + "10" + F + "F" + F + ";";
    struct Case {
        std::string definition;
        const char* why;
    } cases[] = {
        {"TaBmAiN T" + tail, "no tag (the name is not behind 0xF5)"},
        {"TaBmAiN" + F + std::string(30, 'N') + tail, "a name of 30 characters"},
        {"TaBmAiN" + F + "N" + F + "1" + F + "5" + F + "0" + F + "10;", "no height"},
        {"TaBmAiN" + F + "Q" + tail, "no cell variable"},
    };
    for (const Case& c : cases) {
        StateRecords records;
        Var("#N_1_1#", "x");
        Var(("#" + std::string(30, 'N') + "_1_1#").c_str(), "x");
        doPrintVariableTable(c.definition);
        EXPECT_EQ(ReFeedText(), "") << c.why;
        EXPECT_TRUE(Defined("#N_1_1#")) << c.why;
    }
}

TEST(VariableTable, NumbersFromTheJobAreBounded) {
    StateRecords records;
    Var("#B_1_1#", "x");
    Var("#B_2000000000_1#", "far");
    // A billion columns, an enormous gap, width and font size: all clamped;
    // the row two billion lies beyond the rows a table prints.
    doPrintVariableTable("TaBmAiN" + F + "B" + F + "999999999" + F + "99999999999999999999" + F + "100" + F + "1" + F +
                         "F" + F + "F" + F + "T;CoL1" + F + "0" + F + "1" + F + "99999999999" + F + "99999999" + F + "F" +
                         F + ";");
    const std::string out = ReFeedText();
    EXPECT_NE(out.find("x"), std::string::npos);
    EXPECT_EQ(out.find("far"), std::string::npos);
    EXPECT_NE(out.find(E + ")sp999.00h"), std::string::npos) << out;   // font size clamped
    EXPECT_NE(out.find(E + "&a+5669.20h"), std::string::npos) << out;  // the gap clamped to 1,000 mm: 200 mm in
    EXPECT_LT(out.size(), 1000u);
    EXPECT_TRUE(Defined("#B_2000000000_1#"));
}

TEST(VariableTable, CaptureUpToShiftIn) {
    StateRecords records;
    Var("#C_1_1#", "cell");
    VariableTableOpen();
    ASSERT_TRUE(VariableTableCaptureOpen());
    EXPECT_EQ(PclParse().DataByteCount, 2u);
    const std::string definition = "TaBmAiN" + F + "C" + F + "1" + F + "5" + F + "100" + F + "10" + F + "F" + F + "F" + F +
                                   "F;CoL1" + F + "0" + F + "0" + F + "20" + F + "10" + F + "F" + F + ";";
    for (char c : definition + std::string(1, '\0')) {
        CollectVariableTableByte(static_cast<std::uint8_t>(c));
        EXPECT_EQ(PclParse().DataByteCount, 2u);
    }
    EXPECT_EQ(ReFeedText(), "");
    CollectVariableTableByte(SI);
    EXPECT_FALSE(VariableTableCaptureOpen());
    EXPECT_EQ(PclParse().DataByteCount, 1u);  // the driver counts the SI: the data end
    EXPECT_NE(ReFeedText().find("cell"), std::string::npos);
}

TEST(VariableTable, CaptureEndsAtItsBufferSize) {
    StateRecords records;
    VariableTableOpen();
    for (int i = 0; i < 2047; ++i) CollectVariableTableByte('a');
    EXPECT_TRUE(VariableTableCaptureOpen());
    CollectVariableTableByte('b');  // the 2,048th byte ends the definition and is lost
    EXPECT_FALSE(VariableTableCaptureOpen());
    EXPECT_EQ(PclParse().DataByteCount, 1u);
    // A definition still open at the end of the cycle is freed by the tear-down.
    VariableTableOpen();
    CollectVariableTableByte('a');
}

TEST(VariableTable, DamagedDefinitionsNeverOverrun) {
    // Definitions made of the pieces of real ones in random order: whatever
    // the job sends, the table is built within bounds (ASan watches).
    StateRecords records;
    const std::string pieces[] = {"TaBmAiN" + F, "CoL1" + F, "CoL2" + F, F, ";", "T", "t", "0", "1", "2", "99999999999",
                                  "-5", ",5", "12.5", "A", "\x1b&a+99999V", "#Q_1_1#", "Q", std::string(40, 'Q')};
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 2000; ++round) {
        Var("#Q_1_1#", "one");
        Var("#Q_2_2#", "two");
        Var("#Q_0_1#", "head");
        std::string definition;
        const std::uint32_t n = next() % 40;
        for (std::uint32_t i = 0; i < n; ++i) definition += pieces[next() % std::size(pieces)];
        doPrintVariableTable(definition);
        EXPECT_LT(ReFeedText().size(), 200000u);
        ClearReFeed();
    }
}

}  // namespace
}  // namespace qor::test
