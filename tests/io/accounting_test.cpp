/*
 * Runs DoAccounting with its settings held in "#...#" variables and checks the file it leaves
 * behind: plain text, 16-bit text or a dBase record. #ACC_TYPE# picks the form, #ACC_FILE# the
 * target and #ACC_STOREVALUES# the template from which the values come. A setting stays in force
 * until it is set again, so the order of the Set calls within a test matters.
 */
#include "io/accounting.h"

#include <gtest/gtest.h>

#include "config/search_entity.h"
#include "config/variables.h"
#include "io/dbase.h"
#include "io/dbase_test_support.h"
#include "support/state_fixture.h"

namespace qor {

using test::DbfreadDump;
using test::DbTableSpec;
using test::FileExists;
using test::HaveDbfread;
using test::ReadFile;
using test::StateRecords;

namespace {

void Set(const char* name, const char* value) { AddChangeVariable(0, name, value, kKindVariable, 0); }

class Accounting : public ::testing::Test {
protected:
    StateRecords records;
    // records must stay declared above dir: members are initialised in the order of their
    // declaration, and dir refers to what records sets up.
    const test::TempDir& dir = records.UseWorkingDirectory();

    // No two values are alike, so a value in the wrong place of the default record shows in the
    // comparison.
    void DefaultVariables() {
        Set("#USERNAME#", "anna");
        Set("#PRINTDOCNAME#", "report.doc");
        Set("#PAGECOUNT#", "4");
        Set("#PAGEPERCOPYCOUNT#", "2");
        Set("#PRINTERLANGUAGE#", "PCL");
        Set("#VAR_PAGESIZE#", "A4");
        Set("#VAR_ORIENTATION#", "P");
        Set("#VAR_RESOLUTION#", "600");
        Set("#VAR_SIMPLEXDUPLEX#", "S");
        Set("#PRINTERNAME#", "lp1");
        Set("#PCNAME#", "pc7");
        Set("#OUT_QOR_FILENAME#", "/out/job.prn");
        Set("#DATENUM#", "20261212");
        Set("#ACTTIME#", "13:45:07");
    }
};

}  // namespace

// Type, file and template are all left unset, so the default record goes as text to ACC_FILE.TXT.
TEST_F(Accounting, DefaultTextRecordCarriesThePageCountLessOne) {
    DefaultVariables();
    DoAccounting();
    EXPECT_EQ(ReadFile(dir.file("ACC_FILE.TXT")),
              "anna;report.doc;3;PCL;A4;P;600;S;lp1;pc7;/out/job.prn;20261212;13:45:07\n");
    EXPECT_EQ(GetIntVariable("#PAGEPERCOPYCOUNT#"), 1);
    DoAccounting();  // appended
    // One record is 71 characters and a line feed; the length is the same whichever one-digit page
    // count the second record carries.
    EXPECT_EQ(ReadFile(dir.file("ACC_FILE.TXT")).size(), 2 * 72u);
}

TEST_F(Accounting, TypesAndFileNames) {
    struct Case {
        const char* type;
        const char* file;
        const char* written;  // relative to the working directory
    } cases[] = {
        {"0", "acc.txt", "acc.txt"},
        {"5", "five.txt", "five.txt"},   // any other type is text
        {"", "none.txt", "none.txt"},
        {"1", "", "ACC_FILE.TXT"},       // no file: text in ACC_FILE.TXT whatever the type
    };
    for (const auto& c : cases) {
        Set("#ACC_TYPE#", c.type);
        Set("#ACC_FILE#", c.file);
        Set("#ACC_STOREVALUES#", "x;y");
        DoAccounting();
        EXPECT_EQ(ReadFile(dir.file(c.written)), "x;y\n") << c.type << " " << c.file;
        std::remove(dir.file(c.written).c_str());
    }
    test::TempDir other;
    Set("#ACC_FILE#", (other.path() + "/abs.txt").c_str());
    // The last case left type 1, under which a named file is a dBase table and not text.
    Set("#ACC_TYPE#", "0");
    DoAccounting();
    EXPECT_EQ(ReadFile(other.file("abs.txt")), "x;y\n");
}

TEST_F(Accounting, ValuesKeepTheirPlaces) {
    // A value that brings ';', CR or LF must not shift the values after it
    // nor start a new line; the template's own hex escapes are bytes, a
    // value's text never is.
    Set("#USERNAME#", "a;b\r\nc");
    Set("#NOTE#", "\\x41");
    Set("#ACC_STOREVALUES#", "#USERNAME#;\\x42#NOTE#\\x0D;end");
    DoAccounting();
    // ';', CR and LF each become one blank, which gives "a b  c"; \x42 in the template becomes B,
    // while the escape inside #NOTE# stays four characters.
    EXPECT_EQ(ReadFile(dir.file("ACC_FILE.TXT")), "a b  c;B\\x41\r;end\n");
}

TEST_F(Accounting, EachValueEndsBeforeTheFirstSemicolonBehindItsFirstCharacter) {
    struct Case {
        const char* tmpl;
        std::vector<std::string> values;
    } cases[] = {
        {"a;b", {"a", "b"}},
        {"a;;b", {"a", ";b"}},
        {"a;;;b", {"a", ";", "b"}},
        {";a", {";a"}},
        {"a;", {"a", ""}},
        {"a;;", {"a", ";"}},
        {";;;", {";", ";"}},
        {"", {""}},
    };
    // In "a;;;b" the first ';' ends "a", the second is the first character of the next value and
    // so belongs to it, and the third ends that value: "a", ";", "b".
    for (const Case& c : cases) EXPECT_EQ(BuildAccountingValues(c.tmpl, false), c.values) << c.tmpl;
}

TEST_F(Accounting, SixteenBitRecord) {
    Set("#ACC_TYPE#", "2");
    Set("#ACC_FILE#", "acc16.txt");
    Set("#ACC_STOREVALUES#", "HEX(AB)");
    DoAccounting();
    EXPECT_EQ(ReadFile(dir.file("acc16.txt")), std::string("\0A\0B\0\r\0\n", 8));
    // Only characters inside HEX( ) get a zero byte in front, and an unclosed HEX( runs to the
    // end. The lengths 8 and 12 are given because the zero bytes would otherwise cut the expected
    // texts short.
    EXPECT_EQ(SixteenBitRecord("x;HEX(a)y;HEX(b"), std::string("x;\0ay;\0b\0\r\0\n", 12));
}

TEST_F(Accounting, DbaseRecordPutsValueIIntoFieldI) {
    DbTableSpec spec;
    spec.fields = {{"F1", 'C', 4}, {"F2", 'C', 4}, {"F3", 'C', 4}};
    test::WriteDbTable(dir.file("acc.dbf"), spec);
    Set("#ACC_TYPE#", "1");
    Set("#ACC_FILE#", "acc.dbf");
    Set("#V#", "p;q");
    // A value ends before the first ';' behind its own first character: the
    // second value of "a;;b" is ";b", and no value is lost.
    Set("#ACC_STOREVALUES#", "a;;b;#V#;dropped");
    DoAccounting();
    Set("#ACC_STOREVALUES#", "#V#;longer than four");
    DoAccounting();
    std::string bytes = ReadFile(dir.file("acc.dbf"));
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x02\0\0\0", 4));
    // Records start at 32 + 3 * 32 + 1 = 129. A fourth value has no field and is left out, a long
    // value is cut to 4 characters, and a field without a value stays blank.
    EXPECT_EQ(bytes.substr(129), " a   ;b  p q  p q long    \x1A");
    if (HaveDbfread()) {
        EXPECT_EQ(DbfreadDump(dir.file("acc.dbf")),
                  "records=2 headerlen=129 recordlen=13\nlive|a   |;b  |p q |\nlive|p q |long|    |\n");
    }
}

TEST_F(Accounting, FailuresAreLogged) {
    Set("#ACC_TYPE#", "1");
    Set("#ACC_FILE#", "missing.dbf");
    DoAccounting();
    EXPECT_NE(records.ErrorLog().find("Error creating accounting file"), std::string::npos);
    Set("#ACC_TYPE#", "0");
    Set("#ACC_FILE#", "nodir/acc.txt");
    DoAccounting();
    EXPECT_NE(records.ErrorLog().find("Error creating or writing to accounting file"), std::string::npos);
}

TEST(AccountingWithoutWorkingDirectory, WritesNothing) {
    // Not the fixture, because that sets a working directory. Without one even an absolute
    // #ACC_FILE# is not written.
    StateRecords records;
    test::TempDir dir;
    AddChangeVariable(0, "#ACC_FILE#", (dir.path() + "/acc.txt").c_str(), kKindVariable, 0);
    DoAccounting();
    EXPECT_FALSE(FileExists(dir.file("acc.txt")));
}

}  // namespace qor
