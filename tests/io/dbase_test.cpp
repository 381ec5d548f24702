/*
 * Exercises the dBase table engine on small files built for each test: opening and reading,
 * searching by condition, and writing. A table is opened with db_use, which gives null when it
 * cannot be opened, moved with db_gotos, db_skip or a search, and ended with db_close. Field texts
 * come back as blocks that the caller must free, and the reason for a failure stays in szLastError
 * of the handle. The write tests compare the raw bytes of the file and, where python3-dbfread is
 * installed, also what that independent reader makes of it.
 */
#include "io/dbase.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

#include "base/tracked_memory.h"
#include "io/dbase_test_support.h"
#include "support/state_fixture.h"

namespace qor {

using test::BuildDbTable;
using test::DbField;
using test::DbfreadDump;
using test::DbRow;
using test::DbTableSpec;
using test::HaveDbfread;
using test::ReadFile;
using test::StateRecords;
using test::TempDir;
using test::WriteDbTable;
using test::WriteFile;

namespace {

// The text of a field block from the engine, freed at once.
std::string Take(char* block) {
    if (block == nullptr) return "<none>";
    std::string s(block);
    ts_free(block);
    return s;
}

// The search tests name these rows by their record numbers 1 to 4. The odd contents are deliberate
// cases: a lower-case t, a '?' and a blank as logical values, a blank NAME, and a negative number.
DbTableSpec People() {
    DbTableSpec spec;
    spec.fields = {{"NAME", 'C', 10}, {"AMOUNT", 'N', 8}, {"PAID", 'L', 1}, {"DAY", 'D', 8}};
    spec.rows = {
        {{"Meier", "      50", "t", "20240101"}},
        {{"Schmidt", "     150", "F", "20240102"}},
        {{"", "   123", "?", "20240103"}},
        {{"Mei", "     -10", " ", "20240104"}},
    };
    return spec;
}

// Record numbers found by db_locate and then db_continues, and the last error.
std::vector<std::uint32_t> FindAll(DbfTable* t, const std::string& condition, int* lastResult = nullptr) {
    std::vector<std::uint32_t> found;
    // The handle is shared by many cases, so the error text of the previous one must be cleared
    // and the search must begin at record 1 again.
    t->szLastError.clear();
    db_gotos(t, 1);
    int r = db_locate(t, condition.c_str());
    // The limit of 10 is above the four rows of the table and ends the loop should db_continues
    // keep reporting matches.
    while (r == 1 && found.size() < 10) {
        found.push_back(db_recno(t));
        r = db_continues(t);
    }
    db_close_temp(t);
    if (lastResult) *lastResult = r;
    return found;
}

}  // namespace

TEST(DbaseTable, KindsOfTable) {
    StateRecords records;
    TempDir dir;
    struct Case {
        std::uint8_t kind;
        const char* error;
        int fields;
    } cases[] = {
        {0x03, "", 4},
        {0x04, "", 4},
        {0xF5, "This database use .fmp memo, not supported", 4},
        {0x8E, "This database use SQL Table, not supported", 4},
        {0x99, "Unsuported Database type", 0},
    };
    for (const auto& c : cases) {
        DbTableSpec spec = People();
        spec.kind = c.kind;
        WriteDbTable(dir.file("t.dbf"), spec);
        // A kind with an unsupported memo or SQL part still opens with its fields readable and
        // only notes the error; an unknown kind gives a handle too, but one without fields.
        DbfTable* t = db_use(dir.file("t.dbf").c_str());
        ASSERT_NE(t, nullptr) << int(c.kind);
        EXPECT_EQ(t->szLastError.str(), c.error) << int(c.kind);
        EXPECT_EQ(db_fields_num(t), c.fields) << int(c.kind);
        if (c.fields > 0) {
            EXPECT_EQ(db_reccount(t), 4u);
            EXPECT_EQ(t->szLastUpdate.str(), "124/12/5");  // cut to 8 characters
            // 10 + 8 + 1 + 8 = 27: the deletion mark in front of each record is not counted here,
            // although the record length stored in the file includes it.
            EXPECT_EQ(t->ulRecordSize, 27u);
            // A lookup by name ignores case and drops the trailing blanks; a read by field number
            // keeps them.
            EXPECT_EQ(Take(db_get_fieldContentOfFieldName(t, "name")), "Meier") << int(c.kind);
        }
        EXPECT_EQ(t->pFile, nullptr);  // closed between operations
        db_close(t);
    }
    WriteFile(dir.file("empty.dbf"), "");
    // Here there is no handle at all, so no error text can be read, unlike with the unsupported
    // kinds above.
    EXPECT_EQ(db_use(dir.file("empty.dbf").c_str()), nullptr);
    EXPECT_EQ(db_use(dir.file("missing.dbf").c_str()), nullptr);
    EXPECT_EQ(db_use((dir.path() + "/" + std::string(300, 'x')).c_str()), nullptr);
}

TEST(DbaseTable, HeaderLengthWithAndWithoutZeroByte) {
    StateRecords records;
    TempDir dir;
    for (bool zero : {false, true}) {
        DbTableSpec spec = People();
        spec.zeroAfterDescriptors = zero;
        WriteDbTable(dir.file("t.dbf"), spec);
        DbfTable* t = db_use(dir.file("t.dbf").c_str());
        ASSERT_NE(t, nullptr);
        // 32 bytes of header, four descriptors of 32 and the end mark make 161, or 162 with the
        // zero byte. A start that is off by one would shift the texts read below by one character.
        EXPECT_EQ(t->ulHeaderLength, 32u + 4 * 32 + 1 + (zero ? 1 : 0));
        db_gotos(t, 2);
        EXPECT_EQ(Take(db_get_fieldContentOfFieldNum(t, 1)), "Schmidt   ") << zero;
        db_gotos(t, 4);
        EXPECT_EQ(Take(db_get_fieldContentOfFieldNum(t, 2)), "     -10") << zero;
        db_close(t);
    }
}

TEST(DbaseTable, FieldLimitAndEndMarkInsideDescriptor) {
    StateRecords records;
    TempDir dir;
    // 127 fields are the most that a table may have; with one more, db_use gives null.
    for (int n : {127, 128}) {
        DbTableSpec spec;
        for (int i = 1; i <= n; ++i) spec.fields.push_back({std::string("F").append(std::to_string(i)), 'C', 1});
        WriteDbTable(dir.file("t.dbf"), spec);
        DbfTable* t = db_use(dir.file("t.dbf").c_str());
        EXPECT_EQ(t != nullptr, n == 127) << n;
        if (t) {
            EXPECT_EQ(db_field_to_number(t, "f127"), 127);
        }
        // t is null here in the round with 128 fields, so db_close has to accept null.
        db_close(t);
    }
    // A 0x0D in the last byte of the second descriptor ends the list there:
    // that field is not counted, but its length stays in the record size.
    DbTableSpec spec;
    spec.fields = {{"A", 'C', 2}, {"B", 'C', 3}, {"C", 'C', 4}};
    std::string bytes = BuildDbTable(spec);
    // Offset 95: the header of 32 bytes, the first descriptor of 32, and byte 31 of the second.
    // The record size is then 2 + 3 = 5 and the third field is never reached.
    bytes[32 + 32 + 31] = '\x0D';
    WriteFile(dir.file("t.dbf"), bytes);
    DbfTable* t = db_use(dir.file("t.dbf").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(db_fields_num(t), 1);
    EXPECT_EQ(t->ulRecordSize, 5u);
    db_close(t);
}

TEST(DbaseTable, ReadingFields) {
    StateRecords records;
    TempDir dir;
    WriteDbTable(dir.file("t.dbf"), People());
    DbfTable* t = db_use(dir.file("t.dbf").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Take(db_get_fieldContentOfFieldNum(t, 1)), "Meier     ");  // trailing blanks kept
    EXPECT_EQ(Take(db_Fieldname(t, 2)), "AMOUNT");
    EXPECT_EQ(Take(db_Fieldname(t, 5)), "<none>");
    EXPECT_EQ(t->szLastError.str(), "Illegal Field Number");
    EXPECT_EQ(db_field_type(t, 3), 'L');
    EXPECT_EQ(db_field_type(t, 128), -1);
    EXPECT_EQ(Take(db_get_fieldContentOfFieldNum(t, 0)), "<none>");
    EXPECT_EQ(Take(db_get_fieldContentOfFieldName(t, "nope")), "<none>");
    EXPECT_EQ(t->szLastError.str(), "Invalide Field Name");
    // NAME is blank in record 3, so its trimmed text is empty and comes back as null, not as an
    // empty block.
    db_gotos(t, 3);
    EXPECT_EQ(Take(db_get_fieldContentOfFieldName(t, "NAME")), "<none>");  // empty text
    EXPECT_EQ(Take(db_get_fieldContentOfFieldName(t, "AMOUNT")), "   123");  // leading blanks stay
    db_gotos(t, 9);  // beyond the count: the current record stays
    EXPECT_EQ(db_recno(t), 3u);
    // From record 3 the first skip reaches the last record and the second goes past it; there the
    // end is reported and a read gives nothing.
    db_skip(t);
    db_skip(t);
    EXPECT_EQ(db_eof(t), 1);
    EXPECT_EQ(Take(db_get_fieldContentOfFieldNum(t, 1)), "<none>");
    db_close(t);
}

TEST(DbaseConditions, Searches) {
    StateRecords records;
    TempDir dir;
    WriteDbTable(dir.file("t.dbf"), People());
    DbfTable* t = db_use(dir.file("t.dbf").c_str());
    ASSERT_NE(t, nullptr);
    using V = std::vector<std::uint32_t>;
    // Expected record numbers for conditions on the rows of People. '>' and '<' work the other way
    // round from usual: AMOUNT > 100 finds 50 and -10. The connectives group from the right: in "A
    // .AND. B .OR. C" record 2 fails A and is rejected although its PAID is F. Comparisons run
    // from left to right, so record 3 with its blank NAME is found only when the true AMOUNT
    // comparison stands before .OR.; the other way round the blank operand rejects it first.
    struct Case {
        std::string condition;
        V found;
        const char* why;
    } cases[] = {
        {"AMOUNT > 100", V{1, 4}, "'>' accepts the smaller first operand"},
        {"AMOUNT < 100", V{2, 3}, "'<' is its mirror"},
        {"AMOUNT>100", V{1, 4}, "no blanks needed around operators"},
        {"AMOUNT < -5", V{1, 2, 3}, "-5 is a number"},
        {"NAME = \"mei\"", V{1, 4}, "contains, case ignored; the blank NAME is passed over"},
        {"NAME == \"mei\"", V{}, "equals is exact"},
        {"NAME == \"Mei\"", V{4}, "equals is exact"},
        {"\"Mei\" == NAME", V{4}, "operands in either order"},
        {"PAID = \"T\"", V{1}, "a lower-case t in a logical field"},
        {"PAID == \"t\"", V{1}, "the text is raised to upper case against a logical field"},
        {"PAID != \"T\"", V{2}, "'?' is neither T nor F"},
        {"AMOUNT = \"12\"", V{3}, "a number against a text is compared as text"},
        {"AMOUNT == 123 .OR. NAME == \"zzz\"", V{3}, ".OR. accepts at a true comparison"},
        {"NAME == \"zzz\" .OR. AMOUNT == 123", V{}, "a blank operand rejects the record"},
        {"NAME == \"Meier\" .AND. AMOUNT == 1 .OR. PAID == \"F\"", V{}, "A and (B or C)"},
        {"NAME == \"Meier\" .OR. NAME == \"x\" .AND. AMOUNT == 999", V{1}, "A or (B and C)"},
        {"NAME == \"Mei\" .or. NAME == \"Meier\"", V{1, 4}, "connectives in any case"},
        {"NAME == \"Mei\" junk", V{4}, "the rest after a complete comparison is ignored"},
        {"NAME == \"Meier\"" + std::string(254 - 15, ' '), V{1}, "254 characters still fit"},
    };
    for (const auto& c : cases) {
        int last = 0;
        EXPECT_EQ(FindAll(t, c.condition, &last), c.found) << c.condition << ": " << c.why;
        // After its last match each search must end with -1, which also shows that the limit in
        // FindAll did not cut it off.
        EXPECT_EQ(last, -1);
    }
    db_close(t);
}

TEST(DbaseConditions, Errors) {
    StateRecords records;
    TempDir dir;
    WriteDbTable(dir.file("t.dbf"), People());
    DbfTable* t = db_use(dir.file("t.dbf").c_str());
    ASSERT_NE(t, nullptr);
    // Most errors stop the search at record 1. The wrong operator on a logical field does not: the
    // search passes all four rows and stands at 5. NAME1 begins with the name of an existing field
    // and ADDR1 does not, which gives them different messages. The last condition has 255
    // characters, one more than fits: NAME == "Meier" takes 15 and blanks fill the rest.
    struct Case {
        std::string condition;
        const char* error;
        std::uint32_t record;  // where the search stopped
    } cases[] = {
        {"ADDR1 == \"x\"", "Invalide Field Name", 1},
        {"NAME1 == \"x\"", "Illegal Condition", 1},
        {"NAME", "Illegal Condition", 1},
        {"PAID > \"T\"", "Op bool is not = or !=", 5},
        {"PAID == 5", "OpTypes do not match", 1},
        {"DAY == DAY", "Field type not yet supported", 1},
        {"== \"x\"", "First Argument not an operator", 1},
        {"[ == \"x\"", "No first Argument", 1},
        {"NAME == \"Meier\"" + std::string(255 - 15, ' '), "First Argument not an operator", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindAll(t, c.condition), std::vector<std::uint32_t>{}) << c.condition;
        EXPECT_EQ(t->szLastError.str(), c.error) << c.condition;
        EXPECT_EQ(db_recno(t), c.record) << c.condition;
        EXPECT_EQ(t->iFound, 0);
    }
    db_close(t);

    DbTableSpec empty = People();
    empty.rows.clear();
    WriteDbTable(dir.file("e.dbf"), empty);
    t = db_use(dir.file("e.dbf").c_str());
    ASSERT_NE(t, nullptr);
    // Without records there is nothing to test the condition on, and the result is the same -1 as
    // for a search without a match.
    EXPECT_EQ(db_locate(t, "NAME == \"x\""), -1);
    db_close(t);
}

TEST(DbaseConditions, TextSearchHelper) {
    EXPECT_STREQ(Mystrcasestr("Meier", "EI"), "eier");
    EXPECT_STREQ(Mystrcasestr("abc", ""), "abc");
    // An empty text gives null even for an empty search word, where the usual strcasestr would
    // return the text itself.
    EXPECT_EQ(Mystrcasestr("", ""), nullptr);
    EXPECT_EQ(Mystrcasestr("\xE4x", "\xC4"), nullptr);  // only A-Z fold
}

class DbaseWrite : public ::testing::Test {
protected:
    StateRecords records;
    TempDir dir;
    // path is built from dir, so dir must stay declared above it.
    std::string path = dir.file("t.dbf");

    // Empty without dbfread; the tests therefore check the bytes first and skip before they
    // compare a dump.
    std::string Dump() { return HaveDbfread() ? DbfreadDump(path) : ""; }
};

TEST_F(DbaseWrite, ReplaceCutsAndPads) {
    DbTableSpec spec;
    spec.fields = {{"NAME", 'C', 10}, {"NUM", 'N', 5}};
    spec.rows = {{{"old", "1"}}, {{"keep", "2"}}};
    WriteDbTable(path, spec);
    DbfTable* t = db_use(path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(db_replace(t, "name", "ABCDEFGHIJKL"), 0);
    EXPECT_EQ(db_replace(t, "NUM", "42"), 0);  // left-aligned like text
    db_gotos(t, 2);
    EXPECT_EQ(db_replace(t, "NAME", "abc"), 0);
    // Taken before the write to an unknown field, to prove that the failed call leaves the file as
    // it was.
    std::string before = ReadFile(path);
    EXPECT_EQ(db_replace(t, "NOPE", "x"), -1);
    EXPECT_EQ(ReadFile(path), before);
    db_close(t);
    std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.substr(1, 3), std::string("\x7C\x0C\x05", 3));  // date unchanged
    // Records start at 32 + 2 * 32 + 1 = 97. Each is a deletion mark, 10 characters of NAME and 5
    // of NUM: the 12 letters are cut to 10, and 42 is filled with blanks on its right.
    EXPECT_EQ(bytes.substr(97), " ABCDEFGHIJ42   " " abc       2    \x1A");
    if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread not installed";
    EXPECT_EQ(Dump(), "records=2 headerlen=97 recordlen=16\nlive|ABCDEFGHIJ|42   |\nlive|abc       |2    |\n");
}

TEST_F(DbaseWrite, AppendWritesCountRecordAndEndMark) {
    DbTableSpec spec;
    spec.fields = {{"V", 'C', 3}};
    // 300 records make the count need two of its bytes: 301 is 0x012D, stored low byte first as 2D
    // 01.
    for (int i = 0; i < 300; ++i) spec.rows.push_back({{std::to_string(i)}});
    WriteDbTable(path, spec);
    DbfTable* t = db_use(path.c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(db_append_blank(t), 1);
    EXPECT_EQ(db_recno(t), 301u);
    EXPECT_EQ(db_reccount(t), 301u);
    EXPECT_EQ(db_replace(t, "V", "new"), 0);
    db_close(t);
    std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x2D\x01\0\0", 4));  // 301
    EXPECT_EQ(bytes.substr(1, 3), std::string("\x7C\x0C\x05", 3));
    // 65 bytes of header, 301 records of 4 bytes and a single end mark: the new record takes the
    // place of the old mark, and a new one is written behind it.
    EXPECT_EQ(bytes.size(), 65u + 301 * 4 + 1);
    EXPECT_EQ(bytes.substr(bytes.size() - 5), " new\x1A");
    if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread not installed";
    std::string dump = Dump();
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "records=301 headerlen=65 recordlen=4");
    EXPECT_NE(dump.find("live|299|\nlive|new|\n"), std::string::npos);
}

TEST_F(DbaseWrite, AppendRereadsTheCountOfAStaleHandle) {
    DbTableSpec spec;
    spec.fields = {{"V", 'C', 3}};
    WriteDbTable(path, spec);
    DbfTable* first = db_use(path.c_str());
    DbfTable* second = db_use(path.c_str());  // both saw 0 records
    ASSERT_TRUE(first && second);
    ASSERT_EQ(db_append_blank(first), 1);
    db_replace(first, "V", "one");
    // second still remembers 0 records. It must read the count from the file again, or its record
    // would land on top of "one".
    ASSERT_EQ(db_append_blank(second), 1);
    db_replace(second, "V", "two");
    EXPECT_EQ(db_recno(second), 2u);
    db_close(first);
    db_close(second);
    if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread not installed";
    EXPECT_EQ(Dump(), "records=2 headerlen=65 recordlen=4\nlive|one|\nlive|two|\n");
}

TEST_F(DbaseWrite, TableWhoseStoredLengthsDisagreeIsNotWritten) {
    DbTableSpec spec;
    spec.fields = {{"V", 'C', 3}};
    spec.rows = {{{"abc"}}};
    for (int offset : {8, 10}) {  // header length, record length
        std::string bytes = BuildDbTable(spec);
        // Raises the low byte of the stored header length from 65 to 66, or of the record length
        // from 4 to 5, while the descriptors stay as they are. A write placed by the wrong length
        // would hit other records, so both ways of writing are refused and the file must stay the
        // same byte for byte.
        bytes[offset] = static_cast<char>(bytes[offset] + 1);
        WriteFile(path, bytes);
        DbfTable* t = db_use(path.c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(db_append_blank(t), -1) << offset;
        EXPECT_EQ(db_replace(t, "V", "xyz"), -1) << offset;
        EXPECT_EQ(t->szLastError.str(), "Database header does not match its fields");
        EXPECT_EQ(Take(db_get_fieldContentOfFieldNum(t, 1)), "abc");  // reading still works
        db_close(t);
        EXPECT_EQ(ReadFile(path), bytes);
    }
}

TEST_F(DbaseWrite, ConcurrentAppendsLoseNothing) {
    DbTableSpec spec;
    spec.fields = {{"WHO", 'C', 1}, {"SEQ", 'N', 4}};
    WriteDbTable(path, spec);
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (char who : {'a', 'b'}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Opened after the fork, so that each process has a handle and a file position of its
            // own. Appending and filling are separate calls, and the other process may append in
            // between; the handle must then still stand on its own record.
            DbfTable* t = db_use(path.c_str());
            int bad = t == nullptr;
            for (int i = 0; t && i < kEach; ++i) {
                std::string w(1, who);
                std::string seq = std::to_string(i);
                if (db_append_blank(t) != 1 || db_replace(t, "WHO", w.c_str()) != 0 ||
                    db_replace(t, "SEQ", seq.c_str()) != 0) {
                    bad = 1;
                }
            }
            db_close(t);
            // _exit leaves the child without running the test program's exit handlers or flushing
            // output buffers copied by the fork. The status carries the result, because a failed
            // EXPECT in the child would not reach the parent.
            _exit(bad);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // Both children must have ended before the file is read.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string bytes = ReadFile(path);
    // 0x50 is 80, the 40 records of each child. The size is 97 + 80 * 6 + 1, with 6 bytes for the
    // deletion mark, WHO and SEQ.
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x50\0\0\0", 4));
    EXPECT_EQ(bytes.size(), 97u + 2 * kEach * 6 + 1);
    if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread not installed";
    std::istringstream in(Dump());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "records=80 headerlen=97 recordlen=6");
    std::map<char, std::set<int>> seen;
    int rows = 0;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.rfind("live|", 0), 0u) << line;
        ++rows;
        // In a line such as "live|a|12  |" the character at 5 is WHO and SEQ starts at 7; stoi
        // stops at the first blank or bar.
        seen[line[5]].insert(std::stoi(line.substr(7)));
    }
    // 80 rows with 40 different numbers for each writer leave no room for a lost record or one
    // written twice.
    EXPECT_EQ(rows, 2 * kEach);
    for (char who : {'a', 'b'}) {
        EXPECT_EQ(seen[who].size(), static_cast<std::size_t>(kEach)) << who;
    }
}

}  // namespace qor
