/*
 * Exercises the records chained from IoCommands().PortList: making them for commands and files,
 * opening archives and debug copies, and closing them under their final names. The tests call the
 * real functions in a temporary directory, then compare the record, the directory listing and the
 * file bytes. The fixture sets the clock and the job's file names first, because archive names are
 * built from both. Test bytes go in through the record's File stream or the output sink. An
 * archive can be looked for under its own name only after it has been closed, since until then its
 * bytes are in a part file.
 */
#include "io/port_records.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/file_lock.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "support/fixed_clock.h"
#include "support/run_process.h"
#include "support/search_output.h"
#include "support/state_fixture.h"

namespace qor {

using test::FileExists;
using test::ListDir;
using test::ReadFile;
using test::StateRecords;
using test::TempDir;
using test::WriteFile;

namespace {

// Saturday, 12 December 2026, 13:45:07 local time.
WallTime FixedTime() { return test::LocalTime(2026, 12, 12, 13, 45, 7); }
// The ending an archive name gets when the withoutDate argument is 0, with dots in the time
// instead of colons: out.prn becomes out.prn.Sat Dec 12 13.45.07 2026. It has to agree with
// FixedTime.
const std::string kStamp = ".Sat Dec 12 13.45.07 2026";

class PortRecords : public ::testing::Test {
protected:
    // The clock is set before a test opens anything, so a stamped name is the same on each run.
    void SetUp() override {
        wd_ = &records_.UseWorkingDirectory();
        SetClock(FixedTime);
        arch_ = wd_->path() + "/arch/";
        ::mkdir(arch_.c_str(), 0700);
        // Only the last part of these paths reaches an archive name: /spool/jobs/out.prn archives
        // as out.prn. The /spool directory itself need not exist.
        BaseCommands().OutputFileName = "/spool/jobs/out.prn";
        BaseCommands().InputFileName = "/spool/jobs/in.prn";
    }
    unsigned Mode(const std::string& path) {
        // Zeroed first, so that a failed stat gives mode 0 and the comparison with 0600 fails
        // instead of reading leftover memory.
        struct stat st {};
        ::stat(path.c_str(), &st);
        // The mask drops the file type and keeps the permission bits together with set-user-ID,
        // set-group-ID and sticky.
        return st.st_mode & 07777;
    }
    int Count() {
        int n = 0;
        for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) ++n;
        return n;
    }
    void Write(PortStruct* p, const std::string& bytes) {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_NE(p->File, nullptr);
        // The bytes may stay in the stream's buffer, so a test that reads the file before the
        // close has to call fflush first.
        std::fwrite(bytes.data(), 1, bytes.size(), p->File);
    }

    StateRecords records_;
    // Holds the address of an object that UseWorkingDirectory returns by reference; the fixture
    // must not delete it.
    const TempDir* wd_ = nullptr;
    std::string arch_;
};

}  // namespace

// The boundary is a path of 254 characters, which is taken, against 255, which gives a null
// pointer and leaves the list alone. New records go in at the head, so the newest one's Next is
// the record made before it.
TEST_F(PortRecords, RecordsGoToTheHeadAndLongNamesAreRefused) {
    PortStruct* a = AddRecordToPortStruct("first", CALL);
    PortStruct* b = AddRecordToPortStruct(std::string(254, 'x').c_str(), CALLNOW);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(IoCommands().PortList, b);
    EXPECT_EQ(b->Next, a);
    EXPECT_EQ(b->Type, CALLNOW);
    EXPECT_TRUE(b->SectionName.empty());
    EXPECT_TRUE(b->OutFileName.empty());
    EXPECT_EQ(AddRecordToPortStruct(std::string(255, 'x').c_str(), CALL), nullptr);
    EXPECT_EQ(Count(), 2);
}

TEST_F(PortRecords, NowReplacesVariablesWhenTheRecordIsMade) {
    // In a command the value is put in between single quotes, so "prog #V#;now" becomes "prog
    // 'abc'". The ending is recognised in either case and cut off the stored path.
    AddChangeVariable(0, "#V#", "abc", kKindVariable, 0);
    PortStruct* now = AddRecordToPortStruct("prog #V#;now", CALL);
    EXPECT_EQ(now->Path.str(), "prog 'abc'");
    EXPECT_EQ(now->VariablesReplaced, 1);
    // Under ";OFF" a trusted value goes in as it is; the command is complete.
    PortStruct* off = AddRecordToPortStruct("prog #V#;OFF;NOW", CALL);
    EXPECT_EQ(off->Path.str(), "prog abc");
    // Without the ending the placeholder stays in the path, and VariablesReplaced at 0 tells that
    // the replacement is still to be done.
    PortStruct* later = AddRecordToPortStruct("prog #V#", CALL);
    EXPECT_EQ(later->Path.str(), "prog #V#");
    EXPECT_EQ(later->VariablesReplaced, 0);
    // A file record keeps its name whatever it ends with.
    PortStruct* file = AddRecordToPortStruct("/x/#V#;NOW", OUTPORT);
    EXPECT_EQ(file->Path.str(), "/x/#V#;NOW");
    // A command whose values do not fit the record would run without its
    // tail (here the redirection): it is not made.
    AddChangeVariable(0, "#L#", std::string(240, 'x').c_str(), kKindVariable, 0);
    // Filled in, the command would be 5 characters of "echo ", 242 of quoted value and 10 of
    // redirection: 257, more than the 254 a path can hold. The count is taken first to prove that
    // no record is left behind.
    const int before = Count();
    EXPECT_EQ(AddRecordToPortStruct("echo #L# > out.txt;NOW", CALLNOW), nullptr);
    EXPECT_EQ(Count(), before);
    EXPECT_NE(records_.ErrorLog().find("command line too long once its variables are in, not run: echo 'xxx"),
              std::string::npos);
}

TEST_F(PortRecords, ArchiveNames) {
    // A value is a directory, with or without its closing slash; doubled slashes collapse to one.
    // The file name comes from the job's output name, or from the input name for INARCHIVE. An
    // output archive without an output name is called 1_1.
    struct Case {
        std::string value;
        std::uint32_t type;
        std::uint8_t withoutDate;
        std::string output;  // the job's output name
        std::string expected;
    } cases[] = {
        {arch_, OUTARCHIVE, 1, "/spool/jobs/out.prn", arch_ + "out.prn"},
        {arch_, INARCHIVE, 1, "", arch_ + "in.prn"},
        {wd_->path() + "/arch", OUTARCHIVE, 1, "out.prn", arch_ + "out.prn"},
        {arch_, OUTARCHIVE, 0, "out.prn", arch_ + "out.prn" + kStamp},
        {arch_, OUTARCHIVE, 1, "", arch_ + "1_1"},
        {wd_->path() + "//arch//", OUTARCHIVE, 1, "out.prn", arch_ + "out.prn"},
        {arch_ + "#SUB#/", OUTARCHIVE, 1, "x.prn", arch_ + "sub/x.prn"},
    };
    ::mkdir((arch_ + "sub").c_str(), 0700);
    // In a file name the value goes in without the quotes a command would get: arch/#SUB#/ becomes
    // arch/sub/, which therefore has to exist.
    AddChangeVariable(0, "#SUB#", "sub", kKindVariable, 0);
    for (const Case& c : cases) {
        BaseCommands().OutputFileName = c.output.c_str();
        PortStruct* p = OpenArchiveFile(c.value.c_str(), c.type, c.withoutDate);
        ASSERT_NE(p, nullptr) << c.expected;
        EXPECT_EQ(p->Path.str(), c.expected);
        EXPECT_EQ(p->Type, c.type);
        char last[255];
        // The variable is set as soon as the archive is opened, with the name the file is going to
        // have.
        EXPECT_STREQ(GetVariable("#LAST_ARCHIVE_FILE#", last, sizeof last), c.expected.c_str());
        // The file is checked only after the close, which gives it its name. Several cases expect
        // out.prn, so each removes its file at the end; otherwise the next one would be numbered
        // out.prn_1.
        CloseArchiveFiles(c.type);
        EXPECT_TRUE(FileExists(c.expected));
        EXPECT_EQ(Mode(c.expected), 0600u) << c.expected;
        ::unlink(c.expected.c_str());
    }
}

TEST_F(PortRecords, SameArchiveTwiceIsOneRecordUnlessARenamePatternMakesItUnique) {
    PortStruct* a = OpenArchiveFile(arch_.c_str(), OUTARCHIVE, 1);
    // An open with the same value and type gives back the record already on the list, so two opens
    // share one stream and one close.
    PortStruct* b = OpenArchiveFile(arch_.c_str(), OUTARCHIVE, 1);
    EXPECT_EQ(a, b);
    // A pattern makes the first name unique: the second open finds the first
    // file and takes the next number.
    std::string withPattern = arch_ + ";final.prn";
    PortStruct* c = OpenArchiveFile(withPattern.c_str(), OUTARCHIVE, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Path.str(), arch_ + "out.prn_1");
    // The part behind the semicolon is kept apart in OutFileName; Path holds the first name until
    // the close.
    EXPECT_EQ(c->OutFileName.str(), "final.prn");
    // Three opens, two records: the first two calls share one.
    EXPECT_EQ(Count(), 2);
}

TEST_F(PortRecords, AnArchiveTakesItsNameOnlyWhenComplete) {
    // While it is written the archive is a part file (a name only qor makes);
    // another job's archive that takes the name meanwhile keeps it, and this
    // one takes the next number, which the record and the variable follow.
    PortStruct* p = OpenArchiveFile(arch_.c_str(), OUTARCHIVE, 1);
    ASSERT_NE(p, nullptr);
    Write(p, "this job");
    std::fflush(p->File);
    const std::vector<std::string> writing = ListDir(arch_);
    ASSERT_EQ(writing.size(), 1u);
    // The prefix is ten characters long, so a length of 16 leaves six that tell one part file from
    // another.
    EXPECT_EQ(writing[0].rfind(".qor-part.", 0), 0u) << writing[0];
    EXPECT_EQ(writing[0].size(), 16u) << writing[0];
    // The name was free at the open and is taken only now, so the close has to look again: out.prn
    // is occupied and the archive becomes out.prn_1.
    WriteFile(arch_ + "out.prn", "another job");
    CloseArchiveFiles(OUTARCHIVE);
    EXPECT_EQ(ReadFile(arch_ + "out.prn"), "another job");
    EXPECT_EQ(ReadFile(arch_ + "out.prn_1"), "this job");
    // The exact listing also proves that no part file is left after the close.
    EXPECT_EQ(ListDir(arch_), (std::vector<std::string>{"out.prn", "out.prn_1"}));
    char last[255];
    EXPECT_STREQ(GetVariable("#LAST_ARCHIVE_FILE#", last, sizeof last), (arch_ + "out.prn_1").c_str());

    // A final name taken meanwhile is numbered the same way.
    const std::string value = arch_ + ";final.prn";
    p = OpenArchiveFile(value.c_str(), OUTARCHIVE, 1);
    ASSERT_NE(p, nullptr);
    Write(p, "third");
    // Written between open and close, so the final name too must be tested when the archive is
    // closed, not only when it is opened.
    WriteFile(arch_ + "final.prn", "a fourth");
    CloseArchiveFiles(OUTARCHIVE);
    EXPECT_EQ(ReadFile(arch_ + "final.prn"), "a fourth");
    EXPECT_EQ(ReadFile(arch_ + "final.prn_1"), "third");
}

TEST_F(PortRecords, AnArchiveNeverReusesAFileThatExists) {
    // Another job's archive of the same name keeps its bytes.
    WriteFile(arch_ + "out.prn", "earlier job");
    WriteFile(arch_ + "out.prn_1", "another one");
    // out.prn and out.prn_1 both exist, so the count goes on to the first free name, out.prn_2.
    PortStruct* p = OpenArchiveFile(arch_.c_str(), OUTARCHIVE, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Path.str(), arch_ + "out.prn_2");
    EXPECT_EQ(ReadFile(arch_ + "out.prn"), "earlier job");
    EXPECT_EQ(ReadFile(arch_ + "out.prn_1"), "another one");
}

TEST_F(PortRecords, ArchiveThroughASymbolicLinkIsNotFollowed) {
    const std::string target = wd_->file("target");
    WriteFile(target, "keep");
    // The link occupies the name just as a file would. The archive takes out.prn_1, and the bytes
    // written to it must not reach the link's target.
    ASSERT_EQ(::symlink(target.c_str(), (arch_ + "out.prn").c_str()), 0);
    PortStruct* p = OpenArchiveFile(arch_.c_str(), OUTARCHIVE, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Path.str(), arch_ + "out.prn_1");
    Write(p, "new");
    CloseArchiveFiles(OUTARCHIVE);
    EXPECT_EQ(ReadFile(target), "keep");
}

TEST_F(PortRecords, OutsideInputCannotMoveAnArchiveOutOfItsDirectory) {
    // The last argument marks the value as coming from outside, unlike the values added with
    // AddChangeVariable in the other tests.
    AddChangeVariableMarked(0, "#USERNAME#", "../../etc/x", kKindVariable, 0, true);
    std::string value = arch_ + "#USERNAME#";
    PortStruct* p = OpenArchiveFile(value.c_str(), OUTPORT, 0);
    ASSERT_NE(p, nullptr);
    const std::string path = p->Path.str();
    // The last slash in the path must be the one that ends arch_, so none of the slashes in
    // "../../etc/x" came through as a separator.
    EXPECT_EQ(path.rfind('/'), arch_.size() - 1) << path;
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
    // The record is still open here: an OUTPORT file stands under its own name from the start,
    // where an archive would still be a part file.
    EXPECT_TRUE(FileExists(path));
}

TEST_F(PortRecords, CreationFailureIsLogged) {
    std::string missing = wd_->path() + "/no/such/dir/";
    // The directory is not created on demand. The open returns null, puts no record on the list
    // and logs the system's error number, 2 for a missing path.
    EXPECT_EQ(OpenArchiveFile(missing.c_str(), OUTARCHIVE, 1), nullptr);
    EXPECT_EQ(IoCommands().PortList, nullptr);
    EXPECT_NE(records_.ErrorLog().find("creation failed: " + missing + "out.prn errno 2"), std::string::npos)
        << records_.ErrorLog();
}

TEST_F(PortRecords, DebugCopiesAreEmptiedAndReused) {
    const std::string in = wd_->file("in_data.prn");
    // Longer than the "new" written later: if the file were not emptied at the open, it would end
    // up as "new copy".
    WriteFile(in, "old copy");
    PortStruct* p = OpenArchiveFile(in.c_str(), DEBUG_INDATA, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Path.str(), in);  // no time stamp, no number
    // Opening the same debug file again must return the open record; emptying it a second time
    // would lose what was written so far.
    EXPECT_EQ(OpenArchiveFile(in.c_str(), DEBUG_INDATA, 0), p);
    PortStruct* out = OpenArchiveFile(wd_->file("out_data.prn").c_str(), DEBUG_OUTDATA, 0);
    ASSERT_NE(out, nullptr);
    Write(p, "new");
    CloseArchiveFiles(DEBUG_INDATA);
    CloseArchiveFiles(DEBUG_OUTDATA);
    EXPECT_EQ(ReadFile(in), "new");
    EXPECT_TRUE(FileExists(wd_->file("out_data.prn")));
}

TEST_F(PortRecords, InputRecordsStartWithWhatWasAlreadyRead) {
    // Four sources are filled so that the order can be read off the result: held chunks, then the
    // search hit, then the bytes queued in the search stage, then those given back to it.
    DataBuffer* held = GetNewDataBuffer(4);
    std::memcpy(held->Data, "HELD", 4);
    held->HeapAktLen = 2;  // written whole: the held data are not consumed
    IoParse().HeldJobChunks = held;
    // Static, so the bytes outlive the test body, as IoCommands() keeps only a pointer to them.
    static const std::uint8_t hit[] = {'H', 'I', 'T'};
    IoCommands().SearchHitBlock = hit;
    IoCommands().SearchHitBlockLen = 3;
    test::QueueInSearchStage("QUEUE");
    test::GiveBackToSearchStage("REST");

    PortStruct* archive = OpenArchiveFile(arch_.c_str(), INARCHIVE, 1);
    PortStruct* debug = OpenArchiveFile(wd_->file("in_data.prn").c_str(), DEBUG_INDATA, 0);
    // The counterpart: an output archive opened in the same state must stay empty.
    PortStruct* output = OpenArchiveFile(arch_.c_str(), OUTARCHIVE, 1);
    // Changed only now, so that the archive and the debug copy are opened under the earlier code
    // and the port alone under this one.
    IoParse().JobLanguageCode = 10;
    PortStruct* port = OpenArchiveFile(wd_->file("port").c_str(), INPORT, 0);
    ASSERT_TRUE(archive && debug && output && port);
    CloseArchiveFiles(INARCHIVE);
    CloseArchiveFiles(DEBUG_INDATA);
    CloseArchiveFiles(OUTARCHIVE);
    CloseArchiveFiles(INPORT);
    // Both input records hold the same bytes, so opening one record does not use up what the next
    // one is to get.
    EXPECT_EQ(ReadFile(arch_ + "in.prn"), "HELDHITQUEUEREST");
    EXPECT_EQ(ReadFile(wd_->file("in_data.prn")), "HELDHITQUEUEREST");
    EXPECT_EQ(ReadFile(arch_ + "out.prn"), "");
    // A configuration-block job's port does not get the bytes behind the block.
    EXPECT_EQ(ReadFile(wd_->file("port")), "HELDHITQUEUE");
}

TEST_F(PortRecords, ClosingGivesTheFinalNameFromThePattern) {
    AddChangeVariable(0, "#USERNAME#", "bob", kKindVariable, 0);
    std::string value = arch_ + ";#USERNAME#.prn";
    PortStruct* p = OpenArchiveFile(value.c_str(), OUTARCHIVE, 0);
    ASSERT_NE(p, nullptr);
    // With withoutDate at 0 and a pattern, the record carries the stamped first name until the
    // close replaces it by the pattern's name.
    const std::string first = arch_ + "out.prn" + kStamp;
    EXPECT_EQ(p->Path.str(), first);
    Write(p, "job bytes");
    CloseArchiveFiles(OUTARCHIVE);
    EXPECT_EQ(IoCommands().PortList, nullptr);
    // The archive is moved, not copied: nothing may be left under the first name, and the
    // owner-only mode must survive the change.
    EXPECT_FALSE(FileExists(first));
    EXPECT_EQ(ReadFile(arch_ + "bob.prn"), "job bytes");
    EXPECT_EQ(Mode(arch_ + "bob.prn"), 0600u);

    // The name is taken now: the next archive of that name gets a number.
    p = OpenArchiveFile(value.c_str(), OUTARCHIVE, 0);
    Write(p, "second");
    CloseArchiveFiles(OUTARCHIVE);
    EXPECT_EQ(ReadFile(arch_ + "bob.prn"), "job bytes");
    EXPECT_EQ(ReadFile(arch_ + "bob.prn_1"), "second");
    // Neither the stamped names nor part files remain after two rounds.
    EXPECT_EQ(ListDir(arch_), (std::vector<std::string>{"bob.prn", "bob.prn_1"}));
}

TEST_F(PortRecords, PatternCharactersThatWouldNameAnotherPlaceAreReplaced) {
    // Slash, colon, backslash, blank, star and question mark each become one replacement
    // character, while dots stay. A \x followed by two hex digits is decoded, so \x41 gives A. In
    // "..\x y" no hex digits follow, so only the backslash is replaced.
    struct Case {
        std::string pattern;
        std::string final;
    } cases[] = {
        {"a/b:c.prn", "a_b_c.prn"},
        {"..\\x y*?.prn", ".._x_y__.prn"},
        {"name\\x41.prn", "nameA.prn"},
    };
    // The replacement character is a setting, so the expected names depend on this value.
    BaseCommands().ILLEGALCHARINFILENAME = '_';
    for (const Case& c : cases) {
        std::string value = arch_ + ";" + c.pattern;
        PortStruct* p = OpenArchiveFile(value.c_str(), OUTARCHIVE, 1);
        ASSERT_NE(p, nullptr) << c.pattern;
        Write(p, c.pattern);
        CloseArchiveFiles(OUTARCHIVE);
        EXPECT_EQ(ReadFile(arch_ + c.final), c.pattern);
        // A single entry shows that the slash in the first pattern did not lead to a second file
        // or directory.
        EXPECT_EQ(ListDir(arch_).size(), 1u) << c.pattern;
        ::unlink((arch_ + c.final).c_str());
    }
}

TEST_F(PortRecords, FinalNameKeepsTheDirectoryAndCountsOnFromTheRecord) {
    // A record on the stack, not on the list: the function is called directly and needs from it
    // only the counter.
    PortStruct record;
    record.UniqueCounter = 0;
    char path[255];
    std::strcpy(path, (arch_ + "out.prn.stamp").c_str());
    // The path is both input and output: its directory stays and its last part is replaced by the
    // new name. A free name is taken without a number and leaves the counter at 0.
    GetOutputFileNameFromArchiveDes(path, sizeof path, "final.prn", &record);
    EXPECT_EQ(std::string(path), arch_ + "final.prn");
    EXPECT_EQ(record.UniqueCounter, 0u);
    WriteFile(arch_ + "final.prn", "");
    WriteFile(arch_ + "final.prn_3", "");
    // Counting starts behind the record's number: with 2 the first try is final.prn_3, which
    // exists, so the result is final.prn_4 and the counter becomes 4. The free numbers 1 and 2 are
    // not used.
    record.UniqueCounter = 2;
    std::strcpy(path, (arch_ + "out.prn.stamp").c_str());
    GetOutputFileNameFromArchiveDes(path, sizeof path, "final.prn", &record);
    EXPECT_EQ(std::string(path), arch_ + "final.prn_4");
    EXPECT_EQ(record.UniqueCounter, 4u);
    // Collected archives keep the name as it is.
    IoParse().OUTARCHIVEPOSTALOPTIMIZED = 1;
    std::strcpy(path, (arch_ + "out.prn.stamp").c_str());
    GetOutputFileNameFromArchiveDes(path, sizeof path, "final.prn", &record);
    EXPECT_EQ(std::string(path), arch_ + "final.prn");
}

TEST_F(PortRecords, PostalOptimizedArchivesAreCollectedInOneFile) {
    IoParse().OUTARCHIVEPOSTALOPTIMIZED = 1;
    std::string value = arch_ + ";all.prn";
    // Each round opens and closes its own archive under the same final name. In this mode the
    // close appends to that file instead of numbering a new one, so the three jobs stand in their
    // order.
    for (const char* job : {"one;", "two;", "three;"}) {
        PortStruct* p = OpenArchiveFile(value.c_str(), OUTARCHIVE, 0);
        ASSERT_NE(p, nullptr);
        Write(p, job);
        CloseArchiveFiles(OUTARCHIVE);
    }
    EXPECT_EQ(ReadFile(arch_ + "all.prn"), "one;two;three;");
    // The separate archives are gone once their bytes are in the collection.
    EXPECT_EQ(ListDir(arch_), (std::vector<std::string>{"all.prn"}));
}

TEST_F(PortRecords, ACollectionIsWaitedForAsEveryLockIs) {
    // Another job appends to the collection without end: after two seconds
    // the job says for which file it waits, and when its bound of waiting
    // runs out it ends as failed, naming the file, which stays as it was.
    IoParse().OUTARCHIVEPOSTALOPTIMIZED = 1;
    const std::string collection = arch_ + "all.prn";
    WriteFile(collection, "one;");
    // The lambda reports success only if both the open and the lock worked; without a lock held
    // elsewhere the job would simply append.
    const test::HeldInAnotherProcess other([&] {
        const int fd = ::open(collection.c_str(), O_RDWR);
        return fd >= 0 && LockWholeFile(fd, collection) == LockOutcome::kLocked;
    });
    ASSERT_TRUE(other.Held());
    std::string value = arch_ + ";all.prn";
    // The statement runs in a child process, so neither the changed waiting time nor the exit
    // reaches the other tests. The bound of 2500 ms lies above the two seconds after which the
    // warning is due, so both messages appear, in this order. Exit code 3 would mean that the
    // archive did not open, and 0 that the close returned.
    EXPECT_EXIT(
        {
            SetFileLockWait(std::chrono::milliseconds(2500));
            PortStruct* p = OpenArchiveFile(value.c_str(), OUTARCHIVE, 0);
            if (p == nullptr || p->File == nullptr) std::exit(3);
            std::fputs("two;", p->File);
            CloseArchiveFiles(OUTARCHIVE);
            std::exit(0);
        },
        ::testing::ExitedWithCode(30),
        "WARNING: qor: waiting for " + collection + ", locked by another job\nERROR: qor: " + collection +
            " stayed locked by another job");
    EXPECT_EQ(ReadFile(collection), "one;");
}

TEST_F(PortRecords, AFailedCopyKeepsTheArchiveUnderItsFirstName) {
    IoParse().OUTARCHIVEPOSTALOPTIMIZED = 1;
    ::mkdir((arch_ + "all.prn").c_str(), 0700);  // the final name cannot be written
    std::string value = arch_ + ";all.prn";
    PortStruct* p = OpenArchiveFile(value.c_str(), OUTARCHIVE, 1);
    Write(p, "precious");
    CloseArchiveFiles(OUTARCHIVE);
    // The source is removed only after a successful copy, so a failed one leaves the bytes
    // readable under the first name.
    EXPECT_EQ(ReadFile(arch_ + "out.prn"), "precious");
    const std::string errors = records_.ErrorLog();
    // The log entry names the archive and the intended target, so the bytes can be found and moved
    // by hand.
    EXPECT_NE(errors.find("Error system(cIniFileOutFileName):"), std::string::npos) << errors;
    EXPECT_NE(errors.find(arch_ + "out.prn  OutFile:"), std::string::npos) << errors;
    EXPECT_NE(errors.find(arch_ + "all.prn  OutFile:"), std::string::npos) << errors;
}

TEST_F(PortRecords, CloseArchiveFilesTakesOnlyItsType) {
    PortStruct* call = AddRecordToPortStruct("prog", CALL);
    PortStruct* in = OpenArchiveFile(arch_.c_str(), INARCHIVE, 1);
    PortStruct* out = OpenArchiveFile(arch_.c_str(), OUTARCHIVE, 1);
    PortStruct* in2 = OpenArchiveFile((arch_ + "x/").c_str(), INARCHIVE, 1);  // fails: no such directory
    EXPECT_EQ(in2, nullptr);
    ASSERT_TRUE(call && in && out);
    // The INARCHIVE record stands in the middle of the list, between out and call. Taking it out
    // must join its neighbours and leave both the other archive and the command record in place.
    CloseArchiveFiles(INARCHIVE);
    EXPECT_EQ(IoCommands().PortList, out);
    EXPECT_EQ(out->Next, call);
    EXPECT_EQ(call->Next, nullptr);
}

TEST_F(PortRecords, AnArchiveClosedEarlyIsReopenedAtItsEnd) {
    PortStruct* p = OpenArchiveFile(arch_.c_str(), OUTARCHIVE, 1);
    Write(p, "before ");
    // Closed for a program, which finds it whole under its name.
    CloseArchiveFileForNow(p);
    EXPECT_EQ(ReadFile(arch_ + "out.prn"), "before ");
    EXPECT_EQ(ListDir(arch_), std::vector<std::string>{"out.prn"});
    // A result of 1 means that the stream is open again. Writing goes on behind the seven bytes
    // already there.
    EXPECT_EQ(ReopenPortFile(p), 1);
    Write(p, "after");
    std::fflush(p->File);
    // Until it is complete again the archive's name holds it as it was.
    EXPECT_EQ(ReadFile(arch_ + "out.prn"), "before ");
    CloseArchiveFiles(OUTARCHIVE);
    EXPECT_EQ(ReadFile(arch_ + "out.prn"), "before after");
    EXPECT_EQ(ListDir(arch_), std::vector<std::string>{"out.prn"});
}

TEST_F(PortRecords, AnArchiveThatMissedBytesIsNotKept) {
    // The archive's file starts refusing bytes (a full disk: /dev/full takes
    // the place of its part file's descriptor). The bytes it missed come from
    // the output sink (a write that fails at once) or sit in the stream's
    // buffer until the close (which fails). Neither under its first name nor
    // under a final name may it look complete; one reopened for appending
    // keeps what it held before.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // The last field is the content expected in out.prn, or empty if the directory must be empty.
    // In the last case the record has a pattern, yet the file stays out.prn: the failed close must
    // not move it to final.prn.
    struct Case {
        const char* pattern;
        bool reopened;
        bool throughTheSink;
        const char* left;  // what stays in the archive directory
    } cases[] = {
        {"", false, true, ""},
        {"", false, false, ""},
        {";final.prn", false, true, ""},
        {"", true, true, "before "},
        {";final.prn", true, false, "before "},
    };
    for (const Case& c : cases) {
        const std::string value = arch_ + c.pattern;
        PortStruct* p = OpenArchiveFile(value.c_str(), OUTARCHIVE, 1);
        ASSERT_NE(p, nullptr);
        // Copied now, because the record is gone after the close and the path is still needed for
        // the checks.
        const std::string path = p->Path.c_str();
        Write(p, "before ");
        if (c.reopened) {
            CloseArchiveFileForNow(p);
            ASSERT_EQ(ReopenPortFile(p), 1);
        }
        // Brings "before " into the real file first; left in the buffer, it would go to the full
        // device with the rest.
        std::fflush(p->File);
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        // The stream keeps its descriptor number and knows nothing of the exchange; its next write
        // fails for lack of space. The descriptor from open can be closed afterwards, as dup2 made
        // a second one.
        ASSERT_GE(::dup2(full, p->Pending.Descriptor()), 0);
        ::close(full);
        // Far more than a stdio buffer usually holds, so the sink's write meets the device before
        // the close. The five bytes of "after" fit into the buffer and fail only when the close
        // flushes them.
        const std::string more(70000, 'x');
        if (c.throughTheSink) {
            PrintDataToPorts(reinterpret_cast<const std::uint8_t*>(more.data()), static_cast<std::int32_t>(more.size()),
                             OUTARCHIVE);
        } else {
            Write(p, "after");
        }
        CloseArchiveFiles(OUTARCHIVE);

        const std::string what = std::string(c.pattern) + (c.reopened ? " reopened" : "") +
                                 (c.throughTheSink ? " sink" : " close");
        const std::string left = c.left;
        EXPECT_EQ(ListDir(arch_), left.empty() ? std::vector<std::string>{} : std::vector<std::string>{"out.prn"})
            << what;
        if (!left.empty()) {
            EXPECT_EQ(ReadFile(path), left) << what;
        }
        EXPECT_NE(records_.ErrorLog().find("Archive " + path + ": a write failed"), std::string::npos) << what;
        // The variable still names the file the archive was written to.
        char last[255];
        GetVariable("#LAST_ARCHIVE_FILE#", last, sizeof last);
        EXPECT_EQ(std::string(last), path) << what;
        // The next case expects the name out.prn, so it has to be free again.
        for (const std::string& name : ListDir(arch_)) ::unlink((arch_ + name).c_str());
    }
}

// A plain TEST with its own StateRecords, because the check comes after the state is torn down and
// a fixture member would live too long. The archive directory is declared outside the inner block
// so that it outlives the records.
TEST(PortRecordsCycle, ArchivesLeftOpenGetTheirFinalNamesAtTheTearDown) {
    TempDir arch;
    {
        StateRecords records;
        records.UseWorkingDirectory();
        BaseCommands().OutputFileName = "out.prn";
        std::string value = arch.path() + "/;final.prn";
        PortStruct* p = OpenArchiveFile(value.c_str(), OUTARCHIVE, 1);
        ASSERT_NE(p, nullptr);
        std::fwrite("bytes", 1, 5, p->File);
        // A command record is left on the list as well, so the tear-down meets both kinds.
        AddRecordToPortStruct("prog", CALL);
    }
    EXPECT_EQ(ListDir(arch.path()), (std::vector<std::string>{"final.prn"}));
    EXPECT_EQ(ReadFile(arch.file("final.prn")), "bytes");
}

}  // namespace qor
