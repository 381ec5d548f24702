/*
 * Checks how the keys of one configuration section define, delete, rename and count variables. A
 * test writes a small file into the records' working directory, sets the variables that must exist
 * beforehand, has one section processed, and then reads the results back by name. The variables
 * live in state shared through the configuration commands, so a StateRecords stands first in each
 * test, ahead of the first variable. Values set before the section is read are the input of its
 * deletes, renames, substitutions and counters, so that order matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/globals.h"
#include "config/config_fields.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {

using test::StateRecords;

namespace {

// A missing variable reads as an empty string here, so an expected "" cannot tell a deleted
// variable from one with an empty value.
std::string Get(const char* name) {
    char out[255];
    return GetVariable(name, out, sizeof out);
}

// A configuration file in the working directory, made the file in use.
std::string UseIni(const test::TempDir& dir, const std::string& text) {
    const std::string path = dir.file("test.ini");
    test::WriteFile(path, text);
    Command_FileName = path.c_str();
    return path;
}

}  // namespace

TEST(VariableKeys, DefineDeleteAndRename) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    // A name without a leading '#' is wrapped, so abc becomes #abc#, while #abc stays as written
    // and is a second variable. The first colon ends the name, which leaves a:b as the value of
    // #t#. Blanks around a value are dropped unless quotes hold them. #r# takes in the value of
    // #abc#, so its line has to follow the one defining #abc#.
    UseIni(dir,
           "[S]\r\n"
           "VARIABLE_ENCODING=Unicode\r\n"
           "VARIABLE=\r\n"
           "VARIABLE=abc:x\r\n"
           "VARIABLE=#q#:\"  quoted  \"\r\n"
           "VARIABLE=#r#:   pre #abc# post   \r\n"
           "VARIABLE=#abc:y\r\n"
           "VARIABLE=#hex#:A\\x42C\r\n"
           "VARIABLE=no colon\r\n"
           "VARIABLE=#t#:a:b\r\n"
           "DELETE_VARIABLE=gone\r\n"
           "DELETE_VARIABLE=#also#:ignored\r\n"
           "RENAME_VARIABLE=old:new\r\n"
           "RENAME_VARIABLE=no colon\r\n"
           "[OTHER]\r\n"
           "VARIABLE=#other#:1\r\n");
    // These exist before the section is read, so that its delete and rename lines have something
    // to act on.
    AddChangeVariable(0, "#GONE#", "stays", kKindVariable, 0);
    AddChangeVariable(0, "#also#", "goes", kKindVariable, 0);
    AddChangeVariable(0, "#old#", "kept", kKindVariable, 0);

    ReadDeleteRenameVariablesOfIniFileSection("S");
    EXPECT_EQ(Get("#abc#"), "x");
    EXPECT_EQ(Get("#q#"), "  quoted  ");
    EXPECT_EQ(Get("#abc"), "y");
    EXPECT_EQ(Get("#r#"), "pre x post");
    EXPECT_EQ(Get("#hex#"), "ABC");
    EXPECT_EQ(Get("#t#"), "a:b");
    EXPECT_EQ(Get("#no colon#"), "");
    EXPECT_EQ(Get("#other#"), "");
    EXPECT_EQ(Get("#GONE#"), "stays");  // deleting compares exactly
    EXPECT_EQ(Get("#also#"), "");
    EXPECT_EQ(Get("#new#"), "kept");
    EXPECT_EQ(Get("#old#"), "");
    // The section's encoding goes with its variables.
    int unicode = -1;
    // Get returns only the value, so the encoding is looked up in the list itself; -1 remains if
    // #abc# is not there.
    for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next)
        if (e->SearchItem == "#abc#") unicode = e->WrapValue;
    EXPECT_EQ(unicode, 1);
}

TEST(VariableKeys, DerivedValuesStayMarked) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    UseIni(dir,
           "[S]\r\n"
           "VARIABLE=#fromjob#:doc-#PRINTDOCNAME#\r\n"
           "VARIABLE=#plain#:doc-#PRINTERNAME#\r\n");
    // Both sources are set before the section is read, because its values are expanded while it is
    // read. The outside mark of #PRINTDOCNAME# then passes to #fromjob#, whereas #plain# is built
    // from an unmarked value.
    AddChangeVariableMarked(0, "#PRINTDOCNAME#", "a/b", kKindVariable, 0, true);
    AddChangeVariable(0, "#PRINTERNAME#", "p/q", kKindVariable, 0);
    ReadDeleteRenameVariablesOfIniFileSection("S");
    EXPECT_TRUE(VariableIsFromOutside("#fromjob#"));
    EXPECT_FALSE(VariableIsFromOutside("#plain#"));
    // Only the slash that came from the marked value turns into '_'; those of the literal text and
    // of p/q stay.
    char name[64] = "/spool/#fromjob#-#plain#";
    ReplaceVariablesInFileName(name, sizeof name);
    EXPECT_STREQ(name, "/spool/doc-a_b-doc-p/q");
}

TEST(VariableKeys, CountersIncrease) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    const std::string ini = UseIni(dir,
                                   "[C]\r\n"
                                   "COUNTER=#N1#\r\n"
                                   "COUNTER=#N2#;-5\r\n"
                                   "COUNTER=#N3#;*2+1\r\n"
                                   "COUNTER=#N4#;/0\r\n"
                                   "COUNTER=#N5#;%0\r\n"
                                   "COUNTER=#N6#;*2\r\n"
                                   "COUNTER=#N7#;+#STEP# * 3\r\n"
                                   "COUNTER=#N8#;-2147483647-1%-1\r\n"
                                   "COUNTER=#N9#;%4\r\n"
                                   "COUNTER=#NEG#\r\n");
    // #N1#, #N2# and #N8# are left undefined on purpose, to start from 0.
    AddChangeIntVariable("#N3#", 3);
    AddChangeIntVariable("#N4#", 7);
    AddChangeIntVariable("#N5#", 7);
    AddChangeIntVariable("#N6#", 2000000000);
    AddChangeIntVariable("#N7#", 1);
    AddChangeIntVariable("#STEP#", 5);
    AddChangeIntVariable("#N9#", 10);
    AddChangeIntVariable("#NEG#", -7);
    // Steps run strictly from left to right without precedence: #N7# goes 1 + 5 = 6, then 6 * 3 =
    // 18, not 1 + 15.
    CheckSectionForCounterAndIncrease("C", ini.c_str());
    struct Case { const char* name; const char* value; const char* why; } cases[] = {
        {"#N1#", "1", "undefined counts as 0, plus 1"},
        {"#N2#", "-5", "0 minus 5"},
        {"#N3#", "7", "3 * 2 + 1"},
        {"#N4#", "7", "division by 0 changes nothing"},
        {"#N5#", "7", "remainder by 0 changes nothing"},
        {"#N6#", "-294967296", "4,000,000,000 wraps in 32 bits"},
        {"#N7#", "18", "(1 + 5) * 3, the step replaced"},
        // 0 - 2147483647 - 1 is the most negative value; % -1 leaves it; the
        // '-' of "-1" is the next operator, and minus 1 wraps.
        {"#N8#", "2147483647", "most negative modulo -1, then wrap"},
        {"#N9#", "2", "10 % 4"},
        {"#NEG#", "1", "a negative value counts as 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.name), c.value) << c.name << " " << c.why;
}

TEST(VariableKeys, CountersDecrease) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    const std::string ini = UseIni(dir,
                                   "[D]\r\n"
                                   "COUNTER=#M1#;*2+1\r\n"
                                   "COUNTER=#M2#\r\n"
                                   "COUNTER=#M3#;/2\r\n"
                                   "COUNTER=#M4#;*0\r\n"
                                   "COUNTER=#M5#;-3%4\r\n"
                                   "COUNTER=#M6#;+#X#\r\n");
    AddChangeIntVariable("#M1#", 3);
    AddChangeIntVariable("#M2#", 5);
    AddChangeIntVariable("#M3#", 2000000000);
    AddChangeIntVariable("#M4#", 9);
    AddChangeIntVariable("#M5#", 1);
    AddChangeIntVariable("#M6#", 10);
    AddChangeIntVariable("#X#", 4);
    // Each operator is swapped for its opposite, but the steps keep their order, so a decrease
    // does not undo an increase: *2+1 takes 3 to 3 / 2 = 1, then 1 - 1 = 0, and increasing 0 again
    // would give 1.
    CheckSectionForCounterAndDecrease("D", ini.c_str());
    struct Case { const char* name; const char* value; const char* why; } cases[] = {
        {"#M1#", "0", "'*' divides: 3 / 2 = 1; '+' subtracts 1"},
        {"#M2#", "4", "minus 1"},
        {"#M3#", "-294967296", "'/' multiplies, wrapping"},
        {"#M4#", "9", "'*' by 0 changes nothing"},
        {"#M5#", "8", "'-' and '%' add"},
        {"#M6#", "10", "no variables in the decrease: the number reads as 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.name), c.value) << c.name << " " << c.why;
}

}  // namespace qor
