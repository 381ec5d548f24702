/*
 * Checks that a DB_LOCATE condition gets its variables replaced only inside quoted texts, and that
 * the result finds the right record. Each case runs the two steps in the order that matters:
 * ReplaceVariablesInLocateCondition changes the buffer in place, then db_locate searches a newly
 * opened table with what is left in it. The messages of all cases gather in one error log, which
 * is read after the loop.
 */
#include "io/dbase_lookup.h"

#include <gtest/gtest.h>

#include "config/search_entity.h"
#include "config/variables.h"
#include "io/dbase.h"
#include "io/dbase_test_support.h"
#include "support/state_fixture.h"

namespace qor {

using test::DbTableSpec;
using test::StateRecords;

namespace {
void Set(const char* name, const char* value) { AddChangeVariable(0, name, value, kKindVariable, 0); }
}  // namespace

// The condition as the lookup uses it: its variables replaced, then searched.
TEST(DbaseLookup, ConditionTakesVariablesOnlyAsTexts) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    DbTableSpec spec;
    spec.fields = {{"PRINTER", 'C', 10}, {"LIMIT", 'N', 4}};
    spec.rows = {{{"lp1", "10"}}, {{"lp2", "20"}}};
    test::WriteDbTable(dir.file("t.dbf"), spec);
    Set("#PRINTERNAME#", "lp2");
    // Were this value put in, LIMIT > 15 would find record 1, since '>' accepts the smaller first
    // operand; the expected 0 shows that it was not.
    Set("#LIMIT#", "15");
    // Put in as it stands, this value would close the text and add a second comparison: PRINTER ==
    // "x" .OR. PRINTER != "".
    Set("#EVIL#", "x\" .OR. PRINTER != \"");
    struct Case {
        const char* condition;
        int accepted;
        const char* after;   // the condition as searched
        int record;          // record found, 0 none
    } cases[] = {
        {"PRINTER == \"#PRINTERNAME#\"", 1, "PRINTER == \"lp2\"", 2},
        {"PRINTER == \"#PRINTERNAME#\" .AND. LIMIT = \"2\"", 1, "PRINTER == \"lp2\" .AND. LIMIT = \"2\"", 2},
        {"LIMIT > #LIMIT#", 1, "LIMIT > #LIMIT#", 0},            // outside quotes: left as written
        {"PRINTER == \"#EVIL#\"", 0, "", 0},                     // a quote in the value: refused
        {"PRINTER == \"#PRINTERNAME#", 1, "PRINTER == \"lp2", 2},  // an unclosed text runs to the end
    };
    for (const auto& c : cases) {
        char condition[765];
        std::snprintf(condition, sizeof condition, "%s", c.condition);
        EXPECT_EQ(ReplaceVariablesInLocateCondition(condition, sizeof condition), c.accepted) << c.condition;
        EXPECT_STREQ(condition, c.after);
        DbfTable* t = db_use(dir.file("t.dbf").c_str());
        ASSERT_NE(t, nullptr);
        // A refused condition comes back empty and is not searched; like a search without a match
        // it counts as record 0.
        int found = condition[0] != '\0' && db_locate(t, condition) == 1 ? static_cast<int>(db_recno(t)) : 0;
        EXPECT_EQ(found, c.record) << c.condition;
        db_close(t);
    }
    const std::string errors = records.ErrorLog();
    EXPECT_NE(errors.find("DB_LOCATE: variables outside a quoted text are not replaced"), std::string::npos);
    EXPECT_NE(errors.find("DB_LOCATE refused: a variable value holds a double quote"), std::string::npos);
}

}  // namespace qor
