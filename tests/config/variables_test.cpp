/*
 * Exercises the variable store, a linked list of SearchEntity records that starts at
 * ConfigCommands().SearchList. The tests change the list through the store's functions and then
 * check it in two ways: by reading values back, and by walking the records directly. Reading
 * through the store is not neutral, because a found record moves to the front, so the order of
 * calls within a test decides the list order it expects. A StateRecords object opens each run, and
 * the expected counts and orders rely on the list being empty at that point. Later tests cover
 * KeptVariable handles, which must stay right while the list changes under them, and the output
 * byte counter.
 */
#include "config/variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "support/state_fixture.h"
#include "support/failing_allocation.h"

namespace qor {

using test::StateRecords;

namespace {

// Gives an empty string both for an undefined name and for an empty value, so Count is needed to
// tell a deleted record from an emptied one. The buffer holds 254 characters and the terminator; a
// longer value comes back cut. A successful call also reorders the list.
std::string Get(const char* name) {
    char out[255];
    return GetVariable(name, out, sizeof out);
}

// Names of the list from its front.
std::string Order() {
    // Walks the list itself instead of reading through the store, so checking the order doesn't
    // change it. A blank follows each name, the last one too, and a name held under two kinds
    // appears twice.
    std::string s;
    for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next) s += e->SearchItem.str() + " ";
    return s;
}

// Counts records, not distinct names: the same name under two kinds counts as two.
int Count() {
    int n = 0;
    for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next) ++n;
    return n;
}

}  // namespace

TEST(VariableStore, SetAndGetIgnoreCaseDeleteComparesExactly) {
    StateRecords records;
    AddChangeVariable(0, "#A#", "one", kKindVariable, 0);
    AddChangeVariable(0, "#a#", "two", kKindVariable, 0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Get("#A#"), "two");
    EXPECT_EQ(ConfigCommands().SearchList->SearchItem.str(), "#A#");  // the first name stays

    DeleteVariable("#a#");  // not the same name exactly
    EXPECT_EQ(Get("#A#"), "two");
    DeleteVariable("#A#");
    // The empty string alone would not prove the deletion; the count of 0 below does.
    EXPECT_EQ(Get("#A#"), "");
    EXPECT_EQ(Count(), 0);
}

TEST(VariableStore, KindsAreApartAndReadsMoveToFront) {
    StateRecords records;
    AddChangeVariable(0, "#X#", "five", kKindVariable, 0);
    AddChangeVariable(0, "#X#", "six", 6, 0);
    AddChangeVariable(0, "#Y#", "y", kKindVariable, 0);
    EXPECT_EQ(Count(), 3);
    // New records go in at the front, so the kind 6 record of #X# stands before the kind 5 one.
    EXPECT_EQ(Order(), "#Y# #X# #X# ");
    // The list is now #X# (5), #Y#, #X# (6). The kind 6 read below then makes it #X# (6), #X# (5),
    // #Y#, which is the order expected after the replacement.
    EXPECT_EQ(Get("#x#"), "five");  // kind 5 only, moved to the front
    EXPECT_EQ(ConfigCommands().SearchList->Kind, kKindVariable);
    EXPECT_STREQ(GetPtrToVariable("#X#", 6), "six");
    EXPECT_EQ(ConfigCommands().SearchList->Kind, 6);
    // Replacing a value leaves the record where it is.
    AddChangeVariable(0, "#Y#", "y2", kKindVariable, 0);
    EXPECT_EQ(Order(), "#X# #X# #Y# ");
    // Kind 11 is read by GetVariable too.
    AddChangeVariable(0, "#REPORTLINES#", "12", kKindVariableWithLength, 0);
    EXPECT_EQ(GetIntVariable("#REPORTLINES#"), 12);
}

// Increasing a counter reads and sets it as GetIntVariable and
// AddChangeIntVariable do, traced or not: the value, the list order and the
// records must come out the same.
TEST(VariableStore, IncreasingACounterReadsAndSetsIt) {
    // With atLeastZero a negative value counts as 0 before the addition: -7 plus 2 gives 2, and
    // without it -5.
    struct Case {
        const char* what;
        const char* value;  // null: not defined
        std::uint8_t kind;
        std::int64_t add;
        bool atLeastZero;
    } cases[] = {
        {"a number", "41", kKindVariable, 1, false},
        {"not defined", nullptr, kKindVariable, 3, false},
        {"empty", "", kKindVariable, 3, false},
        {"no number", "abc", kKindVariable, 2, false},
        {"negative, floored", "-7", kKindVariable, 2, true},
        {"negative", "-7", kKindVariable, 2, false},
        {"at the top", "2147483647", kKindVariable, 5, false},
        {"of kind 11", "12", kKindVariableWithLength, 1, false},
    };
    // Returns the final list as text, so one string comparison covers names, values, kinds and
    // order. Each call has its own StateRecords, which keeps the two runs being compared apart.
    auto run = [](const Case& c, bool traced, bool byHand) {
        StateRecords records;
        if (traced) {
            records.UseWorkingDirectory();
            BaseCommands().LogMode = 101;
        }
        // Records on both sides of the counter make a difference in reordering visible; #LAST#,
        // added later, keeps the counter away from the front at the start.
        AddChangeVariable(0, "#OTHER#", "x", kKindVariable, 0);
        if (c.value != nullptr) AddChangeVariable(0, "#COUNT#", c.value, c.kind, 0);
        AddChangeVariable(0, "#LAST#", "y", kKindVariable, 0);
        if (byHand) {
            // An undefined or empty counter reads as -1, so adding 3 gives 2. The sum is made in
            // 64 bits and then capped: 2147483647 plus 5 stays 2147483647 instead of overflowing.
            std::int64_t base = GetIntVariable("#count#");
            if (c.atLeastZero && base < 0) base = 0;
            AddChangeIntVariable("#count#", static_cast<std::int32_t>(std::min<std::int64_t>(base + c.add, INT32_MAX)));
        } else {
            IncreaseIntVariable("#count#", c.add, c.atLeastZero);
        }
        // The kind is part of the text, so a set that added a second record under another kind
        // would not pass for a change of the first.
        std::string list;
        for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next)
            list += e->SearchItem.str() + "=" + std::string(e->StoredWord) + "/" + std::to_string(e->Kind) + " ";
        return list;
    };
    for (const Case& c : cases) {
        for (const bool traced : {false, true}) {
            EXPECT_EQ(run(c, traced, false), run(c, traced, true)) << c.what << (traced ? ", traced" : "");
        }
    }
    // The comparisons above only show that both ways agree; this checks an actual result, 41 plus
    // 1.
    StateRecords records;
    AddChangeVariable(0, "#COUNT#", "41", kKindVariable, 0);
    IncreaseIntVariable("#COUNT#", 1, false);
    EXPECT_EQ(Get("#COUNT#"), "42");
}

TEST(VariableStore, ValueLimits) {
    StateRecords records;
    const std::string v254(254, 'v');
    const std::string v255(255, 'w');
    // For this name 254 characters is the longest value taken; one more is refused with null.
    // #USERNAME_UNI# below does take 255, and Get then returns 254 of them because its buffer is
    // full.
    ASSERT_NE(AddChangeVariable(0, "#L#", v254.c_str(), kKindVariable, 0), nullptr);
    EXPECT_EQ(Get("#L#"), v254);
    EXPECT_EQ(AddChangeVariable(0, "#L#", v255.c_str(), kKindVariable, 0), nullptr);
    EXPECT_EQ(Get("#L#"), v254);  // the old value stays
    ASSERT_NE(AddChangeVariable(0, "#USERNAME_UNI#", v255.c_str(), kKindVariable, 0), nullptr);
    EXPECT_EQ(Get("#USERNAME_UNI#"), std::string(254, 'w'));

    // An explicit length keeps zero bytes inside the value.
    SearchEntity* e = AddChangeVariable(1, "#Z#", "a\0b", kKindVariable, 3);
    ASSERT_NE(e, nullptr);
    // Measured as a C string the value would have length 1; the explicit 3 keeps the zero byte and
    // the b after it.
    EXPECT_EQ(e->ValueLen, 3u);
    EXPECT_EQ(std::string(e->StoredWord, 3), std::string("a\0b", 3));
    EXPECT_EQ(e->WrapValue, 1);

    EXPECT_EQ(AddChangeVariable(0, nullptr, "x", kKindVariable, 0), nullptr);
    EXPECT_EQ(AddChangeVariable(0, "#N#", nullptr, kKindVariable, 0), nullptr);
}

TEST(VariableStore, RefusalsAreLoggedAtLevelTen) {
    StateRecords records;
    records.UseWorkingDirectory();
    AddChangeVariable(0, "#L#", std::string(255, 'w').c_str(), kKindVariable, 0);
    AddChangeVariable(0, nullptr, "x", kKindVariable, 0);
    DeleteVariable("#NOPE#");
    // The name must be a new one, since adding a record needs memory while a replacement reuses
    // the record. The failure is switched off again before the log is read, so that it can't hit
    // the test's own allocations.
    test::FailAllocation(1);
    EXPECT_EQ(AddChangeVariable(0, "#NEW#", "x", kKindVariable, 0), nullptr);
    test::FailAllocation(0);
    const std::string log = records.Log();
    EXPECT_NE(log.find("Malloc Error: Variable.c"), std::string::npos);
    // A value of exactly 255 characters already brings this message, although its text says ">
    // 255".
    EXPECT_NE(log.find("AddChangeVariable(0, ) VarValue of #L# too large > 255"), std::string::npos) << log;
    EXPECT_NE(log.find("AddChangeVariable(): param cVarName==NULL"), std::string::npos);
    EXPECT_NE(log.find("Variable not found"), std::string::npos);
}

TEST(VariableStore, NumbersAndSharpNames) {
    StateRecords records;
    // -1 stands for both undefined and empty, so a caller can't tell these from a stored -1.
    EXPECT_EQ(GetIntVariable("#UNDEF#"), -1);
    AddChangeVariable(0, "#E#", "", kKindVariable, 0);
    EXPECT_EQ(GetIntVariable("#E#"), -1);
    EXPECT_EQ(GetPtrToVariable("#E#", kKindVariable), nullptr);
    AddChangeIntVariable("#I#", -42);
    EXPECT_EQ(Get("#I#"), "-42");
    AddChangeVariable(0, "#T#", "  17 apples", kKindVariable, 0);
    // Leading blanks are skipped and the number ends at the first character that is no digit.
    EXPECT_EQ(GetIntVariable("#T#"), 17);
    AddChangeLongVariable("#BIG#", 1234567890L);
    EXPECT_EQ(GetIntVariable("#BIG#"), 1234567890);

    // Larger than the size passed below, so the cut comes from that argument: 4 leaves room for
    // three characters and the terminator.
    char out[16];
    // A small out gets as much as fits.
    EXPECT_STREQ(GetVariable("#T#", out, 4), "  1");
}

TEST(VariableStore, EraseExactFirstThenAnyCase) {
    StateRecords records;
    AddChangeVariable(0, "#K#", "1", kKindVariable, 0);
    AddChangeVariable(0, "#K#", "2", 7, 0);
    AddChangeVariable(0, "#k#", "3", 8, 0);
    // Starts at a value that is neither result, which shows that the call writes it. It is a flag,
    // not a count: the first call removes two records and still gives 1.
    std::uint8_t erased = 9;
    // The returned head must be stored back, because the erased records may include the first one.
    // Kinds play no part here: 5 and 7 both go.
    ConfigCommands().SearchList = EraseVariable("#K#", ConfigCommands().SearchList, &erased);
    EXPECT_EQ(erased, 1);
    EXPECT_EQ(Order(), "#k# ");  // only the exact ones
    ConfigCommands().SearchList = EraseVariable("#K#", ConfigCommands().SearchList, &erased);
    EXPECT_EQ(erased, 1);
    EXPECT_EQ(Count(), 0);  // then any case
    ConfigCommands().SearchList = EraseVariable("#K#", ConfigCommands().SearchList, &erased);
    EXPECT_EQ(erased, 0);
}

TEST(VariableStore, RenameKeepsPlaceKindAndValue) {
    StateRecords records;
    AddChangeVariable(0, "#OLD#", "value", kKindVariable, 0);
    AddChangeVariable(0, "#OTHER#", "o", kKindVariable, 0);
    AddChangeVariable(0, "#SUFFIX#", "ix", kKindVariable, 0);
    // The sharps missing from OLD are supplied, and #SUFFIX# inside the new name is replaced by
    // its value: NEW_ix becomes #NEW_ix#, eight characters.
    SearchEntity* e = RenameVariable("OLD", 255, "NEW_#SUFFIX#", 255);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->SearchItem.str(), "#NEW_ix#");
    EXPECT_EQ(e->SearchItemLen, 8u);
    EXPECT_EQ(Get("#NEW_ix#"), "value");
    EXPECT_EQ(Get("#OLD#"), "");
    // Exact compare for the old name; an empty new name changes nothing.
    EXPECT_EQ(RenameVariable("#other#", 255, "X", 255), nullptr);
    EXPECT_EQ(RenameVariable("#OTHER#", 255, "", 255)->SearchItem.str(), "#OTHER#");
    // Hex escapes in the names.
    AddChangeVariable(0, "#A B#", "ab", kKindVariable, 0);
    // \x20 is a blank and \x41 is A, so this renames #A B# to #CA#.
    EXPECT_NE(RenameVariable("#A\\x20B#", 255, "#C\\x41#", 255), nullptr);
    EXPECT_EQ(Get("#CA#"), "ab");
}

TEST(VariableStore, OutsideMark) {
    StateRecords records;
    AddChangeVariableMarked(0, "#DOC#", "job", kKindVariable, 0, true);
    EXPECT_TRUE(VariableIsFromOutside("#doc#"));
    // A trusted value replaces the mark with its own.
    AddChangeVariable(0, "#DOC#", "conf", kKindVariable, 0);
    EXPECT_FALSE(VariableIsFromOutside("#DOC#"));
    EXPECT_FALSE(VariableIsFromOutside("#UNDEF#"));
}

// A value set through a kept record leaves it as a plain set does: the rest
// of the field cleared, no wrap and no outside mark, and the same trace.
TEST(VariableStore, AKeptRecordIsSetAsAPlainSetWould) {
    StateRecords records;
    records.UseWorkingDirectory();
    KeptVariable kept;
    SearchEntity* e = AddChangeKeptVariable(kept, "#K#", "1234567");
    ASSERT_NE(e, nullptr);
    // Goes past the kept handle on purpose: the longer value, the wrap and the outside mark are
    // what the next kept set has to clear, in the same record.
    AddChangeVariableMarked(1, "#K#", "a longer value", kKindVariable, 0, true);
    EXPECT_EQ(AddChangeKeptVariable(kept, "#K#", "89"), e);
    EXPECT_EQ(e->ValueLen, 2u);
    // Compares the whole field, so leftovers of the longer value behind the 89 would show.
    EXPECT_EQ(std::string(e->StoredWord, sizeof e->StoredWord), "89" + std::string(sizeof e->StoredWord - 2, '\0'));
    EXPECT_EQ(e->WrapValue, 0);
    EXPECT_FALSE(VariableIsFromOutside("#K#"));
    EXPECT_EQ(Get("#K#"), "89");

    // As a plain set, it names the log when no name is set.
    BaseCommands().LogFileName.clear();
    // The set below fills in the default log name and leaves the mode at -1, so the mode has to be
    // set again before the trace is checked.
    BaseCommands().LogMode = 5;
    AddChangeKeptVariable(kept, "#K#", "7");
    EXPECT_STREQ(BaseCommands().LogFileName.c_str(), "log_file.txt");
    EXPECT_EQ(BaseCommands().LogMode, -1);
    EXPECT_EQ(std::string(e->StoredWord, 3), std::string("7\0\0", 3));

    BaseCommands().LogMode = 101;
    AddChangeKeptVariable(kept, "#K#", "90");
    const std::string log = records.Log();
    // The trace carries the plain function's name and arguments, with 5 as the kind and 0 as the
    // length.
    EXPECT_NE(log.find("AddChangeVariable(0, #K#, 90, 5, 0)"), std::string::npos) << log;
    EXPECT_NE(log.find("Variable replaced"), std::string::npos) << log;
    EXPECT_EQ(Get("#K#"), "90");
}

// A name found missing is not looked for again while the list stands, yet
// every change that could bring it is seen: a set, a rename, a kind change
// through a new record, and a delete.
TEST(VariableStore, AKeptLookUpSeesTheNameComeAndGo) {
    StateRecords records;
    KeptVariable kept;
    EXPECT_EQ(GetPtrToKeptVariable(kept, "#LANG#", kKindVariable), nullptr);
    // Repeats the look-up with the list unchanged, the case where the remembered miss can answer.
    EXPECT_EQ(GetPtrToKeptVariable(kept, "#LANG#", kKindVariable), nullptr);
    AddChangeVariable(0, "#OTHER#", "PCL", kKindVariable, 0);
    EXPECT_EQ(GetPtrToKeptVariable(kept, "#LANG#", kKindVariable), nullptr);
    ASSERT_NE(RenameVariable("#OTHER#", 64, "#lang#", 64), nullptr);
    // Found although the record is spelled #lang#, as look-ups ignore case; the delete below needs
    // that exact spelling.
    ASSERT_NE(GetPtrToKeptVariable(kept, "#LANG#", kKindVariable), nullptr);
    EXPECT_STREQ(GetPtrToKeptVariable(kept, "#LANG#", kKindVariable), "PCL");
    DeleteVariable("#lang#");
    EXPECT_EQ(GetPtrToKeptVariable(kept, "#LANG#", kKindVariable), nullptr);
    AddChangeVariable(0, "#LANG#", "ESCP", 11, 0);
    // The same handle is asked for two kinds in turn, so what it remembers for one must not answer
    // for the other.
    EXPECT_EQ(GetPtrToKeptVariable(kept, "#LANG#", kKindVariable), nullptr) << "another kind";
    EXPECT_STREQ(GetPtrToKeptVariable(kept, "#LANG#", 11), "ESCP");
    AddChangeVariable(0, "#LANG#", "PS", kKindVariable, 0);
    EXPECT_STREQ(GetPtrToKeptVariable(kept, "#LANG#", kKindVariable), "PS");
}

TEST(VariableStore, OutputByteCounter) {
    StateRecords records;
    // The variable doesn't exist yet; the first call creates it, counting from 0.
    IncreaseWriteBytesCounter(100);
    IncreaseWriteBytesCounter(23);
    EXPECT_EQ(Get("#VAR_OUTFILESIZE#"), "123");
    // Counts beyond 32 bits.
    IncreaseWriteBytesCounter(5000000000ull);
    EXPECT_EQ(Get("#VAR_OUTFILESIZE#"), "5000000123");
    // The widest count has twenty digits; beyond it the count wraps.
    AddChangeVariable(0, "#VAR_OUTFILESIZE#", "18446744073709551610", kKindVariable, 0);
    IncreaseWriteBytesCounter(5);
    EXPECT_EQ(Get("#VAR_OUTFILESIZE#"), "18446744073709551615");
    // The count stands at the largest 64-bit value, so the first of the two bytes takes it to 0
    // and the second to 1.
    IncreaseWriteBytesCounter(2);
    EXPECT_EQ(Get("#VAR_OUTFILESIZE#"), "1");
}

}  // namespace qor
