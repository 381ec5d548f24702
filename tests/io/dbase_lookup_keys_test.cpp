// The dBase lookup of a section: DB_OPEN, DB_LOCATE and DB_VARIABLE.
#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "io/dbase_test_support.h"
#include "io/io_fields.h"
#include "io/port_records.h"
#include "support/key_test_support.h"

namespace qor {

namespace {

using test::DbField;
using test::DbRow;
using test::DbTableSpec;
using test::KeyReading;

// The row of alice comes first, so a lookup that took the first record instead of the located one
// would show her address. Field names keep to the 10 characters that a dBase descriptor has room
// for.
DbTableSpec Users(const std::string& mail, const std::string& noPrinting) {
    DbTableSpec spec;
    spec.fields = {{"USERNAME", 'C', 10}, {"EMAIL_ADR", 'C', 40}, {"EMAIL_CCAD", 'C', 40},
                   {"NOPRINTING", 'C', 1}, {"DEPT", 'C', 10}};
    spec.rows = {{{"alice", "alice@example.org", "", "T", "sales"}},
                 {{"bob", mail, "boss@example.org", noPrinting, "it"}}};
    return spec;
}

}  // namespace

TEST(KeysDBaseLookup, EveryTableOfTheListAddsAndTheLastOverrides) {
    KeyReading k;
    test::WriteDbTable(WorkingDirectory.str() + "first.dbf", Users("bob@example.org", "T"));
    const std::string second = k.Dir().file("second.dbf");  // absolute: not in the working directory
    test::WriteDbTable(second, Users("bob@home.example.org", "F"));
    AddChangeVariable(0, "#USERNAME#", "bob", kKindVariable, 0);
    // The tables are searched in the order of the list. Both hold a bob: the addresses are joined
    // with a comma, while the later table decides a single value such as NOPRINTING. The missing
    // table only leaves a line in the log, and a field that does not exist leaves its variable
    // empty.
    k.Global("DB_OPEN=first.dbf;" + second + ";missing.dbf\nDB_LOCATE=USERNAME == \"#USERNAME#\"\n"
             "DB_VARIABLE=DEPT:#DEPT#\nDB_VARIABLE=NOSUCHFIELD:#NONE#\nEMAILSUBJECT=Your job");
    EXPECT_EQ(IoParse().EMAILADRESS.str(), "bob@example.org,bob@home.example.org");
    EXPECT_EQ(IoParse().EMAILCCADRESS.str(), "boss@example.org");  // already there: not added twice
    EXPECT_EQ(IoParse().ENABLE_EMAIL, 1);  // also without a mailer
    EXPECT_EQ(KeyReading::Variable("#EMAILSUBJECT#"), "Your job");
    EXPECT_EQ(IoCommands().NOPRINTING, 0);  // the second table's F
    EXPECT_EQ(KeyReading::Variable("#DEPT#"), "it");
    EXPECT_EQ(KeyReading::Variable("#NONE#"), "");
    EXPECT_NE(k.Log().find("DB_OPEN(" + WorkingDirectory.str() + "missing.dbf) failes"), std::string::npos);
}

TEST(KeysDBaseLookup, NoRecordFoundChangesNothing) {
    KeyReading k;
    test::WriteDbTable(WorkingDirectory.str() + "users.dbf", Users("bob@example.org", "T"));
    k.Global("DB_OPEN=users.dbf\nDB_LOCATE=USERNAME == \"carol\"");
    EXPECT_EQ(IoParse().EMAILADRESS.str(), "");
    EXPECT_EQ(IoParse().ENABLE_EMAIL, 0);
    // 3 is the value that stays when no record sets NOPRINTING; an F in a record gives 0.
    EXPECT_EQ(IoCommands().NOPRINTING, 3);
}

TEST(KeysDBaseLookup, ARecipientThatIsNoPlainAddressStopsTheMail) {
    KeyReading k;
    // An address with a leading '-' could be taken for an option on a mailer's command line. It is
    // not entered in the list, and the refusal is kept in a flag of its own.
    test::WriteDbTable(WorkingDirectory.str() + "users.dbf", Users("-oQ/tmp/x", "T"));
    k.Global("DB_OPEN=users.dbf\nDB_LOCATE=USERNAME == \"bob\"");
    EXPECT_EQ(IoParse().EMAILADRESS.str(), "");
    EXPECT_EQ(IoParse().MailRecipientRefused, 1);
}

TEST(KeysDBaseLookup, ArchivesAndCallsFromTheRecord) {
    KeyReading k;
    BaseCommands().OutputFileName = "out.prn";
    DbTableSpec spec;
    spec.fields = {{"KEY", 'C', 4}, {"OUTPORT", 'C', 60}, {"CALL", 'C', 20}};
    // The path has to fit into the 60 characters of OUTPORT.
    const std::string port = WorkingDirectory.str() + "port.prn";
    spec.rows = {{{"k1", port, "echo x\\x21"}}};
    test::WriteDbTable(WorkingDirectory.str() + "t.dbf", spec);
    k.Global("DB_OPEN=t.dbf\nDB_LOCATE=KEY == \"k1\"\nDONOTINITIALIZENEWSPLITSTREAM=ON");
    std::string seen;
    // One line per entry puts number, order and content of the list into a single comparison. The
    // CALL entry stands before the OUTPORT entry although its column comes later, and its \x21 has
    // become '!'.
    for (const PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next)
        seen += std::to_string(p->Type) + ":" + p->Path.str() + ":" + p->SectionName.str() + "\n";
    EXPECT_EQ(seen, "64:echo x!:GLOBAL\n8:" + port + ":\n");
    EXPECT_TRUE(test::FileExists(port));
    EXPECT_EQ(IoParse().DONOTINITIALIZENEWSPLITSTREAM, 1);
}

}  // namespace qor
